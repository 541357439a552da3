/*
 * Lays out the staff page and passes its input to Employees, which holds the rules and the SQL.
 * Selecting a table row loads that account's rights into the check boxes, and the buttons send the
 * selected id or the typed fields to an action. The returned StaffReply is shown as a message, and
 * when it is done the page reloads the accounts or the rights or clears the fields. The order of
 * the check boxes is shared state: it has to stay the order of the permission catalogue, since
 * flags are matched by index in both directions.
 */
#include "money/employees_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "reference/reference_table_model.h"
#include "store/permissions.h"

namespace {

// Scoped to this page, so the shared look of other pages stays as it is.
const char* PAGE_STYLE = R"QSS(
QScrollArea#employeesScroll, QWidget#employeesViewport, QWidget#employeesContent { background: transparent; border: none; }
QFrame#rightsPanel { background: #F7F8FC; border: 1px solid #E6E9F0; border-radius: 18px; }
QFrame#rightsPanel QLabel { background: transparent; }
QLabel#rightsHeading { color: #232733; }
QLabel#rightsMode { color: #687083; }
QLabel#employeeSelection { color: #394150; }
QLabel#noEditRight { color: #687083; }
)QSS";

// Used here for the height of the table alone; it does not set the height of the rows themselves.
constexpr int ROW_HEIGHT = 38;

QLineEdit* masked_entry(QWidget* parent, const QString& placeholder, int width) {
    QLineEdit* e = style::toolbar_entry(parent, placeholder, width);
    e->setEchoMode(QLineEdit::Password);  // the shared look masks with "•"
    return e;
}

}  // namespace

// Builds the widgets but reads no accounts: the table stays empty until refresh_employees() is
// called.
EmployeesPage::EmployeesPage(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), employees_(ctx.db, ctx.clock, ctx.user) {
    build_employees();
}

void EmployeesPage::build_employees() {
    // Asked once, to decide which controls exist. Employees checks the right again at each action,
    // so a right withdrawn later still blocks the change.
    const bool editor = employees_.is_editor();
    setStyleSheet(QString::fromUtf8(PAGE_STYLE));

    auto* outer = new QVBoxLayout(this);
    // Kept clear of the page's rounded corners, which a square scroll area would paint over.
    outer->setContentsMargins(0, 8, 6, 8);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("employeesScroll"));
    // Lets the content follow the width of the viewport; scroll bars appear when it cannot shrink
    // further.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("employeesContent"));
    scroll->setWidget(content);
    scroll->viewport()->setObjectName(QStringLiteral("employeesViewport"));
    outer->addWidget(scroll);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(18, 10, 12, 10);
    col->setSpacing(12);

    col->addWidget(build_add_bar(content, editor));
    col->addWidget(build_accounts_table(content));
    col->addWidget(build_action_bar(content, editor));
    col->addWidget(build_password_bar(content, editor));
    // The stretch gives spare height to the rights panel, as the table above it has a fixed
    // height.
    col->addWidget(build_rights_panel(content), 1);
}

// The entry fields are created for everyone and just the button depends on the editor right, so
// name_, login_, password_ and role_ are always set once the page is built.
QWidget* EmployeesPage::build_add_bar(QWidget* content, bool editor) {
    // New account.
    style::ToolBar* add_bar = style::toolbar(content);
    name_ = add_bar->add(style::toolbar_entry(add_bar, QStringLiteral("ФИО"), 220));
    login_ = add_bar->add(style::toolbar_entry(add_bar, QStringLiteral("Логин"), 150));
    password_ = add_bar->add(masked_entry(add_bar, QStringLiteral("Пароль"), 150));
    role_ = add_bar->add(new QComboBox(add_bar));
    for (const QString& r : EMPLOYEE_ROLES) role_->addItem(r);
    // Without this the box would start on the first entry of EMPLOYEE_ROLES, which is admin.
    role_->setCurrentText(QStringLiteral("master"));
    role_->setFixedSize(130, 32);
    if (editor)
        add_bar->add(style::button(
            add_bar, QStringLiteral("Добавить сотрудника"), [this] { add_employee(); }, true));
    add_bar->add_stretch();
    return add_bar;
}

