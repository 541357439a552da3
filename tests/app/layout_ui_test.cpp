// The window at its real sizes, 1220 x 720 (the smallest) and 1540 x 900 (the starting size):
// nothing overlaps in a tool bar, no label, button or placeholder is cut, every button is
// within the page's width, no table scrolls sideways, all ten order columns fit, the sidebar card shows its figures
// whole.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <typeinfo>

#include "app/crm_window.h"
#include "kit/style.h"
#include "orders/history_window.h"
#include "orders/order_fixture.h"
#include "orders/order_lines_widget.h"
#include "orders/order_list_model.h"
#include "orders/order_list_page.h"
#include "orders/repair_editor_page.h"
#include "reference/services_page.h"
#include "stock/stock_qty_dialog.h"
#include "support/ui_harness.h"

namespace {

// Handling one event can post another, as when a layout resizes its children, so several rounds
// are run before anything is measured.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Describes a widget for a failure message by class, text, size and place. It reads the parent's
// name, so it must not be given a top-level window.
std::string name_of(const QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<const QPushButton*>(w)) text = b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) text = e->placeholderText();
    const QRect g = w->geometry();
    return (QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" '") + text +
            QStringLiteral("' %1 %2 at %3,%4 in %5")
                .arg(g.width())
                .arg(g.height())
                .arg(g.x())
                .arg(g.y())
                .arg(w->parentWidget()->objectName()))
        .toStdString();
}

// A widget counts only while its window is on screen too. The tests must therefore show the window
// first, or the checks below would pass over everything.
bool shown(const QWidget* w) { return w->isVisibleTo(w->window()) && w->isVisible(); }

// The part of the page the user sees without scrolling sideways: a widget inside a scroll area
// is measured against that area's viewport.
QRect visible_box(const QWidget* w, const QWidget* page) {
    const QRect on_page(w->mapTo(page, QPoint(0, 0)), w->size());
    // Walks up from the widget and stops at the nearest scroll area; without one the whole page is
    // the limit.
    for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) {
            const QRect view(area->viewport()->mapTo(page, QPoint(0, 0)), area->viewport()->size());
            // Tests a strip one pixel high at the viewport's own top, so a widget scrolled out of
            // sight vertically still counts. One wholly outside sideways gets an empty box, whose
            // right edge is -1, and so fails the caller's comparison.
            return QRect(on_page.x(), view.y(), on_page.width(), 1).intersected(view).isEmpty()
                       ? QRect()
                       : QRect(view.x(), on_page.y(), view.width(), on_page.height());
        }
    return page->rect();
}

// Takes a page that is shown and settled. Its checks are all of the EXPECT kind, so one run
// reports every fault on the page.
void check_page(QWidget* page, const std::string& where) {
    SCOPED_TRACE(where);
    // Tool bars: no two items overlap and each stands inside its bar.
    for (QWidget* candidate : page->findChildren<QWidget*>()) {
        auto* bar = dynamic_cast<style::ToolBar*>(candidate);
        if (!bar || !shown(bar)) continue;
        QList<QWidget*> items;
        // Takes the direct children alone, since their geometry is in the bar's own coordinates.
        // The cast drops layouts and other plain objects, and windows of their own are left out.
        for (QObject* o : bar->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && shown(w)) items << w;
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_TRUE(bar->rect().contains(items[i]->geometry())) << name_of(items[i]) << " leaves its tool bar";
            // Starting at i + 1 compares each pair once and no item with itself.
            for (int j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(items[i]->geometry().intersects(items[j]->geometry()))
                    << name_of(items[i]) << " overlaps " << name_of(items[j]);
        }
    }
    // Texts fit their widgets by the font's own measure.
    for (auto* l : page->findChildren<QLabel*>()) {
        // A wrapped label may break its text over several lines, so the width of the whole text
        // says nothing about it.
        if (!shown(l) || l->text().isEmpty() || l->wordWrap()) continue;
        const QFontMetrics fm(l->font());
        for (const QString& line : l->text().split(QLatin1Char('\n')))
            EXPECT_LE(fm.horizontalAdvance(line), l->contentsRect().width()) << name_of(l) << " is cut";
    }
    for (auto* b : page->findChildren<QPushButton*>()) {
        if (!shown(b)) continue;
        // Allows 8 pixels of padding on each side of the text.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 2 * 8, b->width()) << name_of(b) << " is cut";
        // Both boxes are in the page's coordinates, so buttons at different depths can be compared
        // with the same limits.
        const QRect box(b->mapTo(page, QPoint(0, 0)), b->size());
        const QRect room = visible_box(b, page);
        EXPECT_GE(box.left(), room.left()) << name_of(b) << " is off to the left";
        EXPECT_LE(box.right(), room.right()) << name_of(b) << " is off to the right";
    }
    // Tables: their columns fit the visible width, no sideways scrolling.
    for (auto* t : page->findChildren<QTableView*>()) {
        if (!shown(t)) continue;
        // A scroll bar whose maximum is 0 has nowhere to go: the columns fit the viewport.
        EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0)
            << name_of(t) << " " << t->objectName().toStdString() << " scrolls sideways";
    }
    for (auto* e : page->findChildren<QLineEdit*>()) {
        if (!shown(e) || e->placeholderText().isEmpty()) continue;
        EXPECT_LE(e->fontMetrics().horizontalAdvance(e->placeholderText()) + 2 * 12, e->width())
            << name_of(e) << " cuts its placeholder";
    }
}

