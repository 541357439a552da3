/*
 * Builds a scrolling page of three cards, each with entry fields, a table and buttons to add and
 * delete. The constructor only creates the widgets; refresh_catalogs() loads the data and must run
 * before the tables show anything. A button calls its page method, which reads the fields or the
 * selected row, makes the change through a short-lived Catalogs object and, when something
 * changed, reloads the whole page. One reload serves all cards because a change of types also
 * affects the type boxes, models and templates.
 */
#include "reference/catalogs_page.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "common/app_context.h"
#include "kit/style.h"
#include "reference/catalogs.h"
#include "reference/reference_table_model.h"

namespace {

// Shared by the line fields and the type boxes, so that they line up when placed in one row.
constexpr int ENTRY_HEIGHT = 38;

// Scoped to this page, so the shared look of other pages stays as it is.
const char* PAGE_STYLE = R"QSS(
QScrollArea#catalogsScroll, QWidget#catalogsViewport, QWidget#catalogsContent { background: transparent; border: none; }
QFrame#catalogCard { background: #F8F9FC; border: 1px solid #E8EBF1; border-radius: 20px; }
QLabel#catalogCardTitle { color: #232733; background: transparent; }
QFrame#catalogCard QLineEdit { border: 1px solid #DDE2EA; border-radius: 12px; padding: 0 12px; background: white;
    color: #252A34; }
QFrame#catalogCard QComboBox { border: 1px solid #DDE2EA; border-radius: 12px; padding: 0 12px; background: white;
    color: #252A34; }
QFrame#catalogCard QComboBox::drop-down { border: none; width: 30px; subcontrol-origin: padding;
    subcontrol-position: center right; }
QFrame#catalogCard QComboBox QAbstractItemView { border: 1px solid #DDE2EA; background: white; color: #252A34;
    selection-background-color: #ECECFF; selection-color: #4F46E5; outline: 0; padding: 4px; }
QFrame#catalogCard QPlainTextEdit { border: 1px solid #DDE2EA; border-radius: 12px; padding: 4px 6px;
    background: white; color: #252A34; }
QFrame#catalogCard QTableView { border: 1px solid #E8EBF1; }
QFrame#catalogCard QHeaderView { background: #F7F8FB; border: none; }
)QSS";

// Without a positive width the field is left to its layout: the type name stretches across its
// row, while the brand stays at 180 px.
QLineEdit* entry(QWidget* parent, const QString& placeholder, int width = -1) {
    auto* e = new QLineEdit(parent);
    e->setPlaceholderText(placeholder);
    e->setFixedHeight(ENTRY_HEIGHT);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

QComboBox* type_box(QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setFixedSize(190, ENTRY_HEIGHT);
    return c;
}

// With no types the box gets one blank item, so index 0 exists in both cases and currentText() is
// empty. Clearing the box also drops the user's earlier choice.
void fill_type_box(QComboBox* box, const QStringList& names) {
    box->clear();
    if (names.isEmpty())
        box->addItem(QString());
    else
        box->addItems(names);
    box->setCurrentIndex(0);
}

// Inner line breaks of a template body would not fit a 38 px row; the cell shows them as
// blanks and the tooltip shows the text as stored.
QString one_line(const QString& text) {
    QString s = text;
    // The pair must go first: "a\r\nb" becomes "a b", whereas replacing the single characters
    // first would leave two blanks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QChar('\n'), QChar(' '));
    s.replace(QChar('\r'), QChar(' '));
    return s;
}

// The stretch in front takes the free width and pushes the button to the right. The row has no
// parent until the caller adds it to a card's layout, which then owns it.
QHBoxLayout* right_aligned(QWidget* button) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(button);
    return row;
}

// Captions arrive as UTF-8 bytes, so the Cyrillic text has to go through fromUtf8().
QPushButton* primary_button(QWidget* parent, const char* text, std::function<void()> command) {
    return style::button(parent, QString::fromUtf8(text), std::move(command), true);
}

QPushButton* secondary_button(QWidget* parent, const char* text, std::function<void()> command) {
    return style::button(parent, QString::fromUtf8(text), std::move(command), false);
}

}  // namespace

// The cards are built in the order they appear from top to bottom. No database call is made here.
CatalogsPage::CatalogsPage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setStyleSheet(QString::fromUtf8(PAGE_STYLE));
    auto* outer = new QVBoxLayout(this);
    // Kept clear of the page's rounded corners, which a square scroll area would paint over.
    outer->setContentsMargins(0, 8, 6, 8);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("catalogsScroll"));
    // The content follows the width of the viewport. With the horizontal bar switched off,
    // anything wider could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("catalogsContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(18, 10, 12, 10);
    col->setSpacing(16);
    scroll->setWidget(content);
    // The three object names must match the selectors at the top of PAGE_STYLE, which make these
    // layers transparent.
    scroll->viewport()->setObjectName(QStringLiteral("catalogsViewport"));
    outer->addWidget(scroll);

    col->addWidget(build_types_card(content));
    col->addWidget(build_models_card(content));
    col->addWidget(build_templates_card(content));
    // Takes the spare height, so that the cards stay together at the top of a tall window.
    col->addStretch(1);
}

