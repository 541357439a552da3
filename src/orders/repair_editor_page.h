#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class RepairEditorPage : public QWidget {
    Q_OBJECT
public:
    RepairEditorPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void new_repair();
    void open_repair();
    void load_editor(std::optional<qint64> repair_id);
    // Refills the order lines' source box (services or parts).
    void prepare_item_source(const QString& item_type, bool silent);
    std::optional<qint64> current_repair_id() const { return current_repair_id_; }

private:
    AppContext& ctx_;
    CRM& crm_;
    std::optional<qint64> current_repair_id_;
};
