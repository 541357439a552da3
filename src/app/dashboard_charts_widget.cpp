/*
 * Draws the dashboard's money chart and status chart with Qt Charts from a ready DashboardFigures.
 * The constructor makes two charts that stay for the widget's life, while each call to
 * show_figures() replaces their series and axes. The money chart's bars stand at whole numbers on
 * a category axis, and label_money_axis() decides which of them get a name. That choice depends on
 * the plot's width, so it is made again after new figures and when the plot area changes, with the
 * step last used kept to skip needless relabelling.
 */
#include "app/dashboard_charts_widget.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QValueAxis>
#include <algorithm>

#include "kit/style.h"

namespace {

const QColor TEXT("#24415C");
const QColor MUTED("#648096");
const QColor GRID("#E3EEF5");

QChart* make_chart(const QString& title) {
    auto* chart = new QChart();
    chart->setTitle(title);
    chart->setTitleFont(style::font(11, true));
    chart->setTitleBrush(TEXT);
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(6, 6, 6, 6));
    // Without animation, rebuilt bars stand at their final height at once.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(style::font(9));
    chart->legend()->setLabelColor(TEXT);
    return chart;
}

// The view takes ownership of the chart and is itself a child of `parent`, so neither needs
// deleting by hand.
QChartView* make_view(QChart* chart, QWidget* parent) {
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(320);
    // The style sheet below selects by this name; change both together.
    view->setObjectName(QStringLiteral("dashboardChart"));
    view->setStyleSheet(
        QStringLiteral("QChartView#dashboardChart { background: white; border: 1px solid #D6EAF4; "
                       "border-radius: 18px; }"));
    return view;
}

void style_axis(QAbstractAxis* axis) {
    axis->setLabelsFont(style::font(8));
    axis->setLabelsColor(MUTED);
    axis->setGridLineColor(GRID);
    axis->setLinePenColor(GRID);
}

// A value axis from 0 to a round figure above the largest bar; whole numbers on its labels.
QValueAxis* value_axis(double largest) {
    auto* axis = new QValueAxis();
    // At least 1, because a period with nothing but zeros would otherwise give an empty range from
    // 0 to 0.
    axis->setRange(0, std::max(largest, 1.0));
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->applyNiceNumbers();
    style_axis(axis);
    return axis;
}

// The caller appends the set to a series, which then owns it.
QBarSet* bar_set(const QString& name, const QColor& colour) {
    auto* set = new QBarSet(name);
    set->setColor(colour);
    set->setBorderColor(colour);
    return set;
}

}  // namespace

DashboardChartsWidget::DashboardChartsWidget(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The title stays empty until show_figures() knows whether the bars are days or months.
    money_ = make_chart(QString());
    status_ = make_chart(QStringLiteral("Заказы по статусам"));
    status_->legend()->hide();
    row->addWidget(make_view(money_, this), 3);
    row->addWidget(make_view(status_, this), 2);
    connect(money_, &QChart::plotAreaChanged, this, [this] { label_money_axis(); });
}

// For example, 31 days on a plot 600 wide with 50 of room per name: 12 names fit, the step is (31
// + 11) / 12 = 3, and bars 0, 3, ... 30 are named. At 400 wide 8 fit and the step becomes 4.
void DashboardChartsWidget::label_money_axis() {
    // The plot area can change before the first figures, when there is no axis yet.
    if (!money_axis_ || money_labels_.isEmpty()) return;
    const QFontMetrics metrics(money_axis_->labelsFont());
    int widest = 0;
    for (const QString& l : money_labels_) widest = std::max(widest, metrics.horizontalAdvance(l));
    const int MOST = 12;
    const qreal room = widest + metrics.horizontalAdvance(QStringLiteral("00"));  // a gap between two names
    const qreal width = money_->plotArea().width();
    // Before the first layout the plot has no width yet: the most names, until it has.
    const int fit = width > 0 ? std::clamp(int(width / room), 1, MOST) : MOST;
    // A name every `step` bars: `step` bars are then at least as wide as one name and its gap.
    const int step = std::max<int>(1, int((money_labels_.size() + fit - 1) / fit));
    // New names can themselves shift the plot area and lead back here; an unchanged step ends that
    // round.
    if (step == money_label_step_) return;
    money_label_step_ = step;
    for (const QString& l : money_axis_->categoriesLabels()) money_axis_->remove(l);
    for (int i = 0; i < money_labels_.size(); i += step) money_axis_->append(money_labels_[i], i);
}

