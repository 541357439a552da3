/*
 * Builds one scrolling settings page and writes its edits back through the settings services. The
 * constructor fills the widgets once from the stored values; from then on the widgets hold the
 * typed state, and the save methods read it back from them. The user's rights decide at build time
 * which fields are enabled and which buttons exist, and each save passes the role again with the
 * values. A refusal comes back as an optional text, which is shown to the user instead of the
 * success message.
 */
#include "maintenance/tools_page.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "kit/navigation.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "maintenance/data_transfer_dialog.h"
#include "maintenance/service_settings.h"
#include "money/till_payments.h"

namespace {

// The rules reach only widgets under the object named toolsBody, so that name must match the one
// build_tools gives the scrolling body. A line edit's height here is its content: 40 px plus a 1
// px border above and below makes the 42 px that build_tools sets as the fixed height. Change both
// together.
const char* PAGE_STYLE = R"QSS(
QWidget#toolsBody { background: transparent; }
QWidget#toolsBody QLineEdit { min-height: 40px; max-height: 40px; border: 1px solid #DDE2EA; border-radius: 13px;
    padding: 0 12px; background: white; color: #252A34; }
QWidget#toolsBody QLineEdit:focus { border: 1px solid #087FC4; }
QWidget#toolsBody QLineEdit:disabled { background: #F7F8FB; color: #6B7382; }
QWidget#toolsBody QPlainTextEdit { border: 1px solid #DDE2EA; border-radius: 13px; padding: 6px 8px;
    background: white; color: #252A34; }
QWidget#toolsBody QPlainTextEdit:focus { border: 1px solid #087FC4; }
QWidget#toolsBody QPlainTextEdit[readOnly="true"] { background: #F7F8FB; color: #6B7382; }
QWidget#toolsBody QPlainTextEdit[readOnly="true"]:focus { border: 1px solid #DDE2EA; }
)QSS";

QLabel* heading(const QString& text, QWidget* parent) {
    QLabel* l = style::plain_label(text, parent);
    l->setFont(style::font(18, true));
    l->setStyleSheet(QStringLiteral("color: #171A21;"));
    return l;
}

QLabel* grey(const QString& text, QWidget* parent) {
    QLabel* l = style::plain_label(text, parent);
    l->setStyleSheet(QStringLiteral("color: #727A88;"));
    return l;
}

QLabel* bold_label(const QString& text, QWidget* parent) {
    QLabel* l = style::plain_label(text, parent);
    l->setFont(style::font(12, true));
    l->setStyleSheet(QStringLiteral("color: #171A21;"));
    return l;
}

// A document text box: 900 px wide where the page has room, narrower in a smaller window
// instead of running out of it. Read-only for a user who may not change the texts: the text
// can still be selected and copied.
QPlainTextEdit* text_box(QWidget* parent, const QString& text, bool read_only) {
    auto* t = new QPlainTextEdit(parent);
    // Set before the box is first shown, because the readOnly rules of PAGE_STYLE are matched when
    // the widget is styled and not again when the property changes later.
    t->setReadOnly(read_only);
    t->setMaximumWidth(900);
    t->setMinimumWidth(560);
    t->setFixedHeight(150);
    // Tab moves on to the next widget instead of typing a tab character into the document text.
    t->setTabChangesFocus(true);
    t->setPlainText(text);
    return t;
}

}  // namespace

// Both references are kept and used by the button commands long after construction, so the context
// and the navigation must outlive the page.
ToolsPage::ToolsPage(AppContext& ctx, Navigation& nav, QWidget* parent) : QWidget(parent), ctx_(ctx), nav_(nav) {
    build_tools();
}

