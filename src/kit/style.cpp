/*
 * Gives the whole application its look and builds widgets that fit it. The application-wide part
 * installs a Fusion-based style, a palette, a default font and a style sheet; the helpers after it
 * make buttons, scroll areas and labels and fill fields. Sheet and widgets meet through property
 * values and object names, so a button's "kind" must match the sheet's selectors letter for
 * letter. The application object has to exist before the look or the translations are set up.
 */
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

// The size may be fractional but must be above 0, or Qt refuses it with a warning. The family name
// is fixed; where it is not installed, the substitutions made in apply_application_look() take
// over.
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
    // A check box indicator drawn by a style sheet loses the toolkit's tick as well, so the
    // checked state needs its own image.
    const QString check = resource_path(QStringLiteral("assets/check.png"));
    // The heights exclude padding and border: a button's 28 px plus two 2 px borders make the 32
    // px that button() fixes, and a combo box's 30 px plus two 1 px borders make 32 as well. A
    // selector with a property outranks a plain one, so a toolbar field keeps its 10 px radius
    // though the later QLineEdit rule says 8. Between equal selectors the later wins: the
    // secondary button's :focus border must stay after its :hover one. The @ markers are replaced
    // by the image paths at the end.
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
    // The proxy takes ownership of the Fusion style it wraps.
    LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    // Answers two hints itself and passes the others to Fusion, so a further override has to come
    // before the last return.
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

// The style goes in before the palette, because a change of style can put the palette back to
// standard colours.
void apply_application_look() {
    // Where Segoe UI is missing, a font of similar width keeps the layout: DejaVu Sans runs
    // wider and clips the sidebar's texts.
    if (!QFontDatabase::hasFamily(QString::fromLatin1(FONT_FAMILY)))
        QFont::insertSubstitutions(QString::fromLatin1(FONT_FAMILY),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("DejaVu Sans"), QStringLiteral("Symbola")});
    // The application takes ownership of the style object, so it must not be deleted here.
    QApplication::setStyle(new LookStyle);
    // Colours set without a colour group apply to active, inactive and disabled widgets alike, so
    // a disabled field is greyed by the sheet's :disabled rules and not by this palette.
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
    // Widgets that set no font of their own get 10 points, the size the sheet also states for
    // buttons, tables and headers.
    QApplication::setFont(font(10));
    qApp->setStyleSheet(application_style_sheet());
}

// Tries the folders in order and installs the first catalogue that loads, so the Qt installation's
// own texts win over those beside the program.
bool install_toolkit_translations() {
    // installTranslator() does not take ownership, and the translator must live as long as its
    // texts are looked up, so the application is its parent.
    auto* translator = new QTranslator(qApp);
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString& folder : folders) {
        // From these parts load() builds names such as qtbase_ru_RU.qm and also tries shorter ones
        // such as qtbase_ru.qm.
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
    // The sheet's [kind="..."] selectors read this property. It is set before the button is shown;
    // changed later, it would take effect only after the widget is polished again.
    b->setProperty("kind", primary ? "primary" : "secondary");
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(32);
    // In a dialog push buttons are auto-default, and Enter in a field could press this one by
    // accident.
    b->setAutoDefault(false);
    // The lambda keeps its own copy of the command for as long as the button lives. An empty
    // command is left unconnected, since calling an empty std::function throws.
    if (command) QObject::connect(b, &QPushButton::clicked, b, [command] { run_guarded(command); });
    return b;
}

// `page` must not have a layout yet, since a widget accepts only one. The scroll area and the body
// end up owned by the page through their parents.
QWidget* scrolling_body(QWidget* page, const QMargins& margins, const QString& body_name, const QString& sheet) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(margins);
    auto* scroll = new QScrollArea(page);
    // Lets the scroll area stretch the body to fill the viewport; otherwise the body would keep
    // its own size when the page grows.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport is a widget of its own and would paint a background over the page.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    body->setObjectName(body_name);
    // A sheet set on a widget also reaches its children, so a rule meant for the body alone has to
    // select it by `body_name`.
    body->setStyleSheet(sheet);
    scroll->setWidget(body);
    return body;
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    // Set before the text, as a label otherwise guesses the format: a stored name such as <b>A</b>
    // would lose its tags and turn bold.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

// Formats the value once and then goes by the field's actual type. A widget that is neither a
// combo box nor a line edit is left as it was.
void set_field_text(QWidget* field, const QVariant& value) {
    const QString text = formats::field_text(value);
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        // An editable box can show a text that is not among its entries, so the text is set even
        // without a match. A fixed list cannot: findText() gives -1 and nothing stays chosen. With
        // the entries A and B, the value C shows as C in the first kind and as no choice in the
        // second.
        if (combo->isEditable()) {
            // Its list opens at the value shown, not at the one chosen before.
            if (const int i = combo->findText(text); i >= 0) combo->setCurrentIndex(i);
            combo->setEditText(text);
        } else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
        // Emptying a filled field first makes it report textChanged even when the new text equals
        // the old one.
        line->clear();
        line->setText(text);
    }
}

}  // namespace style
