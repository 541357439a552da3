// The order table read at a million orders: its true length, the far end by key, the sort by a
// heading, and the columns as each user arranged them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include "common/vocab.h"
#include "orders/order_list_columns_widget.h"
#include "orders/order_list_model.h"
#include "orders/order_list_page.h"
#include "app/crm_window.h"
#include "store/db.h"
#include "support/ui_harness.h"

namespace {

// Several passes, since handling one event can post others, such as a layout after a resize.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

class OrderTableUi : public ::testing::Test {
protected:
    // Asks the window for the page on each call, so table(), header() and cell() also work after a
    // new sign-in and make the orders page current.
    OrderListPage& page() {
        h.crm().show_page("repairs");
        return *h.crm().order_list();
    }
    QTableView* table() { return page().table(); }
    QHeaderView* header() { return table()->horizontalHeader(); }

    qint64 customer(const QString& name) {
        return h.db()
            .exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, '+7 900', '')", {name})
            .last_insert_id;
    }
    // All orders get the same received date, so newest first rests on the order in which they were
    // inserted.
    qint64 order(const QString& ticket, qint64 customer, const QString& status = QStringLiteral("Новый")) {
        return h.db()
            .exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, model, issue, status, received_at, "
                "created_at, updated_at) VALUES(?, ?, 'Смартфон', 'Galaxy', 'Разбит экран', ?, '2026-12-01', '', '')",
                {ticket, customer, status})
            .last_insert_id;
    }
    // One transaction for all rows means one commit, and so one list reload instead of n. Tickets
    // are padded to five digits: 1 becomes ZT-00001.
    void many_orders(int n) {
        const qint64 c = customer(QStringLiteral("Иванов Иван"));
        Transaction tx(h.db());
        for (int i = 1; i <= n; ++i) order(QStringLiteral("ZT-%1").arg(i, 5, 10, QLatin1Char('0')), c);
        tx.commit();
    }
    QString cell(int row, int column) { return page().model()->index(row, column).data().toString(); }
    // Reads every row through the model, which makes it load page after page.
    QStringList column_texts(int column) {
        QStringList out;
        for (int r = 0; r < page().model()->rowCount(); ++r) out << cell(r, column);
        return out;
    }
    // Takes the logical column; sectionViewportPosition turns it into the place where the heading
    // stands now, so moved or scrolled columns are hit too.
    void click_heading(int column) {
        const QPoint at(header()->sectionViewportPosition(column) + 6, header()->height() / 2);
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, at);
    }

    UiHarness h;
};

TEST_F(OrderTableUi, TheScrollBarHasTheTrueLengthAndCtrlEndReachesTheOldestWithoutTheRowsBetween) {
    many_orders(3000);
    // The window needs a size and must be shown before the scroll bar has a range worth checking.
    h.crm().resize(1540, 900);
    h.crm().show();
    page().refresh_repairs();
    settle();
    OrderListModel* m = page().model();
    EXPECT_EQ(m->rowCount(), 3000);
    EXPECT_GT(table()->verticalScrollBar()->maximum(), 2900);  // a step a row: all rows, not a page

    table()->setFocus();
    table()->setCurrentIndex(m->index(0, 0));
    QTest::keyClick(table(), Qt::Key_End, Qt::ControlModifier);
    settle();
    EXPECT_EQ(table()->currentIndex().row(), 2999);
    // Newest first, so the last of 3000 rows is the first order inserted.
    EXPECT_EQ(cell(2999, OrderListModel::Ticket), "ZT-00001");
    EXPECT_LE(m->cached_pages(), 3) << "the rows between are not read";

    QTest::keyClick(table(), Qt::Key_Home, Qt::ControlModifier);
    settle();
    EXPECT_EQ(table()->currentIndex().row(), 0);
    EXPECT_EQ(cell(0, OrderListModel::Ticket), "ZT-03000");

    // Dragging the handle half way shows the rows half way down.
    table()->verticalScrollBar()->setValue(table()->verticalScrollBar()->maximum() / 2);
    settle();
    const int top = table()->rowAt(0);
    // The maximum is the row count less the rows in view, so half of it falls a little short of
    // 1500: above 2900, as checked earlier, it gives at least 1450.
    EXPECT_NEAR(top, 1500, 60);
    // Row r holds order 3000 - r, so row 1500 shows ZT-01500. This proves the rows drawn belong to
    // the handle's position.
    EXPECT_EQ(cell(top, OrderListModel::Ticket), QStringLiteral("ZT-%1").arg(3000 - top, 5, 10, QLatin1Char('0')));

    // Every row read once, as by scrolling through all: only a few pages are held.
    EXPECT_EQ(column_texts(OrderListModel::Ticket).size(), 3000);
    // The reading above touched more pages than the cache may hold, so it ends exactly at its
    // limit.
    EXPECT_EQ(m->cached_pages(), OrderListModel::CACHED_PAGES);

    // The selection is kept by order id through a reload.
    table()->selectRow(2500);
    // Remembers the order, not the row: the new order enters at row 0 and pushes the chosen one
    // from 2500 to 2501.
    const qint64 chosen = page().selected_repair_id().value();
    order(QStringLiteral("ZT-09999"), customer(QStringLiteral("Новый клиент")));  // the commit reloads the list
    EXPECT_EQ(m->rowCount(), 3001);
    EXPECT_EQ(page().selected_repair_id(), chosen);
    EXPECT_EQ(table()->currentIndex().row(), 2501);
}

