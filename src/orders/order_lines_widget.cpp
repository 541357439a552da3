/*
 * Builds the panel where an order's lines are chosen, checked and listed, and keeps those lines in
 * memory. prepare_item_source loads the services or parts to pick from and sets up the fields;
 * add_prepared_item then turns the fields into a line through OrderLines::check_line. Adding,
 * removing and loading all end in refresh_editor_items, which rebuilds the table and the total
 * from items_ and passes the total on to the editor. Technicians are shown by label, so
 * set_masters has to supply the labels and ids before a line can get one.
 */
#include "orders/order_lines_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "common/app_context.h"
#include "common/formats.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "orders/order_lines_model.h"

namespace {
const QString& UNASSIGNED = OrderReader::UNASSIGNED;

const char* PANEL_STYLE = R"QSS(
QFrame#linesPanel { background: #F7F8FC; border: 1px solid #E6E9F0; border-radius: 20px; }
QLabel#linesTitle { color: #232733; background: transparent; }
QLabel#linesTotal { color: #171A21; background: transparent; }
QFrame#linesPanel QLineEdit { min-height: 36px; max-height: 36px; border: 1px solid #DDE2EA;
    border-radius: 12px; padding: 0 10px; background: white; color: #252A34; }
QFrame#linesPanel QLineEdit:focus { border: 1px solid #087FC4; }
QFrame#linesPanel QComboBox { min-height: 36px; max-height: 36px; border-radius: 12px; }
QFrame#linesPanel QHeaderView { background: #F7F8FB; }
QLabel#linesCaption { color: #5E6674; background: transparent; }
QFrame#linesPanel QTableView { border: 1px solid #E6E9F0; border-radius: 12px; }
)QSS";
// A field under its caption: a filled field still says what it holds.
QWidget* captioned(QWidget* parent, const QString& caption, QWidget* field) {
    // The field moves from its first parent into the new box, which then owns it and is what the
    // toolbar lays out.
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    auto* label = style::plain_label(caption, box);
    label->setObjectName(QStringLiteral("linesCaption"));
    label->setFont(style::font(9, true));
    label->setBuddy(field);
    field->setParent(box);
    col->addWidget(label);
    col->addWidget(field);
    return box;
}
}  // namespace