// Removing the series deletes them with their bar sets, so pointers taken earlier from
// revenue_set(), expense_set() or status_set() are no longer valid after this call.
void DashboardChartsWidget::show_figures(const DashboardFigures& f) {
    // Rebuilt each time: the categories change with the period.
    money_->removeAllSeries();
    // removeAxis() hands the axis back to the caller, hence the delete.
    for (QAbstractAxis* a : money_->axes()) money_->removeAxis(a), delete a;
    status_->removeAllSeries();
    for (QAbstractAxis* a : status_->axes()) status_->removeAxis(a), delete a;

    money_->setTitle(f.monthly ? QStringLiteral("Выручка и расходы по месяцам, ₽")
                               : QStringLiteral("Выручка и расходы по дням, ₽"));
    revenue_ = bar_set(QStringLiteral("Выручка"), QColor("#2563B8"));
    expense_ = bar_set(QStringLiteral("Расходы"), QColor("#F28A32"));
    QStringList labels;
    double largest = 0;
    for (const MoneyBucket& b : f.money) {
        revenue_->append(b.revenue);
        expense_->append(b.expenses);
        labels << b.label;
        largest = std::max({largest, b.revenue, b.expenses});
    }
    auto* money_series = new QBarSeries();
    money_series->append(revenue_);
    money_series->append(expense_);
    // The two sets share 0.8 of each bar group's unit, 0.4 each; the rest is the gap to the next
    // group.
    money_series->setBarWidth(0.8);
    money_->addSeries(money_series);
    // Bars stand at 0, 1, 2, ...; only some of them are named (label_money_axis), so that a month
    // of days or years of months stay readable.
    money_labels_ = labels;
    money_axis_ = new QCategoryAxis();
    money_axis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Half a unit beyond the first and last bar keeps them whole: three buckets give -0.5 to 2.5.
    money_axis_->setRange(-0.5, labels.size() - 0.5);
    // Sets the label font, which label_money_axis() measures, so it comes before that call.
    style_axis(money_axis_);
    // A computed step is at least 1, so 0 forces the new, still nameless axis to be labelled.
    money_label_step_ = 0;
    label_money_axis();
    money_axis_->setGridLineVisible(false);
    money_->addAxis(money_axis_, Qt::AlignBottom);
    // A series can be attached only to an axis that its chart already holds, so addSeries() and
    // addAxis() come first.
    money_series->attachAxis(money_axis_);
    QValueAxis* money_values = value_axis(largest);
    money_->addAxis(money_values, Qt::AlignLeft);
    money_series->attachAxis(money_values);

    // Statuses top to bottom in the program's order: a horizontal bar series draws its first
    // category at the bottom, so they are added in reverse.
    status_set_ = bar_set(QStringLiteral("Заказы"), QColor("#087FC4"));
    QStringList statuses;
    qint64 most = 0;
    for (auto it = f.statuses.rbegin(); it != f.statuses.rend(); ++it) {
        // Count and name are appended in the same pass, since a bar finds its category by index; a
        // status without orders keeps its place with 0.
        status_set_->append(double(it->count));
        statuses << it->status;
        most = std::max(most, it->count);
    }
    auto* status_series = new QHorizontalBarSeries();
    status_series->append(status_set_);
    status_series->setBarWidth(0.7);
    status_series->setLabelsVisible(true);
    status_series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    status_set_->setLabelColor(TEXT);
    status_->addSeries(status_series);
    status_axis_ = new QBarCategoryAxis();
    status_axis_->append(statuses);
    style_axis(status_axis_);
    status_axis_->setGridLineVisible(false);
    status_->addAxis(status_axis_, Qt::AlignLeft);
    status_series->attachAxis(status_axis_);
    // Room beyond the longest bar for its count.
    QValueAxis* counts = value_axis(double(most) * 1.15);
    // Order counts are whole. With 40 orders in the longest bar the axis reaches at least 46.
    counts->setLabelFormat(QStringLiteral("%i"));
    status_->addAxis(counts, Qt::AlignBottom);
    status_series->attachAxis(counts);
}

// Just the names now written under the axis, so the list can change with the widget's width.
QStringList DashboardChartsWidget::money_axis_labels() const {
    return money_axis_ ? money_axis_->categoriesLabels() : QStringList();
}

// Bottom to top as drawn, the reverse of DashboardFigures::statuses; empty before the first
// figures.
QStringList DashboardChartsWidget::status_labels() const {
    return status_axis_ ? status_axis_->categories() : QStringList();
}