// Device types.
QWidget* CatalogsPage::build_types_card(QWidget* content) {
    // Filled in by make_card() with the card's inner layout; items appear below the heading in the
    // order they are added to it.
    QVBoxLayout* body = nullptr;
    QWidget* card = make_card(content, QStringLiteral("Типы устройств"), &body);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    type_name_ = entry(content, QStringLiteral("Например: Электронная книга"));
    add_type_button_ = primary_button(content, "Добавить", [this] { add_type(); });
    row->addWidget(type_name_, 1);
    row->addWidget(add_type_button_);
    // Adding the row moves its widgets from content to the card as their parent. The
    // "QFrame#catalogCard ..." style rules depend on that, since they match descendants of the
    // card.
    body->addLayout(row);
    types_model_ = new ReferenceTableModel({QStringLiteral("Название")}, this);
    types_table_ = make_table(content, types_model_, 5);
    types_table_->setColumnWidth(0, 500);
    body->addWidget(types_table_);
    delete_type_button_ = secondary_button(content, "Удалить выбранный тип", [this] { delete_type(); });
    body->addLayout(right_aligned(delete_type_button_));
    return card;
}

// Brands and models.
QWidget* CatalogsPage::build_models_card(QWidget* content) {
    QVBoxLayout* body = nullptr;
    QWidget* card = make_card(content, QStringLiteral("Бренды и модели"), &body);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    model_type_ = type_box(content);
    brand_ = entry(content, QStringLiteral("Бренд"), 180);
    model_ = entry(content, QStringLiteral("Модель"), 260);
    add_model_button_ = primary_button(content, "Добавить", [this] { add_model(); });
    row->addWidget(model_type_);
    row->addWidget(brand_);
    row->addWidget(model_);
    row->addWidget(add_model_button_);
    row->addStretch(1);
    body->addLayout(row);
    // The headings must keep the order of the cells that refresh_catalogs() puts in each line:
    // type, brand, model.
    models_model_ =
        new ReferenceTableModel({QStringLiteral("Тип"), QStringLiteral("Бренд"), QStringLiteral("Модель")}, this);
    models_table_ = make_table(content, models_model_, 7);
    models_table_->setColumnWidth(0, 220);
    models_table_->setColumnWidth(1, 220);
    // The first two columns have set widths and the last one takes what remains.
    models_table_->horizontalHeader()->setStretchLastSection(true);
    body->addWidget(models_table_);
    delete_model_button_ = secondary_button(content, "Удалить выбранную модель", [this] { delete_model(); });
    body->addLayout(right_aligned(delete_model_button_));
    return card;
}

// Issue templates.
QWidget* CatalogsPage::build_templates_card(QWidget* content) {
    QVBoxLayout* body = nullptr;
    QWidget* card = make_card(content, QStringLiteral("Шаблоны неисправностей"), &body);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    template_type_ = type_box(content);
    template_title_ = entry(content, QStringLiteral("Название шаблона"), 240);
    row->addWidget(template_type_);
    row->addWidget(template_title_);
    row->addStretch(1);
    body->addLayout(row);
    template_body_ = new QPlainTextEdit(content);
    template_body_->setFixedHeight(90);
    // Tab moves on to the next field instead of putting a tab character into the template's text.
    template_body_->setTabChangesFocus(true);
    body->addWidget(template_body_);
    add_template_button_ = primary_button(content, "Добавить шаблон", [this] { add_issue_template(); });
    body->addLayout(right_aligned(add_template_button_));
    // As with the models, the heading order must match the cells built in refresh_catalogs():
    // type, title, body.
    templates_model_ =
        new ReferenceTableModel({QStringLiteral("Тип"), QStringLiteral("Шаблон"), QStringLiteral("Текст")}, this);
    templates_table_ = make_table(content, templates_model_, 7);
    templates_table_->setColumnWidth(0, 220);
    templates_table_->setColumnWidth(1, 260);
    templates_table_->horizontalHeader()->setStretchLastSection(true);
    body->addWidget(templates_table_);
    delete_template_button_ =
        secondary_button(content, "Удалить выбранный шаблон", [this] { delete_issue_template(); });
    body->addLayout(right_aligned(delete_template_button_));
    return card;
}

// Returns the card and hands its layout back through body, which must not be null. The object
// names given here connect the frame and its heading to PAGE_STYLE.
QWidget* CatalogsPage::make_card(QWidget* parent, const QString& title, QVBoxLayout** body) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("catalogCard"));
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(18, 16, 18, 16);
    l->setSpacing(12);
    auto* heading = style::plain_label(title, card);
    heading->setObjectName(QStringLiteral("catalogCardTitle"));
    heading->setFont(style::font(15, true));
    l->addWidget(heading, 0, Qt::AlignLeft | Qt::AlignTop);
    *body = l;
    return card;
}