struct Size {
    int width, height;
};

}  // namespace

TEST(Layout, EveryPageAtTheSmallestAndTheStartingSize) {
    UiHarness h;
    // Stored first, so that the pages have a real order to show and the editor has one to load.
    const SaveResult stored = OrderSaver(h.db(), h.tdb.clock, h.user).save(intake_form(), {});
    ASSERT_TRUE(stored.ok());
    CRM& crm = h.crm();
    crm.show();
    for (const Size size : {Size{1220, 720}, Size{1540, 900}}) {
        crm.resize(size.width, size.height);
        // The editor is not among the navigation keys, so it is added by hand and opened through
        // new_repair instead of show_page.
        for (const QString& key : crm.nav_keys() + QStringList{QStringLiteral("repair_editor")}) {
            if (key == QLatin1String("repair_editor"))
                crm.new_repair();
            else
                crm.show_page(key);
            settle();
            check_page(crm.page(key),
                       QStringLiteral("%1 at %2 x %3").arg(key).arg(size.width).arg(size.height).toStdString());
        }
        // A stored order shows the whole form, with its lines panel.
        crm.editor()->load_editor(stored.repair_id);
        settle();
        check_page(crm.page(QStringLiteral("repair_editor")),
                   QStringLiteral("stored order at %1 x %2").arg(size.width).arg(size.height).toStdString());
    }
}

