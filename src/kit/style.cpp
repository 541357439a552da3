#include "kit/style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QSpacerItem>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QTranslator>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "common/formats.h"
#include "common/paths.h"
#include "kit/ui_guard.h"

namespace style {

QFont font(double point_size, bool bold) {
    QFont f(QString::fromLatin1(FONT_FAMILY));
    f.setPointSizeF(point_size);
    f.setBold(bold);
    return f;
}

QString application_style_sheet() {
    // Drop-down boxes: a style sheet that rounds a box also removes the toolkit's arrow, so the
    // program draws its own chevron from assets/.
    const QString chevron = resource_path(QStringLiteral("assets/chevron-down.png"));
    const QString check = resource_path(QStringLiteral("assets/check.png"));
    return QStringLiteral(R"QSS(
QComboBox { border: 1px solid #DDE2EA; border-radius: 10px; padding: 0 26px 0 10px; background: white;
    color: #252A34; min-height: 30px; }
QComboBox:focus, QComboBox:on { border-color: #087FC4; }
QComboBox:disabled { color: #9AA1AE; background: #F7F8FB; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; border: none; width: 24px; }
QComboBox::down-arrow { image: url(@CHEVRON@); width: 12px; height: 8px; }
QComboBox QLineEdit { border: none; background: transparent; padding: 0; }
QComboBox QAbstractItemView, QListView#suggestionList { border: 1px solid #DDE2EA; background: white;
    color: #252A34; selection-background-color: #ECECFF; selection-color: #4F46E5; outline: 0; padding: 2px; }
QComboBox QAbstractItemView::item, QListView#suggestionList::item { min-height: 30px; padding: 0 10px;
    border: none; }
QComboBox QAbstractItemView::item:hover, QListView#suggestionList::item:hover { background: #F0F2F6;
    color: #252A34; }
QComboBox QAbstractItemView::item:selected, QListView#suggestionList::item:selected { background: #ECECFF;
    color: #4F46E5; }
QPushButton[kind="primary"] { background: #087FC4; color: white; border: 2px solid #087FC4; border-radius: 10px;
    min-height: 28px; max-height: 28px; padding: 0 12px; font-weight: bold; font-size: 10pt; outline: none; }
QPushButton[kind="primary"]:focus { border-color: #0B4F7C; }
QPushButton[kind="primary"]:hover { background: #066AA5; }
QPushButton[kind="primary"]:hover:!focus { border-color: #066AA5; }
QPushButton[kind="primary"]:disabled { background: #9CC9E6; border-color: #9CC9E6; }
QPushButton[kind="secondary"] { background: #F0F2F6; color: #394150; border: 2px solid #F0F2F6;
    border-radius: 10px; min-height: 28px; max-height: 28px; padding: 0 12px; font-weight: bold; font-size: 10pt;
    outline: none; }
QPushButton[kind="secondary"]:hover { background: #E6E9EF; border-color: #E6E9EF; }
QPushButton[kind="secondary"]:focus { border-color: #087FC4; }
QLineEdit[toolbar="true"] { min-height: 30px; max-height: 30px; border: 1px solid #DDE2EA; border-radius: 10px;
    padding: 0 10px; background: white; color: #252A34; }
QLineEdit, QComboBox, QTextEdit, QPlainTextEdit { selection-background-color: #087FC4; }
QLineEdit { border: 1px solid #DDE2EA; border-radius: 8px; padding: 0 8px; background: white; color: #252A34; }
QLineEdit:focus { border-color: #087FC4; }
QLineEdit:disabled { background: #F7F8FB; color: #9AA1AE; }
QTextEdit, QPlainTextEdit { border: 1px solid #DDE2EA; border-radius: 8px; padding: 4px; background: white;
    color: #252A34; }
QTextEdit:focus, QPlainTextEdit:focus { border-color: #087FC4; }
QTableView { background: white; color: #252A34; border: none; gridline-color: #EEF0F4; font-size: 10pt;
    selection-background-color: #ECECFF; selection-color: #4F46E5; outline: 0; }
QTableView::item { padding-left: 6px; border: none; }
QTableView::item:selected { background: #ECECFF; color: #4F46E5; }
QHeaderView::section { background: #F7F8FB; color: #656D7A; font-weight: bold; font-size: 10pt; border: none;
    padding: 10px 8px; }
QHeaderView { background: #F7F8FB; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: #CBD2DC; border-radius: 3px; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: #AEB7C4; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: #CBD2DC; border-radius: 3px; min-width: 28px; }
QScrollBar::handle:horizontal:hover { background: #AEB7C4; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QFrame#pageHost { background: white; border: 1px solid #E7EAF0; border-radius: 24px; }
QFrame#page { background: white; border: none; border-radius: 22px; }
QToolTip { color: #252A34; background: white; border: 1px solid #DDE2EA; }
QCheckBox { spacing: 8px; color: #252A34; background: transparent; }
QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid #B9C1CE; border-radius: 5px; background: white; }
QCheckBox::indicator:hover { border-color: #087FC4; }
QCheckBox::indicator:checked { background: #087FC4; border-color: #087FC4; image: url(@CHECK@); }
QCheckBox::indicator:disabled { background: #F7F8FB; border-color: #DDE2EA; }
)QSS")
        .replace(QStringLiteral("@CHEVRON@"), chevron)
        .replace(QStringLiteral("@CHECK@"), check);
}

namespace {
// Fusion with the program's own small touches: the bullet "•" for masked input.
class LookStyle : public QProxyStyle {
public:
    LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        // Every drop-down opens the same plain list (not a menu for read-only boxes and a list
        // for editable ones), so all lists share one row height, padding and colours.
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};
}  // namespace

void apply_application_look() {
    // Where Segoe UI is missing, a font of similar width keeps the layout: DejaVu Sans runs
    // wider and clips the sidebar's texts.
    if (!QFontDatabase::hasFamily(QString::fromLatin1(FONT_FAMILY)))
        QFont::insertSubstitutions(QString::fromLatin1(FONT_FAMILY),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("DejaVu Sans"), QStringLiteral("Symbola")});
    QApplication::setStyle(new LookStyle);
    QPalette p;
    p.setColor(QPalette::Window, QColor(BG));
    p.setColor(QPalette::WindowText, QColor(TITLE_TEXT));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(STRIPE));
    p.setColor(QPalette::Text, QColor(TABLE_TEXT));
    p.setColor(QPalette::Button, QColor(SECONDARY));
    p.setColor(QPalette::ButtonText, QColor(SECONDARY_TEXT));
    p.setColor(QPalette::Highlight, QColor(ACCENT));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor("#9AA1AE"));
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, QColor(TABLE_TEXT));
    QApplication::setPalette(p);
    QApplication::setFont(font(10));
    qApp->setStyleSheet(application_style_sheet());
}

bool install_toolkit_translations() {
    auto* translator = new QTranslator(qApp);
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString& folder : folders) {
        if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                             folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    }
    delete translator;
    return false;
}

QPushButton* button(QWidget* parent, const QString& text, std::function<void()> command, bool primary) {
    auto* b = new QPushButton(text, parent);
    b->setProperty("kind", primary ? "primary" : "secondary");
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(32);
    b->setAutoDefault(false);
    if (command) QObject::connect(b, &QPushButton::clicked, b, [command] { run_guarded(command); });
    return b;
}

FlowRow::FlowRow(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(8);
}

FlowRow::~FlowRow() { qDeleteAll(items_); }

void FlowRow::addItem(QLayoutItem* item) { items_.append(item); }

void FlowRow::add_stretch() { addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum)); }

bool FlowRow::setStretchFactor(QWidget* widget, int stretch) {
    if (stretch > 0)
        fill_.insert(widget);
    else
        fill_.remove(widget);
    invalidate();
    return true;
}

void FlowRow::add_spacing(int width) { addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)); }

QLayoutItem* FlowRow::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    invalidate();
    return items_.takeAt(index);
}

int FlowRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowRow::minimumSize() const {
    int width = 0, height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty() || item->spacerItem()) continue;
        width = std::max(width, item->minimumSize().width());
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowRow::sizeHint() const {
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty() && !item->spacerItem()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        if (!item->spacerItem()) ++shown;
    }
    const QMargins m = contentsMargins();
    return {width + std::max(0, shown - 1) * spacing() + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowRow::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int room = std::max(1, area.width());
    struct Placed {
        QLayoutItem* item;
        int x, width, height;
    };
    struct Line {
        std::vector<Placed> items;
        int stretch_at = -1;  // index of the first item that follows a stretch
        int end = 0, height = 0;
    };
    std::vector<Line> lines(1);
    for (QLayoutItem* item : items_) {
        Line* line = &lines.back();
        if (item->spacerItem()) {
            if (line->items.empty()) continue;
            if (item->expandingDirections() & Qt::Horizontal) {
                if (line->stretch_at < 0) line->stretch_at = int(line->items.size());
            } else {
                line->end += item->sizeHint().width();
            }
            continue;
        }
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        const int least = std::min(hint.width(), std::max(item->minimumSize().width(), 1));
        int gap = line->items.empty() ? 0 : spacing();
        int width = hint.width();
        if (line->end + gap + width > room) {
            if (least < width && line->end + gap + least <= room) {
                width = room - line->end - gap;
            } else if (!line->items.empty()) {
                // Items that follow a stretch keep to the right edge on the rows they wrap to.
                const bool right_side = line->stretch_at >= 0;
                lines.emplace_back();
                line = &lines.back();
                if (right_side) line->stretch_at = 0;
                gap = 0;
            }
        }
        if (line->items.empty() && width > room) width = std::max(least, room);
        line->items.push_back({item, line->end + gap, width, hint.height()});
        line->end += gap + width;
        line->height = std::max(line->height, hint.height());
    }
    int y = area.y();
    for (Line& line : lines) {
        if (line.items.empty()) continue;
        // A widget that fills its row takes what the row has left.
        for (size_t i = 0; i < line.items.size(); ++i) {
            QWidget* w = line.items[i].item->widget();
            if (!w || !fill_.contains(w)) continue;
            const int extra = std::max(0, room - line.end);
            line.items[i].width += extra;
            for (size_t j = i + 1; j < line.items.size(); ++j) line.items[j].x += extra;
            line.end += extra;
            break;
        }
        // Texts that wrap are as tall as their width makes them.
        for (Placed& p : line.items)
            if (p.item->hasHeightForWidth()) {
                p.height = std::max(p.height, p.item->heightForWidth(p.width));
                line.height = std::max(line.height, p.height);
            }
        const int shift = line.stretch_at >= 0 ? std::max(0, room - line.end) : 0;
        if (apply)
            for (int i = 0; i < int(line.items.size()); ++i) {
                const Placed& p = line.items[size_t(i)];
                const int x = area.x() + p.x + (line.stretch_at >= 0 && i >= line.stretch_at ? shift : 0);
                p.item->setGeometry(QRect(x, y + (line.height - p.height) / 2, p.width, p.height));
            }
        y += line.height + spacing();
    }
    if (y > area.y()) y -= spacing();
    const QMargins m = contentsMargins();
    return y - area.y() + m.top() + m.bottom();
}

ToolBar::ToolBar(QWidget* page) : QWidget(page), row_(new FlowRow(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ToolBar* toolbar(QWidget* page) { return new ToolBar(page); }

QLineEdit* toolbar_entry(QWidget* parent, const QString& placeholder, int width) {
    auto* e = new QLineEdit(parent);
    e->setProperty("toolbar", true);
    e->setPlaceholderText(placeholder);
    e->setFixedHeight(32);
    // Never narrower than its placeholder (10 px padding and 1 px border each side, 2 px inner
    // margin each side), so a wider fallback font does not cut it.
    const int needed = e->fontMetrics().horizontalAdvance(placeholder) + 2 * 10 + 2 + 4;
    if (width > 0) e->setFixedWidth(std::max(width, needed));
    return e;
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!(option.state & QStyle::State_Selected)) {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>()) painter->fillRect(option.rect, background.value<QBrush>());
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QString FirstLineDelegate::first_line(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(QRegularExpression(QStringLiteral("[\r\n\u2028\u2029]")));
    if (end < 0) return trimmed;
    return trimmed.left(end).trimmed() + QStringLiteral("…");
}

void FirstLineDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    RowDelegate::initStyleOption(option, index);
    option->text = first_line(option->text);
    option->textElideMode = Qt::ElideRight;
}

bool FirstLineDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) return RowDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString().trimmed();
    if (text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Escaped and kept in its lines: the tooltip shows the stored text, never markup.
    QToolTip::showText(
        event->globalPos(),
        QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>"), view);
    return true;
}

void setup_table(QTableView* table) {
    table->setItemDelegate(new RowDelegate(table));
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(38);
    table->verticalHeader()->setMinimumSectionSize(38);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The last column fills the visible width, so a selected row is marked across all of it.
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setWordWrap(false);
    table->setFont(font(10));
    table->horizontalHeader()->setFont(font(10, true));
}

int heading_width(const QTableView* table, int column) {
    const QHeaderView* header = table->horizontalHeader();
    const QString text = table->model() ? table->model()->headerData(column, Qt::Horizontal).toString() : QString();
    // 8 px of padding each side of the heading and a little air for the resize handle.
    const int by_text = QFontMetrics(header->font()).horizontalAdvance(text) + 2 * 8 + 6;
    return std::max(by_text, header->sectionSizeHint(column));
}

namespace {
class ColumnFitter : public QObject {
public:
    ColumnFitter(QTableView* table, const QList<int>& widths, int give_way, const QList<int>& keep_whole,
                 const QMap<int, int>& least)
        : QObject(table), table_(table), wanted_(widths), give_way_(give_way), keep_whole_(keep_whole), least_(least) {
        QHeaderView* header = table->horizontalHeader();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::Interactive);
        for (int c = 0; c < wanted_.size(); ++c) wanted_[c] = std::max(wanted_[c], heading_width(table, c));
        viewport_ = table->viewport();
        viewport_->installEventFilter(this);
        // A column the user drags keeps the width it was given.
        connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            if (fitting_ || column < 0 || column >= wanted_.size()) return;
            wanted_[column] = size;
            by_hand_.insert(column);
        });
        fit();
    }

    void fit() {
        const int count = int(wanted_.size());
        if (count == 0) return;
        QHeaderView* header = table_->horizontalHeader();
        // Until the table is on screen its width means nothing: it keeps the design widths.
        const int room = table_->isVisible() ? table_->viewport()->width() : 0;
        // A hidden column takes no room; when the column that gives way is hidden, the last shown
        // one does.
        int give_way = give_way_;
        if (header->isSectionHidden(give_way))
            for (int visual = count - 1; visual >= 0; --visual)
                if (!header->isSectionHidden(header->logicalIndex(visual))) {
                    give_way = header->logicalIndex(visual);
                    break;
                }
        QList<int> widths = wanted_;
        QList<int> least(count);
        for (int c = 0; c < count; ++c) {
            if (header->isSectionHidden(c)) widths[c] = 0;
            least[c] = header->isSectionHidden(c)                        ? 0
                       : by_hand_.contains(c) || keep_whole_.contains(c) ? wanted_[c]
                       : least_.contains(c) ? std::min(wanted_[c], std::max(least_[c], heading_width(table_, c)))
                                            : std::min(wanted_[c], heading_width(table_, c));
        }
        int total = 0;
        for (int w : widths) total += w;
        if (room > 0 && total < room) {
            widths[give_way] += room - total;
        } else if (room > 0 && total > room) {
            int excess = total - room;
            const int first = std::min(excess, widths[give_way] - least[give_way]);
            widths[give_way] -= first;
            excess -= first;
            int slack = 0;
            for (int c = 0; c < count; ++c)
                if (c != give_way) slack += widths[c] - least[c];
            if (excess > 0 && slack > 0) {
                const double share = std::min(1.0, double(excess) / slack);
                int taken = 0;
                for (int c = 0; c < count; ++c) {
                    if (c == give_way) continue;
                    const int cut = int(std::ceil((widths[c] - least[c]) * share));
                    const int step = std::min(cut, excess - taken);
                    widths[c] -= step;
                    taken += step;
                }
            }
        }
        fitting_ = true;
        for (int c = 0; c < count; ++c)
            if (!header->isSectionHidden(c)) header->resizeSection(c, widths[c]);
        fitting_ = false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared with the viewport kept at the start: while the table is being destroyed its
        // children still send events, and the table is then no longer a scroll area to ask.
        if (watched != viewport_) return false;
        if (event->type() == QEvent::Show) fit();
        if (event->type() == QEvent::Resize) {
            auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->size().width() != resize->oldSize().width()) fit();
        }
        return false;
    }

private:
    QTableView* table_;
    QWidget* viewport_ = nullptr;
    QList<int> wanted_;
    int give_way_;
    QList<int> keep_whole_;  // columns that never shrink below their width (dates, phones)
    QMap<int, int> least_;   // columns that never shrink below these widths
    QSet<int> by_hand_;      // columns the user has sized: they keep their width
    bool fitting_ = false;
};
}  // namespace

void refit_columns(QTableView* table) {
    for (QObject* child : table->children())
        if (auto* fitter = dynamic_cast<ColumnFitter*>(child)) fitter->fit();
}

void fit_columns(QTableView* table, const QList<int>& widths, int give_way, const QList<int>& keep_whole,
                 const QMap<int, int>& least) {
    for (QObject* child : table->children())
        if (auto* old = dynamic_cast<ColumnFitter*>(child)) delete old;
    if (give_way < 0 || give_way >= widths.size()) give_way = int(widths.size()) - 1;
    new ColumnFitter(table, widths, give_way, keep_whole, least);
}

std::optional<int> selected_row(const QTableView* table) {
    if (!table || !table->selectionModel()) return std::nullopt;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().row();
}

QWidget* scrolling_body(QWidget* page, const QMargins& margins, const QString& body_name, const QString& sheet) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(margins);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    body->setObjectName(body_name);
    body->setStyleSheet(sheet);
    scroll->setWidget(body);
    return body;
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

void set_field_text(QWidget* field, const QVariant& value) {
    const QString text = formats::field_text(value);
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        if (combo->isEditable()) {
            // Its list opens at the value shown, not at the one chosen before.
            if (const int i = combo->findText(text); i >= 0) combo->setCurrentIndex(i);
            combo->setEditText(text);
        } else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->clear();
        line->setText(text);
    }
}

}  // namespace style
