#pragma once
// Real pointer and key events on the X display the tests run on (xdotool), for what only a real
// display shows: pop-ups that grab the pointer, focus moved by a click, the wheel under the pointer.
#include <QPoint>
#include <QString>
#include <functional>

class QWidget;

namespace x11 {

// Waits until the window is shown, placed by the window manager and active.
bool show_and_activate(QWidget* window);
// Moves the pointer over `w` (its centre, or `at` in its coordinates) and clicks `button`
// (1 left, 4/5 wheel up/down, 6/7 wheel left/right).
void click(QWidget* w, int button = 1, QPoint at = QPoint(-1, -1));
void move_to(QWidget* w, QPoint at = QPoint(-1, -1));
// Types the text into the window that has the keyboard focus, `delay_ms` between keys (a
// scanner: a few ms; a person: tens of ms or more), then the key `then` (say "Return") as
// quickly after the last one. The text holds no double quote.
void type(const QString& text, int delay_ms = 30, const QString& then = {});
void key(const QString& name);
// Runs the event loop until `done` holds, at most `ms`; the result of `done`.
bool wait_until(const std::function<bool()>& done, int ms = 3000);

}  // namespace x11
