/*
 * Declares a page widget that edits three reference lists and keeps the type names from its last
 * load. The public methods are what the buttons run, taking their input from the page's own fields
 * and selections, so they can also be called directly once those are set. The accessors expose the
 * inner widgets and table models for such use. A new page is empty until refresh_catalogs() is
 * called.
 */
#pragma once
#include <QStringList>
#include <QWidget>
#include <optional>

struct AppContext;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class ReferenceTableModel;

// "Справочники": device types, brands and models, issue templates, each in its own card.
class CatalogsPage : public QWidget {
    Q_OBJECT
public:
    CatalogsPage(AppContext& ctx, QWidget* parent = nullptr);

    // Refills the three tables, both type boxes (back to the first type) and type_names().
    void refresh_catalogs();
    // The type names in display order, as of the last refresh.
    const QStringList& type_names() const { return type_names_; }

    // The add methods read the entry fields and the delete methods the table selection; neither
    // kind reports its outcome to the caller.
    void add_type();
    void delete_type();
    void add_model();
    void delete_model();
    void add_issue_template();
    void delete_issue_template();

    // The returned pointers stay owned by the page through Qt's parent tree and must not be
    // deleted or used after the page is gone.
    QLineEdit* type_name_field() const { return type_name_; }
    QTableView* types_table() const { return types_table_; }
    QComboBox* model_type_box() const { return model_type_; }
    QLineEdit* brand_field() const { return brand_; }
    QLineEdit* model_field() const { return model_; }
    QTableView* models_table() const { return models_table_; }
    QComboBox* template_type_box() const { return template_type_; }
    QLineEdit* template_title_field() const { return template_title_; }
    QPlainTextEdit* template_body_box() const { return template_body_; }
    QTableView* templates_table() const { return templates_table_; }
    ReferenceTableModel* types_model() const { return types_model_; }
    ReferenceTableModel* models_model() const { return models_model_; }
    ReferenceTableModel* templates_model() const { return templates_model_; }
    QPushButton* add_type_button() const { return add_type_button_; }
    QPushButton* delete_type_button() const { return delete_type_button_; }
    QPushButton* add_model_button() const { return add_model_button_; }
    QPushButton* delete_model_button() const { return delete_model_button_; }
    QPushButton* add_template_button() const { return add_template_button_; }
    QPushButton* delete_template_button() const { return delete_template_button_; }

private:
    // Each builder runs once, from the constructor, and sets the pointers of its card's fields,
    // table, model and buttons.
    QWidget* build_types_card(QWidget* content);
    QWidget* build_models_card(QWidget* content);
    QWidget* build_templates_card(QWidget* content);
    QWidget* make_card(QWidget* parent, const QString& title, class QVBoxLayout** body);
    // visible_rows fixes the table's height; it does not limit how many rows the model may hold.
    QTableView* make_table(QWidget* parent, ReferenceTableModel* model, int visible_rows);
    // Id of the first selected row (topmost), or none.
    std::optional<qint64> first_selected(QTableView* table, ReferenceTableModel* model) const;

    // Held by reference, so the context must outlive the page.
    AppContext& ctx_;
    // type_names() returns a reference to this list, so a caller that needs the names across a
    // refresh must copy them.
    QStringList type_names_;

    // Null only until the constructor has run the builders; the methods use these pointers without
    // checking them.
    QLineEdit* type_name_ = nullptr;
    QTableView* types_table_ = nullptr;
    ReferenceTableModel* types_model_ = nullptr;

    QComboBox* model_type_ = nullptr;
    QLineEdit* brand_ = nullptr;
    QLineEdit* model_ = nullptr;
    QTableView* models_table_ = nullptr;
    ReferenceTableModel* models_model_ = nullptr;

    QComboBox* template_type_ = nullptr;
    QLineEdit* template_title_ = nullptr;
    QPlainTextEdit* template_body_ = nullptr;
    QTableView* templates_table_ = nullptr;
    ReferenceTableModel* templates_model_ = nullptr;

    QPushButton* add_type_button_ = nullptr;
    QPushButton* delete_type_button_ = nullptr;
    QPushButton* add_model_button_ = nullptr;
    QPushButton* delete_model_button_ = nullptr;
    QPushButton* add_template_button_ = nullptr;
    QPushButton* delete_template_button_ = nullptr;
};
