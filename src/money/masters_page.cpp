/*
 * Shows what technicians earned and were paid in a period, and lets an editor set a percentage or
 * record a payout. A refresh reads the summary and the first payouts, fills the tables and selects
 * the first technician; that selection then loads the works and the percentage. rows_ mirrors the
 * summary table row for row and is how a selected row becomes a technician and a balance.
 * MastersPay does the calculations and writes, and each successful write is followed by a full
 * refresh.
 */
#include "money/masters_page.h"

#include <QDate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "common/app_context.h"
#include "common/formats.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "money/cash_page.h"
#include "money/paged_table_model.h"
#include "reference/reference_table_model.h"
#include "store/db.h"

namespace {

// Scoped to this page, so the shared look of other pages stays as it is.
const char* PAGE_STYLE = R"QSS(
QScrollArea#mastersScroll, QWidget#mastersViewport, QWidget#mastersContent { background: transparent; border: none; }
QLabel#percentLabel { color: #626977; }
QLabel#percentHint { color: #7B8190; }
QLabel#mastersHeading { color: #232733; }
)QSS";

// Used for the heights of the three tables; it does not set the height of the rows themselves.
constexpr int ROW_HEIGHT = 38;

// Creates a table with minimum column widths and a fixed height. The widths are given in column
// order, one for each column of the model.
QTableView* make_table(QWidget* parent, QAbstractItemModel* model, std::initializer_list<int> widths, int visible_rows,
                       const char* name) {
    auto* t = new QTableView(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setModel(model);
    style::setup_table(t);
    t->setFrameShape(QFrame::StyledPanel);
    QHeaderView* header = t->horizontalHeader();
    int c = 0;
    for (int w : widths) {
        // A section is never narrower than its header's size hint, so a heading is not cut off
        // with a larger font.
        header->resizeSection(c, std::max(w, header->sectionSizeHint(c)));
        ++c;
    }
    // The last column gives way in a narrow window instead of pushing the others out of view.
    header->setStretchLastSection(true);
    // The header must be styled before its height is measured below.
    header->ensurePolished();
    // Header, rows and both frame edges: seven visible rows take 7 * 38 = 266 pixels plus the
    // header and the frame. Longer lists scroll inside the table.
    t->setFixedHeight(header->sizeHint().height() + visible_rows * ROW_HEIGHT + 2 * t->frameWidth());
    return t;
}

// The two headings share one object name, which the style sheet uses to colour both.
QLabel* heading(QWidget* parent, const QString& text) {
    QLabel* l = style::plain_label(text, parent);
    l->setObjectName(QStringLiteral("mastersHeading"));
    l->setFont(style::font(15, true));
    return l;
}

}  // namespace

MastersPage::MastersPage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    // Filled when first shown (the main window's change watch): the pay summary over years of
    // orders is not worth computing at every sign-in for a page that may not be opened.
    build_masters();
}

void MastersPage::build_masters() {
    // Decides which buttons are built; may_edit() asks again when one is pressed.
    const bool editor = ctx_.can(QStringLiteral("employees.edit"));
    setStyleSheet(QString::fromUtf8(PAGE_STYLE));

    auto* outer = new QVBoxLayout(this);
    // Kept clear of the page's rounded corners, which a square scroll area would paint over.
    outer->setContentsMargins(0, 8, 6, 8);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mastersScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("mastersContent"));
    scroll->setWidget(content);
    scroll->viewport()->setObjectName(QStringLiteral("mastersViewport"));
    outer->addWidget(scroll);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(18, 10, 12, 10);
    col->setSpacing(12);

    col->addWidget(build_period_bar(content));
    col->addWidget(build_percent_bar(content, editor));
    col->addWidget(build_payout_bar(content, editor));

    summary_ = new ReferenceTableModel(
        {QStringLiteral("Мастер"), QStringLiteral("Процент"), QStringLiteral("Работ"), QStringLiteral("Сумма работ"),
         QStringLiteral("Начислено"), QStringLiteral("Выплачено"), QStringLiteral("Остаток")},
        this);
    summary_table_ = make_table(content, summary_, {220, 85, 70, 125, 115, 115, 115}, 6, "mastersSummary");
    col->addWidget(summary_table_);
    // Connected after make_table() has set the model, because setModel() gives the view a new
    // selection model. A cleared selection is ignored, which leaves the details as they are.
    connect(summary_table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!selected_master_id()) return;
        run_guarded([this] {
            refresh_master_details();
            load_master_percent();
        });
    });

    col->addSpacing(4);
    col->addWidget(heading(content, QStringLiteral("Что сделал мастер")));
    details_ = new PagedTableModel({QStringLiteral("Дата"), QStringLiteral("Заказ"), QStringLiteral("Работа"),
                                    QStringLiteral("Кол-во"), QStringLiteral("Клиенту"), QStringLiteral("Мастеру")},
                                   this);
    details_table_ = make_table(content, details_, {105, 110, 360, 75, 110, 110}, 7, "masterDetails");
    col->addWidget(details_table_);

    col->addSpacing(4);
    col->addWidget(heading(content, QStringLiteral("Журнал выплат")));
    payouts_ = new PagedTableModel(
        {QStringLiteral("Дата"), QStringLiteral("Мастер"), QStringLiteral("Сумма"), QStringLiteral("Комментарий")},
        this);
    payouts_table_ = make_table(content, payouts_, {120, 220, 120, 420}, 5, "masterPayouts");
    col->addWidget(payouts_table_);
    col->addStretch(1);
}

