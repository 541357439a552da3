#pragma once
#include <QString>

// Tells a document code read by a scanner from the same text typed by hand, by the timing of
// the keys. A scanner types the whole code in one burst and ends it with Return; a person
// never keeps every gap that short. The rule:
// - a burst starts with the code's first letter ("Z"), pressed without Ctrl, Alt or Meta;
// - every gap between two key events of the burst (presses and releases, Shift included) is at
//   most MAX_GAP_MS, and the whole burst, first key to Return, takes at most
//   MAX_MS_PER_CHAR per character of the text on average;
// - the text so far is a beginning of "Zentaro CRM | Order {ticket} | ID {id}", at most
//   MAX_LENGTH characters, and at Return it is the whole code.
// Anything else is typing: the keys held so far go on to the field as they came.
class ScanBurst {
public:
    static constexpr qint64 MAX_GAP_MS = 30;
    static constexpr qint64 MAX_MS_PER_CHAR = 20;
    static constexpr int MAX_LENGTH = 120;

    enum class Verdict {
        Idle,     // no burst under way: the key is typing
        Hold,     // the key may belong to a scan: keep it back
        Typing,   // not a scan: the keys held and this one go on as they came
        Scanned,  // Return ended a scan: the held keys and this one are dropped, text() is the code
    };

    // A key press or release at `ms` (the event's time). `text` is what the key types (empty for
    // Shift and the like); `plain` is false when Ctrl, Alt or Meta is held.
    Verdict key(bool press, int key, const QString& text, bool plain, qint64 ms);
    // No key came for a while: a burst under way is typing.
    Verdict pause();
    bool holding() const { return holding_; }
    QString text() const { return text_; }
    void reset();

    // Whether `text` can still grow into a document code.
    static bool may_become_code(const QString& text);

private:
    bool holding_ = false;
    QString text_;
    qint64 first_ms_ = 0;
    qint64 last_ms_ = 0;
};
