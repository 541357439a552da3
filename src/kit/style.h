#pragma once
// The shared look: palette, buttons, tool bars, tables and the field display rule.
#include <QHBoxLayout>
#include <QLayout>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QLineEdit;
class QTableView;
class QLabel;

namespace style {

inline constexpr const char* FONT_FAMILY = "Segoe UI";
inline constexpr const char* BG = "#EEF7FC";
inline constexpr const char* SIDEBAR = "#082B52";
inline constexpr const char* USER_CARD = "#0D3D70";
inline constexpr const char* ACCENT = "#087FC4";
inline constexpr const char* ACCENT_HOVER = "#066AA5";
inline constexpr const char* NAV_HOVER = "#1467A8";
inline constexpr const char* NAV_TEXT = "#CDD2DC";
inline constexpr const char* SECONDARY = "#F0F2F6";
inline constexpr const char* SECONDARY_HOVER = "#E6E9EF";
inline constexpr const char* SECONDARY_TEXT = "#394150";
inline constexpr const char* TITLE_TEXT = "#171A21";
inline constexpr const char* MUTED_TEXT = "#9AA1AE";
inline constexpr const char* TABLE_TEXT = "#252A34";
inline constexpr const char* STRIPE = "#F6FAFD";

// Application-wide style sheet and palette (light appearance, blue accent, Fusion).
void apply_application_look();
QString application_style_sheet();
// Loads the toolkit's own Russian texts (the buttons of message boxes, the file pickers, the
// fields' context menus) from the Qt translations folder or a "translations" folder beside the
// program. Answers whether they were found; without them those texts stay in English.
bool install_toolkit_translations();

// A button in the shared style; `command` runs behind the action guard.
QPushButton* button(QWidget* parent, const QString& text, std::function<void()> command, bool primary = false);

// A row of fields and buttons that wraps onto further rows when the page is too narrow for it.
// A stretch pushes the items after it to the right edge of their row; an item that may shrink
// (its minimum width below its preferred one) takes what is left of a row, down to its minimum,
// before it moves to the next row.
class FlowRow : public QLayout {
public:
    explicit FlowRow(QWidget* parent);
    ~FlowRow() override;
    void addItem(QLayoutItem* item) override;
    void add_stretch();
    void add_spacing(int width);
    // A widget with a stretch above 0 fills what is left of its row (the name is the box
    // layouts' own, so that rows read the same).
    bool setStretchFactor(QWidget* widget, int stretch);
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items_;
    QSet<QWidget*> fill_;
};

// A transparent row that holds a page's fields and buttons side by side (wrapping, see FlowRow).
class ToolBar : public QWidget {
public:
    explicit ToolBar(QWidget* page);
    FlowRow* row() const { return row_; }
    template <class W>
    W* add(W* w) {
        row_->addWidget(w);
        return w;
    }
    void add_stretch() { row_->add_stretch(); }
    void add_spacing(int width) { row_->add_spacing(width); }

private:
    FlowRow* row_;
};
ToolBar* toolbar(QWidget* page);

// A tool-bar entry: height 32, corner radius 10, grey placeholder naming the field.
QLineEdit* toolbar_entry(QWidget* parent, const QString& placeholder, int width = -1);

// Paints the model's row background (stripes) under the styled item: the table style sheet
// would otherwise paint its own background instead. Every table made by setup_table has it.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A column of multi-line texts in one-line rows: shows the first line, ending in "…" when more
// follows, and the whole text, as typed, in the tooltip.
class FirstLineDelegate : public RowDelegate {
public:
    using RowDelegate::RowDelegate;
    static QString first_line(const QString& text);
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Rows 38 px, headings bold 10 on #F7F8FB, flat, one row selected at a time.
void setup_table(QTableView* table);

// Gives a table's columns their design widths (widened where a heading needs more) and keeps
// the columns filling the visible width: spare width goes to `give_way`, and in a view too
// narrow for the design widths that column shrinks first (down to its heading), then the
// others in proportion, each down to its heading. The columns stay resizable by hand; the
// fit runs again whenever the view changes width. Columns in `keep_whole` never shrink below
// their design width; those in `least` never below the width given there.
void fit_columns(QTableView* table, const QList<int>& widths, int give_way, const QList<int>& keep_whole = {},
                 const QMap<int, int>& least = {});
// Fits the columns again, after one was shown or hidden.
void refit_columns(QTableView* table);

// The smallest width at which a column shows its heading whole.
int heading_width(const QTableView* table, int column);

// The row selected in a single-selection table, if any.
std::optional<int> selected_row(const QTableView* table);

// Fills `page` with a transparent, frameless scroll area inside `margins` and returns the widget
// it scrolls, named `body_name` and styled by `sheet`; the caller gives it its layout.
QWidget* scrolling_body(QWidget* page, const QMargins& margins, const QString& body_name, const QString& sheet);

// A label that shows stored data: plain text, never rich text.
QLabel* plain_label(const QString& text, QWidget* parent = nullptr);

QFont font(double point_size, bool bold = false);

// The field display rule: a combo box gets the text as its current value, any other
// single-line field is emptied and gets it.
void set_field_text(QWidget* field, const QVariant& value);

}  // namespace style
