#pragma once
// The shared look: palette, buttons, tool bars, tables and the field display rule.
#include <QHBoxLayout>
#include <QString>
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

// A button in the shared style; `command` runs behind the action guard.
QPushButton* button(QWidget* parent, const QString& text, std::function<void()> command, bool primary = false);

// A transparent row that holds a page's fields and buttons side by side.
class ToolBar : public QWidget {
public:
    explicit ToolBar(QWidget* page);
    QHBoxLayout* row() const { return row_; }
    template <class W>
    W* add(W* w) {
        row_->addWidget(w);
        return w;
    }
    void add_stretch() { row_->addStretch(1); }

private:
    QHBoxLayout* row_;
};
ToolBar* toolbar(QWidget* page);

// A tool-bar entry: height 32, corner radius 10, grey placeholder naming the field.
QLineEdit* toolbar_entry(QWidget* parent, const QString& placeholder, int width = -1);

// Rows 38 px, headings bold 10 on #F7F8FB, flat, one row selected at a time.
void setup_table(QTableView* table);

// The row selected in a single-selection table, if any.
std::optional<int> selected_row(const QTableView* table);

// A label that shows stored data: plain text, never rich text.
QLabel* plain_label(const QString& text, QWidget* parent = nullptr);

QFont font(double point_size, bool bold = false);

// The field display rule: a combo box gets the text as its current value, any other
// single-line field is emptied and gets it.
void set_field_text(QWidget* field, const QVariant& value);

}  // namespace style
