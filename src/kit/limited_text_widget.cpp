/*
 * Holds typed, pasted and composed text to a maximum length counted in UTF-16 units. Each way in
 * asks room() before the text reaches the document: a key that does not fit is refused whole,
 * while pasted and input method text is cut by left_whole.
 */
#include "kit/limited_text_widget.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

namespace {

// The first `n` characters, without splitting a character outside the basic plane.
QString left_whole(const QString& text, qsizetype n) {
    if (n <= 0) return {};
    // An emoji takes two units, so cutting a letter and an emoji at 2 keeps just the letter.
    if (n < text.size() && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

}  // namespace

LimitedTextEdit::LimitedTextEdit(int max_length, QWidget* parent) : QPlainTextEdit(parent), max_length_(max_length) {}

qsizetype LimitedTextEdit::room() const {
    // characterCount() counts one separator per paragraph, the last one included.
    const qsizetype length = document()->characterCount() - 1;
    // Typing replaces the selection, so it counts as free: limit 100, length 98 and 5 selected
    // leave 7. The result is negative when the program has set a longer text, hence the clamping
    // in the callers.
    return max_length_ - (length - textCursor().selectedText().size());
}

bool LimitedTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() && QPlainTextEdit::canInsertFromMimeData(source);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    QString text = source->text();
    // Makes each line break count as one character, as it does in the document.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype left = std::max<qsizetype>(0, room());
    if (text.size() <= left) {
        textCursor().insertText(text);
        ensureCursorVisible();
        return;
    }
    textCursor().insertText(left_whole(text, left));
    ensureCursorVisible();
    if (on_paste_cut) on_paste_cut();
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter is tested by key because its text is not printable; Ctrl shortcuts, arrows and
    // deletion pass even when the field is full.
    const bool inserts = enter || (!text.isEmpty() && text.at(0).isPrint() &&
                                   !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)));
    if (inserts && room() < (enter ? 1 : text.size())) {
        event->accept();  // the field is full: the key types nothing
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    const qsizetype left = std::max<qsizetype>(0, room());
    if (event->commitString().size() <= left) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // Only the committed text is cut; the text still being composed and the replaced range go on
    // unchanged.
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(left_whole(event->commitString(), left), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
}