TEST(Layout, AllTenOrderColumnsFitAtTheStartingSizeAndTheComplaintGivesWayFirst) {
    UiHarness h;
    CRM& crm = h.crm();
    crm.show();
    crm.show_page(QStringLiteral("repairs"));
    QTableView* table = crm.order_list()->table();
    QHeaderView* header = table->horizontalHeader();
    // Adds up the widths of all columns; compared with the viewport it shows both a gap and an
    // overflow.
    auto total = [&] {
        int sum = 0;
        for (int c = 0; c < OrderListModel::COLUMN_COUNT; ++c) sum += header->sectionSize(c);
        return sum;
    };
    crm.resize(1540, 900);
    settle();
    EXPECT_EQ(total(), table->viewport()->width()) << "the columns fill the row, no wider";
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    // Kept for the last part of the test, where the same window width is shared with a wider
    // client column.
    const int complaint = header->sectionSize(OrderListModel::Issue);
    EXPECT_LT(complaint, OrderListModel::column_width(OrderListModel::Issue));
    for (int c = 0; c < OrderListModel::COLUMN_COUNT; ++c)
        EXPECT_GE(header->sectionSize(c), style::heading_width(table, c)) << "column " << c << " shows its heading";

    // The smallest window: the ticket, the date and the phone keep their widths, so a ticket of
    // a million orders, "2026-12-20" and a phone number are never cut; the others give way.
    crm.resize(1220, 720);
    settle();
    EXPECT_EQ(total(), table->viewport()->width());
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    for (const int c : {int(OrderListModel::Ticket), int(OrderListModel::Date), int(OrderListModel::Phone)})
        EXPECT_EQ(header->sectionSize(c), OrderListModel::column_width(c)) << "column " << c;
    EXPECT_GE(header->sectionSize(OrderListModel::Date), table->fontMetrics().horizontalAdvance("2026-12-20") + 16);
    // The 16 pixels are room for the cell's margins around the widest text expected there.
    EXPECT_GE(header->sectionSize(OrderListModel::Ticket), table->fontMetrics().horizontalAdvance("ZT-1000000") + 16);

    // Wider than the design widths: every column at its width, the complaint takes the rest.
    crm.resize(1900, 900);
    settle();
    EXPECT_EQ(total(), table->viewport()->width());
    EXPECT_EQ(header->sectionSize(OrderListModel::Ticket), OrderListModel::column_width(OrderListModel::Ticket));
    EXPECT_GT(header->sectionSize(OrderListModel::Issue), OrderListModel::column_width(OrderListModel::Issue));

    // A column widened by hand keeps its width; the complaint gives way for it.
    crm.resize(1540, 900);
    settle();
    header->resizeSection(OrderListModel::Client, 300);
    // One pixel more makes the table share out its width again, now with the client column set by
    // hand; repeating the same size would bring no resize.
    crm.resize(1541, 900);
    settle();
    EXPECT_EQ(header->sectionSize(OrderListModel::Client), 300);
    EXPECT_LE(header->sectionSize(OrderListModel::Issue), complaint);
    EXPECT_LT(header->sectionSize(OrderListModel::ModelCol), OrderListModel::column_width(OrderListModel::ModelCol))
        << "the others give way for it";
}

TEST(Layout, EveryTableMarksTheWholeVisibleRow) {
    UiHarness h;
    CRM& crm = h.crm();
    crm.resize(1540, 900);
    crm.show();
    for (const QString& key : crm.nav_keys()) {
        crm.show_page(key);
        settle();
        for (QTableView* t : crm.page(key)->findChildren<QTableView*>()) {
            if (!shown(t) || !t->model()) continue;
            const QHeaderView* header = t->horizontalHeader();
            // Finds the last column that is not hidden, so a table with hidden columns at its end
            // is measured at the edge the user sees.
            int last = -1;
            for (int c = 0; c < header->count(); ++c)
                if (!header->isSectionHidden(c)) last = c;
            ASSERT_GE(last, 0);
            // The row's mark is painted cell by cell, so it reaches the edge of the table only if
            // the last column does.
            EXPECT_GE(header->sectionViewportPosition(last) + header->sectionSize(last), t->viewport()->width())
                << key.toStdString() << ": the last column ends before the row does";
        }
    }
}

TEST(Layout, SidebarCardShowsEveryFigureWhole) {
    UiHarness h("master", "ivan");
    CRM& crm = h.crm();
    crm.resize(1220, 720);
    crm.show();
    auto* stats = crm.findChild<QLabel*>(QStringLiteral("userStats"));
    ASSERT_TRUE(stats);
    const qint64 uid = h.user.integer(u"id");
    // An administrator saves the order, while the pay below goes to the signed-in technician whose
    // card is read.
    const SaveResult saved = OrderSaver(h.db(), h.tdb.clock, admin_user(h.db())).save(intake_form(), {});
    ASSERT_TRUE(saved.ok()) << saved.message.toStdString();
    const qint64 repair = saved.repair_id;
    // From a short amount to very long ones, the last with a minus sign as well, to find the width
    // at which a figure would be cut.
    for (const char* pay : {"300", "12345.67", "9999999.99", "-9999999.99"}) {
        SCOPED_TRACE(pay);
        // Leaves one line per round, so the card's figure is this round's pay and not a running
        // sum.
        h.db().exec("DELETE FROM repair_items");
        h.db().exec(
            "INSERT INTO repair_items(repair_id, item_type, name, qty, unit_price, master_id, master_pay, created_at) "
            "VALUES(?, 'service', 'x', 1, 0, ?, ?, '')",
            {repair, uid, QString::fromLatin1(pay).toDouble()});
        // The line was written by SQL behind the window's back, so the card has to be told to read
        // it.
        crm.refresh_sidebar_stats();
        settle();
        const QString text = stats->text();
        // Looks for at most four leading characters, 1234 for 12345.67 and -999 for the negative
        // amount, which leaves the rounding of the end open.
        EXPECT_TRUE(text.contains(QString::fromLatin1(pay).left(4))) << text.toStdString();
        // Wrapped at blanks only: every piece between them fits the card, and the label is as
        // tall as its wrapped text.
        const QFontMetrics fm(stats->font());
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (!stats->wordWrap()) EXPECT_LE(fm.horizontalAdvance(line), stats->contentsRect().width()) << "cut";
            // Splits at ordinary blanks only. A no-break space stays inside its piece, so an
            // amount and its currency sign are measured together, as they must stay on one line.
            for (const QString& piece : line.split(QLatin1Char(' ')))
                EXPECT_LE(fm.horizontalAdvance(piece), stats->contentsRect().width()) << piece.toStdString();
        }
        // A label lower than its wrapped text needs would hide the last lines even though every
        // piece fits in width.
        EXPECT_GE(stats->height(), stats->heightForWidth(stats->width()));
        EXPECT_TRUE(text.contains(QString::fromUtf8("\u00A0₽"))) << "the figure keeps its currency";
    }
}

