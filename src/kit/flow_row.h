#pragma once
// The rows that hold a page's fields and buttons: they wrap onto further rows when the page is
// too narrow for them.
#include <QLayout>
#include <QList>
#include <QSet>
#include <QWidget>

class QLineEdit;

namespace style {

// A row of fields and buttons that wraps onto further rows when the page is too narrow for it.
// A stretch pushes the items after it to the right edge of their row; an item that may shrink
// (its minimum width below its preferred one) takes what is left of a row, down to its minimum,
// before it moves to the next row.
class FlowRow : public QLayout {
public:
    explicit FlowRow(QWidget* parent);
    ~FlowRow() override;
    void addItem(QLayoutItem* item) override;
    void add_stretch();
    void add_spacing(int width);
    // A widget with a stretch above 0 fills what is left of its row (the name is the box
    // layouts' own, so that rows read the same).
    bool setStretchFactor(QWidget* widget, int stretch);
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items_;
    QSet<QWidget*> fill_;
};

// A transparent row that holds a page's fields and buttons side by side (wrapping, see FlowRow).
class ToolBar : public QWidget {
public:
    explicit ToolBar(QWidget* page);
    FlowRow* row() const { return row_; }
    template <class W>
    W* add(W* w) {
        row_->addWidget(w);
        return w;
    }
    void add_stretch() { row_->add_stretch(); }
    void add_spacing(int width) { row_->add_spacing(width); }

private:
    FlowRow* row_;
};
ToolBar* toolbar(QWidget* page);

// A tool-bar entry: height 32, corner radius 10, grey placeholder naming the field.
QLineEdit* toolbar_entry(QWidget* parent, const QString& placeholder, int width = -1);

}  // namespace style
