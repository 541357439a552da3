#pragma once
#include <QComboBox>

// A combo box of the order forms: the style sheet gives it a rounded frame, and the arrow is
// drawn here, since a style sheet can draw one only from an image file.
class FormCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};