OrderLinesWidget::OrderLinesWidget(AppContext& ctx, QWidget* parent)
    : QFrame(parent), ctx_(ctx), prepared_type_(SERVICE) {
    setObjectName(QStringLiteral("linesPanel"));
    setStyleSheet(QString::fromUtf8(PANEL_STYLE));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(10);

    auto* title = style::plain_label(QStringLiteral("Услуги и запчасти"), this);
    title->setObjectName(QStringLiteral("linesTitle"));
    title->setFont(style::font(16, true));
    col->addWidget(title);

    // The rows of fields and buttons wrap in a narrow window instead of being cut.
    auto* controls = style::toolbar(this);
    source_ = new QComboBox(this);
    source_->setFixedSize(390, 38);
    qty_ = new QLineEdit(QStringLiteral("1"), this);
    qty_->setPlaceholderText(QStringLiteral("Кол-во"));
    qty_->setFixedSize(80, 38);
    price_ = new QLineEdit(this);
    price_->setPlaceholderText(QStringLiteral("Цена"));
    price_->setFixedSize(100, 38);
    master_ = new QComboBox(this);
    master_->addItem(UNASSIGNED);
    // As wide as the longest full name of the list, within bounds that keep the row on one line
    // in a wide window.
    master_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    master_->setMinimumWidth(170);
    master_->setMaximumWidth(340);
    master_->setFixedHeight(38);
    pay_ = new QLineEdit(QStringLiteral("0"), this);
    pay_->setPlaceholderText(QStringLiteral("Мастеру"));
    pay_->setFixedSize(105, 38);
    const std::pair<QString, QWidget*> fields[] = {{QStringLiteral("Услуга или запчасть"), source_},
                                                   {QStringLiteral("Кол-во"), qty_},
                                                   {QStringLiteral("Цена"), price_},
                                                   {QStringLiteral("Мастер"), master_},
                                                   {QStringLiteral("Мастеру"), pay_}};
    for (const auto& [caption, field] : fields) controls->add(captioned(controls, caption, field));
    controls->add_stretch();
    col->addWidget(controls);
    // activated fires only when the user picks an entry, so code that fills the box has to set the
    // price itself.
    connect(source_, &QComboBox::activated, this, [this] { run_guarded([this] { on_item_source_changed(); }); });

    auto* buttons = style::toolbar(this);
    // The rights decide here which buttons exist; add_prepared_item checks them again for the type
    // that was prepared.
    if (ctx_.can(QStringLiteral("repair.services")))
        buttons->add(style::button(
            buttons, QStringLiteral("+ Услуга"), [this] { prepare_item_source(SERVICE); }, true));
    if (ctx_.can(QStringLiteral("repair.parts")))
        buttons->add(style::button(
            buttons, QStringLiteral("+ Запчасть"), [this] { prepare_item_source(PART); }, true));
    buttons->add(style::button(
        buttons, QStringLiteral("Добавить в заказ"), [this] { add_prepared_item(); }, true));
    buttons->add_stretch();
    col->addWidget(buttons);

    table_ = new QTableView(this);
    model_ = new OrderLinesModel(table_);
    table_->setModel(model_);
    style::setup_table(table_);
    // The name gives way in a narrow window, so the row never scrolls sideways.
    style::fit_columns(table_, QList<int>(std::begin(OrderLinesModel::WIDTHS), std::end(OrderLinesModel::WIDTHS)), 1);
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + 7 * 38 + 2);
    col->addWidget(table_);

    auto* bottom = style::toolbar(this);
    bottom->add(style::button(bottom, QStringLiteral("Удалить позицию"), [this] { remove_editor_item(); }));
    bottom->add(style::button(bottom, QStringLiteral("Фото/видео"), [this] {
        // The hook is tested at the click, so it can be set after the panel is built; calling an
        // empty std::function would throw.
        if (attach_media) attach_media();
    }));
    bottom->add(style::button(bottom, QStringLiteral("Открыть файл"), [this] {
        if (open_media) open_media();
    }));
    bottom->add_stretch();
    total_ = style::plain_label(QStringLiteral("Итого: 0 ₽"), bottom);
    total_->setObjectName(QStringLiteral("linesTotal"));
    total_->setFont(style::font(15, true));
    bottom->add(total_);
    col->addWidget(bottom);

    // The attached files' table stands here.
    auto* media_place = new QWidget(this);
    media_place->setObjectName(QStringLiteral("mediaPlace"));
    new QVBoxLayout(media_place);
    media_place->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(media_place);
}

void OrderLinesWidget::set_masters(const MastersMap& masters) {
    masters_ = masters;
    const QSignalBlocker b(master_);
    // Clearing also drops the UNASSIGNED entry added by the constructor, so the new map has to
    // contain that label. Without it findText in set_line_master returns -1 and the box shows no
    // choice.
    master_->clear();
    for (const auto& [label, id] : masters_) master_->addItem(label);
}

std::optional<qint64> OrderLinesWidget::master_id_for(const QString& label) const {
    for (const auto& [l, id] : masters_)
        if (l == label) return id;
    return std::nullopt;
}

void OrderLinesWidget::set_line_master(const QString& label) {
    bool known = false;
    for (const auto& [l, id] : masters_) known = known || l == label;
    master_->setCurrentIndex(master_->findText(known ? label : UNASSIGNED));
}

// Compares the shown text with the prepared labels. The filler text of an empty list matches none
// of them, so nothing counts as chosen; of two equal labels the first is taken.
std::optional<SourceEntry> OrderLinesWidget::chosen_source() const {
    const QString text = source_->currentText();
    for (const SourceChoice& c : prepared_)
        if (c.label == text) return c.entry;
    return std::nullopt;
}

// Switches the panel to one type of line and reloads its choices. The type is remembered because
// add_prepared_item takes it from here, not from the chosen entry. With silent set, an empty list
// raises no message.
void OrderLinesWidget::prepare_item_source(const QString& item_type, bool silent) {
    prepared_type_ = item_type;
    prepared_.clear();
    if (item_type == SERVICE) {
        // Without the hook the empty label is not found in the map, and the box falls back to
        // UNASSIGNED.
        set_line_master(editor_master ? editor_master() : QString());
        master_->setEnabled(true);
    } else {
        // A part starts with no technician and zero pay, and the box is locked, so that leftovers
        // of a service do not go into the part's line.
        set_line_master(UNASSIGNED);
        pay_->setText(QStringLiteral("0"));
        master_->setEnabled(false);
    }
    prepared_ = OrderLines::prepare_sources(ctx_.db, item_type);
    QStringList texts;
    for (const SourceChoice& c : prepared_) texts << c.label;
    {
        const QSignalBlocker b(source_);
        source_->clear();
        source_->addItems(texts.isEmpty() ? QStringList{QStringLiteral("Нет доступных позиций")} : texts);
        source_->setCurrentIndex(0);
    }
    // Filling the box does not emit activated, so the price of the first entry is written here.
    // With no entries the price field keeps its old text.
    if (!prepared_.empty()) price_->setText(formats::shortest(prepared_.front().entry.price));
    if (!silent && prepared_.empty()) ctx_.prompter.info(QStringLiteral("В справочнике нет доступных позиций."));
}

