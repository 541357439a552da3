#pragma once
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "orders/customer_matcher.h"
#include "orders/editor_catalog.h"
#include "orders/history_window.h"
#include "orders/order_lines.h"
#include "orders/order_lines_widget.h"
#include "orders/order_media_widget.h"
#include "orders/order_reader.h"
#include "orders/payment_dialog.h"

struct AppContext;
class Navigation;
class DeviceHistoryWidget;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class SearchCopyWait;
class SuggestionListWidget;
struct OrderForm;

// "Карточка заказа": one form for the intake of a new order and the work on a stored one.
class RepairEditorPage : public QWidget {
    Q_OBJECT
public:
    RepairEditorPage(AppContext& ctx, Navigation& nav, QWidget* parent = nullptr);

    void new_repair();
    void open_repair();
    void load_editor(std::optional<qint64> repair_id);
    // Refills the order lines' source box with services ("service") or stock parts ("part").
    void prepare_item_source(const QString& item_type, bool silent);
    std::optional<qint64> current_repair_id() const { return current_repair_id_; }

    void save_repair();
    void payment_dialog();
    void repair_history();
    void print_repair_document(const QString& kind);
    void attach_media();
    void back_to_list();
    // "Гарантийный ремонт": a new intake for the customer and device of the order on screen,
    // while that order is under warranty; it becomes the order's warranty repair when saved.
    void start_warranty_repair();
    // The link of a warranty repair: opens the order it was started from.
    void open_warranty_origin();
    QLabel* warranty_label() const { return warranty_label_; }
    QPushButton* warranty_button() const { return warranty_button_; }  // null without repairs.create
    QPushButton* warranty_origin_link() const { return warranty_origin_; }
    std::optional<qint64> warranty_of() const { return warranty_of_; }
    // "Карточка клиента": the customers page at the order's customer (asking first when the
    // form holds unsaved changes).
    void open_customer_card();
    QPushButton* customer_card_link() const { return customer_card_link_; }  // null without customers.view

    // Field events.
    void on_type_changed();
    void on_template_changed();
    void refresh_model_suggestions();
    void on_model_selected(const QString& model);
    void refresh_customer_suggestions(CustomerMatcher::Source source);
    void show_customer_suggestions(CustomerMatcher::Source source);
    void on_customer_selected(CustomerMatcher::Source source, const QString& label);

    // Editor state.
    double editor_prepayment() const { return editor_prepayment_; }
    QString editor_payment_method() const { return editor_payment_method_; }
    std::optional<qint64> selected_customer_id() const { return selected_customer_id_; }
    const std::vector<EditorLine>& editor_items() const { return lines_->editor_items(); }
    QStringList master_labels() const;
    // The list of suggestions under the customer name, the customer phone or the model box.
    SuggestionListWidget* suggestion_list(QComboBox* box) const { return suggestion_lists_.value(box); }
    // The form differs from the order as it was loaded or last saved.
    bool has_unsaved_changes() const;
    // The user gave the changes up: the form counts as unchanged from here.
    void forget_unsaved_changes() { loaded_snapshot_ = form_snapshot(); }
    // The grid rows (1-18) that the form now shows.
    bool row_shown(int row) const;

    // The form's fields, by the names the design gives them.
    QLineEdit *e_ticket = nullptr, *e_date = nullptr, *e_customer_email = nullptr, *e_brand = nullptr,
              *e_serial = nullptr, *e_imei = nullptr, *e_access = nullptr, *e_appearance = nullptr, *e_due = nullptr,
              *e_est = nullptr, *e_final = nullptr, *e_paid = nullptr, *e_warranty = nullptr, *e_discount = nullptr;
    QComboBox *e_customer_name = nullptr, *e_customer_phone = nullptr, *e_type = nullptr, *e_model = nullptr,
              *e_template = nullptr, *e_status = nullptr, *e_priority = nullptr, *e_master = nullptr,
              *e_paystatus = nullptr;
    QPlainTextEdit *e_issue = nullptr, *e_diag = nullptr, *e_work = nullptr, *e_parts = nullptr, *e_notes = nullptr;
    QLabel* title_label() const { return title_; }
    // The line of the device's earlier orders under the serial number and IMEI.
    DeviceHistoryWidget* device_history() const { return device_history_; }
    void refresh_device_history();
    OrderLinesWidget* lines_panel() const { return lines_; }
    OrderMediaWidget* media_panel() const { return media_; }
    QScrollArea* scroll_area() const { return scroll_; }
    PaymentDialog* open_payment_dialog() const { return payment_dialog_; }
    HistoryWindow* open_history_window() const { return history_window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_editor();
    QWidget* build_toolbar();
    QLayout* build_form_area();
    QWidget* build_header();
    void place_customer_fields();
    void place_device_fields();
    void place_work_fields();
    void place_lines();
    void connect_field_events();
    QLabel* field_label(const QString& text);
    QLineEdit* entry(const QString& placeholder = {});
    QComboBox* combo(const QStringList& items = {QString()});
    QPlainTextEdit* text_box(int height);
    void place(int row, int column, QWidget* w, int column_span = 1);
    void show_rows(bool full);
    // Fills the box's list with the suggestions and shows them under it (none: closes the list).
    void show_suggestions(QComboBox* combo, const QStringList& items);
    void set_items(QComboBox* combo, const QStringList& items);
    void fill_stored(const Row& order);
    void fill_new();
    // The warranty line, the warranty button and the link back of the order in the form.
    void refresh_warranty_header();
    OrderForm collect_form() const;
    QStringList form_snapshot() const;
    std::optional<qint64> master_id_for(const QString& label) const;

    AppContext& ctx_;
    Navigation& nav_;

    std::optional<qint64> current_repair_id_;
    QPushButton* customer_card_link_ = nullptr;
    Row loaded_order_;  // the stored row the form stands for, handed to every save
    double editor_prepayment_ = 0.0;
    QString editor_payment_method_;
    std::optional<qint64> selected_customer_id_;
    MastersMap masters_map_;
    QMap<QString, CatalogModel> model_map_;
    QMap<QString, QString> template_map_;
    QMap<QString, CustomerChoice> customer_name_map_, customer_phone_map_;

    QScrollArea* scroll_ = nullptr;
    QWidget* form_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* warranty_label_ = nullptr;
    QPushButton* warranty_origin_ = nullptr;
    QPushButton* warranty_button_ = nullptr;
    std::optional<qint64> warranty_of_;  // a new warranty repair's original order
    QString warranty_of_ticket_;
    DeviceHistoryWidget* device_history_ = nullptr;
    OrderLinesWidget* lines_ = nullptr;
    OrderMediaWidget* media_ = nullptr;
    QMap<int, QList<QWidget*>> rows_;
    QMap<QComboBox*, SuggestionListWidget*> suggestion_lists_;
    SearchCopyWait* customer_wait_ = nullptr;
    // What the form held when it was last loaded or saved (see has_unsaved_changes).
    std::optional<QStringList> loaded_snapshot_;
    QPointer<PaymentDialog> payment_dialog_;
    QPointer<HistoryWindow> history_window_;
};
