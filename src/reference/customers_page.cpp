#include "reference/customers_page.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "reference/customers.h"
#include "reference/reference_table_model.h"
#include "shell/crm_window.h"
#include "shell/style.h"

CustomersPage::CustomersPage(AppContext& ctx, CRM& crm, QWidget* parent) : QWidget(parent), ctx_(ctx), crm_(crm) {
    // The part of the heading row right of the last column takes the heading colour too.
    setStyleSheet(QStringLiteral("QHeaderView { background: #F7F8FB; border: none; }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    col->setSpacing(18);

    // Every field keeps 8 px on both sides (none left of the first), so neighbours stand 16 px apart.
    style::ToolBar* bar = style::toolbar(this);
    bar->row()->setSpacing(16);
    name_ = bar->add(style::toolbar_entry(bar, QStringLiteral("ФИО"), 220));
    phone_ = bar->add(style::toolbar_entry(bar, QStringLiteral("Телефон"), 170));
    email_ = bar->add(style::toolbar_entry(bar, QStringLiteral("E-mail"), 220));
    notes_ = bar->add(style::toolbar_entry(bar, QStringLiteral("Примечание"), 260));
    if (ctx_.can(QStringLiteral("customers.edit")))
        add_button_ = bar->add(style::button(
            bar, QStringLiteral("Добавить клиента"), [this] { add_customer(); }, true));
    bar->add_stretch();
    col->addWidget(bar);

    model_ = new ReferenceTableModel({QStringLiteral("ID"), QStringLiteral("ФИО"), QStringLiteral("Телефон"),
                                      QStringLiteral("E-mail"), QStringLiteral("Примечание")},
                                     this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    style::setup_table(table_);
    style::fit_columns(table_, {60, 260, 150, 220, 420}, 4);
    col->addWidget(table_, 1);
}

void CustomersPage::refresh_customers() {
    if (!table_) return;
    std::vector<ReferenceTableModel::Line> lines;
    for (const Customer& c : Customers(ctx_.db, ctx_.clock).list())
        lines.push_back({c.id, {QString::number(c.id), c.full_name, c.phone, c.email, c.notes}, {}});
    model_->set_lines(std::move(lines));
}

void CustomersPage::add_customer() {
    if (!ctx_.can(QStringLiteral("customers.edit"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права изменять клиентов."));
        return;
    }
    const auto id =
        Customers(ctx_.db, ctx_.clock).add_customer(name_->text(), phone_->text(), email_->text(), notes_->text());
    if (!id) {
        ctx_.prompter.warning(QStringLiteral("Введите ФИО и телефон."));
        return;
    }
    for (QLineEdit* e : {name_, phone_, email_, notes_}) e->clear();
    refresh_customers();
}
