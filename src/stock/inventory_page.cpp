/*
 * Joins an entry form, a category filter and a table of stock items into one page. A change passes
 * from the form or the selected row to the Inventory object, and the table is then read again from
 * there instead of being patched in place. Editing takes two steps that share
 * editing_inventory_id_: loading an item into the form sets it, and saving uses it and clears it.
 * The right to edit decides which controls are built and is asked again before each write.
 */
#include "stock/inventory_page.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "common/app_context.h"
#include "kit/navigation.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "stock/inventory_model.h"
#include "stock/stock_combo_widget.h"
#include "stock/stock_qty_dialog.h"

InventoryPage::InventoryPage(AppContext& ctx, Navigation& nav, QWidget* parent)
    : QWidget(parent),
      ctx_(ctx),
      nav_(nav),
      inventory_(ctx.db, ctx.clock, ctx.can(QStringLiteral("inventory.buy_price"))) {
    // Read once, so the set of buttons stays as built; may_edit() asks again at the time of each
    // action.
    const bool can_edit = ctx_.can(QStringLiteral("inventory.edit"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    col->setSpacing(12);

    // Nine fields of fixed widths: a little less room between them than elsewhere, so that
    // the row fits the window at its starting size.
    style::ToolBar* form = style::toolbar(this);
    form->row()->setSpacing(6);
    sku_ = form->add(style::toolbar_entry(form, QStringLiteral("Артикул"), 110));
    name_ = form->add(style::toolbar_entry(form, QStringLiteral("Наименование"), 230));
    // Editable, so a category outside the list can be typed. The filter next to it offers only the
    // fixed entries, so an item with such a category is found under ALL.
    category_ = form->add(new StockCombo(form, Inventory::CATEGORIES, 150, true));
    // ALL comes first and is therefore the entry selected at the start.
    filter_ = form->add(new StockCombo(form, QStringList{Inventory::ALL} + Inventory::CATEGORIES, 130, false));
    qty_ = form->add(style::toolbar_entry(form, QStringLiteral("Кол-во"), 90));
    min_qty_ = form->add(style::toolbar_entry(form, QStringLiteral("Мин. остаток"), 105));
    buy_ = form->add(style::toolbar_entry(form, QStringLiteral("Закупка"), 100));
    sell_ = form->add(style::toolbar_entry(form, QStringLiteral("Продажа"), 100));
    supplier_ = form->add(style::toolbar_entry(form, QStringLiteral("Поставщик"), 150));
    form->add_stretch();
    sku_->setObjectName(QStringLiteral("stockSku"));
    name_->setObjectName(QStringLiteral("stockName"));
    category_->setObjectName(QStringLiteral("stockCategory"));
    filter_->setObjectName(QStringLiteral("stockFilter"));
    qty_->setObjectName(QStringLiteral("stockQty"));
    min_qty_->setObjectName(QStringLiteral("stockMin"));
    buy_->setObjectName(QStringLiteral("stockBuy"));
    sell_->setObjectName(QStringLiteral("stockSell"));
    supplier_->setObjectName(QStringLiteral("stockSupplier"));
    if (!inventory_.reads_purchase_price()) {
        // Without the right the purchase price is never read, so there is nothing to show or type.
        buy_->setText(InventoryModel::HIDDEN);
        buy_->setEnabled(false);
    }
    col->addWidget(form);
    // Connected after the box has got its entries: filling it would otherwise call for a refresh
    // while the model does not exist yet.
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { run_guarded([this] { refresh_inventory(); }); });

    if (can_edit) {
        // The form's own buttons lead the action row: the field row has no room left for them.
        style::ToolBar* actions = style::toolbar(this);
        actions->add(style::button(
            actions, QStringLiteral("Добавить"), [this] { add_inventory(); }, true));
        actions->add(style::button(actions, QStringLiteral("Сохранить изменения"), [this] { save_inventory_edit(); }));
        actions->add_spacing(16);
        actions->add(style::button(actions, QStringLiteral("Редактировать"), [this] { load_inventory_for_edit(); }));
        actions->add(style::button(
            actions, QStringLiteral("+1"), [this] { adjust_inventory(1); }, true));
        actions->add(style::button(actions, QStringLiteral("\u22121"), [this] { adjust_inventory(-1); }));
        actions->add(style::button(actions, QStringLiteral("Изменить остаток"), [this] { set_inventory_qty(); }));
        actions->add(style::button(actions, QStringLiteral("Удалить"), [this] { delete_inventory(); }));
        actions->add_stretch();
        col->addWidget(actions);
    }

    // The table starts empty, as the constructor reads no items; the page's owner has to call
    // refresh_inventory().
    model_ = new InventoryModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("stockTable"));
    table_->setModel(model_);
    style::setup_table(table_);
    QList<int> widths;
    for (int c = 0; c < InventoryModel::ColumnCount; ++c) widths << InventoryModel::column_width(c);
    style::fit_columns(table_, widths, InventoryModel::Name);
    col->addWidget(table_, 1);
    // Loading only fills the form and does not ask for the right itself; the save does.
    if (can_edit)
        connect(table_, &QTableView::doubleClicked, this,
                [this](const QModelIndex&) { run_guarded([this] { load_inventory_for_edit(); }); });
}

