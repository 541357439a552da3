// The keyboard on a real display: Ctrl+N, Ctrl+F, F5, Escape and Enter do what their buttons
// do, on the page on screen, and the buttons name them in their tooltips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "app/crm_window.h"
#include "orders/order_fixture.h"
#include "orders/order_list_model.h"
#include "orders/order_list_page.h"
#include "orders/repair_editor_page.h"
#include "support/ui_harness.h"
#include "support/x11_input.h"

namespace {

// Each test starts with two saved orders and the window shown, active and at a fixed size. Keys go
// through the display and not to a named widget, so a test first puts the focus where it needs it
// and then waits for the page to change.
struct KeysOnScreen : ::testing::Test {
    UiHarness h;
    // Ids of the two saved orders: `first` is the one opened in the editor, `second` the one
    // changed behind the window's back.
    qint64 first = 0, second = 0;

    void SetUp() override {
        first = OrderSaver(h.db(), h.tdb.clock, h.user).save(intake_form(QStringLiteral("ZT-0001")), {}).repair_id;
        second = OrderSaver(h.db(), h.tdb.clock, h.user).save(intake_form(QStringLiteral("ZT-0002")), {}).repair_id;
        h.crm().resize(1220, 720);
        // A failed assertion in SetUp keeps the test body from running. Without an active window
        // the keys would not arrive and each wait would fail for the wrong reason.
        ASSERT_TRUE(x11::show_and_activate(&h.crm()));
    }
    bool on(const char* page) { return h.crm().current_page() == QLatin1String(page); }
    OrderListPage& list() { return *h.crm().order_list(); }
    RepairEditorPage& editor() { return *h.crm().editor(); }
};

}  // namespace

TEST_F(KeysOnScreen, NewOrderFromEveryPageWithItsButtonAndEscapeBack) {
    for (const char* page : {"analytics", "repairs"}) {
        SCOPED_TRACE(page);
        h.crm().show_page(QString::fromLatin1(page));
        QPushButton* button = find_button(h.crm().page(QString::fromLatin1(page)), QStringLiteral("+ Новый заказ"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->toolTip(), "Ctrl+N");
        x11::click(h.crm().nav_entry(QString::fromLatin1(page)));  // the focus outside the page
        x11::key(QStringLiteral("ctrl+n"));
        EXPECT_TRUE(x11::wait_until([&] { return on("repair_editor"); }));
        // No id in the editor tells a new order from an opened one.
        EXPECT_FALSE(editor().current_repair_id());

        x11::key(QStringLiteral("Escape"));
        // Escape leads to the list of orders from either start, so after "analytics" it does not
        // return to the page the user came from.
        EXPECT_TRUE(x11::wait_until([&] { return on("repairs"); })) << "Escape did not go back to the list";
    }
    // Pages without the button have no Ctrl+N.
    h.crm().show_page(QStringLiteral("customers"));
    x11::click(h.crm().nav_entry(QStringLiteral("customers")));
    x11::key(QStringLiteral("ctrl+n"));
    // The condition is never true, so the wait runs to its limit and gives a wrong page change
    // time to happen. Checked at once, the next line could pass before the key was handled.
    x11::wait_until([] { return false; }, 200);
    EXPECT_TRUE(on("customers"));
}

TEST_F(KeysOnScreen, EscapeAsksFirstOverUnsavedChanges) {
    editor().load_editor(first);
    // The click below needs the field on screen, so the test stops here if the editor does not
    // show it.
    ASSERT_TRUE(x11::wait_until([&] { return editor().e_issue->isVisible(); }));
    EXPECT_EQ(find_button(&editor(), QStringLiteral("← К списку"))->toolTip(), "Esc");
    x11::click(editor().e_issue->viewport());
    x11::type(QStringLiteral(" x"));
    // The answer is queued before the key, because the question is asked and answered while Escape
    // is being handled.
    h.prompter.answers = {false};
    x11::key(QStringLiteral("Escape"));
    ASSERT_TRUE(x11::wait_until([&] { return !h.prompter.messages.empty(); }));
    EXPECT_EQ(h.prompter.last(), "В карточке заказа есть несохранённые изменения. Закрыть без сохранения?");
    EXPECT_TRUE(on("repair_editor"));
    // Refusing to close keeps both the page and the typed text: " x" stands after the saved "Не
    // включается".
    EXPECT_EQ(editor().e_issue->toPlainText(), "Не включается x");
    h.prompter.answers = {true};
    x11::key(QStringLiteral("Escape"));
    EXPECT_TRUE(x11::wait_until([&] { return on("repairs"); }));
}

TEST_F(KeysOnScreen, SearchRefreshAndEnterOnTheList) {
    h.crm().show_page(QStringLiteral("repairs"));
    QLineEdit* search = list().search_field();
    EXPECT_EQ(search->toolTip(), "Ctrl+F");
    EXPECT_EQ(find_button(&list(), QStringLiteral("Обновить"))->toolTip(), "F5");
    EXPECT_EQ(find_button(&list(), QStringLiteral("Открыть"))->toolTip(), "Enter");

    // Ctrl+F from the table: the search takes the focus with its text selected.
    search->setText(QStringLiteral("ZT"));
    // Both numbers, ZT-0001 and ZT-0002, contain the searched text, so two rows are expected.
    ASSERT_TRUE(x11::wait_until([&] { return list().model()->rowCount() == 2; }));
    x11::click(list().table()->viewport(), 1, QPoint(200, 20));
    // If the search still had the focus, the Ctrl+F check below would pass even with a dead
    // shortcut.
    ASSERT_FALSE(search->hasFocus());
    x11::key(QStringLiteral("ctrl+f"));
    EXPECT_TRUE(x11::wait_until([&] { return search->hasFocus(); }));
    EXPECT_EQ(search->selectedText(), "ZT");
    search->clear();

    // F5 reads the list again: a change made on another computer, which this window is not told of.
    OtherConnection other(h.db().path());
    // The write goes through a second connection to the same file, so the window's own model keeps
    // the old value until it reads again.
    EXPECT_EQ(other.run(QByteArray("UPDATE repairs SET model = 'Yoga 7' WHERE id = " + QByteArray::number(second))),
              SQLITE_OK);
    // Searches the model column from row 0 down and stops at the first hit. It matches a part of
    // the text, so the cell may show more than the model alone.
    const auto shows_yoga = [&] {
        const QModelIndexList hits =
            list().model()->match(list().model()->index(0, OrderListModel::ModelCol), Qt::DisplayRole,
                                  QStringLiteral("Yoga 7"), 1, Qt::MatchContains);
        return !hits.isEmpty();
    };
    // Shows that the list is still stale. Otherwise the wait after F5 would prove nothing.
    ASSERT_FALSE(shows_yoga());
    x11::key(QStringLiteral("F5"));
    EXPECT_TRUE(x11::wait_until(shows_yoga));

    // Enter on a row opens it.
    const int row = list().model()->row_of(first);
    // The row is looked up after the reload, so that it fits the rows as they stand now.
    ASSERT_GE(row, 0);
    // visualRect gives viewport coordinates, which is why the click goes to the viewport and not
    // to the table.
    const QRect cell = list().table()->visualRect(list().model()->index(row, OrderListModel::Client));
    x11::click(list().table()->viewport(), 1, cell.center());
    ASSERT_TRUE(list().table()->hasFocus());
    x11::key(QStringLiteral("Return"));
    EXPECT_TRUE(x11::wait_until([&] { return on("repair_editor"); }));
    EXPECT_EQ(editor().current_repair_id(), first);
}