void OrderLinesWidget::on_item_source_changed() {
    if (const auto s = chosen_source()) price_->setText(formats::shortest(s->price));
}

// Works in a fixed order: a choice, the right for its type, the default pay, then check_line. Each
// refusal shows a warning and returns before items_ is touched, so the user can correct the fields
// and try again.
void OrderLinesWidget::add_prepared_item() {
    const std::optional<SourceEntry> source = chosen_source();
    if (!source) {
        ctx_.prompter.warning(QStringLiteral("Сначала выберите услугу или запчасть."));
        return;
    }
    const bool service = prepared_type_ == SERVICE;
    if (service && !ctx_.can(QStringLiteral("repair.services"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права добавлять услуги."));
        return;
    }
    if (!service && !ctx_.can(QStringLiteral("repair.parts"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права добавлять запчасти."));
        return;
    }
    // Captures the texts before the default pay is written, so check_line gets the pay as the user
    // left it.
    LineInput in{qty_->text(), price_->text(), pay_->text(), master_id_for(master_->currentText())};
    // A service line of a technician whose pay is left at 0 gets the default pay; the pay field
    // shows it even when a later check refuses the line.
    if (service && in.master_id) {
        const auto qty = formats::read_amount_or(in.qty_text, 1.0);
        const auto price = formats::read_amount_or(in.price_text, source->price);
        const auto pay = formats::read_amount_or(in.pay_text, 0.0);
        // Only a pay of practically 0 is replaced; a larger one is the user's own and stays, and a
        // negative one gets no default. If one of the amounts cannot be read, no default is worked
        // out.
        if (qty && price && pay && *pay >= 0 && std::fabs(*pay) < OrderLines::STOCK_TOLERANCE)
            pay_->setText(formats::money2(OrderLines::default_pay(ctx_.db, *in.master_id, *qty, *price)));
    }
    const LineCheck check = OrderLines::check_line(ctx_.db, prepared_type_, *source, in);
    if (!check.line) {
        ctx_.prompter.warning(check.warning);
        return;
    }
    items_.push_back(*check.line);
    refresh_editor_items();
    // Back to 0, so the next service gets its own default instead of the pay typed for this one.
    if (service) pay_->setText(QStringLiteral("0"));
    // Runs after the push, so the new line counts towards the longest warranty.
    if (service && propose_warranty) propose_warranty(OrderLines::longest_warranty(items_));
}

void OrderLinesWidget::remove_editor_item() {
    // Removes one line per call, the first of the selected rows. The row number can index items_
    // because each change of items_ is followed by a refresh.
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const int i = rows.first().row();
    if (i < 0 || size_t(i) >= items_.size()) return;
    items_.erase(items_.begin() + i);
    refresh_editor_items();
}

void OrderLinesWidget::refresh_editor_items() {
    QMap<qint64, QString> names;
    // The names are read again at each refresh, so a renamed user appears under the new name.
    for (const Row& r : ctx_.db.all("SELECT id, full_name FROM users"))
        names.insert(r.integer(u"id"), r.text(u"full_name"));
    model_->set_lines(items_, names);
    const double total = OrderLines::total(items_);
    total_->setText(QStringLiteral("Итого: ") + formats::money2(total) + QLatin1Char(' ') +
                    OrderReader::currency(ctx_.db));
    // The hook gets the bare amount, while the label adds the currency. It also runs after a load,
    // so loading an order passes the sum of its lines to the editor.
    if (write_total) write_total(formats::money2(total));
}

void OrderLinesWidget::load_editor_items(std::optional<qint64> repair_id) {
    // Replaces the whole list, dropping lines not yet saved; without an id the list starts empty.
    items_ = repair_id ? OrderLines::load_editor_items(ctx_.db, *repair_id) : std::vector<EditorLine>{};
    refresh_editor_items();
}