void InventoryPage::refresh_inventory() {
    // The selected item stays selected, so "+1" can be pressed again at once.
    const auto kept = selected_inventory_id();
    // Resetting the model clears the table's selection, which is why the id was taken before this
    // line.
    model_->set_rows(inventory_.list(filter_->currentText()));
    // The row is looked up anew because the item may have moved. If the filter no longer lists it,
    // row_of() gives a negative number and nothing is selected.
    if (kept && model_->row_of(*kept) >= 0) table_->selectRow(model_->row_of(*kept));
}

// Tells the user itself when the right is missing, so callers just return.
bool InventoryPage::may_edit() {
    if (ctx_.can(QStringLiteral("inventory.edit"))) return true;
    ctx_.prompter.warning(QStringLiteral("Нет права изменять склад."));
    return false;
}

std::optional<StockFields> InventoryPage::read_form() {
    // Without the right the field holds the HIDDEN dash, which must not be read as a number.
    // Passing no price at all lets an update keep the stored one.
    const std::optional<QString> buy =
        inventory_.reads_purchase_price() ? std::optional<QString>(buy_->text()) : std::nullopt;
    const StockForm form = Inventory::read_form(sku_->text(), name_->text(), category_->currentText(), qty_->text(),
                                                min_qty_->text(), buy, sell_->text(), supplier_->text());
    // The warning is shown here, so an empty result means the user has already been told and the
    // caller should stop quietly.
    if (!form.fields) ctx_.prompter.warning(form.warning);
    return form.fields;
}

void InventoryPage::clear_form() {
    // The filter is left alone, so the table keeps showing the same category after a save.
    for (QLineEdit* e : {sku_, name_, qty_, min_qty_, sell_, supplier_}) e->clear();
    if (inventory_.reads_purchase_price()) buy_->clear();
    // The next item goes into the first category unless another is chosen, never into none.
    category_->setCurrentIndex(0);
    // The form is read from the box's text, which in an editable box can differ from the chosen
    // entry, so the text is set as well as the index.
    category_->setEditText(category_->itemText(0));
}

void InventoryPage::refill_order_line_source() {
    // The order editor's source box: stock parts, silently (it also switches the editor to parts).
    nav_.prepare_item_source(QStringLiteral("part"), true);
}

void InventoryPage::add_inventory() {
    if (!may_edit()) return;
    // On a bad value the form is left untouched, so the user can correct it and press again.
    const auto fields = read_form();
    if (!fields) return;
    inventory_.add(*fields);
    clear_form();
    refresh_inventory();
}

// Goes from the view's row to the item's id through the model. Actions keep the id and not the
// row, since a row number means nothing after the next refresh.
std::optional<qint64> InventoryPage::selected_inventory_id() const {
    const auto row = style::selected_row(table_);
    if (!row) return std::nullopt;
    return model_->id_at(*row);
}