QTableView* CatalogsPage::make_table(QWidget* parent, ReferenceTableModel* model, int visible_rows) {
    auto* t = new QTableView(parent);
    t->setModel(model);
    style::setup_table(t);
    // Several rows can be selected, but the delete methods act on one per click: the row
    // first_selected() picks.
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setFrameShape(QFrame::StyledPanel);
    // Applies the style sheet to the header before it is measured; otherwise the size hint could
    // come from the unstyled header and the fixed height would be off.
    t->horizontalHeader()->ensurePolished();
    const int frame = 2 * t->frameWidth();
    // Room for the header, the rows at 38 px each and the frame at top and bottom: five rows take
    // 190 px, seven take 266 px. Further rows are reached by scrolling inside the table.
    t->setFixedHeight(t->horizontalHeader()->sizeHint().height() + visible_rows * 38 + frame);
    return t;
}

std::optional<qint64> CatalogsPage::first_selected(QTableView* table, ReferenceTableModel* model) const {
    // selectedRows() promises no order, so the topmost row is searched for: with rows 4 and 2
    // selected, row 2 is used.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const auto top = std::min_element(rows.begin(), rows.end(),
                                      [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return model->id_at(top->row());
}

// Reloads everything from the database and replaces the lines of all three tables, so row numbers
// from before the call must not be used afterwards.
void CatalogsPage::refresh_catalogs() {
    Catalogs catalogs(ctx_.db);

    const std::vector<DeviceType> types = catalogs.types();
    QStringList names;
    std::vector<ReferenceTableModel::Line> type_lines;
    for (const DeviceType& t : types) {
        // The names for the type boxes come from the same query result as the table, so the two
        // cannot disagree.
        names << t.name;
        type_lines.push_back({t.id, {t.name}, {}});
    }
    types_model_->set_lines(std::move(type_lines));
    fill_type_box(model_type_, names);
    fill_type_box(template_type_, names);

    std::vector<ReferenceTableModel::Line> model_lines;
    for (const DeviceModel& m : catalogs.models()) model_lines.push_back({m.id, {m.type_name, m.brand, m.model}, {}});
    models_model_->set_lines(std::move(model_lines));

    std::vector<ReferenceTableModel::Line> template_lines;
    // A template without a type is shown as "Все". The flattened body goes into the cell and the
    // stored body travels beside it for the tooltip.
    for (const IssueTemplate& t : catalogs.issue_templates())
        template_lines.push_back(
            {t.id, {t.type_name.value_or(QStringLiteral("Все")), t.title, one_line(t.body)}, t.body});
    templates_model_->set_lines(std::move(template_lines));

    // Assigned last, so type_names() keeps its earlier list if one of the queries throws.
    type_names_ = names;
}

// The field is cleared only after a successful insert; after a duplicate the text stays there to
// be corrected. An ignored entry gives no message.
void CatalogsPage::add_type() {
    switch (Catalogs(ctx_.db).add_type(type_name_->text())) {
        case Catalogs::AddResult::Ignored:
            return;
        case Catalogs::AddResult::Duplicate:
            ctx_.prompter.warning(QStringLiteral("Такой тип уже существует."));
            return;
        case Catalogs::AddResult::Added:
            type_name_->clear();
            refresh_catalogs();
            return;
    }
}

void CatalogsPage::delete_type() {
    const auto id = first_selected(types_table_, types_model_);
    if (!id) return;
    // Asked because the deletion takes the type's models and templates along; the other two delete
    // methods remove one entry and do not ask.
    if (!ctx_.prompter.ask_default_no(QStringLiteral("Удалить тип вместе с его моделями и шаблонами?"))) return;
    Catalogs(ctx_.db).delete_type(*id);
    refresh_catalogs();
}

void CatalogsPage::add_model() {
    // The type is passed by name and looked up again in the database. If it has been deleted since
    // the last refresh, the result is Ignored and the fields keep their text.
    switch (Catalogs(ctx_.db).add_model(model_type_->currentText(), brand_->text(), model_->text())) {
        case Catalogs::AddResult::Ignored:
            return;
        case Catalogs::AddResult::Duplicate:
            ctx_.prompter.warning(QStringLiteral("Такая модель уже есть."));
            return;
        case Catalogs::AddResult::Added:
            brand_->clear();
            model_->clear();
            refresh_catalogs();
            return;
    }
}

// Does nothing without a selection; otherwise the topmost selected model is deleted straight away.
void CatalogsPage::delete_model() {
    const auto id = first_selected(models_table_, models_model_);
    if (!id) return;
    Catalogs(ctx_.db).delete_model(*id);
    refresh_catalogs();
}

void CatalogsPage::add_issue_template() {
    const auto r = Catalogs(ctx_.db).add_issue_template(template_type_->currentText(), template_title_->text(),
                                                        template_body_->toPlainText());
    // Leaves the title and body in place when the entry was refused, for example because the body
    // holds only blanks.
    if (r != Catalogs::AddResult::Added) return;
    template_title_->clear();
    template_body_->clear();
    refresh_catalogs();
}

// The id comes from the table's model, not from the visible text, so templates with equal titles
// are told apart.
void CatalogsPage::delete_issue_template() {
    const auto id = first_selected(templates_table_, templates_model_);
    if (!id) return;
    Catalogs(ctx_.db).delete_issue_template(*id);
    refresh_catalogs();
}
