/*
 * Builds the price list screen and carries out its actions. One row of fields serves both adding
 * and editing: loading a service fills the fields and remembers its id, and saving writes to that
 * remembered id. Handlers that change data check the permission first, then validate or ask, write
 * through Services, and reload the table from the database. Adding, saving and deleting also
 * refill the order editor's list of services.
 */
#include "reference/services_page.h"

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
#include "reference/services_model.h"

ServicesPage::ServicesPage(AppContext& ctx, Navigation& nav, QWidget* parent)
    : QWidget(parent), ctx_(ctx), nav_(nav), services_(ctx.db, ctx.clock) {
    // Decides once, at construction, which buttons exist. The handlers that write ask again
    // through may_edit, since they are public and can be called without a button.
    const bool can_edit = ctx_.can(QStringLiteral("services.edit"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    col->setSpacing(12);

    style::ToolBar* form = style::toolbar(this);
    // The fields are created even without the right to edit, so the methods that read, fill or
    // clear them need no null checks.
    name_ = form->add(style::toolbar_entry(form, QStringLiteral("Название услуги"), 260));
    category_ = form->add(style::toolbar_entry(form, QStringLiteral("Категория"), 160));
    price_ = form->add(style::toolbar_entry(form, QStringLiteral("Цена"), 100));
    cost_ = form->add(style::toolbar_entry(form, QStringLiteral("Себестоимость"), 120));
    warranty_ = form->add(style::toolbar_entry(form, QStringLiteral("Гарантия, дн."), 110));
    name_->setObjectName(QStringLiteral("serviceName"));
    category_->setObjectName(QStringLiteral("serviceCategory"));
    price_->setObjectName(QStringLiteral("servicePrice"));
    cost_->setObjectName(QStringLiteral("serviceCost"));
    warranty_->setObjectName(QStringLiteral("serviceWarranty"));
    if (can_edit) {
        form->add(style::button(
            form, QStringLiteral("Добавить услугу"), [this] { add_service(); }, true));
        form->add(style::button(form, QStringLiteral("Сохранить изменения"), [this] { save_service_edit(); }));
    }
    form->add_stretch();
    col->addWidget(form);

    model_ = new ServicesModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("servicesTable"));
    table_->setModel(model_);
    style::setup_table(table_);
    QList<int> widths;
    // Takes one width per model column, in column order, so a column added to the model is picked
    // up here.
    for (int c = 0; c < ServicesModel::ColumnCount; ++c) widths << ServicesModel::column_width(c);
    style::fit_columns(table_, widths, ServicesModel::Name);
    col->addWidget(table_, 1);

    if (can_edit) {
        style::ToolBar* actions = style::toolbar(this);
        actions->add(style::button(actions, QStringLiteral("Редактировать"), [this] { load_service_for_edit(); }));
        actions->add(style::button(actions, QStringLiteral("Вкл / выкл услугу"), [this] { toggle_service(); }));
        actions->add(style::button(actions, QStringLiteral("Удалить"), [this] { delete_service(); }));
        actions->add_stretch();
        col->addWidget(actions);
        // A double click does the same as the edit button, and like that button it is set up only
        // for users who may edit.
        connect(table_, &QTableView::doubleClicked, this,
                [this](const QModelIndex&) { run_guarded([this] { load_service_for_edit(); }); });
    }
}

void ServicesPage::refresh_services() {
    // The selected service stays selected wherever the new order puts it (switched off, it moves
    // below the active ones), so it can be switched back at once.
    const auto kept = selected_service_id();
    // The reset inside set_rows clears the selection, which is why the id had to be read before
    // this call. The right to see costs is asked again at each refresh.
    model_->set_rows(services_.list(), ctx_.can(QStringLiteral("inventory.buy_price")));
    // The row is looked up by id because its number may have changed. If the service is gone,
    // row_of is negative and nothing is selected.
    if (kept && model_->row_of(*kept) >= 0) table_->selectRow(model_->row_of(*kept));
}

// Shows the warning itself, so callers simply return on false.
bool ServicesPage::may_edit() {
    if (ctx_.can(QStringLiteral("services.edit"))) return true;
    ctx_.prompter.warning(QStringLiteral("Нет права изменять услуги."));
    return false;
}

std::optional<ServiceFields> ServicesPage::read_form() {
    const ServiceForm form =
        Services::read_form(name_->text(), category_->text(), price_->text(), cost_->text(), warranty_->text());
    // The warning is shown here and the fields are left untouched, so callers can stop on an empty
    // result and the user can correct the input.
    if (!form.fields) ctx_.prompter.warning(form.warning);
    return form.fields;
}

void ServicesPage::clear_form() {
    for (QLineEdit* e : {name_, category_, price_, cost_, warranty_}) e->clear();
}

void ServicesPage::refill_order_line_source() {
    // The order editor's source box: services, silently.
    nav_.prepare_item_source(QStringLiteral("service"), true);
}

void ServicesPage::add_service() {
    if (!may_edit()) return;
    const auto fields = read_form();
    if (!fields) return;
    // The fields are cleared only after the insert, so input that failed the check is not lost.
    services_.add(*fields);
    clear_form();
    refresh_services();
    refill_order_line_source();
}

std::optional<qint64> ServicesPage::selected_service_id() const {
    const auto row = style::selected_row(table_);
    if (!row) return std::nullopt;
    // The table shows model_ directly, with no sorting proxy between, so a view row is also a
    // model row.
    return model_->id_at(*row);
}

void ServicesPage::load_service_for_edit() {
    const auto id = selected_service_id();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Выберите услугу для редактирования."));
        return;
    }
    // Reads the stored row instead of the table's copy, so editing starts from current values even
    // if the list is out of date.
    const auto service = services_.find(*id);
    // The service may have been deleted since the last refresh; the fields and the remembered id
    // then stay as they were.
    if (!service) return;
    // From here on saving writes to this id, even if another row is selected in the meantime.
    editing_service_id_ = service->id;
    style::set_field_text(name_, service->name);
    style::set_field_text(category_, service->category);
    style::set_field_text(price_, service->price);
    style::set_field_text(cost_, service->cost);
    style::set_field_text(warranty_, QVariant(service->warranty_days));
    name_->setFocus();
}

