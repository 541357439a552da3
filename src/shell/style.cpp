/*
 * Gives the program one look and builds the widgets that share it. apply_application_look sets the
 * font substitutes, Fusion style, palette, font and style sheet for the whole application; the
 * helpers then create or set up single widgets. The two halves meet in dynamic properties: the
 * sheet selects on "kind" and "toolbar", which button and toolbar_entry set, so a renamed value
 * must change on both sides. Colours appear both in the sheet as literals and in the palette as
 * constants, and have to be kept in step.
 */
#include "shell/style.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableView>

#include "common/formats.h"
#include "shell/paths.h"
#include "shell/ui_guard.h"

namespace style {

// The size is in points, so text follows the screen's resolution, unlike the pixel sizes used for
// heights. The family may be missing on a system; the substitutes registered in
// apply_application_look then step in.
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
    // The tick has the same problem as the arrow: an indicator styled by the sheet loses the
    // native mark. Both paths replace the @...@ markers at the end of the function.
    const QString check = resource_path(QStringLiteral("assets/check.png"));
    return QStringLiteral(R"QSS(
QComboBox { border: 1px solid #DDE2EA; border-radius: 10px; padding: 0 26px 0 10px; background: white;
    color: #252A34; min-height: 30px; }
QComboBox:focus, QComboBox:on { border-color: #087FC4; }
QComboBox:disabled { color: #9AA1AE; background: #F7F8FB; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; border: none; width: 24px; }
QComboBox::down-arrow { image: url(@CHEVRON@); width: 12px; height: 8px; }
QComboBox QLineEdit { border: none; background: transparent; padding: 0; }
QComboBox QAbstractItemView { border: 1px solid #DDE2EA; background: white; color: #252A34;
    selection-background-color: #ECECFF; selection-color: #4F46E5; outline: 0; }
QPushButton[kind="primary"] { background: #087FC4; color: white; border: none; border-radius: 10px;
    min-height: 32px; max-height: 32px; padding: 0 14px; font-weight: bold; font-size: 10pt; }
QPushButton[kind="primary"]:hover { background: #066AA5; }
QPushButton[kind="primary"]:disabled { background: #9CC9E6; }
QPushButton[kind="secondary"] { background: #F0F2F6; color: #394150; border: none; border-radius: 10px;
    min-height: 32px; max-height: 32px; padding: 0 14px; font-weight: bold; font-size: 10pt; }
QPushButton[kind="secondary"]:hover { background: #E6E9EF; }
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
    // The proxy takes ownership of the Fusion style. Starting from Fusion rather than the
    // platform's native style keeps the controls alike on different systems.
    LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // The hint's answer is a character code, here U+2022. Other hints go on to Fusion
        // unchanged.
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};
}  // namespace

// Needs an existing QApplication, and should run before the widgets are shown so that they don't
// appear in the old look first. The substitution list is in order of preference.
void apply_application_look() {
    // Where Segoe UI is missing, a font of similar width keeps the layout: DejaVu Sans runs
    // wider and clips the sidebar's texts.
    if (!QFontDatabase::hasFamily(QString::fromLatin1(FONT_FAMILY)))
        QFont::insertSubstitutions(QString::fromLatin1(FONT_FAMILY),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("DejaVu Sans"), QStringLiteral("Symbola")});
    // The application takes ownership of the style. The palette is set afterwards because
    // switching styles can put the colours back to their defaults.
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
    // This is the default for widgets without a font of their own; font sizes given in the style
    // sheet still win for the widgets they match.
    QApplication::setFont(font(10));
    qApp->setStyleSheet(application_style_sheet());
}

// The parent owns the button. An empty command is allowed and gives a button without an action,
// which the caller can connect itself.
QPushButton* button(QWidget* parent, const QString& text, std::function<void()> command, bool primary) {
    auto* b = new QPushButton(text, parent);
    // The sheet's [kind=...] rules are evaluated when the widget is polished. Changing the
    // property on a button already shown therefore has no visible effect until its style is
    // polished again.
    b->setProperty("kind", primary ? "primary" : "secondary");
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(32);
    // In a dialog, push buttons are auto-default and Enter could press one of them. Turning this
    // off leaves Enter to the fields and to a button that was chosen as the default explicitly.
    b->setAutoDefault(false);
    // The lambda keeps its own copy of command, since the parameter is gone by the time of a
    // click. With b as the context object the connection ends with the button. The guard matters
    // here because an exception must not escape from a slot into Qt's event loop.
    if (command) QObject::connect(b, &QPushButton::clicked, b, [command] { run_guarded(command); });
    return b;
}

// Constructing the layout with this installs it on the tool bar, so the widgets added to it become
// the bar's children. Zero margins let the row line up with the page's other content.
ToolBar::ToolBar(QWidget* page) : QWidget(page), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
    setAttribute(Qt::WA_TranslucentBackground);
}

ToolBar* toolbar(QWidget* page) { return new ToolBar(page); }

// A width of 0 or less, as with the default -1, leaves the width to the layout; 220, for example,
// fixes it at 220 px.
QLineEdit* toolbar_entry(QWidget* parent, const QString& placeholder, int width) {
    auto* e = new QLineEdit(parent);
    e->setProperty("toolbar", true);
    e->setPlaceholderText(placeholder);
    // Agrees with the sheet, where heights exclude the border: 30 px of content plus 1 px above
    // and below makes 32. Change both together.
    e->setFixedHeight(32);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

namespace {
// The table style sheet styles the items, and a styled item paints the sheet's background
// instead of the model's: rows with a background of their own (stripes) get it painted here.
class RowBackgroundDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Selected cells are left out so that the sheet's selection colour isn't mixed with the
        // stripe.
        if (!(option.state & QStyle::State_Selected)) {
            const QVariant background = index.data(Qt::BackgroundRole);
            // A model without a background for the cell returns an invalid variant, which can't be
            // converted, so nothing is filled.
            if (background.canConvert<QBrush>()) painter->fillRect(option.rect, background.value<QBrush>());
        }
        // The base class draws last; filling after it would cover the text.
        QStyledItemDelegate::paint(painter, option, index);
    }
};
}  // namespace

// Meant to be called once per table. The view doesn't take ownership of a delegate, so the table
// is made its parent and deletes it.
void setup_table(QTableView* table) {
    table->setItemDelegate(new RowBackgroundDelegate(table));
    table->verticalHeader()->setVisible(false);
    // The vertical header sets the row height even while hidden. The minimum is 38 as well, so
    // rows can't become lower than that.
    table->verticalHeader()->setDefaultSectionSize(38);
    table->verticalHeader()->setMinimumSectionSize(38);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setStretchLastSection(false);
    // Whole rows and single selection belong together: selected_row asks for fully selected rows
    // and takes the first as the only one.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setWordWrap(false);
    table->setFont(font(10));
    table->horizontalHeader()->setFont(font(10, true));
}

// Gives nothing for a null table, a table without a model or an empty selection. The number is a
// row of the model shown in the view, so it must be used with that same model and not as a
// record's id.
std::optional<int> selected_row(const QTableView* table) {
    if (!table || !table->selectionModel()) return std::nullopt;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().row();
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    // Set before the text, because the default format guesses: a stored name such as "<b>Anna</b>"
    // would turn bold instead of appearing with its tags.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

void set_field_text(QWidget* field, const QVariant& value) {
    const QString text = formats::field_text(value);
    // An editable box accepts text that is not in its list. A fixed one can only show an entry it
    // has: findText returns -1 for unknown text, and index -1 leaves the box with nothing
    // selected. Widgets that are neither a combo box nor a line edit are left as they are.
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        if (combo->isEditable())
            combo->setCurrentText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->clear();
        line->setText(text);
    }
}

}  // namespace style