TEST_F(OrderTableUi, AHeadingSortsAscendingThenDescendingThenBackToNewestFirst) {
    // Customers are created out of alphabetical order, so sorting by customer id would give ZT-1,
    // ZT-2, ZT-4, ZT-3 and not pass for sorting by name.
    const qint64 b = customer(QStringLiteral("Борисов")), a = customer(QStringLiteral("Абрамов")),
                 v = customer(QStringLiteral("Власов"));
    order("ZT-1", b);
    const qint64 second = order("ZT-2", a);
    order("ZT-3", v);
    order("ZT-4", a);
    h.crm().resize(1540, 900);
    h.crm().show();
    settle();
    // Selects by id, so the later checks can tell that the selection follows the order through
    // each new sort.
    table()->selectRow(page().model()->row_of(second));

    const QStringList newest_first = {"ZT-4", "ZT-3", "ZT-2", "ZT-1"};
    ASSERT_EQ(column_texts(OrderListModel::Ticket), newest_first);
    click_heading(OrderListModel::Client);
    EXPECT_EQ(column_texts(OrderListModel::Ticket), (QStringList{"ZT-2", "ZT-4", "ZT-1", "ZT-3"}));  // ties by id
    EXPECT_EQ(page().model()->headerData(OrderListModel::Client, Qt::Horizontal).toString(), "Клиент ▲");
    EXPECT_EQ(page().selected_repair_id(), second);
    click_heading(OrderListModel::Client);
    // The exact reverse of the ascending list, with the two orders of Абрамов reversed as well.
    EXPECT_EQ(column_texts(OrderListModel::Ticket), (QStringList{"ZT-3", "ZT-1", "ZT-4", "ZT-2"}));
    EXPECT_EQ(page().model()->headerData(OrderListModel::Client, Qt::Horizontal).toString(), "Клиент ▼");
    EXPECT_EQ(page().selected_repair_id(), second);
    click_heading(OrderListModel::Client);
    EXPECT_EQ(column_texts(OrderListModel::Ticket), newest_first);
    EXPECT_EQ(page().model()->headerData(OrderListModel::Client, Qt::Horizontal).toString(), "Клиент");

    // The complaint is not sorted by; another column starts ascending.
    click_heading(OrderListModel::Issue);
    EXPECT_EQ(column_texts(OrderListModel::Ticket), newest_first);
    EXPECT_EQ(page().sort(), OrderSort{});
    click_heading(OrderListModel::Client);
    // Sorting by one column replaces the other: the ticket starts ascending and the client heading
    // loses its mark.
    click_heading(OrderListModel::Ticket);
    EXPECT_EQ(column_texts(OrderListModel::Ticket), (QStringList{"ZT-1", "ZT-2", "ZT-3", "ZT-4"}));
    EXPECT_EQ(page().model()->headerData(OrderListModel::Client, Qt::Horizontal).toString(), "Клиент");

    // The sort outlives a filter change and a save.
    order("ZT-0", v);
    // The newest order stands first here by its ticket; the ascending rows after it show that the
    // sort was kept.
    EXPECT_EQ(column_texts(OrderListModel::Ticket), (QStringList{"ZT-0", "ZT-1", "ZT-2", "ZT-3", "ZT-4"}));
}