void ServicesPage::save_service_edit() {
    if (!may_edit()) return;
    // Depends on the loaded service, not on the selected row: selecting a row without loading it
    // is not enough.
    if (!editing_service_id_) {
        ctx_.prompter.info(QStringLiteral("Сначала выберите услугу и нажмите «Редактировать»."));
        return;
    }
    const auto fields = read_form();
    if (!fields) return;
    const bool updated = services_.update(*editing_service_id_, *fields);
    // Forgotten whether or not the update found its row, so a further save needs the service to be
    // loaded again. A failed form check returns earlier and keeps the id, so the same edit can be
    // corrected and saved.
    editing_service_id_.reset();
    if (!updated) {
        // Deleted since it was loaded: nothing was saved, and the form keeps what was typed.
        refresh_services();
        ctx_.prompter.warning(QStringLiteral("Услуга не найдена: она уже удалена."));
        return;
    }
    clear_form();
    refresh_services();
    refill_order_line_source();
    ctx_.prompter.info(QStringLiteral("Услуга обновлена."));
}

void ServicesPage::toggle_service() {
    if (!may_edit()) return;
    const auto id = selected_service_id();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Выберите услугу."));
        return;
    }
    // The result is not needed: if the service no longer exists nothing changes, and the refresh
    // drops its row.
    services_.toggle(*id);
    refresh_services();
}

void ServicesPage::delete_service() {
    if (!may_edit()) return;
    const auto id = selected_service_id();
    // Without a selection nothing happens and no message appears, unlike in toggle_service.
    if (!id) return;
    // Deletion cannot be undone from this page, so the answer offered by default is no.
    if (!ctx_.prompter.ask_default_no(
            QStringLiteral("Удалить услугу из справочника? Ранее добавленные в заказы позиции сохранятся.")))
        return;
    services_.remove(*id);
    // The deleted id is no longer found in the new rows, so the table ends up with no selection.
    refresh_services();
    refill_order_line_source();
}
