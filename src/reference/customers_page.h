#pragma once
#include <QWidget>
#include <optional>

#include "reference/customers.h"

struct AppContext;
class Navigation;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class CustomerListModel;
class CustomerOrdersModel;

// Every customer, newest first, with a search; the form to add one by hand; and the card of the
// chosen customer: its texts to correct, its orders, the merge of a duplicate into it and its
// deletion.
class CustomersPage : public QWidget {
    Q_OBJECT
public:
    CustomersPage(AppContext& ctx, Navigation& nav, QWidget* parent = nullptr);

    // Reads the table again for the search text, and the card of the chosen customer.
    void refresh_customers();
    void add_customer();
    // Shows the page with this customer's card (the order editor's "Карточка клиента").
    void open_customer(qint64 id);
    void save_customer();
    void merge_customers();
    void delete_customer();
    void open_order(int row);

    QLineEdit* name_field() const { return name_; }
    QLineEdit* phone_field() const { return phone_; }
    QLineEdit* email_field() const { return email_; }
    QLineEdit* notes_field() const { return notes_; }
    QPushButton* add_button() const { return add_button_; }  // null without customers.edit
    QLineEdit* search_field() const { return search_; }
    QTableView* table() const { return table_; }
    CustomerListModel* model() const { return model_; }

    // The card of the chosen customer.
    std::optional<qint64> card_id() const;
    QLineEdit* card_name() const { return card_name_; }
    QLineEdit* card_phone() const { return card_phone_; }
    QLineEdit* card_email() const { return card_email_; }
    QLineEdit* card_notes() const { return card_notes_; }
    QPushButton* save_button() const { return save_button_; }      // null without customers.edit
    QPushButton* delete_button() const { return delete_button_; }  // null without customers.edit
    QLineEdit* merge_field() const { return merge_id_; }           // null without customers.edit
    QPushButton* merge_button() const { return merge_button_; }    // null without customers.edit
    QLabel* orders_summary() const { return orders_summary_; }
    QTableView* orders_table() const { return orders_table_; }
    CustomerOrdersModel* orders_model() const { return orders_model_; }

private:
    QWidget* build_card();
    void reload_table();
    // Fills the card from the stored customer (an empty card for none or a deleted one).
    void show_card(std::optional<qint64> id);
    void select_row_of(qint64 id);

    AppContext& ctx_;
    Navigation& nav_;
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTableView* table_ = nullptr;
    CustomerListModel* model_ = nullptr;

    std::optional<Customer> loaded_;  // the stored customer the card stands for
    QLabel* card_title_ = nullptr;
    QLineEdit *card_name_ = nullptr, *card_phone_ = nullptr, *card_email_ = nullptr, *card_notes_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QLabel* delete_reason_ = nullptr;
    QLineEdit* merge_id_ = nullptr;
    QPushButton* merge_button_ = nullptr;
    QLabel* orders_summary_ = nullptr;
    QTableView* orders_table_ = nullptr;
    CustomerOrdersModel* orders_model_ = nullptr;
};
