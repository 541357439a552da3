/*
 * Lays items out from left to right and wraps them onto further rows. arrange does both the
 * measuring and the placing: heightForWidth runs it without moving anything and setGeometry runs
 * it for real, so the height promised and the positions given follow the same rules. Stretches and
 * spacings are spacer items in the same ordered list as the widgets, while fill_ marks the widgets
 * that take the rest of their row. ToolBar puts such a row on a widget of its own.
 */
#include "kit/flow_row.h"

#include <QLineEdit>
#include <QSpacerItem>
#include <algorithm>
#include <vector>

namespace style {

FlowRow::FlowRow(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(8);
}

// Deletes the layout items only; the widgets they stand for belong to their parent widget.
FlowRow::~FlowRow() { qDeleteAll(items_); }

void FlowRow::addItem(QLayoutItem* item) { items_.append(item); }

void FlowRow::add_stretch() { addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum)); }

// Only the sign of stretch matters: 1 and 5 act alike, and 0 takes the mark away.
bool FlowRow::setStretchFactor(QWidget* widget, int stretch) {
    if (stretch > 0)
        fill_.insert(widget);
    else
        fill_.remove(widget);
    invalidate();
    return true;
}

void FlowRow::add_spacing(int width) { addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)); }

// Qt walks a layout by raising the index until it gets null, so an index past the end must give
// null.
QLayoutItem* FlowRow::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

// The caller owns the returned item from here on.
QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    invalidate();
    return items_.takeAt(index);
}

int FlowRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// Any item can wrap onto a row of its own, so the widest single minimum is enough. The height is
// that of one row; heightForWidth gives the height after wrapping.
QSize FlowRow::minimumSize() const {
    int width = 0, height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty() || item->spacerItem()) continue;
        width = std::max(width, item->minimumSize().width());
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowRow::sizeHint() const {
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        // Spacers report themselves as empty, so they are let through by name while hidden widgets
        // are skipped. They add their width but no gap: three fields of 100 with a spacing of 8
        // give 316.
        if (item->isEmpty() && !item->spacerItem()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        if (!item->spacerItem()) ++shown;
    }
    const QMargins m = contentsMargins();
    return {width + std::max(0, shown - 1) * spacing() + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// The first pass splits the items into lines; the second hands out the spare width, settles the
// heights and, with apply, places the items. Returns the height used, margins included.
int FlowRow::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int room = std::max(1, area.width());
    struct Placed {
        QLayoutItem* item;
        int x, width, height;
    };
    struct Line {
        std::vector<Placed> items;
        int stretch_at = -1;  // index of the first item that follows a stretch
        int end = 0, height = 0;
    };
    std::vector<Line> lines(1);
    for (QLayoutItem* item : items_) {
        Line* line = &lines.back();
        if (item->spacerItem()) {
            // A later line is opened together with its first item, so this drops only the spacers
            // ahead of the first shown item.
            if (line->items.empty()) continue;
            if (item->expandingDirections() & Qt::Horizontal) {
                // Only the first stretch of a line counts.
                if (line->stretch_at < 0) line->stretch_at = int(line->items.size());
            } else {
                line->end += item->sizeHint().width();
            }
            continue;
        }
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        const int least = std::min(hint.width(), std::max(item->minimumSize().width(), 1));
        int gap = line->items.empty() ? 0 : spacing();
        int width = hint.width();
        // With room 300 and 200 used, a gap of 8 and an item of 120 do not fit. If its minimum is
        // 60 it shrinks to 92 and stays; if it is 100, it wraps.
        if (line->end + gap + width > room) {
            if (least < width && line->end + gap + least <= room) {
                width = room - line->end - gap;
            } else if (!line->items.empty()) {
                // Items that follow a stretch keep to the right edge on the rows they wrap to.
                const bool right_side = line->stretch_at >= 0;
                lines.emplace_back();
                line = &lines.back();
                if (right_side) line->stretch_at = 0;
                gap = 0;
            }
        }
        // An item alone on its line shrinks to the room but not below its minimum, so it may still
        // stick out.
        if (line->items.empty() && width > room) width = std::max(least, room);
        line->items.push_back({item, line->end + gap, width, hint.height()});
        line->end += gap + width;
        line->height = std::max(line->height, hint.height());
    }
    int y = area.y();
    for (Line& line : lines) {
        if (line.items.empty()) continue;
        // A widget that fills its row takes what the row has left.
        for (size_t i = 0; i < line.items.size(); ++i) {
            QWidget* w = line.items[i].item->widget();
            if (!w || !fill_.contains(w)) continue;
            // Only the first filling widget gets the spare width. The line is then full, so a
            // stretch on it has nothing left to shift.
            const int extra = std::max(0, room - line.end);
            line.items[i].width += extra;
            for (size_t j = i + 1; j < line.items.size(); ++j) line.items[j].x += extra;
            line.end += extra;
            break;
        }
        // Texts that wrap are as tall as their width makes them.
        for (Placed& p : line.items)
            if (p.item->hasHeightForWidth()) {
                // Has to come after the filling, since the width is final only then.
                p.height = std::max(p.height, p.item->heightForWidth(p.width));
                line.height = std::max(line.height, p.height);
            }
        // With room 300 and a line ending at 220, the items after the stretch move right by 80.
        const int shift = line.stretch_at >= 0 ? std::max(0, room - line.end) : 0;
        if (apply)
            for (int i = 0; i < int(line.items.size()); ++i) {
                const Placed& p = line.items[size_t(i)];
                const int x = area.x() + p.x + (line.stretch_at >= 0 && i >= line.stretch_at ? shift : 0);
                p.item->setGeometry(QRect(x, y + (line.height - p.height) / 2, p.width, p.height));
            }
        y += line.height + spacing();
    }
    // Takes off the spacing added after the last line; with no items shown there is none to take
    // off.
    if (y > area.y()) y -= spacing();
    const QMargins m = contentsMargins();
    return y - area.y() + m.top() + m.bottom();
}

ToolBar::ToolBar(QWidget* page) : QWidget(page), row_(new FlowRow(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ToolBar* toolbar(QWidget* page) { return new ToolBar(page); }

QLineEdit* toolbar_entry(QWidget* parent, const QString& placeholder, int width) {
    auto* e = new QLineEdit(parent);
    e->setProperty("toolbar", true);
    e->setPlaceholderText(placeholder);
    e->setFixedHeight(32);
    // Never narrower than its placeholder (10 px padding and 1 px border each side, 2 px inner
    // margin each side), so a wider fallback font does not cut it.
    const int needed = e->fontMetrics().horizontalAdvance(placeholder) + 2 * 10 + 2 + 4;
    // A placeholder 150 px wide needs 176, so a requested 160 becomes 176. With the default of -1
    // no width is fixed.
    if (width > 0) e->setFixedWidth(std::max(width, needed));
    return e;
}

}  // namespace style
