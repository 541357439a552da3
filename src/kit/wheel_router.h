#pragma once
// The mouse wheel goes to the innermost widget under the pointer that can still scroll its way:
// a table, a list or a text box scrolls itself, the page only when they are at their end or do
// not scroll. A drop-down list is a window of its own and scrolls itself; a closed drop-down box
// never changes its value by the wheel. Installed on the application by the main window.
#include <QObject>

class WheelRouter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool routing_ = false;  // a wheel event is being handed to the widget that scrolls by it
};
