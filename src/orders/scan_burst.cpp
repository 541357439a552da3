/*
 * Runs a two-state machine over key events: idle until key() sees the code's first letter, then
 * holding while timing and text still fit a scan. Return settles the burst, and a break of the
 * rules goes through reset(), which drops the collected text and returns to idle.
 */
#include "orders/scan_burst.h"

#include <Qt>

#include "orders/order_scan.h"

namespace {

const QString CODE_START = QStringLiteral("Zentaro CRM | Order ");

bool is_return(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

bool is_shift(int key) { return key == Qt::Key_Shift; }

}  // namespace

bool ScanBurst::may_become_code(const QString& text) {
    if (text.size() > MAX_LENGTH) return false;
    // Until the fixed start is complete the test runs the other way round: "Zen" passes because
    // CODE_START begins with it.
    if (text.size() <= CODE_START.size()) return CODE_START.startsWith(text);
    return text.startsWith(CODE_START);
}

void ScanBurst::reset() {
    holding_ = false;
    text_.clear();
    first_ms_ = last_ms_ = 0;
}

ScanBurst::Verdict ScanBurst::pause() {
    if (!holding_) return Verdict::Idle;
    reset();
    return Verdict::Typing;
}

ScanBurst::Verdict ScanBurst::key(bool press, int key, const QString& text, bool plain, qint64 ms) {
    if (!holding_) {
        if (!press || !plain || text != CODE_START.left(1)) return Verdict::Idle;
        holding_ = true;
        text_ = text;
        first_ms_ = last_ms_ = ms;
        return Verdict::Hold;
    }
    const qint64 gap = ms - last_ms_;
    last_ms_ = ms;
    const auto typing = [this] {
        reset();
        return Verdict::Typing;
    };
    if (!plain || gap < 0 || gap > MAX_GAP_MS) return typing();
    if (!press) return Verdict::Hold;  // a release of a key of the burst
    if (is_return(key)) {
        // A 40-character code has 800 ms from first key to Return.
        const bool quick = ms - first_ms_ <= MAX_MS_PER_CHAR * text_.size();
        if (!quick || !OrderScan::parse(text_)) return typing();
        // Only the flag is cleared: text_ must survive so that text() can return the code.
        holding_ = false;
        return Verdict::Scanned;
    }
    if (is_shift(key)) return Verdict::Hold;
    if (text.size() != 1 || !text.at(0).isPrint()) return typing();
    text_ += text;
    if (!may_become_code(text_)) return typing();
    return Verdict::Hold;
}
