/*
 * Drives the stock page inside a real main window: the tests fill the form, press buttons found by
 * caption, and then compare the table model, the recorded messages and the database. The page must
 * be shown before it has rows, and the row actions work on the table's current selection. Answers
 * to confirmation questions are queued in the prompter before the click that asks. The last tests
 * change the user's role or permissions to see which controls exist, what is refused and how the
 * purchase price stays hidden.
 */
#include <gtest/gtest.h>

#include <QBrush>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/crm_window.h"
#include "stock/inventory.h"
#include "stock/inventory_model.h"
#include "stock/inventory_page.h"
#include "support/ui_harness.h"

namespace {

using Kind = FakePrompter::Kind;
// U+2212 is the minus sign, not the ASCII hyphen. Buttons are looked up by caption, so a plain
// "-1" would not match.
const QString MINUS_ONE = QStringLiteral("\u22121");

// Pointers to the page's own input widgets, found by object name. The page keeps ownership, so a
// Form must not be used after its page is gone, and a name that is not found leaves a null
// pointer. texts() and fill() share one order: article, name, category, quantity, minimum,
// purchase price, sale price, supplier.
struct Form {
    QLineEdit *sku, *name, *qty, *min, *buy, *sell, *supplier;
    QComboBox *category, *filter;
    explicit Form(InventoryPage* p)
        : sku(p->findChild<QLineEdit*>("stockSku")),
          name(p->findChild<QLineEdit*>("stockName")),
          qty(p->findChild<QLineEdit*>("stockQty")),
          min(p->findChild<QLineEdit*>("stockMin")),
          buy(p->findChild<QLineEdit*>("stockBuy")),
          sell(p->findChild<QLineEdit*>("stockSell")),
          supplier(p->findChild<QLineEdit*>("stockSupplier")),
          category(p->findChild<QComboBox*>("stockCategory")),
          filter(p->findChild<QComboBox*>("stockFilter")) {}
    QStringList texts() const {
        return {sku->text(), name->text(), category->currentText(), qty->text(), min->text(),
                buy->text(), sell->text(), supplier->text()};
    }
    void fill(const QStringList& v) {
        // The null at index 2 marks the category, which is a combo box and takes the other branch.
        QLineEdit* lines[] = {sku, name, nullptr, qty, min, buy, sell, supplier};
        for (int i = 0; i < 8; ++i) {
            if (lines[i]) {
                // Clearing first keeps the old text from mixing with what is typed.
                lines[i]->clear();
                // value(i) gives an empty string past the end of a short list, so missing values
                // leave their fields empty.
                type_text(lines[i], v.value(i));
            } else {
                // The combo box is editable, so this also accepts a category that is not among its
                // items.
                category->setCurrentText(v.value(i));
            }
        }
    }
};

QString cell(InventoryPage* p, int row, int col) { return p->model()->data(p->model()->index(row, col)).toString(); }

QStringList row_texts(InventoryPage* p, int row) {
    QStringList out;
    for (int c = 0; c < InventoryModel::ColumnCount; ++c) out << cell(p, row, c);
    return out;
}

// Rows are sorted, so adding an item can shift the others; tests look a row up by name each time.
// The result -1 also serves to prove that an item is gone.
int row_named(InventoryPage* p, const QString& name) {
    for (int r = 0; r < p->model()->rowCount(); ++r)
        if (cell(p, r, InventoryModel::Name) == name) return r;
    return -1;
}

// True only if every column of the row is red. A cell without a foreground gives a default brush,
// which is black, and ends the loop with false.
bool drawn_low(InventoryPage* p, int row) {
    for (int c = 0; c < InventoryModel::ColumnCount; ++c) {
        const QVariant fg = p->model()->data(p->model()->index(row, c), Qt::ForegroundRole);
        if (fg.value<QBrush>().color() != QColor("#C62828")) return false;
    }
    return true;
}

void click(QWidget* root, const QString& text) {
    QPushButton* b = find_button(root, text);
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
    // the failure recorded.
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
}

void select(InventoryPage* p, const QString& name) {
    const int row = row_named(p, name);
    ASSERT_GE(row, 0) << name.toStdString();
    // The model's row number is used directly as the table's row, which holds as long as the view
    // shows the model without a sorting proxy between them.
    p->table()->selectRow(row);
}

// Adds an item through the form: article, name, category, qty, min, buy, sell, supplier.
void add(InventoryPage* p, const QStringList& values) {
    // Success is not checked here, so tests can use the same helper for an addition that must be
    // refused.
    Form(p).fill(values);
    click(p, QStringLiteral("Добавить"));
}

// Shows the window with the page in front, so that focus can move inside it.
void show_active(CRM& crm, const QString& key) {
    crm.show_page(key);
    crm.show();
    crm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&crm));
}

}  // namespace

