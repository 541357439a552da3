#pragma once
#include <QKeySequence>

class QAbstractButton;
class QShortcut;
class QWidget;

namespace keys {

// Presses `button` on `key` whenever the button is on screen and enabled in the active
// window (the page it stands on is the one shown), and names the key in its tooltip.
QShortcut* press_on(QAbstractButton* button, const QKeySequence& key);
// Adds the key to the widget's tooltip: "Ctrl+N", or "… (Ctrl+N)" after a tooltip it has.
void name_in_tooltip(QWidget* w, const QKeySequence& key);

}  // namespace keys
