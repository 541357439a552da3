#include "kit/wheel_router.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdlib>

namespace {

// The scroll bar of `w` that the wheel moves in this orientation, if `w` scrolls at all.
QScrollBar* scroll_bar_of(QWidget* w, Qt::Orientation orientation) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        return orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    if (auto* bar = qobject_cast<QScrollBar*>(w)) return bar->orientation() == orientation ? bar : nullptr;
    return nullptr;
}

bool can_move(const QScrollBar* bar, bool forward) {
    if (!bar || bar->maximum() <= bar->minimum()) return false;
    return forward ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
}

}  // namespace

bool WheelRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    if (routing_) return false;  // the event sent on below
    try {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        if (delta.isNull()) return false;
        const Qt::Orientation orientation = std::abs(delta.x()) > std::abs(delta.y()) ? Qt::Horizontal : Qt::Vertical;
        const int step = orientation == Qt::Vertical ? delta.y() : delta.x();
        const bool forward = step < 0;  // down (or right) when the delta is negative
        for (auto* w = static_cast<QWidget*>(watched); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            QScrollBar* bar = scroll_bar_of(w, orientation);
            if (!can_move(bar, forward)) continue;
            if (qobject_cast<QScrollArea*>(w)) {
                // A scrolling page moves by one unit per notch.
                bar->setValue(bar->value() + (forward ? 1 : -1) * bar->singleStep());
                return true;
            }
            // The widget's own scrolling, whatever widget inside it the pointer is over.
            routing_ = true;
            struct Reset {
                bool& flag;
                ~Reset() { flag = false; }
            } reset{routing_};
            // A scroll area takes the wheel through its viewport.
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            QApplication::sendEvent(area ? area->viewport() : w, event);
            return true;
        }
        // Nothing under the pointer can scroll that way: the wheel does nothing (a sideways
        // wheel never moves a vertical bar, a box never changes its value).
        return true;
    } catch (...) {
        // Ignored: the event passes on.
    }
    return false;
}