TEST(InventoryPage, AddsAnItemAndClearsTheFormBackToTheFirstCategory) {
    UiHarness h;
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    ASSERT_TRUE(page);
    Form form(page);
    EXPECT_EQ(form.category->currentText(), "Запчасти");
    EXPECT_EQ(form.filter->currentText(), "Все");
    QStringList offered;
    for (int i = 0; i < form.category->count(); ++i) offered << form.category->itemText(i);
    EXPECT_EQ(offered, Inventory::CATEGORIES);
    // The filter has "Все" in addition to the four categories.
    EXPECT_EQ(form.filter->count(), 5);

    // The padding must be trimmed and "8900,5" must turn into 8900.5; the row compared below shows
    // both.
    add(page, {" LCD-1 ", " Матрица 15.6 ", "Запчасти", "5", "1", "5200", "8900,5", " ООО Дисплей "});
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(row_texts(page, 0), QStringList({"LCD-1", "Матрица 15.6", "Запчасти", "5.0", "1.0", "5200.0", "8900.5",
                                               "ООО Дисплей", "2026-12-20 10:30:00"}));
    EXPECT_EQ(form.texts(), QStringList({"", "", "Запчасти", "", "", "", "", ""}));
    // The starting quantity of 5 is not a stock move either.
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM inventory_moves").toInt(), 0);

    // After another category, typed or chosen, the form is back at the first one.
    add(page, {"", "Клей", "Химия", "1", "", "", "", ""});
    EXPECT_EQ(form.category->currentText(), "Запчасти");
    add(page, {"", "Полка", "Своя полка", "1", "", "", "", ""});
    EXPECT_EQ(form.category->currentText(), "Запчасти");
    // The index is checked as well as the text, because an editable combo box can show a text that
    // does not belong to its current item.
    EXPECT_EQ(form.category->currentIndex(), 0);
}

TEST(InventoryPage, RefusesTheFormAndKeepsWhatWasTyped) {
    UiHarness h;
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    Form form(page);
    const QStringList bad_name = {"A", "  ", "Химия", "1", "", "", "", ""};
    const QStringList bad_qty = {"A", "Шлейф", "Свой", "1 500", "", "", "", ""};
    const QStringList bad_price = {"A", "Шлейф", "Свой", "", "", "1e999", "", ""};
    // Naming std::pair in the first element fixes the type of the list, so the other two can be
    // plain braces. The warnings stay char pointers and are decoded from UTF-8 below.
    for (const auto& [values, warning] : {std::pair{bad_name, "Введите наименование запчасти."},
                                          {bad_qty, "Количество и цены должны быть числами."},
                                          {bad_price, "Количество и цены должны быть числами."}}) {
        // Drops the previous round's warning, so the exact comparison below sees this round alone.
        h.prompter.clear();
        form.fill(values);
        // The snapshot is read back from the widgets, so it holds what they really show just
        // before the click.
        const QStringList typed = form.texts();
        click(page, QStringLiteral("Добавить"));
        EXPECT_EQ(h.prompter.texts(Kind::Warning), QStringList{QString::fromUtf8(warning)});
        EXPECT_EQ(form.texts(), typed);
    }
    EXPECT_EQ(page->model()->rowCount(), 0);
}

