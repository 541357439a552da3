// The mouse wheel on a real display: the table under the pointer scrolls itself, the page only
// once the table is at its end; a sideways wheel never scrolls the page up or down; a closed
// drop-down box never changes its value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include "app/crm_window.h"
#include "reference/catalogs_page.h"
#include "support/ui_harness.h"
#include "support/x11_input.h"

TEST(WheelOnScreen, TableScrollsItselfThenThePage) {
    UiHarness h;
    for (int i = 1; i <= 30; ++i)
        h.db().exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(1, 'Acer', ?)",
                    {QStringLiteral("Aspire %1").arg(i)});
    CRM& crm = h.crm();
    crm.resize(1220, 720);
    ASSERT_TRUE(x11::show_and_activate(&crm));
    crm.show_page(QStringLiteral("catalogs"));
    crm.catalogs()->refresh_catalogs();
    QTableView* models = crm.catalogs()->models_table();
    auto* page = crm.page(QStringLiteral("catalogs"))->findChild<QScrollArea*>();
    ASSERT_TRUE(page);
    QScrollBar* table_bar = models->verticalScrollBar();
    QScrollBar* page_bar = page->verticalScrollBar();
    // The view lays out a reloaded model once events are processed.
    ASSERT_TRUE(x11::wait_until([&] { return table_bar->maximum() > 0; })) << "30 models do not fit the table";
    ASSERT_GT(page_bar->maximum(), 0) << "the page scrolls at this size";
    // Bring the table into view, so the pointer can stand over it.
    page->ensureWidgetVisible(models);
    ASSERT_TRUE(x11::wait_until([&] { return models->visibleRegion().boundingRect().height() > 100; }));
    const int page_at = page_bar->value();

    x11::click(models->viewport(), 5);
    EXPECT_TRUE(x11::wait_until([&] { return table_bar->value() > 0; })) << "the wheel did not reach the table";
    EXPECT_EQ(page_bar->value(), page_at) << "the page moved instead of the table";

    x11::click(models->viewport(), 4);
    EXPECT_TRUE(x11::wait_until([&] { return table_bar->value() == 0; }));
    EXPECT_EQ(page_bar->value(), page_at);

    // At the table's top the wheel up goes on to the page.
    page_bar->setValue(page_bar->maximum() / 2);
    const int middle = page_bar->value();
    ASSERT_GT(middle, 0);
    x11::click(models->viewport(), 4);
    EXPECT_TRUE(x11::wait_until([&] { return page_bar->value() < middle; })) << "the page did not take over";
    EXPECT_EQ(table_bar->value(), 0);

    // Sideways: nothing moves up or down.
    const int before = page_bar->value();
    for (int button : {6, 7}) x11::click(models->viewport(), button);
    x11::wait_until([] { return false; }, 200);
    EXPECT_EQ(page_bar->value(), before);
    EXPECT_EQ(table_bar->value(), 0);

    // Over a closed drop-down box the page scrolls and the box keeps its value.
    QComboBox* box = crm.catalogs()->model_type_box();
    page->ensureWidgetVisible(box);
    ASSERT_TRUE(x11::wait_until([&] { return !box->visibleRegion().isEmpty(); }));
    box->addItem(QStringLiteral("Второй"));
    box->setCurrentIndex(0);
    const int at = page_bar->value();
    x11::click(box, at > 0 ? 4 : 5);
    EXPECT_TRUE(x11::wait_until([&] { return page_bar->value() != at; }));
    EXPECT_EQ(box->currentIndex(), 0);
}

TEST(WheelOnScreen, ANotchMovesTheSystemsLinesAndNeverTwoAreas) {
    UiHarness h;
    for (int i = 1; i <= 40; ++i)
        h.db().exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(1, 'Acer', ?)",
                    {QStringLiteral("Aspire %1").arg(i)});
    CRM& crm = h.crm();
    crm.resize(1220, 720);
    ASSERT_TRUE(x11::show_and_activate(&crm));
    crm.show_page(QStringLiteral("catalogs"));
    crm.catalogs()->refresh_catalogs();
    QTableView* models = crm.catalogs()->models_table();
    auto* page = crm.page(QStringLiteral("catalogs"))->findChild<QScrollArea*>();
    ASSERT_TRUE(page);
    QScrollBar* table_bar = models->verticalScrollBar();
    QScrollBar* page_bar = page->verticalScrollBar();
    ASSERT_TRUE(x11::wait_until([&] { return table_bar->maximum() > 2 * QApplication::wheelScrollLines(); }));
    page->ensureWidgetVisible(models);
    ASSERT_TRUE(x11::wait_until([&] { return models->visibleRegion().boundingRect().height() > 100; }));
    const int lines = QApplication::wheelScrollLines();
    ASSERT_GT(lines, 1) << "a notch of one line would not tell the sizes apart";

    // The table: the system's number of rows a notch.
    const QModelIndex top_before = models->indexAt(QPoint(5, 5));
    x11::click(models->viewport(), 5);
    ASSERT_TRUE(x11::wait_until([&] { return table_bar->value() > 0; }));
    x11::wait_until([] { return false; }, 100);
    EXPECT_EQ(models->indexAt(QPoint(5, 5)).row(), top_before.row() + lines) << "rows moved by one notch";

    // One row short of its top, a notch up takes the table to its top and leaves the page.
    table_bar->setValue(1);
    const int page_at = page_bar->value();
    ASSERT_GT(page_at, 0) << "the table stands low in the page";
    x11::click(models->viewport(), 4);
    EXPECT_TRUE(x11::wait_until([&] { return table_bar->value() == 0; }));
    x11::wait_until([] { return false; }, 100);
    EXPECT_EQ(page_bar->value(), page_at) << "the page moved with the table";

    // At its top the next notch moves the page, by the system's lines of the page.
    x11::click(models->viewport(), 4);
    EXPECT_TRUE(x11::wait_until([&] { return page_bar->value() < page_at; }));
    EXPECT_EQ(page_bar->value(), std::max(0, page_at - lines * page_bar->singleStep()));
    EXPECT_EQ(table_bar->value(), 0);
}