// Runs once, from the constructor. The order of the calls is the order on the page, since each
// block is appended to the same column. A second run would add a second set of widgets and leave
// the members pointing at the newer ones.
void ToolsPage::build_tools() {
    const CompanyDetails details = ServiceSettings::read_company(ctx_.db);
    // Taken once for the whole page: a role that changes later does not enable fields or add
    // buttons here.
    const bool admin = ctx_.is_admin();

    // The scroll bar keeps clear of the page's rounded corners.
    QWidget* body =
        style::scrolling_body(this, {0, 12, 6, 12}, QStringLiteral("toolsBody"), QString::fromUtf8(PAGE_STYLE));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 12, 18, 12);
    col->setSpacing(10);

    col->addWidget(heading(QStringLiteral("Реквизиты сервисного центра"), body));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // The order is a contract: row r becomes fields_[r], and save_settings and detail_field use
    // the same indexes. A row moved here without changing save_settings would store, say, the
    // phone as the address. A further row also needs a larger fields_ array.
    const std::pair<const char*, QString> rows[] = {
        {"Название сервиса", details.name},
        {"Телефон", details.phone},
        {"Адрес", details.address},
        {"Правовая форма (ИП/ООО)", details.legal_form},
        {"ИНН", details.inn},
        {"ОГРН", details.ogrn},
        {"Валюта", details.currency},
    };
    int r = 0;
    for (const auto& [label, value] : rows) {
        QLabel* l = style::plain_label(QString::fromUtf8(label), body);
        l->setFixedWidth(190);
        l->setStyleSheet(QStringLiteral("color: #394150;"));
        auto* field = new QLineEdit(body);
        field->setFixedHeight(42);
        // Row 6 is the currency, a short value, so its field is narrower than the others.
        field->setFixedWidth(r == 6 ? 180 : 520);
        field->setText(value);
        // Other users still see the details, but in disabled fields.
        field->setEnabled(admin);
        grid->addWidget(l, r, 0);
        grid->addWidget(field, r, 1, Qt::AlignLeft);
        fields_[size_t(r)] = field;
        ++r;
    }
    // Only a hint while the field is empty. It is not part of text(), so saving an empty field
    // passes an empty currency on.
    fields_[6]->setPlaceholderText(QStringLiteral("₽"));
    // Column 2 holds no widget. It takes the spare width, which keeps labels and fields together
    // on the left in a wide window.
    grid->setColumnStretch(2, 1);
    col->addLayout(grid);
    if (admin)
        col->addWidget(style::button(
                           body, QStringLiteral("Сохранить реквизиты"), [this] { save_settings(); }, true),
                       0, Qt::AlignLeft);
    build_till_setting(col, body);

    build_templates(col, body);

    col->addSpacing(14);
    col->addWidget(heading(QStringLiteral("Локальные данные"), body));
    path_ = grey(QDir::toNativeSeparators(ctx_.db.path()), body);
    path_->setObjectName(QStringLiteral("databasePath"));
    // Lets the user select the path with the mouse and copy it.
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(path_);

    // Captures the local col and body by reference, which is fine only because it is called within
    // this function. The commands given to it run later and therefore capture `this` instead.
    auto add = [&](const QString& text, std::function<void()> command, bool primary) {
        col->addWidget(style::button(body, text, std::move(command), primary), 0, Qt::AlignLeft);
    };
    if (admin)
        add(
            QStringLiteral("Создать резервную копию"), [this] { data_transfer::backup(ctx_, this); }, true);
    if (admin)
        add(
            QStringLiteral("Восстановить базу из .db"),
            [this] { data_transfer::restore_database(ctx_, this, [this] { nav_.switch_user(false); }); }, false);
    // Asks for a right of its own instead of the administrator role, so the export can be open to
    // users who see none of the administrator's buttons around it.
    if (ctx_.can(data_transfer::EXPORT_RIGHT))
        add(
            QStringLiteral("Экспорт заказов CSV"), [this] { data_transfer::export_csv(ctx_, this); }, false);
    if (admin)
        add(
            QStringLiteral("Импорт заказов CSV"),
            // The pages show the imported orders from the notifier.
            [this] { data_transfer::import_orders_csv(ctx_, this, {}); }, false);
    col->addSpacing(12);
    add(
        QStringLiteral("Сменить пользователя"), [this] { nav_.switch_user(true); }, true);
    // Takes the leftover height at the bottom, so the blocks stay at the top instead of spreading
    // over a tall window.
    col->addStretch(1);
}

void ToolsPage::build_templates(QVBoxLayout* col, QWidget* body) {
    const DocumentTexts texts = ServiceSettings::read_texts(ctx_.db);
    // The texts have their own rule, separate from `admin` in build_tools. The same check guards
    // reset_document_templates, so the buttons and the command agree.
    const bool edit_texts = ServiceSettings::may_edit_texts(ctx_.role());
    col->addSpacing(14);
    col->addWidget(heading(QStringLiteral("Шаблоны документов"), body));
    QLabel* hint =
        grey(QStringLiteral("Доступные переменные: {ticket}, {date}, {client}, {phone}, {device}, {serial}, {imei}, "
                            "{issue}, {status}, {estimated_cost}, {total}, {warranty_days}, {currency}, "
                            "{service_name}, {service_phone}, {service_address}"),
             body);
    hint->setWordWrap(true);
    // Matches the greatest width of the text boxes below, so the wrapped hint ends where they do.
    hint->setMaximumWidth(900);
    col->addWidget(hint);
    col->addWidget(bold_label(QStringLiteral("Квитанция — редактируемый текст"), body));
    receipt_ = text_box(body, texts.receipt, !edit_texts);
    col->addWidget(receipt_);
    col->addWidget(bold_label(QStringLiteral("Акт выполненных работ — редактируемый текст"), body));
    act_ = text_box(body, texts.act, !edit_texts);
    col->addWidget(act_);
    // Without the right the boxes are read-only and there is nothing to save, so the buttons are
    // not built at all.
    if (edit_texts) {
        auto* template_buttons = new QHBoxLayout();
        template_buttons->setSpacing(8);
        template_buttons->addWidget(style::button(
            body, QStringLiteral("Сохранить шаблоны"), [this] { save_document_templates(); }, true));
        template_buttons->addWidget(
            style::button(body, QStringLiteral("Вернуть стандартные"), [this] { reset_document_templates(); }));
        template_buttons->addStretch(1);
        col->addLayout(template_buttons);
    }
}

