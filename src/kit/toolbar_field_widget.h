#pragma once
#include <QLineEdit>

// A tool-bar entry (the look of style::toolbar_entry) that takes its width when the row has
// room and gives way down to `minimum` in a window too narrow for every fixed item of the row,
// so that it is neither clipped nor overlapped; never below the width of its placeholder.
class ToolbarFieldWidget : public QLineEdit {
public:
    ToolbarFieldWidget(QWidget* parent, const QString& placeholder, int width, int minimum = 0);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int width_;
    int minimum_;
};