TEST_F(OrderTableUi, HiddenMovedAndSizedColumnsAreKeptPerLoginInAPrivateFile) {
    h.crm().resize(1540, 900);
    h.crm().show();
    settle();
    // With this sort the heading carries a mark, yet the menu entry below must read plain
    // "Клиент".
    page().sort_by_column(OrderListModel::Client);  // the menu names the columns without the sort's mark
    // The heading's menu: one entry per column, each shown.
    QMenu* menu = page().columns()->column_menu();
    QStringList entries;
    for (QAction* a : menu->actions()) {
        entries << a->text();
        EXPECT_TRUE(a->isChecked());
    }
    EXPECT_EQ(entries.size(), OrderListModel::COLUMN_COUNT);
    EXPECT_EQ(entries.first(), "Заказ");
    EXPECT_EQ(entries.at(OrderListModel::Client), "Клиент");
    for (QAction* a : menu->actions())
        if (a->text() == "Телефон") a->trigger();
    delete menu;
    EXPECT_TRUE(header()->isSectionHidden(OrderListModel::Phone));
    settle();
    // The remaining columns fit the width, so hiding one must not leave a horizontal scroll bar.
    EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0);
    // moveSection takes visual positions, hence the lookup from the logical column.
    header()->moveSection(header()->visualIndex(OrderListModel::Status), 0);
    header()->resizeSection(OrderListModel::Client, 260);
    // Reports the width as one set by the user, which is the kind that has to come back after the
    // sign-in.
    page().columns()->sized_by_hand(OrderListModel::Client);

    const QString file = h.tdb.dir() + "/ui_state.ini";
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::exists(file));
    // None of the group and other bits may be set; the owner's bits are masked out and not
    // checked.
    EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions{});

    // The same login after a restart: as left.
    h.sign_in(h.user);
    h.crm().resize(1540, 900);
    h.crm().show();
    settle();
    EXPECT_TRUE(header()->isSectionHidden(OrderListModel::Phone));
    EXPECT_EQ(header()->logicalIndex(0), OrderListModel::Status);
    EXPECT_EQ(header()->sectionSize(OrderListModel::Client), 260);

    // Another login: the columns as built.
    h.sign_in(make_user(h.db(), "manager", "other"));
    h.crm().resize(1540, 900);
    h.crm().show();
    settle();
    EXPECT_FALSE(header()->isSectionHidden(OrderListModel::Phone));
    EXPECT_EQ(header()->logicalIndex(0), OrderListModel::Ticket);

    // The last column shown cannot be hidden.
    for (int c = 0; c < OrderListModel::COLUMN_COUNT; ++c) page().columns()->set_column_shown(c, false);
    int shown = 0;
    for (int c = 0; c < OrderListModel::COLUMN_COUNT; ++c) shown += header()->isSectionHidden(c) ? 0 : 1;
    EXPECT_EQ(shown, 1);
}

// Every status is read whole at both sizes (on two lines where the column is narrow); a cut
// cell shows its whole text as a tooltip, a whole one none.
TEST_F(OrderTableUi, TheStatusIsAlwaysWholeAndACutCellShowsItsTextAsATooltip) {
    const qint64 long_name = customer(QStringLiteral("Константинопольская-Задунайская Анастасия Владимировна"));
    const qint64 short_name = customer(QStringLiteral("Ли"));
    for (const QString& status : STATUS_VALUES) order("ZT-" + status, short_name, status);
    // Inserted last, so it takes row 0 and the orders with the short name start at row 1.
    order("ZT-LONG", long_name);
    h.crm().show();
    // The loop ends at the larger size, so the client name below is cut even in the wide window.
    for (const auto& [w, ht] : {std::pair{1220, 720}, std::pair{1540, 900}}) {
        h.crm().resize(w, ht);
        settle();
        for (int r = 0; r < page().model()->rowCount(); ++r)
            EXPECT_TRUE(OrderListColumns::fits(table(), r, OrderListModel::Status))
                << cell(r, OrderListModel::Status).toStdString() << " at " << w;
    }
    const int cut = 0;  // the newest order
    ASSERT_EQ(cell(cut, OrderListModel::Ticket), "ZT-LONG");
    EXPECT_FALSE(OrderListColumns::fits(table(), cut, OrderListModel::Client));
    EXPECT_TRUE(OrderListColumns::fits(table(), 1, OrderListModel::Client));

    auto tooltip_at = [&](int row, int column) {
        // A tooltip can stay up for a moment after hideText(), so wait until it is gone; otherwise
        // the previous cell's text would be read as this one's.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        const QRect r = table()->visualRect(page().model()->index(row, column));
        // The event needs the point twice, in viewport and in screen coordinates. sendEvent
        // handles it before returning, so the tooltip can be read at once.
        QHelpEvent e(QEvent::ToolTip, r.center(), table()->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(table()->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltip_at(cut, OrderListModel::Client), "Константинопольская-Задунайская Анастасия Владимировна");
    EXPECT_EQ(tooltip_at(1, OrderListModel::Client), "");
}

}  // namespace
