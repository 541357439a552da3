#pragma once
#include <QWidget>
#include <optional>

#include "money/cash_journal.h"

struct AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class CashTableModel;

// "Касса": the newest journal rows with their totals, and the manual entry for cash.edit.
// Built only for a user with cash.view.
class CashPage : public QWidget {
    Q_OBJECT
public:
    CashPage(AppContext& ctx, QWidget* parent = nullptr);
    void refresh_cash();
    void add_cash();
    void delete_cash();
    // "Закрыть смену": the figures since the last close, the counted cash, the close recorded
    // and its document opened.
    void close_shift();
    std::optional<qint64> selected_cash_id() const;

    QComboBox* kind_box() const { return kind_; }
    QLineEdit* amount_field() const { return amount_; }
    QLineEdit* comment_field() const { return comment_; }
    QLabel* totals_label() const { return totals_; }
    // "Показаны последние 500 записей из N" beside the totals when the list leaves rows out.
    QLabel* listed_label() const { return listed_; }
    QTableView* table() const { return table_; }
    // The last close of the till, and its difference apart (red when there is one).
    QLabel* last_close_label() const { return last_close_; }
    QLabel* close_difference_label() const { return close_difference_; }

protected:
    // Rows booked elsewhere (a hand-over from the order list or the editor) show as soon as
    // the page is opened.
    void showEvent(QShowEvent* event) override;

private:
    void build_cash();

    AppContext& ctx_;
    QComboBox* kind_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* comment_ = nullptr;
    QLabel* totals_ = nullptr;
    QLabel* listed_ = nullptr;
    QLabel* last_close_ = nullptr;
    QLabel* close_difference_ = nullptr;
    QTableView* table_ = nullptr;
    CashTableModel* model_ = nullptr;
};