QWidget* EmployeesPage::build_accounts_table(QWidget* content) {
    // The accounts.
    model_ = new ReferenceTableModel(
        {QStringLiteral("ФИО"), QStringLiteral("Логин"), QStringLiteral("Роль"), QStringLiteral("Активен")}, this);
    table_ = new QTableView(content);
    table_->setObjectName(QStringLiteral("employeesTable"));
    table_->setModel(model_);
    style::setup_table(table_);
    table_->setFrameShape(QFrame::StyledPanel);
    const int widths[] = {260, 180, 130, 90};
    // The widths are minimums: a section grows to its header's size hint, so a heading is not cut
    // off with a larger font.
    for (int c = 0; c < 4; ++c)
        table_->horizontalHeader()->resizeSection(c,
                                                  std::max(widths[c], table_->horizontalHeader()->sectionSizeHint(c)));
    table_->horizontalHeader()->setStretchLastSection(true);
    // The style has to be applied before the header is measured on the next line, or the height
    // would come from the unstyled look.
    table_->horizontalHeader()->ensurePolished();
    // Room for the header, six rows and both frame edges. With a header of 40 and a frame of 1
    // that is 40 + 228 + 2 = 270 pixels; further rows scroll inside the table.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + 6 * ROW_HEIGHT + 2 * table_->frameWidth());
    // Connected after setModel(), which gives the view a new selection model. A cleared selection
    // loads nothing, so the panel goes on showing the last account, the one shown_id_ remembers.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (selected_employee_id()) run_guarded([this] { load_employee_permissions(); });
    });
    return table_;
}

QWidget* EmployeesPage::build_action_bar(QWidget* content, bool editor) {
    // What is selected, and what an editor can do with it.
    style::ToolBar* action_bar = style::toolbar(content);
    selection_ = action_bar->add(style::plain_label(QStringLiteral("Сотрудник не выбран"), action_bar));
    selection_->setObjectName(QStringLiteral("employeeSelection"));
    selection_->setFont(style::font(11, true));
    selection_->setMinimumWidth(120);
    // With the Ignored policy a long name does not widen the bar or push the buttons out; the
    // label keeps at least 120 pixels and takes the spare width through its stretch factor.
    selection_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (editor) {
        action_bar->add(style::button(
            action_bar, QStringLiteral("Сохранить права"), [this] { save_employee_permissions(); }, true));
        action_bar->add(
            style::button(action_bar, QStringLiteral("Права роли"), [this] { reset_employee_permissions_to_role(); }));
        action_bar->add(
            style::button(action_bar, QStringLiteral("Активен / заблокирован"), [this] { toggle_employee(); }));
    }
    action_bar->row()->setStretchFactor(selection_, 1);
    return action_bar;
}

// The two password fields exist for editors only. For others new_password_ and repeat_password_
// stay null and a note takes their place.
QWidget* EmployeesPage::build_password_bar(QWidget* content, bool editor) {
    style::ToolBar* password_bar = style::toolbar(content);
    if (editor) {
        new_password_ = password_bar->add(masked_entry(password_bar, QStringLiteral("Новый пароль"), 200));
        repeat_password_ = password_bar->add(masked_entry(password_bar, QStringLiteral("Повторите пароль"), 200));
        password_bar->add(
            style::button(password_bar, QStringLiteral("Изменить пароль"), [this] { change_employee_password(); }));
    } else {
        QLabel* no_right = password_bar->add(
            style::plain_label(QStringLiteral("У вас нет права изменять сотрудников."), password_bar));
        no_right->setObjectName(QStringLiteral("noEditRight"));
        no_right->setFont(style::font(10));
    }
    password_bar->add_stretch();
    return password_bar;
}

QWidget* EmployeesPage::build_rights_panel(QWidget* content) {
    // The rights panel: the catalogue three to a row.
    auto* panel = new QFrame(content);
    panel->setObjectName(QStringLiteral("rightsPanel"));
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(20, 16, 20, 18);
    pl->setSpacing(6);
    heading_ = style::plain_label(QStringLiteral("Выберите сотрудника для настройки прав"), panel);
    heading_->setObjectName(QStringLiteral("rightsHeading"));
    heading_->setFont(style::font(15, true));
    heading_->setWordWrap(true);
    pl->addWidget(heading_);
    mode_ = style::plain_label(QStringLiteral("Режим: —"), panel);
    mode_->setObjectName(QStringLiteral("rightsMode"));
    mode_->setFont(style::font(10));
    pl->addWidget(mode_);
    pl->addSpacing(6);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    const auto& catalog = permission_catalog();
    for (size_t i = 0; i < catalog.size(); ++i) {
        auto* box = new QCheckBox(catalog[i].label, panel);
        // Named after the permission key, so a box can be found by key as well as by position.
        box->setObjectName(catalog[i].key);
        box->setFont(style::font(10));
        // Fills row by row: the fifth key, i = 4, lands in row 1, column 1.
        grid->addWidget(box, int(i / 3), int(i % 3));
        // Appended in catalogue order, which show_rights() and save_employee_permissions() both
        // depend on.
        boxes_.push_back(box);
    }
    // Equal stretch keeps the three columns the same width whatever the length of their labels.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    pl->addLayout(grid);
    pl->addStretch(1);
    return panel;
}

