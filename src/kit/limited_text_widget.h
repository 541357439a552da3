#pragma once
#include <QPlainTextEdit>
#include <functional>

// A multi-line field that holds at most `max_length` characters: typing past the limit inserts
// nothing, and a paste or a drop that would pass it is cut to the room left, after which
// `on_paste_cut` runs (to say so). Texts set by the program are not cut.
class LimitedTextEdit : public QPlainTextEdit {
public:
    LimitedTextEdit(int max_length, QWidget* parent = nullptr);

    int max_length() const { return max_length_; }
    std::function<void()> on_paste_cut;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // How many characters can still go in place of the selection.
    qsizetype room() const;

    int max_length_;
};
