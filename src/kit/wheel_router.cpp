#include "kit/wheel_router.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double NOTCH = 120.0;  // angle delta of one notch, in eighths of a degree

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

// One line of an item view scrolled by pixels: a row (or a column) of it.
int item_line(QAbstractItemView* view, Qt::Orientation orientation) {
    if (auto* table = qobject_cast<QTableView*>(view))
        return orientation == Qt::Vertical ? table->verticalHeader()->defaultSectionSize()
                                           : table->horizontalHeader()->defaultSectionSize();
    const int size = orientation == Qt::Vertical ? view->sizeHintForRow(0) : view->sizeHintForColumn(0);
    return size > 0 ? size : 0;
}

}  // namespace

WheelRouter::WheelRouter(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

WheelRouter::~WheelRouter() { qApp->removeEventFilter(this); }

int WheelRouter::notch_step(QWidget* w, Qt::Orientation orientation) {
    QScrollBar* bar = scroll_bar_of(w, orientation);
    if (!bar) return 0;
    int line = bar->singleStep();
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        const auto mode = orientation == Qt::Vertical ? view->verticalScrollMode() : view->horizontalScrollMode();
        if (mode == QAbstractItemView::ScrollPerItem)
            line = 1;
        else if (const int px = item_line(view, orientation); px > 0)
            line = px;
    }
    return std::max(1, line) * std::max(1, QApplication::wheelScrollLines());
}

bool WheelRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    try {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        if (delta.isNull()) return false;
        const Qt::Orientation orientation = std::abs(delta.x()) > std::abs(delta.y()) ? Qt::Horizontal : Qt::Vertical;
        const int angle = orientation == Qt::Vertical ? delta.y() : delta.x();
        const bool forward = angle < 0;  // down (or right) when the delta is negative
        for (auto* w = static_cast<QWidget*>(watched); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            QScrollBar* bar = scroll_bar_of(w, orientation);
            if (!can_move(bar, forward)) continue;
            // A fine wheel (a touch pad) moves by its part of a notch; the bar stops at its end
            // and the rest of the notch is not handed on.
            const double notches = std::abs(angle) / NOTCH;
            const int by = std::max(1, int(std::lround(notches * notch_step(w, orientation))));
            bar->setValue(bar->value() + (forward ? by : -by));
            return true;
        }
        // Nothing under the pointer can scroll that way: the wheel does nothing.
        return true;
    } catch (...) {
        // Ignored: the event passes on.
    }
    return false;
}
