#pragma once
#include <QPointer>
#include <QWidget>
#include <optional>

#include "stock/inventory.h"
#include "stock/stock_qty_dialog.h"

struct AppContext;
class Navigation;
class QComboBox;
class QLineEdit;
class QTableView;
class InventoryModel;

// "Склад": the parts in stock with their form; built only with inventory.view, its editing
// controls only with inventory.edit.
class InventoryPage : public QWidget {
    Q_OBJECT
public:
    InventoryPage(AppContext& ctx, Navigation& nav, QWidget* parent = nullptr);

    void refresh_inventory();
    void add_inventory();
    std::optional<qint64> selected_inventory_id() const;
    void load_inventory_for_edit();
    void save_inventory_edit();
    void adjust_inventory(double delta);
    void set_inventory_qty();
    void delete_inventory();

    std::optional<qint64> editing_inventory_id() const { return editing_inventory_id_; }
    InventoryModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QComboBox* category_box() const { return category_; }
    QComboBox* category_filter() const { return filter_; }
    // The last "Изменить остаток" window opened, while it is open.
    StockQtyDialog* qty_window() const { return qty_window_; }

private:
    bool may_edit();
    std::optional<StockFields> read_form();
    void clear_form();
    bool save_new_qty(qint64 id, const QString& text);
    // The order editor offers stock parts as lines; it is refilled (parts, silently) after an
    // item is edited.
    void refill_order_line_source();

    AppContext& ctx_;
    Navigation& nav_;
    Inventory inventory_;
    std::optional<qint64> editing_inventory_id_;

    QLineEdit* sku_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* filter_ = nullptr;
    QLineEdit* qty_ = nullptr;
    QLineEdit* min_qty_ = nullptr;
    QLineEdit* buy_ = nullptr;
    QLineEdit* sell_ = nullptr;
    QLineEdit* supplier_ = nullptr;
    QTableView* table_ = nullptr;
    InventoryModel* model_ = nullptr;
    QPointer<StockQtyDialog> qty_window_;
};
