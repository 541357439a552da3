// A document scanner on a real display: the burst of keys that reads as an order's code opens
// that order wherever the focus is and lands in no field; the same text typed by hand, or a
// burst broken by a pause, reaches the field whole and in order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include "app/crm_window.h"
#include "orders/order_fixture.h"
#include "orders/order_list_model.h"
#include "orders/order_list_page.h"
#include "orders/repair_editor_page.h"
#include "support/ui_harness.h"
#include "support/x11_input.h"

namespace {

// The two speeds must stay on either side of the program's limit. A code with a one-digit id has
// 34 characters: about 70 ms at this pace, about a second and a half at the typist's.
constexpr int SCANNER_MS = 2;  // between keys of a scanner
constexpr int HAND_MS = 45;    // between keys of a quick typist

// Gives each test its own database with two saved orders and an active window on the display. The
// ids are kept so that tests can build codes and tell which order is open.
struct ScannerOnScreen : ::testing::Test {
    UiHarness h;
    qint64 first = 0, second = 0;

    void SetUp() override {
        first = OrderSaver(h.db(), h.tdb.clock, h.user).save(intake_form(QStringLiteral("ZT-0001")), {}).repair_id;
        second = OrderSaver(h.db(), h.tdb.clock, h.user).save(intake_form(QStringLiteral("ZT-0002")), {}).repair_id;
        h.crm().resize(1220, 720);
        // Keys from the display go to the active window, so without activation nothing below would
        // mean anything; a fatal failure in SetUp skips the test body.
        ASSERT_TRUE(x11::show_and_activate(&h.crm()));
    }
    // Ticket and id are separate arguments, so a test can also build a code whose two halves
    // belong to different orders.
    QString code(const char* ticket, qint64 id) const {
        return QStringLiteral("Zentaro CRM | Order %1 | ID %2").arg(QLatin1String(ticket)).arg(id);
    }
    RepairEditorPage* editor() { return h.crm().editor(); }
    // The page is checked as well as the id, since the editor may still hold an order while
    // another page is in front.
    bool shows(qint64 id) {
        return h.crm().current_page() == QLatin1String("repair_editor") && editor()->current_repair_id() == id;
    }
    // The widget with the focus takes no text.
    static bool focus_takes_no_text() {
        // With no focus at all both casts give null and the answer is true.
        QWidget* f = QApplication::focusWidget();
        return !qobject_cast<QLineEdit*>(f) && !qobject_cast<QPlainTextEdit*>(f);
    }
    void open_in_editor(qint64 id) {
        editor()->load_editor(id);
        // Clicks go to real screen positions, so the field must be visible before a test aims at
        // it.
        ASSERT_TRUE(x11::wait_until([&] { return editor()->e_issue->isVisible(); }));
    }
};

}  // namespace

TEST_F(ScannerOnScreen, AScanIntoTheComplaintOpensTheOrderAndLeavesTheTextAlone) {
    open_in_editor(first);
    x11::click(editor()->e_issue->viewport());
    ASSERT_TRUE(editor()->e_issue->hasFocus());
    x11::type(code("ZT-0002", second), SCANNER_MS, QStringLiteral("Return"));
    EXPECT_TRUE(x11::wait_until([&] { return shows(second); })) << "the scan did not open the order";
    // Both orders come from intake_form with the same complaint, so this text holds for the second
    // card too. A key leaked into the first card would have made it unsaved and raised a question,
    // which the empty message list rules out.
    EXPECT_EQ(editor()->e_issue->toPlainText(), "Не включается");
    EXPECT_FALSE(editor()->has_unsaved_changes());
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_TRUE(focus_takes_no_text());

    // The next scan (of the order on screen) goes nowhere either.
    x11::type(code("ZT-0002", second), SCANNER_MS, QStringLiteral("Return"));
    // The condition is never met, so this is a plain wait of 200 ms. The right outcome is that
    // nothing changes, and a late reaction needs time to show itself.
    x11::wait_until([] { return false; }, 200);
    EXPECT_TRUE(shows(second));
    EXPECT_FALSE(editor()->has_unsaved_changes());
}