TEST(InventoryPage, LowStockColourFollowsTheMinimum) {
    UiHarness h;
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    // Three cases around the bound: 2 with a minimum of 2 is low, 3 with 2 is not, and 0 with 0 is
    // not, because no minimum is set.
    add(page, {"", "На минимуме", "Запчасти", "2", "2", "", "", ""});
    add(page, {"", "Выше минимума", "Запчасти", "3", "2", "", "", ""});
    add(page, {"", "Без минимума", "Запчасти", "0", "0", "", "", ""});
    EXPECT_TRUE(drawn_low(page, row_named(page, QStringLiteral("На минимуме"))));
    EXPECT_FALSE(drawn_low(page, row_named(page, QStringLiteral("Выше минимума"))));
    EXPECT_FALSE(drawn_low(page, row_named(page, QStringLiteral("Без минимума"))));

    select(page, QStringLiteral("На минимуме"));
    // 2 + 1 = 3 lies above the minimum of 2, so the red must go.
    click(page, QStringLiteral("+1"));
    EXPECT_FALSE(drawn_low(page, row_named(page, QStringLiteral("На минимуме"))));
    select(page, QStringLiteral("Выше минимума"));
    // 3 - 1 = 2 reaches the minimum, so this row must turn red. Both steps show that the colour is
    // worked out anew after a change.
    click(page, MINUS_ONE);
    EXPECT_TRUE(drawn_low(page, row_named(page, QStringLiteral("Выше минимума"))));
}

TEST(InventoryPage, OneStepGoesBelowZero) {
    UiHarness h;
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    // An empty quantity in the form is stored as 0, which makes the first step down land on -1.
    add(page, {"", "Кнопка", "Запчасти", "", "", "", "", ""});
    // 90 seconds after 10:30:00 is 10:31:30, the time expected in the row after the step.
    h.tdb.clock.advance(90);
    select(page, QStringLiteral("Кнопка"));
    click(page, MINUS_ONE);
    EXPECT_EQ(cell(page, 0, InventoryModel::Qty), "-1.0");
    EXPECT_EQ(cell(page, 0, InventoryModel::Updated), "2026-12-20 10:31:30");
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM inventory_moves").toInt(), 0);
    // The item stays selected: the steps follow one another without choosing it again.
    click(page, QStringLiteral("+1"));
    // From -1, the two steps up give 1. Had the selection been lost after a step, the quantity
    // would stop short and a message would appear.
    click(page, QStringLiteral("+1"));
    EXPECT_EQ(cell(page, 0, InventoryModel::Qty), "1.0");
    EXPECT_TRUE(h.prompter.messages.empty());

    // With nothing selected, the three buttons below give the same hint once each, hence three
    // copies in the expected list.
    page->table()->clearSelection();
    click(page, QStringLiteral("+1"));
    click(page, MINUS_ONE);
    click(page, QStringLiteral("Изменить остаток"));
    EXPECT_EQ(h.prompter.texts(Kind::Info), QStringList(3, QStringLiteral("Выберите позицию на складе.")));
    EXPECT_FALSE(page->qty_window());
}