// The stored state is set before the signal is connected. With the two swapped, opening the page
// with the setting on would emit toggled and write the setting back.
void ToolsPage::build_till_setting(QVBoxLayout* col, QWidget* body) {
    till_payments_ = new QCheckBox(TillPayments::SETTING_LABEL, body);
    till_payments_->setObjectName(QStringLiteral("tillPayments"));
    till_payments_->setChecked(TillPayments::enabled(ctx_.db));
    till_payments_->setEnabled(ctx_.is_admin());
    connect(till_payments_, &QCheckBox::toggled, this, [this](bool on) { set_till_payments(on); });
    col->addWidget(till_payments_, 0, Qt::AlignLeft);
}

// Runs on each change of the box, so there is no save button for this setting. The refusal is
// declared outside the guarded call to be readable after it, and stays empty when set_enabled
// throws.
void ToolsPage::set_till_payments(bool on) {
    std::optional<QString> refusal;
    run_guarded([&] { refusal = TillPayments::set_enabled(ctx_.db, ctx_.role(), on); });
    if (refusal) ctx_.prompter.error(*refusal);
    // The box shows what is stored, also after a refusal or a failed write.
    const QSignalBlocker block(till_payments_);
    // toggled is also emitted for changes made by code. If the user ticks the box and is refused,
    // this line turns it from on to off; without the blocker that would call this method again
    // with false and attempt a second write.
    till_payments_->setChecked(TillPayments::enabled(ctx_.db));
}

// Passes the texts on exactly as typed, by the indexes set in build_tools. After a refusal the
// fields keep what was typed, so the user can correct it and save again.
void ToolsPage::save_settings() {
    CompanyDetails typed;
    typed.name = fields_[0]->text();
    typed.phone = fields_[1]->text();
    typed.address = fields_[2]->text();
    typed.legal_form = fields_[3]->text();
    typed.inn = fields_[4]->text();
    typed.ogrn = fields_[5]->text();
    typed.currency = fields_[6]->text();
    if (const std::optional<QString> refusal = ServiceSettings::save_company(ctx_.db, ctx_.role(), typed)) {
        ctx_.prompter.error(*refusal);
        return;
    }
    ctx_.prompter.info(QStringLiteral("Реквизиты сохранены. Они будут использоваться в квитанции и акте."));
}

void ToolsPage::save_document_templates() {
    // Both texts go in one call, so saving after an edit to one box also stores the current
    // content of the other.
    const TextsSave saved =
        ServiceSettings::save_texts(ctx_.db, ctx_.role(), {receipt_->toPlainText(), act_->toPlainText()});
    if (saved.refusal) {
        ctx_.prompter.error(*saved.refusal);
        return;
    }
    ctx_.prompter.info(QStringLiteral("Шаблоны документов сохранены."));
}

void ToolsPage::reset_document_templates() {
    // Asked before the question, so that a user without the right is not made to confirm something
    // that is then refused. The method is public and can be called without its button.
    if (!ServiceSettings::may_edit_texts(ctx_.role())) {
        ctx_.prompter.error(ServiceSettings::TEXTS_REFUSAL);
        return;
    }
    if (!ctx_.prompter.ask_default_no(QStringLiteral("Вернуть стандартный текст квитанции и акта?"))) return;
    const DocumentTexts standard = ServiceSettings::standard_texts();
    // The boxes must be filled first, because save_document_templates reads its texts from them.
    // Edits not yet saved in either box are replaced here.
    receipt_->setPlainText(standard.receipt);
    act_->setPlainText(standard.act);
    save_document_templates();
}
