#pragma once
#include <QObject>

class QWidget;

// The mouse wheel everywhere in the program: the innermost widget under the pointer that can
// still scroll its way takes the wheel (a table, a list, a text box, then the page), by the
// system's number of lines a notch (QApplication::wheelScrollLines): three rows of a table, three
// lines of text, three steps of a page. A widget at its end in that direction passes the wheel
// on to the one around it, and a notch never moves two of them. Nothing that does not scroll
// changes by the wheel: a closed drop-down box keeps its value, a sideways wheel never moves a
// vertical bar.
class WheelRouter : public QObject {
public:
    explicit WheelRouter(QObject* parent);
    ~WheelRouter() override;

    // The distance one notch moves `w`'s bar in this orientation, in the bar's units.
    static int notch_step(QWidget* w, Qt::Orientation orientation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
