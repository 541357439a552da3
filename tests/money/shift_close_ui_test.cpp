/*
 * Drives the cash and tools pages through a test harness and compares what is on the screen with
 * what is in the database. Dialog handlers are queued before the click that opens the dialog,
 * because the click returns only once the dialog is done. Rights are tested twice, through the
 * control on the page and by calling its method directly, so hiding or disabling a control is not
 * the only barrier.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "maintenance/tools_page.h"
#include "money/cash_page.h"
#include "money/shift_close_dialog.h"
#include "money/till_payments.h"
#include "app/crm_window.h"
#include "support/ui_harness.h"

namespace {

// The method must not be null here: fromUtf8 would turn it into a string, not into the NULL that
// marks an older row.
void add_row(DB& db, const char* kind, double amount, const char* method) {
    db.exec(
        "INSERT INTO cash(entry_date, kind, category, amount, created_at, payment_method) "
        "VALUES('2026-12-20', ?, 'Прочее', ?, '', ?)",
        {QString::fromUtf8(kind), amount, QString::fromUtf8(method)});
}

TEST(ShiftCloseUi, TheCloseShowsTheFiguresRecordsTheCountAndOpensItsDocument) {
    UiHarness h;
    add_row(h.db(), "Доход", 500, "Наличные");
    add_row(h.db(), "Доход", 700, "Карта");
    add_row(h.db(), "Расход", 30, "Не выбран");
    h.crm().show_page("cash");
    CashPage& page = *h.crm().cash();
    EXPECT_EQ(page.last_close_label()->text(), "Смена ещё не закрывалась.");
    EXPECT_TRUE(page.close_difference_label()->isHidden());

    QStringList shown;
    // The handler runs inside the click on the page's button further down and fills shown by
    // reference. The cast to a reference throws if some other dialog opens.
    h.prompter.dialog_handlers.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<ShiftCloseDialog&>(d);
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->objectName().startsWith("closeFigure")) shown << l->text();
        // An unreadable count keeps the dialog open and says why.
        dialog.counted_field()->setText("много");
        find_button(&dialog, "Закрыть смену")->click();
        // Rejected is also the result of a dialog that has not been finished, so this shows that
        // the first click did not accept it.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.difference_label()->text(), ShiftClose::BAD_COUNTED);
        dialog.counted_field()->setText("455,5");
        // 455.5 - 470 = -14.50, worked out as the text changes, before the button is pressed. It
        // also replaces the message about the unreadable count.
        EXPECT_EQ(dialog.difference_label()->text(), "Расхождение: -14.50 ₽");
        EXPECT_TRUE(dialog.difference_label()->styleSheet().contains("#C62828"));
        dialog.comment_field()->setText("Сдача");
        find_button(&dialog, "Закрыть смену")->click();
    });
    find_button(&page, "Закрыть смену")->click();
    // The first four are the opening cash, cash 500, unmarked -30 and the expected 470. The card
    // follows with 700, and the last three methods have no rows.
    EXPECT_EQ(shown, (QStringList{"0.00 ₽", "500.00 ₽", "-30.00 ₽", "470.00 ₽", "700.00 ₽", "0.00 ₽",
                                  "0.00 ₽", "0.00 ₽"}));
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_EQ(h.db().scalar("SELECT counted_cash FROM cash_closes").toDouble(), 455.5);
    // The text ends in a comma because the difference goes on in a label of its own, which can be
    // coloured separately.
    EXPECT_EQ(page.last_close_label()->text(),
              "Последнее закрытие смены: 20.12.2026 10:30, Администратор. Ожидалось 470.00, пересчитано 455.50,");
    EXPECT_EQ(page.close_difference_label()->text(), "расхождение -14.50");
    EXPECT_FALSE(page.close_difference_label()->isHidden());
    EXPECT_TRUE(page.close_difference_label()->styleSheet().contains("#C62828"));
    // The harness keeps a list of what would have been opened on the desktop, so the document's
    // path can be checked without a viewer.
    ASSERT_EQ(h.desktop.started.size(), 1u);
    EXPECT_TRUE(h.desktop.started[0].second.first().endsWith("/documents/shift_close_1.pdf"));

    // Called off: nothing is recorded.
    find_button(&page, "Закрыть смену")->click();
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM cash_closes").toLongLong(), 1);
}

TEST(ShiftCloseUi, WithoutCashEditThereIsNoCloseButton) {
    UiHarness h(QStringLiteral("manager"));
    // The right is narrowed before signing in and before the page is shown, so the page sees
    // cash.view alone.
    set_custom_permissions(h.db(), h.user.integer(u"id"), {"cash.view"});
    h.sign_in(h.user);
    h.crm().show_page("cash");
    // The button is absent, not just disabled.
    EXPECT_EQ(find_button(h.crm().cash(), "Закрыть смену"), nullptr);
    // Calls the action past the missing button; it must check the right itself.
    h.crm().cash()->close_shift();
    EXPECT_EQ(h.prompter.last(), "Нет права изменять кассу.");
}

// The inner block ends the administrator's harness before the manager's is built. The second one
// has its own database, so the setting is switched on there again.
TEST(TillPaymentsUi, TheAdministratorTicksTheSettingOthersSeeIt) {
    {
        UiHarness h;
        QCheckBox* box = h.crm().tools()->till_payments_box();
        EXPECT_EQ(box->text(), "Проводить оплаты заказов через кассу");
        EXPECT_FALSE(box->isChecked());
        EXPECT_TRUE(box->isEnabled());
        box->click();
        EXPECT_TRUE(TillPayments::enabled(h.db()));
        box->click();
        EXPECT_FALSE(TillPayments::enabled(h.db()));
        box->click();
    }
    UiHarness m(QStringLiteral("manager"));
    // A false result means success: the function returns a refusal only when it declines.
    ASSERT_FALSE(TillPayments::set_enabled(m.db(), QStringLiteral("admin"), true));
    m.sign_in(m.user);
    QCheckBox* box = m.crm().tools()->till_payments_box();
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    // A disabled box cannot be clicked, so the method is called directly. It must refuse, leave
    // the setting on and keep the box ticked.
    m.crm().tools()->set_till_payments(false);
    EXPECT_EQ(m.prompter.last(), TillPayments::ADMIN_ONLY);
    EXPECT_TRUE(TillPayments::enabled(m.db()));
    EXPECT_TRUE(box->isChecked());
}

}  // namespace
