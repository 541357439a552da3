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

#include "kit/flow_row.h"
#include "kit/table_look.h"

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