// Period: this month so far.
QWidget* MastersPage::build_period_bar(QWidget* content) {
    // Taken from the context's clock, the one date_str() uses for the end date, so both ends of
    // the period come from the same source.
    const QDate today = ctx_.clock.now().date();
    style::ToolBar* period_bar = style::toolbar(content);
    start_ = period_bar->add(style::toolbar_entry(period_bar, QStringLiteral("YYYY-MM-DD"), 130));
    // On 2024-05-17 the period starts as 2024-05-01 and ends on 2024-05-17. Both fields stay
    // editable and are read again at each refresh.
    start_->setText(QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy-MM-dd")));
    end_ = period_bar->add(style::toolbar_entry(period_bar, QStringLiteral("YYYY-MM-DD"), 130));
    end_->setText(date_str(ctx_.clock));
    period_bar->add(style::button(
        period_bar, QStringLiteral("Показать"), [this] { refresh_masters_pay(); }, true));
    period_bar->add_stretch();
    return period_bar;
}

QWidget* MastersPage::build_percent_bar(QWidget* content, bool editor) {
    style::ToolBar* percent_bar = style::toolbar(content);
    QLabel* percent_label =
        percent_bar->add(style::plain_label(QStringLiteral("Процент выбранного мастера:"), percent_bar));
    percent_label->setObjectName(QStringLiteral("percentLabel"));
    percent_label->setFont(style::font(10));
    percent_ = percent_bar->add(style::toolbar_entry(percent_bar, QStringLiteral("%"), 90));
    if (editor)
        percent_bar->add(style::button(
            percent_bar, QStringLiteral("Сохранить %"), [this] { save_master_percent(); }, true));
    else
        percent_->setReadOnly(true);  // the value stays visible
    QLabel* hint = percent_bar->add(style::plain_label(
        QStringLiteral("При добавлении услуги начисление рассчитывается от стоимости работы. Запчасти не учитываются."),
        percent_bar));
    hint->setObjectName(QStringLiteral("percentHint"));
    hint->setFont(style::font(9));
    hint->setWordWrap(true);
    // The wrapped hint takes the spare width of the bar.
    percent_bar->row()->setStretchFactor(hint, 1);
    return percent_bar;
}

QWidget* MastersPage::build_payout_bar(QWidget* content, bool editor) {
    style::ToolBar* payout_bar = style::toolbar(content);
    amount_ = payout_bar->add(style::toolbar_entry(payout_bar, QStringLiteral("Сумма выплаты"), 150));
    if (editor)
        payout_bar->add(style::button(
            payout_bar, QStringLiteral("Записать выплату"), [this] { add_master_payout(); }, true));
    else
        amount_->setEnabled(false);
    payout_bar->add_stretch();
    return payout_bar;
}

// Reads the period from the two fields and warns the user itself when they do not form one, so
// callers just return on an empty result.
std::optional<PayPeriod> MastersPage::master_period() {
    const auto period = MastersPay::read_period(start_->text(), end_->text());
    if (!period) ctx_.prompter.warning(MastersPay::PERIOD_WARNING);
    return period;
}

std::optional<qint64> MastersPage::selected_master_id() const {
    const auto row = style::selected_row(summary_table_);
    // The bound check covers a selected row that has no counterpart in rows_, such as before the
    // first refresh.
    if (!row || size_t(*row) >= rows_.size()) return std::nullopt;
    return rows_[size_t(*row)].master_id;
}

// Reads first and shows afterwards. An invalid period ends it before any table changes.
void MastersPage::refresh_masters_pay() {
    const auto period = master_period();
    if (!period) return;
    std::vector<MasterPayRow> masters = MastersPay::masters(ctx_.db, *period);
    // Shared, because the two functions given to payouts_ below must move and test the same
    // journal position, and they outlive this call.
    auto journal = std::make_shared<PayoutJournal>(ctx_.db, *period);
    std::vector<QStringList> first_payouts;
    for (const PayoutRow& p : journal->next(PagedTableModel::BATCH)) first_payouts.push_back(p.cells());
    // Clears the works of the earlier period; they come back when the selection at the end
    // triggers refresh_master_details().
    details_->show();
    std::vector<ReferenceTableModel::Line> lines;
    for (const MasterPayRow& m : masters) lines.push_back({m.master_id, m.cells(), QString()});
    // Replaced before the summary lines and the selection, as the selection handler looks up the
    // technician in rows_.
    rows_ = std::move(masters);
    summary_->set_lines(std::move(lines));
    // The first payouts are read above, with the summary, so that a failed read changes no table.
    auto first = std::make_shared<std::vector<QStringList>>(std::move(first_payouts));
    // Hands over the batch already read and then continues from the journal. The end is reported
    // only when that batch has been taken and the journal is finished; testing the journal alone
    // would lose a short list that fits in the first batch.
    payouts_->show(
        [journal, first](qint64 at_least) {
            // The exchange returns the rows and leaves the vector empty, so the second call goes
            // on to the journal and no payout appears twice.
            if (!first->empty()) return std::exchange(*first, {});
            std::vector<QStringList> rows;
            for (const PayoutRow& p : journal->next(at_least)) rows.push_back(p.cells());
            return rows;
        },
        [journal, first] { return first->empty() && journal->at_end(); });
    // Every refresh returns to the first technician.
    if (!rows_.empty())
        summary_table_->selectRow(0);
    else
        load_master_percent();
}

void MastersPage::refresh_master_details() {
    // Cleared first, so the early returns below leave an empty table and not another technician's
    // works.
    details_->show();
    const auto id = selected_master_id();
    if (!id) return;
    // Read from the fields again, so the works follow the dates typed there at this moment.
    const auto period = master_period();
    if (!period) return;
    // Both functions below share this reader, which lives as long as the model keeps them. Older
    // works are read through it when the model asks for more.
    auto works = std::make_shared<MasterWorks>(ctx_.db, *id, *period);
    details_->show(
        [works](qint64 at_least) {
            std::vector<QStringList> rows;
            for (const MasterWork& w : works->next(at_least)) rows.push_back(w.cells());
            return rows;
        },
        [works] { return works->at_end(); });
}

void MastersPage::load_master_percent() {
    const auto id = selected_master_id();
    // With no technician selected the field shows 0.
    percent_->setText(formats::general6(id ? MastersPay::percent_of(ctx_.db, *id) : 0.0));
}

// Guards both writing actions at the moment of the click, and tells the user when the right is
// missing.
bool MastersPage::may_edit() {
    if (ctx_.can(QStringLiteral("employees.edit"))) return true;
    ctx_.prompter.warning(QStringLiteral("Нет права изменять сотрудников."));
    return false;
}

void MastersPage::save_master_percent() {
    const auto id = selected_master_id();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Выберите мастера в верхней таблице."));
        return;
    }
    if (!may_edit()) return;
    // An unusable entry has no value and carries the warning to show; the typed text stays in the
    // field.
    const PayInput percent = MastersPay::read_percent(percent_->text());
    if (!percent.value) {
        ctx_.prompter.warning(percent.warning);
        return;
    }
    MastersPay::save_percent(ctx_.db, *id, *percent.value);
    // The refresh goes back to the first technician and puts that one's percentage into the field.
    // The message below therefore uses the parsed value: after saving 40 for the third row, the
    // field may already show another number.
    refresh_masters_pay();
    ctx_.prompter.info(QStringLiteral("Процент мастера сохранён: ") + formats::general6(*percent.value) +
                       QStringLiteral("%."));
}

