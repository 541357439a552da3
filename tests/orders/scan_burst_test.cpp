// The timing rule that tells a scanned document code from the same text typed by hand.
#include <gtest/gtest.h>

#include <Qt>

#include "orders/scan_burst.h"

namespace {

// These 34 characters become 68 press and release events in feed(), so at 10 ms an event the
// Return comes 680 ms after the first press.
const QString CODE = QStringLiteral("Zentaro CRM | Order ZT-0002 | ID 2");

// Feeds the text as presses and releases, `gap` ms between events, then Return; the verdict of
// the Return (or the first verdict that was not Hold).
ScanBurst::Verdict feed(ScanBurst& b, const QString& text, qint64 gap, qint64 pause_at = -1, qint64 pause = 0) {
    qint64 t = 1000;
    for (int i = 0; i < text.size(); ++i) {
        // The pause adds to the gap already counted after the previous release: with a gap of 2
        // and a pause of MAX_GAP_MS + 1, the press at index 20 comes MAX_GAP_MS + 3 ms after that
        // release. The default -1 matches no index.
        if (i == pause_at) t += pause;
        for (const bool press : {true, false}) {
            const ScanBurst::Verdict v = b.key(press, 0, text.mid(i, 1), true, t);
            t += gap;
            if (v != ScanBurst::Verdict::Hold) return v;
        }
    }
    return b.key(true, Qt::Key_Return, QStringLiteral("\r"), true, t);
}

}  // namespace

TEST(ScanBurst, ABurstOfTheCodeIsAScanAndNothingElseIs) {
    using V = ScanBurst::Verdict;
    struct Case {
        const char* what;
        QString text;
        qint64 gap;
        qint64 pause_at, pause;
        V verdict;
    };
    // Idle means that no burst had begun, Typing that a begun one was given up. The last text goes
    // on with digits after the ID, so its length sets it apart, not a foreign character.
    const Case cases[] = {
        {"a scanner", CODE, 2, -1, 0, V::Scanned},
        {"10 ms a key event: the whole at its limit", CODE, 10, -1, 0, V::Scanned},
        {"one gap over the limit", CODE, 2, 20, ScanBurst::MAX_GAP_MS + 1, V::Typing},
        {"quick gaps but too slow in the whole", CODE, ScanBurst::MAX_GAP_MS, -1, 0, V::Typing},
        {"a quick typist", CODE, 45, -1, 0, V::Typing},
        {"a burst of other text", QStringLiteral("Zentaro CRX"), 2, -1, 0, V::Typing},
        {"the start of the code only", QStringLiteral("Zentaro CRM | Order ZT-1"), 2, -1, 0, V::Typing},
        {"text that starts otherwise", QStringLiteral("zentaro"), 2, -1, 0, V::Idle},
        {"longer than any code", CODE + QString(ScanBurst::MAX_LENGTH, QLatin1Char('1')), 1, -1, 0, V::Typing},
    };
    for (const Case& c : cases) {
        ScanBurst b;
        EXPECT_EQ(feed(b, c.text, c.gap, c.pause_at, c.pause), c.verdict) << c.what;
        if (c.verdict == V::Scanned) EXPECT_EQ(b.text(), CODE);
        // Whatever the verdict, no keys may stay held once it is given.
        EXPECT_FALSE(b.holding()) << c.what;
    }
}

TEST(ScanBurst, KeysThatNoScannerTypesEndTheBurst) {
    using V = ScanBurst::Verdict;
    // One object goes through all the steps, so each also checks that the verdict before it left a
    // clean start: the Z at 10 ms is held again right after Backspace ended the first burst.
    ScanBurst b;
    EXPECT_EQ(b.key(true, Qt::Key_Z, QStringLiteral("Z"), false, 0), V::Idle) << "Ctrl+Z starts nothing";
    EXPECT_EQ(b.key(true, Qt::Key_Z, QStringLiteral("Z"), true, 0), V::Hold);
    EXPECT_EQ(b.key(true, Qt::Key_Shift, QString(), true, 1), V::Hold) << "Shift belongs to a scan";
    EXPECT_EQ(b.key(true, Qt::Key_Backspace, QStringLiteral("\b"), true, 2), V::Typing);
    EXPECT_EQ(b.key(true, Qt::Key_Z, QStringLiteral("Z"), true, 10), V::Hold);
    EXPECT_EQ(b.key(true, Qt::Key_E, QStringLiteral("e"), false, 11), V::Typing) << "Alt+E";
    EXPECT_EQ(b.key(true, Qt::Key_Z, QStringLiteral("Z"), true, 20), V::Hold);
    // The first pause gives up the held Z; the second finds nothing held and so reports Idle.
    EXPECT_EQ(b.pause(), V::Typing) << "no key came for a while";
    EXPECT_EQ(b.pause(), V::Idle);
}