TEST(InventoryPage, NewQuantityInItsOwnSmallWindow) {
    UiHarness h;
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    add(page, {"", "Термопаста", "Химия", "1", "", "", "", ""});
    select(page, QStringLiteral("Термопаста"));
    click(page, QStringLiteral("Изменить остаток"));
    // The pointer turns null by itself if the dialog is destroyed, so the check after saving works
    // whether the window is deleted or just hidden.
    QPointer<StockQtyDialog> w = page->qty_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Изменить остаток");
    EXPECT_EQ(w->size(), QSize(360, 150));
    EXPECT_FALSE(w->isModal());
    EXPECT_TRUE(w->isVisible());
    // The parent is the main window, not the stock page.
    EXPECT_EQ(w->parentWidget(), &h.crm());
    EXPECT_TRUE(w->findChild<QLabel*>() && w->findChild<QLabel*>()->text() == "Новый остаток:");

    // The item is the one selected when the window opened.
    page->table()->clearSelection();
    // Empty and blank texts are refused too, unlike in the main form, where an empty quantity
    // means 0.
    for (const char* bad : {"", "  ", "abc", "1e999"}) {
        h.prompter.clear();
        w->field()->clear();
        type_text(w->field(), QString::fromUtf8(bad));
        click(w, QStringLiteral("Сохранить"));
        EXPECT_EQ(h.prompter.texts(Kind::Warning), QStringList{"Введите число."}) << bad;
        // A refused value leaves the window open for another try.
        EXPECT_TRUE(w->isVisible());
    }
    w->field()->clear();
    type_text(w->field(), QStringLiteral("3,5"));
    click(w, QStringLiteral("Сохранить"));
    EXPECT_TRUE(!w || !w->isVisible());
    // The table shows the new quantity without any further refresh from the test.
    EXPECT_EQ(cell(page, 0, InventoryModel::Qty), "3.5");
    EXPECT_EQ(h.db().scalar("SELECT qty FROM inventory").toDouble(), 3.5);
}

TEST(InventoryPage, NewQuantityForAnItemDeletedMeanwhileIsNotReportedAsSaved) {
    UiHarness h;
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    add(page, {"", "Шлейф", "Запчасти", "1", "", "", "", ""});
    select(page, QStringLiteral("Шлейф"));
    click(page, QStringLiteral("Изменить остаток"));
    QPointer<StockQtyDialog> w = page->qty_window();
    ASSERT_TRUE(w);

    // The small window is not modal: the item can be deleted from the page while it is open.
    select(page, QStringLiteral("Шлейф"));
    // The question is asked during the click, so the answer has to be queued first.
    h.prompter.answers.push_back(true);
    click(page, QStringLiteral("Удалить"));
    // The rest makes sense only if the row is really gone, so the test stops here otherwise.
    ASSERT_EQ(h.db().scalar("SELECT COUNT(*) FROM inventory").toInt(), 0);

    // Clears the record of the deletion, leaving only what the save reports.
    h.prompter.clear();
    type_text(w->field(), QStringLiteral("5"));
    click(w, QStringLiteral("Сохранить"));
    EXPECT_EQ(h.prompter.texts(Kind::Warning), QStringList{"Позиция не найдена: она уже удалена со склада."});
    // The window closes although nothing was saved, since there is no item left to try again with.
    EXPECT_TRUE(!w || !w->isVisible());
    EXPECT_EQ(page->model()->rowCount(), 0);
}

TEST(InventoryPage, FilterShowsOneCategory) {
    UiHarness h;
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    add(page, {"", "Термопаста", "Химия", "", "", "", "", ""});
    add(page, {"", "Шлейф", "Запчасти", "", "", "", "", ""});
    add(page, {"", "Винты", "Своя полка", "", "", "", "", ""});
    Form form(page);
    // Choosing a filter reads the list again at once; no button has to be pressed.
    form.filter->setCurrentText(QStringLiteral("Химия"));
    // The cell read next needs a row, so a wrong count ends the test here.
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(cell(page, 0, InventoryModel::Name), "Термопаста");
    form.filter->setCurrentText(QStringLiteral("Все"));
    EXPECT_EQ(page->model()->rowCount(), 3);
    EXPECT_EQ(row_named(page, QStringLiteral("Винты")), 1);  // "Своя полка" sorts between the two
}

