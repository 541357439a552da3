/*
 * A tool-bar entry that a layout may narrow from width down to minimum, but not widen, at a
 * constant height of 32.
 */
#include "shell/toolbar_field_widget.h"

ToolbarFieldWidget::ToolbarFieldWidget(QWidget* parent, const QString& placeholder, int width, int minimum)
    : QLineEdit(parent), width_(width), minimum_(minimum) {
    setProperty("toolbar", true);
    setPlaceholderText(placeholder);
    setFixedHeight(32);
    setMinimumWidth(minimum);
    setMaximumWidth(width);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(width, 32);
}

// Asks for the full width, so the field shrinks only when space is short.
QSize ToolbarFieldWidget::sizeHint() const { return {width_, 32}; }

QSize ToolbarFieldWidget::minimumSizeHint() const { return {minimum_, 32}; }
