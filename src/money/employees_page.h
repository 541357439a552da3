/*
 * Declares the staff page, a widget that keeps its own Employees object and the pointers to its
 * controls. The public methods are the actions behind the buttons, and the accessors expose the
 * controls so that other code can fill or read them. The selected account and the account shown in
 * the rights panel are tracked separately and can differ.
 */
#pragma once
#include <QWidget>
#include <optional>
#include <vector>

#include "money/employees.h"

struct AppContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class ReferenceTableModel;

// "Сотрудники": accounts, blocking, new passwords and the rights panel. Built for the
// administrator or a holder of employees.view; only editors get the buttons that change data.
class EmployeesPage : public QWidget {
    Q_OBJECT
public:
    // The context is kept by reference and must outlive the page.
    EmployeesPage(AppContext& ctx, QWidget* parent = nullptr);

    void refresh_employees();
    void load_employee_permissions();
    void save_employee_permissions();
    void reset_employee_permissions_to_role();
    void add_employee();
    void toggle_employee();
    void change_employee_password();
    // Empty when no table row is selected.
    std::optional<qint64> selected_employee_id() const;
    // The account last loaded into the rights panel; it stays set after the selection is cleared,
    // and is empty until one has been loaded.
    std::optional<qint64> shown_employee_id() const { return shown_id_; }

    QLineEdit* name_field() const { return name_; }
    QLineEdit* login_field() const { return login_; }
    QLineEdit* password_field() const { return password_; }
    QComboBox* role_box() const { return role_; }
    // Null, like the repeat field, when the page was built for a user who is not an editor.
    QLineEdit* new_password_field() const { return new_password_; }
    QLineEdit* repeat_password_field() const { return repeat_password_; }
    QTableView* table() const { return table_; }
    QLabel* selection_label() const { return selection_; }
    QLabel* heading_label() const { return heading_; }
    QLabel* mode_label() const { return mode_; }
    const std::vector<QCheckBox*>& boxes() const { return boxes_; }
    // Selects the table row of this account; false when it is not listed.
    bool select_employee(qint64 user_id);

private:
    void build_employees();
    QWidget* build_add_bar(QWidget* content, bool editor);
    QWidget* build_accounts_table(QWidget* content);
    QWidget* build_action_bar(QWidget* content, bool editor);
    QWidget* build_password_bar(QWidget* content, bool editor);
    QWidget* build_rights_panel(QWidget* content);
    void show_reply(const StaffReply& reply);
    void show_rights(qint64 user_id);

    // Declared before employees_, which the constructor builds from the database, clock and user
    // of the same context.
    AppContext& ctx_;
    Employees employees_;
    std::optional<qint64> shown_id_;

    QLineEdit* name_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QComboBox* role_ = nullptr;
    QLineEdit* new_password_ = nullptr;
    QLineEdit* repeat_password_ = nullptr;
    QTableView* table_ = nullptr;
    ReferenceTableModel* model_ = nullptr;
    QLabel* selection_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* mode_ = nullptr;
    // One box per catalogue key, in catalogue order; the panel owns the boxes as their Qt parent.
    std::vector<QCheckBox*> boxes_;
};