TEST(InventoryPage, EditsTheSelectedItem) {
    UiHarness h;
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    Form form(page);
    add(page, {"", "Аккумулятор", "Свой", "5", "", "900", "", ""});
    // Two different hints: loading needs a selected row, while saving needs an item that was
    // loaded for editing before.
    click(page, QStringLiteral("Редактировать"));
    click(page, QStringLiteral("Сохранить изменения"));
    EXPECT_EQ(h.prompter.texts(Kind::Info),
              QStringList({"Выберите товар для редактирования.", "Сначала выберите товар и нажмите «Редактировать»."}));
    h.prompter.clear();

    select(page, QStringLiteral("Аккумулятор"));
    click(page, QStringLiteral("Редактировать"));
    // The numbers come back formatted, so 5 loads as "5.0" and the fields left empty on adding,
    // stored as 0, load as "0.0".
    EXPECT_EQ(form.texts(), QStringList({"", "Аккумулятор", "Свой", "5.0", "0.0", "900.0", "0.0", ""}));
    ASSERT_TRUE(page->editing_inventory_id());

    form.fill({"BAT-1", "Аккумулятор 3000 мА·ч", "Запчасти", "7", "2", "950", "2400", "Мобильные части"});
    click(page, QStringLiteral("Сохранить изменения"));
    EXPECT_EQ(h.prompter.texts(), QStringList{"Товар на складе обновлён."});
    // Saving ends the edit and empties the form, so the next item typed is not written over this
    // one.
    EXPECT_FALSE(page->editing_inventory_id());
    EXPECT_EQ(form.texts(), QStringList({"", "", "Запчасти", "", "", "", "", ""}));
    // The clock was not moved in this test, so the time of the update equals that of the adding.
    EXPECT_EQ(row_texts(page, 0), QStringList({"BAT-1", "Аккумулятор 3000 мА·ч", "Запчасти", "7.0", "2.0", "950.0",
                                               "2400.0", "Мобильные части", "2026-12-20 10:30:00"}));
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM inventory_moves").toInt(), 0);

    // A double click loads the row as well.
    show_active(h.crm(), QStringLiteral("inventory"));
    // Column 1 is the name. visualRect works in viewport coordinates, which is why the mouse
    // events go to the viewport and not to the table.
    const QRect r = page->table()->visualRect(page->model()->index(0, 1));
    // A single click comes first, as with a real mouse, so the row is already selected when the
    // double click arrives.
    QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(page->table()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(form.name->text(), "Аккумулятор 3000 мА·ч");
    // Focus is granted only in an active window, which is why show_active had to run first.
    EXPECT_TRUE(form.name->hasFocus());
}

TEST(InventoryPage, DeletesOnlyWhenConfirmedAndKeepsItemsUsedByOrders) {
    UiHarness h;
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    add(page, {"", "Клей", "Химия", "1", "", "", "", ""});
    add(page, {"", "Матрица", "Запчасти", "5", "", "", "", ""});
    // A stock move of a saved order, written directly until orders write their own.
    h.db().exec(
        "INSERT INTO inventory_moves(inventory_id, qty_change, reason, created_by, created_at) "
        "SELECT id, -2, 'Корректировка состава заказа', 1, '2026-12-20 10:00:00' FROM inventory WHERE name = "
        "'Матрица'");

    click(page, QStringLiteral("Удалить"));  // nothing without a selection
    EXPECT_TRUE(h.prompter.messages.empty());

    select(page, QStringLiteral("Клей"));
    // A refused confirmation must leave both rows in place.
    h.prompter.answers = {false};
    click(page, QStringLiteral("Удалить"));
    EXPECT_EQ(h.prompter.texts(Kind::Ask), QStringList{"Удалить выбранную позицию со склада?"});
    EXPECT_EQ(page->model()->rowCount(), 2);

    select(page, QStringLiteral("Клей"));
    h.prompter.answers = {true};
    click(page, QStringLiteral("Удалить"));
    EXPECT_EQ(row_named(page, QStringLiteral("Клей")), -1);

    h.prompter.clear();
    select(page, QStringLiteral("Матрица"));
    // Even a confirmed deletion is turned down here, because the item has a stock move.
    h.prompter.answers = {true};
    click(page, QStringLiteral("Удалить"));
    EXPECT_EQ(h.prompter.texts(Kind::Warning),
              QStringList{"Позиция уже использовалась в заказах и не может быть удалена."});
    // The refusal must arrive as an ordinary warning, not as a database error.
    EXPECT_TRUE(h.prompter.texts(Kind::Error).isEmpty());
    EXPECT_GE(row_named(page, QStringLiteral("Матрица")), 0);
}

TEST(InventoryPage, ExistsOnlyWithTheViewKey) {
    UiHarness h(QStringLiteral("manager"), QStringLiteral("mgr"));
    // A copy of the user record, so the later sign_in is not handed the harness's own field.
    const UserRecord limited = h.user;
    set_custom_permissions(h.db(), limited.integer(u"id"), {"services.view", "customers.view"});
    // Signing in again makes the window take up the new permissions; the stored change alone would
    // not remove the page.
    h.sign_in(limited);
    EXPECT_FALSE(h.crm().inventory());
    EXPECT_FALSE(h.crm().page(QStringLiteral("inventory")));
    EXPECT_FALSE(h.crm().nav_keys().contains(QStringLiteral("inventory")));
    // There is nothing to compare here: the call just has to cope with the absent page.
    h.crm().refresh_all();  // no page, no refresh
}

TEST(InventoryPage, WithoutTheEditKeyOnlyFieldsFilterAndTable) {
    UiHarness h(QStringLiteral("master"), QStringLiteral("tech"));
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    ASSERT_TRUE(page);
    Form form(page);
    // This role still gets all the fields, although no button lets it save them.
    EXPECT_TRUE(form.sku && form.name && form.category && form.filter && form.qty && form.min && form.buy &&
                form.sell && form.supplier);
    for (const QString& b :
         {QStringLiteral("Добавить"), QStringLiteral("Сохранить изменения"), QStringLiteral("Редактировать"),
          QStringLiteral("+1"), MINUS_ONE, QStringLiteral("Изменить остаток"), QStringLiteral("Удалить")})
        EXPECT_FALSE(find_button(page, b)) << b.toStdString();

    // Written straight through Inventory because this page has no add button. The values follow
    // the field order of StockFields: empty article, name, category, quantity 1, minimum 0,
    // purchase price 100, sale price 200, empty supplier.
    Inventory(h.db(), h.tdb.clock, true).add(StockFields{"", "Шлейф", "Запчасти", 1, 0, 100, 200, ""});
    // The page did not make this change itself, so it has to be told to read again.
    h.crm().refresh_all();
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(cell(page, 0, InventoryModel::Buy), "—");  // nor the purchase-price key
    show_active(h.crm(), QStringLiteral("inventory"));
    const QRect r = page->table()->visualRect(page->model()->index(0, 1));
    QTest::mouseDClick(page->table()->viewport(), Qt::LeftButton, {}, r.center());
    // The double click that starts an edit for other roles must have no effect here.
    EXPECT_FALSE(page->editing_inventory_id());
}

TEST(InventoryPage, ChecksTheEditKeyAgainWhenAnActionStarts) {
    UiHarness h(QStringLiteral("manager"), QStringLiteral("mgr"));
    h.crm().show_page("inventory");  // a page is read when it is shown
    InventoryPage* page = h.crm().inventory();
    add(page, {"", "Шлейф", "Запчасти", "1", "", "", "", ""});
    select(page, QStringLiteral("Шлейф"));
    click(page, QStringLiteral("Изменить остаток"));
    // The window is opened while the right is still held, so the save further down tests a dialog
    // that outlived it.
    QPointer<StockQtyDialog> w = page->qty_window();
    ASSERT_TRUE(w);

    // Only the stored permissions change. Without a new sign-in the page keeps its buttons, so the
    // refusals below must come from a check made when the action starts.
    set_custom_permissions(h.db(), h.user.integer(u"id"), {"inventory.view"});
    add(page, {"", "Клей", "Химия", "", "", "", "", ""});
    select(page, QStringLiteral("Шлейф"));
    click(page, QStringLiteral("+1"));
    // This answer would confirm the deletion if the question were asked. No question is recorded
    // below, so the right is checked before asking.
    h.prompter.answers = {true};
    click(page, QStringLiteral("Удалить"));
    type_text(w->field(), QStringLiteral("9"));
    click(w, QStringLiteral("Сохранить"));
    // Four attempts, four warnings: add, +1, delete and the save in the small window.
    EXPECT_EQ(h.prompter.texts(Kind::Warning), QStringList(4, QStringLiteral("Нет права изменять склад.")));
    EXPECT_TRUE(h.prompter.texts(Kind::Ask).isEmpty());
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM inventory").toInt(), 1);
    // Neither the +1 nor the typed 9 reached the database.
    EXPECT_EQ(h.db().scalar("SELECT qty FROM inventory").toDouble(), 1);
}

TEST(InventoryPage, WithoutThePurchasePriceKeyTheFormNeitherShowsNorChangesIt) {
    UiHarness h(QStringLiteral("manager"), QStringLiteral("mgr"));
    h.db().exec(
        "INSERT INTO inventory(name, category, qty, purchase_price, sale_price, updated_at) "
        "VALUES('Шлейф', 'Запчасти', 1, 100, 200, '2026-12-20 10:00:00')");
    h.crm().show_page("inventory");
    InventoryPage* page = h.crm().inventory();
    Form form(page);
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(cell(page, 0, InventoryModel::Buy), "—");
    // The dash takes the place of the price, and the disabled field cannot be typed into.
    EXPECT_EQ(form.buy->text(), "—");
    EXPECT_FALSE(form.buy->isEnabled());

    select(page, QStringLiteral("Шлейф"));
    click(page, QStringLiteral("Редактировать"));
    // The stored price of 100 must not slip into the form when the item is loaded; the other
    // values appear as usual.
    EXPECT_EQ(form.texts(), QStringList({"", "Шлейф", "Запчасти", "1.0", "0.0", "—", "200.0", ""}));
    // The field holds "200.0" at this point, so it is emptied before typing.
    form.sell->clear();
    type_text(form.sell, QStringLiteral("250"));
    click(page, QStringLiteral("Сохранить изменения"));
    EXPECT_EQ(h.prompter.texts(), QStringList{"Товар на складе обновлён."});
    // The dash was neither read as a number nor saved as 0: the 100 is kept while the sale price
    // moves to 250.
    EXPECT_EQ(h.db().scalar("SELECT purchase_price FROM inventory WHERE name = 'Шлейф'").toDouble(), 100);
    EXPECT_EQ(h.db().scalar("SELECT sale_price FROM inventory WHERE name = 'Шлейф'").toDouble(), 250);
    EXPECT_EQ(form.buy->text(), "—") << "clearing the form keeps the dash";

    // Typed into the name field alone, because fill() would also clear the dash from the price
    // field.
    type_text(form.name, QStringLiteral("Клей"));
    click(page, QStringLiteral("Добавить"));
    EXPECT_EQ(h.db().scalar("SELECT purchase_price FROM inventory WHERE name = 'Клей'").toDouble(), 0);
    EXPECT_EQ(form.buy->text(), "—");
    // The rows now hold 100 and 0, yet both show the dash, so a reader cannot even tell whether a
    // price was set.
    for (int r = 0; r < page->model()->rowCount(); ++r) EXPECT_EQ(cell(page, r, InventoryModel::Buy), "—");
}
