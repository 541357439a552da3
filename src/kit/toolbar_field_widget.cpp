/*
 * A 32 px high entry whose size hints and limits let a layout shrink it only as far as its
 * placeholder needs.
 */
#include "kit/toolbar_field_widget.h"

#include <algorithm>

ToolbarFieldWidget::ToolbarFieldWidget(QWidget* parent, const QString& placeholder, int width, int minimum)
    : QLineEdit(parent), width_(width), minimum_(minimum) {
    setProperty("toolbar", true);
    setPlaceholderText(placeholder);
    // 10 px padding and 1 px border each side, 2 px inner margin each side.
    minimum_ = std::max(minimum_, fontMetrics().horizontalAdvance(placeholder) + 2 * 10 + 2 + 4);
    // A 90 px placeholder needs 116, so a requested width of 100 is raised to 116 too.
    width_ = std::max(width_, minimum_);
    setFixedHeight(32);
    setMinimumWidth(minimum_);
    setMaximumWidth(width_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(width_, 32);
}

QSize ToolbarFieldWidget::sizeHint() const { return {width_, 32}; }

QSize ToolbarFieldWidget::minimumSizeHint() const { return {minimum_, 32}; }
