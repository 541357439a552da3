#pragma once
#include <QWidget>

#include "app/dashboard_figures.h"

class QChart;
class QChartView;
class QBarSet;
class QBarCategoryAxis;
class QCategoryAxis;

// The dashboard's two charts for the chosen period: revenue and expenses per day or month, and
// the orders per status. They show the figures as computed, nothing of their own.
class DashboardChartsWidget : public QWidget {
    Q_OBJECT
public:
    explicit DashboardChartsWidget(QWidget* parent = nullptr);
    void show_figures(const DashboardFigures& f);

    QChart* money_chart() const { return money_; }
    QChart* status_chart() const { return status_; }
    // The bar sets as last shown (null before the first figures).
    QBarSet* revenue_set() const { return revenue_; }
    QBarSet* expense_set() const { return expense_; }
    QBarSet* status_set() const { return status_set_; }
    // Every day or month of the money chart, and those of them written under the axis.
    QStringList money_labels() const { return money_labels_; }
    QStringList money_axis_labels() const;
    QStringList status_labels() const;

private:
    // Names as many bars under the money chart as the plot's width leaves room for, evenly spaced
    // and at most twelve; run again when the plot area changes size.
    void label_money_axis();

    QChart* money_ = nullptr;
    QChart* status_ = nullptr;
    QBarSet* revenue_ = nullptr;
    QBarSet* expense_ = nullptr;
    QBarSet* status_set_ = nullptr;
    QCategoryAxis* money_axis_ = nullptr;
    QStringList money_labels_;
    int money_label_step_ = 0;  // every how many bars a name stands, as last laid out
    QBarCategoryAxis* status_axis_ = nullptr;
};
