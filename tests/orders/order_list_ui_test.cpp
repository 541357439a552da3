/*
 * Drives the order list page, its status dialog and the hand-over confirmation through the real
 * main window. Each test inserts orders with plain SQL, refreshes the page, acts through widgets,
 * keys or the page's own methods, and then checks both what is shown and what is stored. Modal
 * dialogs go through a fake prompter: a test queues a handler before the action that opens the
 * dialog, and the handler acts as the user. The test clock stands at 2026-12-20 10:30:00, which
 * explains the stamps expected here.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/crm_window.h"
#include "order_fixture.h"
#include "orders/order_list_model.h"
#include "orders/order_list_page.h"
#include "orders/status_dialog.h"
#include "store/search_index.h"
#include "support/ui_harness.h"

namespace {

// Holds the window harness and one customer to whom every order of add_order belongs. Inserting a
// row does not by itself promise a redrawn list, so most tests call refresh_repairs after filling
// the table.
class OrderListUi : public ::testing::Test {
protected:
    // Without this customer the orders would have nobody to refer to, so he is inserted before any
    // test body runs.
    OrderListUi() { customer_ = add_customer(QStringLiteral("Иванов Иван"), QStringLiteral("+7 912")); }

    DB& db() { return h.db(); }
    // The list as the user sees it: its page on screen.
    OrderListPage& page() {
        h.crm().show_page("repairs");
        return *h.crm().order_list();
    }

    qint64 add_customer(const QString& name, const QString& phone) {
        return db()
            .exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, '')", {name, phone})
            .last_insert_id;
    }

    // Inserts an order with fixed device, model and date, so that tests vary only status, master
    // and money. For another customer they update customer_id afterwards.
    qint64 add_order(const QString& ticket, const QString& status, const QVariant& master = {}, double final_cost = 0,
                     double paid = 0) {
        return db()
            .exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, brand, model, issue, status, "
                "assigned_master_id, final_cost, paid_amount, received_at, created_at, updated_at) "
                "VALUES(?, ?, 'Смартфон', 'Samsung', 'Galaxy', 'Разбит экран', ?, ?, ?, ?, '2026-12-01', "
                "'2026-12-01 09:00:00', '2026-12-01 09:00:00')",
                {ticket, customer_, status, master, final_cost, paid})
            .last_insert_id;
    }

    QString status_of(qint64 id) { return db().scalar("SELECT status FROM repairs WHERE id = ?", {id}).toString(); }
    qint64 history_count() { return db().scalar("SELECT COUNT(*) FROM status_history").toLongLong(); }

    // Reads the tickets through the model, row by row, so it shows what the table would show and
    // not what the database holds.
    QStringList listed() {
        QStringList out;
        auto* m = page().model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, OrderListModel::Ticket).data().toString();
        return out;
    }

    // An ASSERT in a helper leaves only the helper, not the test. If the ticket is missing, the
    // failure is recorded here and the test goes on with the old selection.
    void select_ticket(const QString& ticket) {
        const int row = int(listed().indexOf(ticket));
        ASSERT_GE(row, 0) << ticket.toStdString();
        page().table()->selectRow(row);
    }

    // The ticket has to be in the list, since indexOf gives -1 for one that is not.
    QModelIndex cell(const QString& ticket, int column) {
        return page().model()->index(int(listed().indexOf(ticket)), column);
    }

    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user.
    // The signal is sent by hand so that the page reacts as it would to a click in the box.
    void choose(QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }

    UiHarness h;
    qint64 customer_ = 0;
};

// Pins the toolbar, filters, headings and column widths for a user with full rights, then signs in
// as one who may only view.
TEST_F(OrderListUi, ToolbarFiltersAndColumnsAsBuiltForTheUser) {
    EXPECT_TRUE(find_button(&page(), "+ Новый заказ"));
    EXPECT_TRUE(find_button(&page(), "Открыть"));
    EXPECT_TRUE(find_button(&page(), "Обновить"));
    EXPECT_TRUE(find_button(&page(), "Сменить статус"));
    ASSERT_TRUE(page().status_box());
    EXPECT_EQ(page().status_box()->count(), 8);
    EXPECT_EQ(page().status_box()->currentText(), "В ремонте");
    EXPECT_EQ(page().status_box()->width(), 190);
    EXPECT_EQ(page().search_field()->placeholderText(), "Поиск по заказу, клиенту, модели…");
    EXPECT_EQ(page().search_field()->width(), 300);
    EXPECT_EQ(page().employee_filter()->currentText(), "Все сотрудники");
    // The fixed width makes a longer name in the box unable to push the rest of the toolbar aside.
    EXPECT_EQ(page().employee_filter()->width(), 210);
    // "Все", the eight statuses, then the ready orders waiting too long (the dashboard's "Показать все").
    ASSERT_EQ(page().status_filter()->count(), 10);
    EXPECT_EQ(page().status_filter()->itemText(9), "Готов и ждёт выдачи больше 14 дней");
    EXPECT_EQ(page().status_filter()->currentText(), "Все");
    EXPECT_GE(page().status_filter()->width(), 190);

    QStringList headings;
    QList<int> widths;
    // Headings and widths are gathered in one pass and compared as whole lists, so a column moved
    // without its width shows up as well.
    for (int c = 0; c < page().model()->columnCount(); ++c) {
        headings << page().model()->headerData(c, Qt::Horizontal).toString();
        widths << page().table()->horizontalHeader()->sectionSize(c);
    }
    EXPECT_EQ(headings, (QStringList{"Заказ", "Дата", "Клиент", "Телефон", "Тип", "Модель", "Неисправность", "Статус",
                                     "Мастер", "Сумма"}));
    EXPECT_EQ(widths, (QList<int>{110, 100, 180, 130, 130, 170, 280, 145, 150, 100}));

    // Only viewing: no creating, no status box.
    const UserRecord viewer = make_user(db(), "manager", "viewer");
    // These permissions replace the role's own. With viewing alone the status box is not built at
    // all, so status_box() gives null and code using it has to allow for that.
    set_custom_permissions(db(), viewer.integer(u"id"), {"repairs.view"});
    h.sign_in(viewer);
    EXPECT_FALSE(find_button(&page(), "+ Новый заказ"));
    EXPECT_FALSE(find_button(&page(), "Сменить статус"));
    EXPECT_FALSE(page().status_box());
    EXPECT_TRUE(find_button(&page(), "Открыть"));
}

// Uses a known status at the top and bottom and an unknown one between them, so that colour by
// status and stripe by row number can be told apart.
TEST_F(OrderListUi, RowsShowStatusColoursStripesAndCells) {
    add_order("ZT-0001", "Готов", {}, 2500);
    add_order("ZT-0002", "Архив");
    add_order("ZT-0003", "Новый");
    page().refresh_repairs();
    ASSERT_EQ(listed(), (QStringList{"ZT-0003", "ZT-0002", "ZT-0001"}));
    auto* m = page().model();
    // The text colour depends on the status and holds across the row: it is checked in column 0
    // here and in column 9 for the "Готов" order.
    EXPECT_EQ(m->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor("#2563EB"));
    EXPECT_FALSE(m->index(1, 0).data(Qt::ForegroundRole).isValid());  // unknown status: default colour
    EXPECT_EQ(m->index(2, 9).data(Qt::ForegroundRole).value<QColor>(), QColor("#16A34A"));
    // Rows 0 and 2 are tinted and row 1 gives no background, so the stripe follows the row's
    // position and not its status.
    EXPECT_EQ(m->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor("#F6FAFD"));
    EXPECT_FALSE(m->index(1, 3).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(m->index(2, 3).data(Qt::BackgroundRole).value<QColor>(), QColor("#F6FAFD"));
    QStringList cells;
    for (int c = 0; c < m->columnCount(); ++c) cells << m->index(2, c).data().toString();
    // Brand and model share one cell, a missing master is an empty text, and 2500 is shown with
    // two decimals.
    EXPECT_EQ(cells, (QStringList{"ZT-0001", "2026-12-01", "Иванов Иван", "+7 912", "Смартфон", "Samsung Galaxy",
                                  "Разбит экран", "Готов", "", "2500.00"}));
}

TEST_F(OrderListUi, EveryKeyReleaseSearchesAndTheSearchOutlivesReloads) {
    const qint64 other = add_customer("Сидорова Анна", "+7 999");
    add_order("ZT-0001", "Новый");
    // Moves the order to the second customer, so that a search by name has one hit and one miss.
    db().exec("UPDATE repairs SET customer_id = ? WHERE ticket_no = 'ZT-0001'", {other});
    add_order("ZT-0002", "Новый");
    page().refresh_repairs();
    ASSERT_EQ(listed().size(), 2);

    type_text(page().search_field(), "Сидор");
    EXPECT_EQ(listed(), QStringList{"ZT-0001"});
    // The field now holds "Сидорx", which fits nobody. Backspace has to bring the hit back, so
    // deleting a letter searches just as typing one does.
    type_text(page().search_field(), "x");
    EXPECT_TRUE(listed().isEmpty());
    press_key(page().search_field(), Qt::Key_Backspace);
    EXPECT_EQ(listed(), QStringList{"ZT-0001"});

    // A new order and a full reload keep the search; so does switching pages.
    add_order("ZT-0003", "Новый");
    db().exec("UPDATE repairs SET customer_id = ? WHERE ticket_no = 'ZT-0003'", {other});
    // Leaves the list and reloads everything while another page is showing. On return the field
    // still holds its text and the list is filtered by it, including the order added in between.
    h.crm().show_page("customers");
    h.crm().refresh_all();
    h.crm().show_page("repairs");
    EXPECT_EQ(page().search_field()->text(), "Сидор");
    EXPECT_EQ(listed(), (QStringList{"ZT-0003", "ZT-0001"}));
}

TEST_F(OrderListUi, TypingRightAfterSignInWaitsForTheSearchTablesWithoutStoppingTheWindow) {
    const qint64 other = add_customer("Сидорова Анна", "+7 999");
    add_order("ZT-0001", "Новый");
    add_order("ZT-0002", "Новый");
    db().exec("UPDATE repairs SET customer_id = ? WHERE ticket_no = 'ZT-0002'", {other});
    // Fills the list before the file is locked, so there are rows to keep on screen while the
    // search waits.
    page().refresh_repairs();
    // Another program holds the file, so the copy read at sign-in cannot finish yet.
    OtherConnection holder(h.tdb.path());
    ASSERT_EQ(holder.run("BEGIN EXCLUSIVE"), SQLITE_OK);
    // Discards the search copy made at sign-in and starts a new one, which now runs into the lock.
    db().search_mirror().invalidate();
    db().search_mirror().start_loading(db().path());

    // The letters must land in the field at once. If typing waited for the copy, this call would
    // hang, because the lock is released further down in this same thread.
    type_text(page().search_field(), "Сидор");
    EXPECT_EQ(page().search_field()->text(), "Сидор");
    EXPECT_TRUE(page().search_waiting());
    // Lets the event loop run for a while: the search must go on waiting and neither give up nor
    // show a half-made result.
    QTest::qWait(100);
    EXPECT_TRUE(page().search_waiting());
    EXPECT_EQ(listed(), (QStringList{"ZT-0002", "ZT-0001"}));  // the list as it was, until the copy is in

    ASSERT_EQ(holder.run("COMMIT"), SQLITE_OK);
    // The wait ends as soon as the search is done; 5000 ms is merely the limit. Nothing is typed
    // again, so the page has to run the pending search itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page().search_waiting(); }, 5000));
    EXPECT_EQ(listed(), QStringList{"ZT-0002"});
    EXPECT_TRUE(db().search_mirror().loaded());
}

// Follows both filters through a choice, a reload and the renaming of the chosen employee.
TEST_F(OrderListUi, FiltersNarrowOnChoiceAndAVanishedLabelFallsBackToAll) {
    const UserRecord m = make_user(db(), "master", "petrov", "Петров");
    const qint64 mid = m.integer(u"id");
    add_order("ZT-0001", "Новый", mid);
    add_order("ZT-0002", "Готов");
    add_order("ZT-0003", "Готов", mid);
    page().refresh_repairs();
    const QString label = QStringLiteral("Петров (ID %1)").arg(mid);
    // An employee with orders must be offered under name and id; the choice below depends on that
    // exact label.
    ASSERT_GE(page().employee_filter()->findText(label), 0);

    choose(page().employee_filter(), label);
    EXPECT_EQ(listed(), (QStringList{"ZT-0003", "ZT-0001"}));
    choose(page().status_filter(), "Готов");
    EXPECT_EQ(listed(), QStringList{"ZT-0003"});
    page().refresh_repairs();
    EXPECT_EQ(page().employee_filter()->currentText(), label);
    EXPECT_EQ(listed(), QStringList{"ZT-0003"});

    // The label is built from the name, so "Петров (ID …)" no longer exists after the reload. The
    // employee filter falls back to everyone while the status filter stays on "Готов", which
    // leaves ZT-0003 and ZT-0002.
    db().exec("UPDATE users SET full_name = 'Петров-Водкин' WHERE id = ?", {mid});
    page().refresh_repairs();
    EXPECT_EQ(page().employee_filter()->currentText(), "Все сотрудники");
    EXPECT_EQ(listed(), (QStringList{"ZT-0003", "ZT-0002"}));
    choose(page().employee_filter(), "Без сотрудника");
    EXPECT_EQ(listed(), QStringList{"ZT-0002"});
}

TEST_F(OrderListUi, QuickChangeNeedsASelectionAndChangesOnlyWhenTheStatusDiffers) {
    const qint64 id = add_order("ZT-0001", "Новый");
    page().refresh_repairs();
    // Nothing is selected yet, so the button may only explain what is missing.
    find_button(&page(), "Сменить статус")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info), QStringList{"Выберите ремонт в таблице."});
    EXPECT_EQ(h.prompter.messages.front().kind, FakePrompter::Kind::Info);

    // Drops the first message, so that the empty check further down speaks for the real change
    // alone.
    h.prompter.clear();
    select_ticket("ZT-0001");
    page().status_box()->setCurrentText("Новый");
    find_button(&page(), "Сменить статус")->click();
    // Choosing the status the order already has writes no history row.
    EXPECT_EQ(history_count(), 0);

    page().status_box()->setCurrentText("Готов");
    find_button(&page(), "Сменить статус")->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(status_of(id), "Готов");
    EXPECT_EQ(db().scalar("SELECT completed_at FROM repairs").toString(), "2026-12-20 10:30:00");
    EXPECT_EQ(db().scalar("SELECT comment FROM status_history").toString(), "Быстрая смена статуса из списка");
    EXPECT_EQ(page().model()->index(0, OrderListModel::Status).data().toString(), "Готов");  // reloaded
    // The reload builds the rows anew, so the selection has to be found again by the order's id.
    // Without that, a second change would need a new click in the table.
    EXPECT_EQ(page().selected_repair_id(), id);                                              // the order stays selected
}

TEST_F(OrderListUi, AFailedStatusChangeShowsAnErrorAndWritesNothing) {
    const qint64 id = add_order("ZT-0001", "Новый");
    page().refresh_repairs();
    // The trigger makes the history insert fail after the button was pressed; its text is what the
    // user is expected to see in the error message.
    db().exec_script(
        "CREATE TRIGGER refuse_history BEFORE INSERT ON status_history "
        "BEGIN SELECT RAISE(ABORT, 'status_history is read-only'); END;");
    select_ticket("ZT-0001");
    page().status_box()->setCurrentText("Готов");
    find_button(&page(), "Сменить статус")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Error), QStringList{"status_history is read-only"});
    EXPECT_EQ(status_of(id), "Новый");
    // The empty stamp shows that the order's own update was undone along with the history row.
    EXPECT_EQ(db().scalar("SELECT completed_at FROM repairs").toString(), "");
}

TEST_F(OrderListUi, QuickHandOverRunsTheConfirmationOverTheMainWindow) {
    const qint64 id = add_order("ZT-0001", "Готов");
    page().refresh_repairs();
    std::vector<std::pair<QString, QWidget*>> asked;
    bool answer = false;
    // Replaces the payment dialog with a function, so this test is about when and over which
    // window the question is asked. answer is captured by reference and decides each call anew.
    page().set_handover_confirmation([&](const HandoverInfo& info, QWidget* over) -> std::optional<QString> {
        asked.emplace_back(info.ticket_no, over);
        if (!answer) return std::nullopt;
        return QStringLiteral("Карта");
    });
    select_ticket("ZT-0001");
    page().status_box()->setCurrentText("Выдан");
    find_button(&page(), "Сменить статус")->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "ZT-0001");
    EXPECT_EQ(asked[0].second, &h.crm());
    EXPECT_EQ(status_of(id), "Готов");
    EXPECT_EQ(history_count(), 0);

    answer = true;
    // Neither the row nor the status is chosen again: declining must leave both as they were, so
    // that the user can simply press the button once more.
    find_button(&page(), "Сменить статус")->click();
    EXPECT_EQ(status_of(id), "Выдан");
    EXPECT_EQ(db().scalar("SELECT issued_at FROM repairs").toString(), "2026-12-20 10:30:00");
    EXPECT_TRUE(h.prompter.messages.empty());
}

TEST_F(OrderListUi, StatusDialogShowsTheOrderAndSavesTheChosenStatus) {
    const qint64 id = add_order("ZT-0001", "В ремонте");
    page().refresh_repairs();
    select_ticket("ZT-0001");
    // Set at the end of the handler and checked after the call. Without it the test would pass if
    // the dialog never opened, or if the ASSERT inside left the handler early.
    bool checked = false;
    int result = -1;
    // The handler runs while the dialog is open, so everything about the dialog, its result
    // included, is read in here and carried out through variables.
    h.prompter.dialog_handlers.push_back([&](QDialog& d) {
        auto* dialog = qobject_cast<StatusDialog*>(&d);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(d.windowTitle(), "Изменить статус");
        EXPECT_EQ(d.size(), QSize(330, 150));
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.parentWidget(), &h.crm());
        QStringList labels;
        for (auto* l : d.findChildren<QLabel*>()) labels << l->text();
        EXPECT_TRUE(labels.contains("Заказ: ZT-0001"));
        EXPECT_EQ(dialog->status_box()->currentText(), "В ремонте");
        EXPECT_EQ(dialog->status_box()->count(), 8);
        EXPECT_FALSE(dialog->status_box()->isEditable());
        dialog->status_box()->setCurrentText("Готов");
        find_button(&d, "Сохранить")->click();
        result = d.result();
        checked = true;
    });
    // Takes the path of a double-click on the status cell without needing mouse positions; the
    // mouse itself has a test of its own.
    page().edit_status_inline(cell("ZT-0001", OrderListModel::Status));
    ASSERT_TRUE(checked);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(status_of(id), "Готов");
    const auto hist = db().all("SELECT * FROM status_history");
    ASSERT_EQ(hist.size(), 1u);
    // The comment differs from that of the toolbar button, so the history tells which of the two
    // ways was used.
    EXPECT_EQ(hist[0].text(u"comment"), "Изменение статуса в строке заказа");
    EXPECT_EQ(hist[0].text(u"old_status"), "В ремонте");
    EXPECT_EQ(page().model()->index(0, OrderListModel::Status).data().toString(), "Готов");
}

TEST_F(OrderListUi, StatusDialogWithTheSameStatusJustClosesAndEnterSaves) {
    const qint64 id = add_order("ZT-0001", "Новый");
    page().refresh_repairs();
    int result = -1;
    h.prompter.dialog_handlers.push_back([&](QDialog& d) {
        // Saves without touching the box. The dialog closes as accepted, yet no history row is
        // written.
        find_button(&d, "Сохранить")->click();
        result = d.result();
    });
    page().edit_status_inline(cell("ZT-0001", OrderListModel::Status));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(history_count(), 0);

    h.prompter.dialog_handlers.push_back([&](QDialog& d) {
        auto* box = static_cast<StatusDialog&>(d).status_box();
        // The box has the focus from the start, so a user can choose with the arrow keys and press
        // Enter without the mouse.
        EXPECT_EQ(d.focusWidget(), box);
        box->setCurrentText("Диагностика");
        press_key(box, Qt::Key_Return);
        result = d.result();
    });
    // Back to -1, or the Accepted of the first dialog would satisfy the next check.
    result = -1;
    page().edit_status_inline(cell("ZT-0001", OrderListModel::Status));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(status_of(id), "Диагностика");

    // Escape closes without a change.
    h.prompter.dialog_handlers.push_back([&](QDialog& d) {
        auto* box = static_cast<StatusDialog&>(d).status_box();
        // Changes the box before Escape, so the test shows that a choice already made is dropped
        // too.
        box->setCurrentText("Готов");
        press_key(box, Qt::Key_Escape);
        result = d.result();
        EXPECT_FALSE(d.isVisible());
    });
    page().edit_status_inline(cell("ZT-0001", OrderListModel::Status));
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(status_of(id), "Диагностика");
}

// Saying no to the hand-over is not the same as cancelling the status change: the dialog stays for
// another choice.
TEST_F(OrderListUi, DecliningTheHandOverLeavesTheStatusDialogOpen) {
    const qint64 id = add_order("ZT-0001", "Готов");
    page().refresh_repairs();
    QWidget* asked_over = nullptr;
    page().set_handover_confirmation([&](const HandoverInfo&, QWidget* over) -> std::optional<QString> {
        asked_over = over;
        return std::nullopt;
    });
    bool open_after_decline = false;
    int result = -1;
    h.prompter.dialog_handlers.push_back([&](QDialog& d) {
        auto* box = static_cast<StatusDialog&>(d).status_box();
        box->setCurrentText("Выдан");
        find_button(&d, "Сохранить")->click();
        EXPECT_EQ(asked_over, &d);  // the confirmation stands over the status dialog
        open_after_decline = d.isVisible();
        // A second choice in the same dialog, this time one that asks nothing, must go through as
        // usual.
        box->setCurrentText("Отказ / без ремонта");
        find_button(&d, "Сохранить")->click();
        result = d.result();
    });
    page().edit_status_inline(cell("ZT-0001", OrderListModel::Status));
    EXPECT_TRUE(open_after_decline);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(status_of(id), "Отказ / без ремонта");
    // A single row, for the refusal. The declined hand-over left neither history nor an issue
    // date.
    EXPECT_EQ(history_count(), 1);
    EXPECT_EQ(db().scalar("SELECT issued_at FROM repairs").toString(), "");
}

TEST_F(OrderListUi, AnOrderDeletedWhileTheDialogIsOpenEndsSilently) {
    // Goes through both kinds of status, one that is written at once and one that would ask about
    // the hand-over first. In both cases the dialog must close without a message.
    for (const char* chosen : {"Готов", "Выдан"}) {
        add_order("ZT-0001", "Новый");
        page().refresh_repairs();
        const QModelIndex index = cell("ZT-0001", OrderListModel::Status);
        bool closed = false;
        h.prompter.dialog_handlers.push_back([&](QDialog& d) {
            // Deletes the order after the dialog has read it and before saving, as another
            // workplace could.
            db().exec("DELETE FROM repairs");
            static_cast<StatusDialog&>(d).status_box()->setCurrentText(QString::fromUtf8(chosen));
            find_button(&d, "Сохранить")->click();
            closed = !d.isVisible();
        });
        page().edit_status_inline(index);
        EXPECT_TRUE(closed) << chosen;
        EXPECT_EQ(history_count(), 0) << chosen;
        EXPECT_TRUE(h.prompter.messages.empty()) << chosen;

        // Gone before the double-click is handled: nothing opens.
        add_order("ZT-0002", "Новый");
        page().refresh_repairs();
        // The index is taken while the order exists and the list is not refreshed after the
        // delete, so the table still shows a row whose order is gone.
        const QModelIndex stale = cell("ZT-0002", OrderListModel::Status);
        db().exec("DELETE FROM repairs");
        const int dialogs = h.prompter.dialogs_run;
        page().edit_status_inline(stale);
        EXPECT_EQ(h.prompter.dialogs_run, dialogs);
    }
}

TEST_F(OrderListUi, DoubleClickOpensTheDialogOnlyOnTheStatusCellWithThePermission) {
    add_order("ZT-0001", "Новый");
    // Mouse events need real cell positions, so the window is shown and its layout events are
    // processed before any rectangle is read.
    h.crm().show();
    h.crm().show_page("repairs");
    page().refresh_repairs();
    QTableView* t = page().table();
    QApplication::processEvents();
    // visualRect is given in the coordinates of the viewport, which is why the clicks go to the
    // viewport and not to the table. page() is called before the click, so it does not undo the
    // change of page that the click causes.
    auto dclick = [&](int column) {
        const QRect r = t->visualRect(page().model()->index(0, column));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
    };
    dclick(OrderListModel::Status);
    EXPECT_EQ(h.prompter.dialogs_run, 1);
    // Read before page() is called again, since that call would switch back to the list by itself.
    EXPECT_EQ(h.crm().current_page(), "repairs");
    dclick(OrderListModel::Client);
    EXPECT_EQ(h.prompter.dialogs_run, 1);
    EXPECT_EQ(h.crm().current_page(), "repair_editor");  // any other cell opens the order
    EXPECT_EQ(h.crm().current_repair_id(), page().model()->id_at(0));
    h.crm().show_page("repairs");

    const UserRecord viewer = make_user(db(), "manager", "viewer2");
    set_custom_permissions(db(), viewer.integer(u"id"), {"repairs.view", "repairs.edit"});
    h.sign_in(viewer);
    h.crm().show();
    h.crm().show_page("repairs");
    // The table is fetched anew after signing in as another user, because the lambda reads it
    // through t.
    t = page().table();
    QApplication::processEvents();
    const int before = h.prompter.dialogs_run;
    // The same cell as before, now for a user who may edit orders but not change statuses from the
    // list. The double-click then acts as on any other cell.
    dclick(OrderListModel::Status);
    EXPECT_EQ(h.prompter.dialogs_run, before);
    EXPECT_EQ(h.crm().current_page(), "repair_editor");  // without repairs.status: the order opens
    h.crm().hide();
}

// The hand-over through the real payment confirmation ("Оплата перед выдачей").
TEST_F(OrderListUi, HandOverFromTheDialogBooksTheDebtThroughTheConfirmation) {
    // One order owes 2500 - 1000 = 1500; the other is overpaid by 100. Together they show that a
    // debt is booked and that an overpayment does not become a negative cash row.
    const qint64 owing = add_order("ZT-0001", "Готов", {}, 2500, 1000);
    const qint64 paid = add_order("ZT-0002", "Готов", {}, 2500, 2600);
    page().refresh_repairs();
    for (const char* ticket : {"ZT-0001", "ZT-0002"}) {
        const int dialogs = h.prompter.dialogs_run;
        // Two handlers are queued because two dialogs open: pressing save in the status dialog
        // brings up the confirmation while the first handler is still running.
        h.prompter.dialog_handlers.push_back([&](QDialog& d) {
            static_cast<StatusDialog&>(d).status_box()->setCurrentText("Выдан");
            find_button(&d, "Сохранить")->click();
        });
        h.prompter.dialog_handlers.push_back([&](QDialog& d) {
            if (QPushButton* b = find_button(&d, "Подтвердить оплату")) b->click();
        });
        page().edit_status_inline(cell(QString::fromUtf8(ticket), OrderListModel::Status));
        // Two dialogs for either order, so the confirmation also appears when nothing is owed.
        ASSERT_EQ(h.prompter.dialogs_run - dialogs, 2) << ticket;
    }
    EXPECT_EQ(status_of(owing), "Выдан");
    EXPECT_EQ(status_of(paid), "Выдан");
    const auto cash = db().all("SELECT * FROM cash");
    ASSERT_EQ(cash.size(), 1u);  // nothing owed on the overpaid order
    EXPECT_DOUBLE_EQ(cash[0].real(u"amount"), 1500);
    EXPECT_EQ(cash[0].integer(u"repair_id"), owing);
    EXPECT_EQ(cash[0].text(u"comment"), "Оплата заказа ZT-0001");
    EXPECT_DOUBLE_EQ(db().scalar("SELECT paid_amount FROM repairs WHERE id = ?", {owing}).toDouble(), 2500);
    // The overpaid order keeps its 2600; the hand-over does not cut the paid amount down to the
    // cost.
    EXPECT_DOUBLE_EQ(db().scalar("SELECT paid_amount FROM repairs WHERE id = ?", {paid}).toDouble(), 2600);
    // The payment and the status change are one history entry.
    const QString details =
        db().scalar("SELECT details FROM audit_log WHERE entity_id = ? ORDER BY id DESC", {owing}).toString();
    EXPECT_TRUE(details.contains("Статус: Готов → Выдан")) << details.toStdString();
    EXPECT_TRUE(details.contains("Всего оплачено: 1000.0 → 2500.0")) << details.toStdString();
}

TEST_F(OrderListUi, CancellingTheRealConfirmationLeavesTheStatusDialogOpen) {
    const qint64 id = add_order("ZT-0001", "Готов", {}, 2500, 1000);
    page().refresh_repairs();
    bool open_after_cancel = false;
    int result = -1;
    h.prompter.dialog_handlers.push_back([&](QDialog& d) {
        auto* box = static_cast<StatusDialog&>(d).status_box();
        box->setCurrentText("Выдан");
        // Queued from inside the first handler and before the click, because the confirmation
        // opens and closes within click(). Once click() returns, the status dialog must still be
        // there.
        h.prompter.dialog_handlers.push_back([](QDialog& confirm) {
            EXPECT_EQ(confirm.windowTitle(), "Оплата перед выдачей");
            find_button(&confirm, "Отмена")->click();
        });
        find_button(&d, "Сохранить")->click();
        open_after_cancel = d.isVisible();
        // Leaves by Escape, so that the outcome is a hand-over neither paid nor saved.
        press_key(box, Qt::Key_Escape);
        result = d.result();
    });
    page().edit_status_inline(cell("ZT-0001", OrderListModel::Status));
    EXPECT_EQ(h.prompter.dialogs_run, 2);
    EXPECT_TRUE(open_after_cancel);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(status_of(id), "Готов");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 0);
    // The 1000 paid earlier are untouched, and no cash row or history was written on the way.
    EXPECT_DOUBLE_EQ(db().scalar("SELECT paid_amount FROM repairs").toDouble(), 1000);
    EXPECT_EQ(history_count(), 0);
}

TEST_F(OrderListUi, QuickHandOverBooksTheDebtOnce) {
    // The debt is 1800.5 - 300 = 1500.5, with a fraction to show that the amount is not rounded to
    // whole units.
    const qint64 id = add_order("ZT-0001", "Готов", {}, 1800.5, 300);
    page().refresh_repairs();
    select_ticket("ZT-0001");
    page().status_box()->setCurrentText("Выдан");
    h.prompter.dialog_handlers.push_back([&](QDialog& confirm) {
        // From the toolbar the confirmation stands over the main window, as no status dialog is
        // open in between.
        EXPECT_EQ(confirm.parentWidget(), &h.crm());
        find_button(&confirm, "Подтвердить оплату")->click();
    });
    find_button(&page(), "Сменить статус")->click();
    EXPECT_EQ(status_of(id), "Выдан");
    const auto cash = db().all("SELECT amount, kind, category FROM cash");
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_DOUBLE_EQ(cash[0].real(u"amount"), 1500.5);
    EXPECT_EQ(cash[0].text(u"category"), "Оплата ремонта");
    EXPECT_EQ(db().scalar("SELECT comment FROM status_history").toString(), "Быстрая смена статуса из списка");
    // The same status again changes nothing and asks nothing.
    find_button(&page(), "Сменить статус")->click();
    // Still the one dialog from the first click. A second question could have led to a second
    // payment.
    EXPECT_EQ(h.prompter.dialogs_run, 1);
    EXPECT_EQ(history_count(), 1);
}

}  // namespace

// What the list shows after a write equals a fresh reload of the same search and filters, its
// rows read as far as the view scrolls.
TEST_F(OrderListUi, AfterASaveAStatusChangeAndAnImportTheListEqualsAFreshReload) {
    {
        // One transaction for all 450 inserts, as a commit for each of them would make the test
        // slow. Every third order is "Готов", which gives 150 of them, ZT-0003 included.
        Transaction tx(db());
        for (int i = 1; i <= 450; ++i)
            add_order(QStringLiteral("ZT-%1").arg(i, 4, 10, QLatin1Char('0')), i % 3 ? "Новый" : "Готов");
        tx.commit();
    }
    // Scrolls to the end as the view would, until the model has no more rows to offer, and then
    // reads them all.
    auto all_rows = [&] {
        auto* m = page().model();
        while (m->canFetchMore(QModelIndex())) m->fetchMore(QModelIndex());
        return listed();
    };
    // Builds the expected list straight from the database, with the search text and status taken
    // from the page. The employee filter is not passed on, so it has to stay on everyone in this
    // test.
    auto fresh = [&] {
        OrderListQuery q;
        q.search = page().search_field()->text();
        q.status = page().status_filter()->currentText();
        const OrderRows rows = OrderList::load(db(), q);
        QStringList out;
        for (int r = 0; r < rows.size(); ++r) out << rows.text(r, OrderRows::Ticket);
        return out;
    };

    page().refresh_repairs();
    // The whole length is known at once, and only the first page is read with it.
    EXPECT_EQ(page().model()->rowCount(), 450);
    // Checked before all_rows, which reads the remaining pages and would change the count.
    EXPECT_EQ(page().model()->cached_pages(), 1);
    ASSERT_EQ(all_rows().size(), 450);
    EXPECT_EQ(listed().last(), "ZT-0001");

    page().search_field()->setText(QStringLiteral("ИВАНОВ"));  // the customer "Иванов Иван"
    EXPECT_EQ(all_rows(), fresh());
    // All 450 orders belong to "Иванов Иван", so a search in capitals must keep every one of them,
    // far beyond the first page.
    EXPECT_EQ(listed().size(), 450);

    // A save from the editor's logic: a new customer, found by the search at once.
    OrderForm f = intake_form(QStringLiteral("ZT-0451"));
    f.customer_name = QStringLiteral("Иванова Ёлка");
    f.customer_phone = QStringLiteral("+7 000");
    // No refresh follows the save. The list has to take in the new order by the time it is read,
    // and the search must already know the customer created with it.
    ASSERT_TRUE(OrderSaver(db(), h.tdb.clock, h.user).save(f, {}).ok());
    // A list emptied by a faulty refresh fails here instead of crashing the run.
    ASSERT_FALSE(listed().isEmpty());
    EXPECT_EQ(listed().first(), "ZT-0451");
    EXPECT_EQ(all_rows(), fresh());

    // A status change under a status filter.
    choose(page().status_filter(), "Готов");
    // Remembered to show below that exactly one row leaves the list when ZT-0003 stops being
    // "Готов".
    const QStringList before = all_rows();
    ASSERT_EQ(before, fresh());
    select_ticket("ZT-0003");
    page().status_box()->setCurrentText("В ремонте");
    find_button(&page(), "Сменить статус")->click();
    EXPECT_FALSE(listed().contains("ZT-0003"));
    EXPECT_EQ(all_rows(), fresh());
    EXPECT_EQ(listed().size(), before.size() - 1);

    // An import: orders and a customer written in one transaction by plain statements.
    choose(page().status_filter(), "Все");
    // Set before the import, so the new orders have to enter a list that is already filtered.
    page().search_field()->setText(QStringLiteral("ёлк"));
    {
        Transaction tx(db());
        const qint64 c = add_customer(QStringLiteral("ЁЛКИН Пётр"), QStringLiteral("+7 555"));
        for (const char* t : {"IMP-1", "IMP-2"}) {
            const qint64 id = add_order(QString::fromLatin1(t), "Новый");
            // The order is inserted for the fixture's customer and then moved to the new one. The
            // search must follow the update as well as the insert, or "ёлк" would not find these
            // two.
            db().exec("UPDATE repairs SET customer_id = ? WHERE id = ?", {c, id});
        }
        tx.commit();
    }
    // The expected tickets are spelled out, since two equally outdated lists would pass the
    // comparison with fresh(). ZT-0451 is found through "Иванова Ёлка", the others through "ЁЛКИН
    // Пётр".
    EXPECT_EQ(all_rows(), (QStringList{"IMP-2", "IMP-1", "ZT-0451"}));
    EXPECT_EQ(all_rows(), fresh());
}

// Uses its own harness and not the fixture, because it signs in several users one after another
// and needs orders of two technicians.
TEST(OrderListStart, ATechnicianStartsAtHisOwnOrdersAndOthersAtEveryone) {
    UiHarness h;
    const qint64 c =
        h.db().exec("INSERT INTO customers(full_name, phone, created_at) VALUES('К', '1', '')").last_insert_id;
    const UserRecord ivan = make_user(h.db(), "master", "ivan", "Иванов Иван");
    const UserRecord petr = make_user(h.db(), "master", "petr", "Петров Пётр");
    for (const auto& [ticket, master] : {std::pair{"ZT-0001", ivan.integer(u"id")},
                                         {"ZT-0002", petr.integer(u"id")},
                                         {"ZT-0003", ivan.integer(u"id")}})
        h.db().exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, assigned_master_id, received_at, "
            "created_at, updated_at) VALUES(?, ?, 'Ноутбук', 'x', 'Новый', ?, '2026-12-01', '', '')",
            {QString::fromUtf8(ticket), c, master});
    // Opens the list page each time and asks the window for it again, so it also works after
    // another user has signed in.
    auto listed = [&] {
        h.crm().show_page("repairs");
        QStringList out;
        OrderListModel* m = h.crm().order_list()->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, OrderListModel::Ticket).data().toString();
        return out;
    };
    EXPECT_EQ(listed(), (QStringList{"ZT-0003", "ZT-0002", "ZT-0001"}));
    EXPECT_EQ(h.crm().order_list()->employee_filter()->currentText(), "Все сотрудники");

    // A technician's list opens with the employee filter set to himself, so ZT-0002, which is
    // Петров's, is left out.
    h.sign_in(ivan);
    EXPECT_EQ(listed(), (QStringList{"ZT-0003", "ZT-0001"}));
    EXPECT_EQ(h.crm().order_list()->employee_filter()->currentText(),
              QStringLiteral("Иванов Иван (ID %1)").arg(ivan.integer(u"id")));
    // Only the start: every order is a choice away.
    QComboBox* filter = h.crm().order_list()->employee_filter();
    // Sets the index and sends the signal by hand, as setCurrentIndex alone does not count as a
    // choice by the user. The next listed() opens the page again, and the choice must survive
    // that.
    filter->setCurrentIndex(filter->findText("Все сотрудники"));
    emit filter->activated(filter->currentIndex());
    EXPECT_EQ(listed().size(), 3);

    // A manager starts at everyone's.
    h.sign_in(make_user(h.db(), "manager", "anna"));
    EXPECT_EQ(listed().size(), 3);
}