TEST(Layout, ComplaintCellShowsItsFirstLine) {
    // The text is cut at the first line break and trimmed, which also removes the carriage return;
    // the ellipsis appears only when more text follows.
    const std::pair<const char*, const char*> cases[] = {
        {"Не включается", "Не включается"},
        {"Не включается\nпосле падения", "Не включается…"},
        {"  Разбит экран \r\nи корпус", "Разбит экран…"},
        {"", ""},
    };
    for (const auto& [text, shown_text] : cases)
        EXPECT_EQ(style::FirstLineDelegate::first_line(QString::fromUtf8(text)), QString::fromUtf8(shown_text)) << text;
}

TEST(Layout, EditableAndReadOnlyListsLookAlike) {
    UiHarness h;
    CRM& crm = h.crm();
    crm.show();
    crm.new_repair();
    settle();
    QComboBox* editable = crm.editor()->e_model;
    QComboBox* read_only = nullptr;
    for (QComboBox* c : crm.findChildren<QComboBox*>())
        if (!c->isEditable()) read_only = c;
    ASSERT_TRUE(read_only);
    // Gives the editable list a first row, as the height of row 0 can be measured only if it
    // exists.
    editable->addItem(QStringLiteral("MacBook"));
    // Compares the actual classes of the two delegates, since they draw the rows and decide their
    // height.
    EXPECT_EQ(typeid(*editable->itemDelegate()), typeid(*read_only->itemDelegate()));
    EXPECT_EQ(editable->view()->sizeHintForRow(0), read_only->view()->sizeHintForRow(0));
}

