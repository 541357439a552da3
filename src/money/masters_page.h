#pragma once
#include <QWidget>
#include <optional>
#include <vector>

#include "money/masters_pay.h"

struct AppContext;
class QLabel;
class QLineEdit;
class QTableView;
class PagedTableModel;
class ReferenceTableModel;

// "Мастера / Зарплата": the technicians' earnings and payouts of a period, their percents
// and new payouts. Built with the employees page; only editors save percents and payouts.
class MastersPage : public QWidget {
    Q_OBJECT
public:
    MastersPage(AppContext& ctx, QWidget* parent = nullptr);

    void refresh_masters_pay();
    void refresh_master_details();
    void load_master_percent();
    void save_master_percent();
    void add_master_payout();
    // The technician of the selected summary row.
    std::optional<qint64> selected_master_id() const;

    QLineEdit* start_field() const { return start_; }
    QLineEdit* end_field() const { return end_; }
    QLineEdit* percent_field() const { return percent_; }
    QLineEdit* amount_field() const { return amount_; }
    QTableView* summary_table() const { return summary_table_; }
    QTableView* details_table() const { return details_table_; }
    QTableView* payouts_table() const { return payouts_table_; }

private:
    void build_masters();
    QWidget* build_period_bar(QWidget* content);
    QWidget* build_percent_bar(QWidget* content, bool editor);
    QWidget* build_payout_bar(QWidget* content, bool editor);
    bool may_edit();
    std::optional<PayPeriod> master_period();

    AppContext& ctx_;
    std::vector<MasterPayRow> rows_;  // behind the summary table, row for row

    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    QLineEdit* percent_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QTableView* summary_table_ = nullptr;
    QTableView* details_table_ = nullptr;
    QTableView* payouts_table_ = nullptr;
    ReferenceTableModel* summary_ = nullptr;
    PagedTableModel* details_ = nullptr;
    PagedTableModel* payouts_ = nullptr;
};
