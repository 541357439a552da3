#pragma once
#include <QWidget>

struct AppContext;
class CRM;
class QLineEdit;
class QPushButton;
class QTableView;
class ReferenceTableModel;

// Every customer, newest first, and the form to add one by hand.
class CustomersPage : public QWidget {
    Q_OBJECT
public:
    CustomersPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);

    void refresh_customers();
    void add_customer();

    QLineEdit* name_field() const { return name_; }
    QLineEdit* phone_field() const { return phone_; }
    QLineEdit* email_field() const { return email_; }
    QLineEdit* notes_field() const { return notes_; }
    QPushButton* add_button() const { return add_button_; }  // null without customers.edit
    QTableView* table() const { return table_; }
    ReferenceTableModel* model() const { return model_; }

private:
    AppContext& ctx_;
    CRM& crm_;
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QTableView* table_ = nullptr;
    ReferenceTableModel* model_ = nullptr;
};