TEST(Layout, EscapeClosesTheSmallWindows) {
    UiHarness h;
    auto* history = new HistoryWindow({}, &h.crm());
    history->show();
    QApplication::setActiveWindow(history);
    settle();
    // Becomes null if the window is deleted on closing, so the check below accepts a window that
    // is hidden or gone and never touches a dead one.
    QPointer<HistoryWindow> history_alive(history);
    press_key(history->table(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(history_alive && history_alive->isVisible());

    auto* qty = new StockQtyDialog(&h.crm(), 1, [](qint64, const QString&) { return true; });
    QPointer<StockQtyDialog> qty_alive(qty);
    qty->show();
    QApplication::setActiveWindow(qty);
    settle();
    press_key(qty->field(), Qt::Key_Escape);
    // Deletion by deleteLater is not carried out by processEvents at this level, so the pending
    // deletions are sent explicitly before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(qty_alive) << "closed and deleted";
}

TEST(Layout, OrderLineFieldsKeepTheirCaptionsAndTheTechnicianBoxShowsAFullName) {
    UiHarness h;
    const QString name = QStringLiteral("Александрова Екатерина Владимировна");
    // Created before the order is loaded, so that the technician box already has the long name to
    // offer.
    make_user(h.db(), QStringLiteral("master"), QStringLiteral("kat"), name);
    const SaveResult stored = OrderSaver(h.db(), h.tdb.clock, h.user).save(intake_form(), {});
    ASSERT_TRUE(stored.ok());
    CRM& crm = h.crm();
    crm.resize(1540, 900);
    crm.show();
    crm.editor()->load_editor(stored.repair_id);
    settle();
    OrderLinesWidget* lines = crm.findChild<OrderLinesWidget*>();
    ASSERT_TRUE(lines);
    const std::pair<const char*, QWidget*> fields[] = {{"Кол-во", lines->qty_entry()},
                                                       {"Цена", lines->price_entry()},
                                                       {"Мастер", lines->master_box()},
                                                       {"Мастеру", lines->pay_entry()}};
    for (const auto& [caption, field] : fields) {
        SCOPED_TRACE(caption);
        QLabel* label = nullptr;
        // The caption is found through its buddy link, not by its text, so this also proves that
        // the label belongs to that field.
        for (QLabel* l : lines->findChildren<QLabel*>())
            if (l->buddy() == field) label = l;
        ASSERT_TRUE(label) << "no caption";
        EXPECT_EQ(label->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(shown(label));
        // Label and field may have different parents, so both are brought into the panel's
        // coordinates first.
        const QRect l(label->mapTo(lines, QPoint(0, 0)), label->size());
        const QRect f(field->mapTo(lines, QPoint(0, 0)), field->size());
        EXPECT_LE(l.bottom(), f.top()) << "above its field";
        EXPECT_LE(l.left(), f.left() + 2);
        // A filled field still says what it holds.
        EXPECT_EQ(f.top(), lines->qty_entry()->mapTo(lines, QPoint(0, 0)).y()) << "on the row of the others";
    }

    QComboBox* box = lines->master_box();
    box->setCurrentIndex(box->findText(name));
    // findText gives -1 for a missing name, which would leave the box empty and the measurement
    // below without meaning.
    ASSERT_GE(box->currentIndex(), 0);
    // The box's own option setup is protected, so the option is filled here with what the style
    // needs to find the room for the text, without frame and arrow.
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.currentText = name;
    const QRect text_room = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    EXPECT_GE(text_room.width(), box->fontMetrics().horizontalAdvance(name))
        << "the name is cut at " << box->width() << " of " << lines->width();
}

// A window maximised on a 1280 x 720 screen is 720 less the window manager's title bar (and
// frame) high: its minimum height leaves room for them, and every page is whole at it.
TEST(Layout, TheWindowFitsA1280By720ScreenUnderItsTitleBar) {
    UiHarness h;
    const SaveResult stored = OrderSaver(h.db(), h.tdb.clock, h.user).save(intake_form(), {});
    ASSERT_TRUE(stored.ok());
    CRM& crm = h.crm();
    crm.show();
    settle();
    constexpr int TITLE_BAR = 40;
    EXPECT_LE(crm.minimumHeight(), 720 - TITLE_BAR);
    EXPECT_EQ(crm.minimumWidth(), 1220);
    // Both limits must hold together: at most 680 pixels high, yet no less than what the layout
    // needs.
    EXPECT_GE(crm.minimumHeight(), crm.layout()->totalMinimumSize().height()) << "nothing squeezed below its minimum";
    crm.resize(1220, crm.minimumHeight());
    for (const QString& key : crm.nav_keys() + QStringList{QStringLiteral("repair_editor")}) {
        if (key == QLatin1String("repair_editor"))
            crm.editor()->load_editor(stored.repair_id);
        else
            crm.show_page(key);
        settle();
        // A page that needed more room would push the window higher than its minimum, so the
        // height is checked again on each one.
        EXPECT_EQ(crm.height(), crm.minimumHeight());
        check_page(crm.page(key), QStringLiteral("%1 at 1220 x %2").arg(key).arg(crm.height()).toStdString());
    }
    // Every navigation entry is whole above the user card.
    for (const QString& key : crm.nav_keys()) {
        QPushButton* entry = crm.nav_entry(key);
        EXPECT_EQ(entry->height(), 36) << key.toStdString();
        // The visible region leaves out what a parent clips or a sibling covers, so it equals the
        // full rectangle only for an entry that can be seen whole.
        EXPECT_TRUE(entry->visibleRegion().boundingRect() == entry->rect()) << key.toStdString();
    }
}