// The checks run from the cheapest to the one that needs the user: selection, right, amount, and
// then the confirmation. Nothing is written until all have passed.
void MastersPage::add_master_payout() {
    const auto row = style::selected_row(summary_table_);
    if (!row || size_t(*row) >= rows_.size()) {
        ctx_.prompter.info(QStringLiteral("Выберите мастера в верхней таблице."));
        return;
    }
    if (!may_edit()) return;
    // A copy, so the id and the balance stay the same through the question even if rows_ is
    // replaced meanwhile.
    const MasterPayRow master = rows_[size_t(*row)];
    // Compared with the balance of the last refresh, the figure the user sees in the summary.
    const PayoutCheck check = MastersPay::check_payout(amount_->text(), master.balance);
    if (!check.amount) {
        ctx_.prompter.warning(check.warning);
        return;
    }
    // A question is asked only when the check supplies one. Declining it writes nothing and keeps
    // the amount typed.
    if (!check.question.isEmpty() && !ctx_.prompter.ask(check.question)) return;
    try {
        MastersPay::add_payout(ctx_.db, ctx_.clock, ctx_.user_id(), master.master_id, *check.amount);
    } catch (const std::exception& e) {
        // Neither the payout nor its cash row was written; the amount stays typed.
        ctx_.prompter.error(QStringLiteral("Выплата не записана:\n") + QString::fromUtf8(e.what()));
        return;
    }
    // Cleared only after the write has succeeded, so the same sum is not left ready for a second
    // click.
    amount_->clear();
    // Reloads the balances as well as the journal, so the next payout is checked against the
    // reduced balance.
    refresh_masters_pay();
    ctx_.prompter.info(QStringLiteral("Выплата записана и добавлена в кассу как расход."));
}
