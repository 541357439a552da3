#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class DB;

struct DeviceType {
    qint64 id = 0;
    QString name;
};

struct DeviceModel {
    qint64 id = 0;
    QString type_name;
    QString brand;
    QString model;
};

struct IssueTemplate {
    qint64 id = 0;
    std::optional<QString> type_name;  // none: the template is offered for every type
    QString title;
    QString body;
};

// Device types, brand-and-model pairs per type and issue templates per type: the lists that
// feed the order editor's suggestions. Every change is committed at once.
class Catalogs {
public:
    enum class AddResult {
        Added,
        Ignored,    // nothing to add: an empty name, or no type of that name
        Duplicate,  // the same type, or the same type, brand and model, is already there
    };

    explicit Catalogs(DB& db) : db_(db) {}

    // Type names in display order: sort order, then name in code-point order.
    static QStringList type_names(DB& db);

    std::vector<DeviceType> types();
    // Ordered by type name, brand, model.
    std::vector<DeviceModel> models();
    // Ordered by type name (templates without a type first), then title.
    std::vector<IssueTemplate> issue_templates();
    // The type whose name is exactly `name`.
    std::optional<qint64> type_id(const QString& name);

    // The name is trimmed; a new type gets sort order 0.
    AddResult add_type(const QString& name);
    // The database removes the type's models and templates with it.
    void delete_type(qint64 id);
    // `type_name` must match a type exactly; brand and model are trimmed, the model must not be empty.
    AddResult add_model(const QString& type_name, const QString& brand, const QString& model);
    void delete_model(qint64 id);
    // `type_name` must match a type exactly; title and body are trimmed and must not be empty.
    // The body keeps its inner line breaks.
    AddResult add_issue_template(const QString& type_name, const QString& title, const QString& body);
    void delete_issue_template(qint64 id);

private:
    DB& db_;
};
