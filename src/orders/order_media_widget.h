#pragma once
#include <QWidget>
#include <functional>
#include <optional>

#include "common/paths.h"

struct AppContext;
class QTableView;
class ReferenceTableModel;

// The files attached to the order in the editor: the table "Тип / Файл / Комментарий / Добавлен"
// and the actions that add and open them.
class OrderMediaWidget : public QWidget {
    Q_OBJECT
public:
    OrderMediaWidget(AppContext& ctx, QWidget* parent);

    // The saved order the editor holds, if any.
    std::function<std::optional<qint64>()> order_id;
    // The system whose viewer opens a file.
    OsKind os = current_os();

    void refresh_media();
    void attach_media();
    void open_media();

    QTableView* table() const { return table_; }
    ReferenceTableModel* model() const { return model_; }

private:
    std::optional<qint64> current_order() const { return order_id ? order_id() : std::nullopt; }

    AppContext& ctx_;
    QTableView* table_ = nullptr;
    ReferenceTableModel* model_ = nullptr;
};