void InventoryPage::load_inventory_for_edit() {
    const auto id = selected_inventory_id();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Выберите товар для редактирования."));
        return;
    }
    // Read again by id instead of taken from the table's row, so the form starts from the stored
    // values.
    const auto item = inventory_.find(*id);
    if (!item) return;
    // From here on the save goes to this item, even if another row is selected in the meantime.
    editing_inventory_id_ = item->id;
    style::set_field_text(sku_, item->sku);
    style::set_field_text(name_, item->name);
    style::set_field_text(category_, item->category);
    style::set_field_text(qty_, item->qty);
    style::set_field_text(min_qty_, item->min_qty);
    // Without a price the field is not touched and keeps its dash.
    if (item->purchase_price) style::set_field_text(buy_, *item->purchase_price);
    style::set_field_text(sell_, item->sale_price);
    style::set_field_text(supplier_, item->supplier);
    name_->setFocus();
}

void InventoryPage::save_inventory_edit() {
    if (!may_edit()) return;
    if (!editing_inventory_id_) {
        ctx_.prompter.info(QStringLiteral("Сначала выберите товар и нажмите «Редактировать»."));
        return;
    }
    const auto fields = read_form();
    if (!fields) return;
    // Reached only with valid fields: a rejected form returns above with the id still set, so the
    // same edit can be corrected and saved.
    const bool updated = inventory_.update(*editing_inventory_id_, *fields);
    // Cleared whether or not the item was found, so pressing save again asks for an item first.
    // After a failed update the values left in the form can still be added as a new item.
    editing_inventory_id_.reset();
    if (!updated) {
        // Deleted since it was loaded: nothing was saved, and the form keeps what was typed.
        refresh_inventory();
        ctx_.prompter.warning(QStringLiteral("Позиция не найдена: она уже удалена со склада."));
        return;
    }
    clear_form();
    refresh_inventory();
    refill_order_line_source();
    ctx_.prompter.info(QStringLiteral("Товар на складе обновлён."));
}

void InventoryPage::adjust_inventory(double delta) {
    if (!may_edit()) return;
    const auto id = selected_inventory_id();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Выберите позицию на складе."));
        return;
    }
    // The step is passed on as a difference, not as a total worked out from the table, so a row
    // showing an outdated quantity does not write that quantity back.
    inventory_.adjust(*id, delta);
    refresh_inventory();
}

void InventoryPage::set_inventory_qty() {
    if (!may_edit()) return;
    const auto id = selected_inventory_id();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Выберите позицию на складе."));
        return;
    }
    // The window gets the id by value, so it stays with this item while the selection changes
    // behind it. It hangs on the host window, not on the page.
    auto* window = new StockQtyDialog(nav_.host_window(), *id,
                                      [this](qint64 item, const QString& text) { return save_new_qty(item, text); });
    // Only the latest window is remembered; an earlier one stays open and still saves its own
    // item. The QPointer becomes null when the window deletes itself on closing.
    qty_window_ = window;
    // Returns at once, without waiting for input; the result comes later through save_new_qty().
    window->show();
    window->field()->setFocus();
}

// The result says whether the window may close, not whether anything was saved. A missing right or
// text that is not a number gives false and keeps the window open with what was typed. The right
// is asked again because the window can stay open long after the click that opened it.
bool InventoryPage::save_new_qty(qint64 id, const QString& text) {
    if (!may_edit()) return false;
    const auto qty = Inventory::read_quantity(text);
    if (!qty) {
        ctx_.prompter.warning(QStringLiteral("Введите число."));
        return false;
    }
    const bool updated = inventory_.set_qty(id, *qty);
    refresh_inventory();
    // Deleted from the page while the window stood open: nothing was saved, and the window
    // has nothing left to change.
    if (!updated) ctx_.prompter.warning(QStringLiteral("Позиция не найдена: она уже удалена со склада."));
    return true;
}

void InventoryPage::delete_inventory() {
    if (!may_edit()) return;
    const auto id = selected_inventory_id();
    if (!id) return;
    if (!ctx_.prompter.ask_default_no(QStringLiteral("Удалить выбранную позицию со склада?"))) return;
    // Only a refusal needs a message: an item just deleted and one already missing both end with
    // the refresh below.
    if (inventory_.remove(*id) == Inventory::Removal::UsedByOrders)
        ctx_.prompter.warning(QStringLiteral("Позиция уже использовалась в заказах и не может быть удалена."));
    refresh_inventory();
}