TEST_F(ScannerOnScreen, AScanOverUnsavedChangesAsksFirst) {
    open_in_editor(first);
    x11::click(editor()->e_issue->viewport());
    x11::type(QStringLiteral(" x"));
    ASSERT_TRUE(editor()->has_unsaved_changes());
    // The first scan is answered with a refusal: the card must stay, with the typed " x" and not a
    // character of the code.
    h.prompter.answers = {false};
    x11::type(code("ZT-0002", second), SCANNER_MS, QStringLiteral("Return"));
    ASSERT_TRUE(x11::wait_until([&] { return !h.prompter.messages.empty(); }));
    EXPECT_EQ(h.prompter.last(), "В карточке заказа есть несохранённые изменения. Закрыть без сохранения?");
    EXPECT_TRUE(shows(first)) << "the card was left";
    EXPECT_EQ(editor()->e_issue->toPlainText(), "Не включается x") << "the scan reached the field";

    // The same scan again, now with consent, shows that the refusal did not stop later scans from
    // working.
    h.prompter.answers = {true};
    x11::type(code("ZT-0002", second), SCANNER_MS, QStringLiteral("Return"));
    EXPECT_TRUE(x11::wait_until([&] { return shows(second); }));
}

TEST_F(ScannerOnScreen, AScanFromTheListOpensTheOrderOrSaysItIsNotThere) {
    h.crm().show_page(QStringLiteral("repairs"));
    OrderListPage& list = *h.crm().order_list();
    QLineEdit* search = list.search_field();

    x11::click(list.table()->viewport(), 1, QPoint(200, 20));
    x11::type(code("ZT-0001", first), SCANNER_MS, QStringLiteral("Return"));
    EXPECT_TRUE(x11::wait_until([&] { return shows(first); })) << "a scan over the table";
    EXPECT_TRUE(focus_takes_no_text());

    // The scan before this moved the window to the editor, so the list has to be brought back.
    h.crm().show_page(QStringLiteral("repairs"));
    x11::click(search);
    x11::type(code("ZT-0002", second), SCANNER_MS, QStringLiteral("Return"));
    EXPECT_TRUE(x11::wait_until([&] { return shows(second); })) << "a scan into the search";
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();

    // A code of no order: said, and nothing typed anywhere.
    h.crm().show_page(QStringLiteral("repairs"));
    x11::click(search);
    // Both orders exist, but this pairs the ticket of one with the id of the other. Finding either
    // half is not enough; the two must agree.
    x11::type(code("ZT-0001", second), SCANNER_MS, QStringLiteral("Return"));
    EXPECT_TRUE(x11::wait_until([&] { return !h.prompter.messages.empty(); }));
    EXPECT_EQ(h.prompter.last(), "Заказ из QR-кода не найден.");
    EXPECT_EQ(h.crm().current_page(), "repairs");
    EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(ScannerOnScreen, TypingByHandIsNeverSwallowed) {
    open_in_editor(first);
    QPlainTextEdit* issue = editor()->e_issue;
    struct Case {
        const char* what;
        std::function<void()> type;
        QString typed;
    };
    const QString text = code("ZT-0002", second);
    // Return is expected as a newline, since it reaches the field too. The third text shares its
    // first 10 characters with a code and then departs from it; a lone "Z" may begin a code, but
    // no further key follows, so it has to appear without one.
    const std::vector<Case> cases = {
        {"the whole code typed quickly by hand", [&] { x11::type(text, HAND_MS, QStringLiteral("Return")); },
         text + QLatin1Char('\n')},
        {"a scanner-fast burst broken by a pause",
         [&] {
             // The first 17 characters end inside the word "Order". After the 150 ms pause the
             // keys held so far must reach the field ahead of the remainder.
             x11::type(text.left(17), SCANNER_MS);
             x11::wait_until([] { return false; }, 150);
             x11::type(text.mid(17), SCANNER_MS, QStringLiteral("Return"));
         },
         text + QLatin1Char('\n')},
        {"a fast burst that is no code",
         [&] { x11::type(QStringLiteral("Zentaro CRX ok"), SCANNER_MS, QStringLiteral("Return")); },
         QStringLiteral("Zentaro CRX ok\n")},
        {"a lone Z", [&] { x11::type(QStringLiteral("Z"), SCANNER_MS); }, QStringLiteral("Z")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        issue->clear();
        x11::click(issue->viewport());
        c.type();
        // Waits for the exact text, because keys that might have been a scan can arrive late; a
        // lost, doubled or swapped character never matches.
        EXPECT_TRUE(x11::wait_until([&] { return issue->toPlainText() == c.typed; }))
            << issue->toPlainText().toStdString();
        EXPECT_TRUE(shows(first));
        EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    }
    // The cases rewrote the complaint without saving, so the change is dropped before the window
    // is taken down.
    editor()->forget_unsaved_changes();
}
