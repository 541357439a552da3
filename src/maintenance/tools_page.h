#pragma once
#include <QWidget>
#include <array>
#include <optional>

struct AppContext;
class Navigation;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

// "Настройки": the company details (saved by the administrator only), the two editable
// document texts (changed by administrators and managers, read by everyone), the database
// file's place and the maintenance actions, each shown only to whom it is open.
// Built once per sign-in from the settings as they were then.
class ToolsPage : public QWidget {
    Q_OBJECT
public:
    ToolsPage(AppContext& ctx, Navigation& nav, QWidget* parent = nullptr);

    void save_settings();
    void save_document_templates();
    void reset_document_templates();
    // "Проводить оплаты заказов через кассу": stored at once when the administrator ticks it.
    void set_till_payments(bool on);
    QCheckBox* till_payments_box() const { return till_payments_; }

    // The seven detail fields in the page's order: name, phone, address, legal form, ИНН,
    // ОГРН, currency.
    QLineEdit* detail_field(int i) const { return fields_.at(size_t(i)); }
    QPlainTextEdit* receipt_box() const { return receipt_; }
    QPlainTextEdit* act_box() const { return act_; }
    QLabel* path_label() const { return path_; }

private:
    void build_tools();
    // The two document texts, read-only for a user who may not change them, and their buttons.
    void build_templates(QVBoxLayout* col, QWidget* body);
    void build_till_setting(QVBoxLayout* col, QWidget* body);

    AppContext& ctx_;
    Navigation& nav_;
    std::array<QLineEdit*, 7> fields_{};
    QPlainTextEdit* receipt_ = nullptr;
    QPlainTextEdit* act_ = nullptr;
    QLabel* path_ = nullptr;
    QCheckBox* till_payments_ = nullptr;
};