void EmployeesPage::show_reply(const StaffReply& reply) {
    switch (reply.kind) {
        case StaffReply::Kind::Info:
            ctx_.prompter.info(reply.text);
            break;
        case StaffReply::Kind::Warning:
            ctx_.prompter.warning(reply.text);
            break;
        case StaffReply::Kind::Error:
            ctx_.prompter.error(reply.text);
            break;
        // Nothing to tell the user, as after a successful addition, where the refreshed table
        // shows the result.
        case StaffReply::Kind::None:
            break;
    }
}

void EmployeesPage::refresh_employees() {
    std::vector<ReferenceTableModel::Line> lines;
    for (const EmployeeRow& e : employees_.list())
        lines.push_back({e.id,
                         {e.full_name, e.username, e.role, e.active ? QStringLiteral("Да") : QStringLiteral("Нет")},
                         QString()});
    model_->set_lines(std::move(lines));
}

// The view sits directly on model_, with no sorting proxy between them, so a view row can be used
// as a model row.
std::optional<qint64> EmployeesPage::selected_employee_id() const {
    const auto row = style::selected_row(table_);
    if (!row) return std::nullopt;
    return model_->id_at(*row);
}

bool EmployeesPage::select_employee(qint64 user_id) {
    for (int r = 0; r < model_->rowCount(); ++r)
        if (model_->id_at(r) == user_id) {
            // A changed selection fires the handler set in build_accounts_table(), which loads the
            // rights of this account.
            table_->selectRow(r);
            return true;
        }
    return false;
}

void EmployeesPage::show_rights(qint64 user_id) {
    // Remembered as the account the panel belongs to; the reset to role rights acts on it even
    // after the table has lost its selection.
    shown_id_ = user_id;
    const std::optional<EmployeeRights> rights = employees_.rights(user_id);
    if (!rights) return;
    // Both sides follow permission_catalog(), so index i means the same key in the boxes and in
    // the flags.
    for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(rights->allowed[i]);
    heading_->setText(rights->heading());
    mode_->setText(rights->mode_line());
    selection_->setText(rights->selection_text());
}

void EmployeesPage::load_employee_permissions() {
    if (const auto id = selected_employee_id()) show_rights(*id);
}

// Acts on the selected row. Without a selection the empty id is passed on, and Employees answers
// with the request to choose someone.
void EmployeesPage::save_employee_permissions() {
    const auto id = selected_employee_id();
    if (id) shown_id_ = id;
    std::vector<bool> ticked;
    for (QCheckBox* b : boxes_) ticked.push_back(b->isChecked());
    const StaffReply reply = employees_.save_permissions(id, ticked);
    // A done reply implies that an id was given, so it can be dereferenced. The panel is reloaded
    // from the database before the message, so the new mode line is already in place when it
    // appears.
    if (reply.done) show_rights(*id);
    show_reply(reply);
}

void EmployeesPage::reset_employee_permissions_to_role() {
    // The account in the panel comes first and the table selection is the fallback, so the reset
    // applies to the rights the user is looking at.
    const std::optional<qint64> id = shown_id_ ? shown_id_ : selected_employee_id();
    const StaffReply reply = employees_.reset_to_role(id);
    if (reply.done) show_rights(*id);
    show_reply(reply);
}

void EmployeesPage::add_employee() {
    const StaffReply reply =
        employees_.add_employee(name_->text(), login_->text(), password_->text(), role_->currentText());
    show_reply(reply);
    // After a refusal, such as a login already in use, the typed values stay for correction.
    if (!reply.done) return;
    name_->clear();
    login_->clear();
    password_->clear();
    refresh_employees();
}

void EmployeesPage::toggle_employee() {
    const StaffReply reply = employees_.toggle_employee(selected_employee_id());
    show_reply(reply);
    // Reloads the list so that the active column shows the flipped state.
    if (reply.done) refresh_employees();
}

void EmployeesPage::change_employee_password() {
    // Missing fields are sent as empty strings, so Employees gives the answer in that case too.
    const StaffReply reply =
        employees_.change_password(selected_employee_id(), new_password_ ? new_password_->text() : QString(),
                                   repeat_password_ ? repeat_password_->text() : QString());
    // The fields exist whenever the reply is done: without them the password sent is empty, and
    // change_password() refuses it as too short. They are cleared before the message, so the new
    // password does not stay in the form behind it.
    if (reply.done) {
        new_password_->clear();
        repeat_password_->clear();
    }
    show_reply(reply);
}
