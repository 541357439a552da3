// The order card at the counter: the phone question, a technician who is no longer active,
// dates typed the Russian way.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/crm_window.h"
#include "kit/style.h"
#include "order_fixture.h"
#include "orders/payment_dialog.h"
#include "orders/repair_editor_page.h"
#include "support/ui_harness.h"

namespace {

RepairEditorPage& editor(UiHarness& h) { return *h.crm().editor(); }

// ASSERT_TRUE leaves just this helper, so a missing button is recorded as a failure while the
// calling test goes on. It also keeps click() from being called on null. The macro needs a
// function that returns void.
void click(QWidget* root, const QString& text) {
    QPushButton* b = find_button(root, text);
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
}

// Stores an order through OrderSaver directly, without touching the card. The ticket is asked for
// on each call, so two orders in one test get different numbers. EXPECT_TRUE is used because
// ASSERT_TRUE cannot stand in a function that returns a value.
qint64 stored_order(UiHarness& h) {
    const SaveResult r = OrderSaver(h.db(), h.tdb.clock, h.user).save(intake_form(h.db().next_ticket()), {});
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
    return r.repair_id;
}

QStringList items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

}  // namespace

TEST(RepairEditorUi, APhoneOfAnotherNameIsAskedAndEscapeKeepsTheForm) {
    struct Case {
        std::optional<YesNoCancel> answer;  // none: the queue is empty, as Escape
        int customers;
        const char* anna_name;
        bool saved;
    };
    // Yes puts the order on the customer who has the phone and renames her, so one customer
    // remains. No leaves her as she is and adds a second one. Cancel and an unanswered question
    // store neither an order nor a customer.
    const Case cases[] = {
        {YesNoCancel::Yes, 1, "Новиков Пётр", true},
        {YesNoCancel::No, 2, "Новикова Анна", true},
        {YesNoCancel::Cancel, 1, "Новикова Анна", false},
        {std::nullopt, 1, "Новикова Анна", false},
    };
    for (const Case& c : cases) {
        // A new harness for every case keeps the counts below exact: each one starts without
        // orders and with no answers left over.
        UiHarness h;
        RepairEditorPage& e = editor(h);
        // Her phone is the same as the one typed below and the name differs, which is what brings
        // up the question. She has an e-mail so the test can see that the card's empty field does
        // not overwrite it.
        h.db().exec(
            "INSERT INTO customers(full_name, phone, email, created_at) VALUES('Новикова Анна', '+7 900 555-00-11', "
            "'anna@example.ru', '')");
        h.crm().new_repair();
        type_text(e.e_customer_name->lineEdit(), QStringLiteral("Новиков Пётр"));
        type_text(e.e_customer_phone->lineEdit(), QStringLiteral("+7 900 555-00-11"));
        type_text(e.e_model->lineEdit(), QStringLiteral("IdeaPad"));
        e.e_issue->setPlainText(QStringLiteral("Шумит"));
        if (c.answer) h.prompter.choices = {*c.answer};
        click(&e, QStringLiteral("Сохранить ремонт"));
        // Comparing with a list of one text also proves that the question is asked once, whatever
        // the answer.
        EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::AskYesNoCancel),
                  QStringList{"Телефон +7 900 555-00-11 уже записан на клиента «Новикова Анна». Записать заказ на "
                              "этого клиента и заменить имя на «Новиков Пётр»?"});
        EXPECT_EQ(count(h.db(), "repairs"), c.saved ? 1 : 0);
        EXPECT_EQ(count(h.db(), "customers"), c.customers);
        // Anna was inserted before the save, so the lowest id is hers even after No has added a
        // second customer.
        const Row anna = *h.db().one("SELECT * FROM customers ORDER BY id LIMIT 1");
        EXPECT_EQ(anna.text(u"full_name"), QString::fromUtf8(c.anna_name));
        EXPECT_EQ(anna.text(u"email"), "anna@example.ru");  // the empty field erased nothing
        // The checks below are for the two cases that save nothing: the card stays open, holds
        // what was typed, has no order id and shows no warning on top of the question.
        if (c.saved) continue;
        EXPECT_EQ(h.crm().current_page(), "repair_editor");
        EXPECT_FALSE(e.current_repair_id());
        EXPECT_EQ(e.e_customer_name->currentText(), "Новиков Пётр");
        EXPECT_EQ(e.e_customer_phone->currentText(), "+7 900 555-00-11");
        EXPECT_TRUE(h.prompter.texts(FakePrompter::Kind::Warning).isEmpty());
    }
}

TEST(RepairEditorUi, AnOrderKeepsItsTechnicianWhenHeIsNoLongerActive) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const UserRecord active =
        make_user(h.db(), QStringLiteral("master"), QStringLiteral("anna"), QStringLiteral("Акулова"));
    const UserRecord blocked =
        make_user(h.db(), QStringLiteral("master"), QStringLiteral("old"), QStringLiteral("Старый"));
    const UserRecord promoted =
        make_user(h.db(), QStringLiteral("master"), QStringLiteral("boss"), QStringLiteral("Бывший"));
    // Both technicians are assigned while they are still active and lose that standing afterwards,
    // one through active = 0 and the other through a different role. The card must treat the two
    // ways alike.
    const qint64 first = stored_order(h);
    const qint64 second = stored_order(h);
    h.db().exec("UPDATE repairs SET assigned_master_id = ? WHERE id = ?", {blocked.integer(u"id"), first});
    h.db().exec("UPDATE repairs SET assigned_master_id = ? WHERE id = ?", {promoted.integer(u"id"), second});
    h.db().exec("UPDATE users SET active = 0 WHERE id = ?", {blocked.integer(u"id")});
    h.db().exec("UPDATE users SET role = 'manager' WHERE id = ?", {promoted.integer(u"id")});

    e.load_editor(first);
    // The extra entry belongs to this order alone: «Бывший» is also no longer a technician, but he
    // is not offered here because he is assigned to the other order.
    EXPECT_EQ(items(e.e_master), (QStringList{"— не назначен —", "Акулова", "Старый (не активен)"}));
    EXPECT_EQ(e.e_master->currentText(), "Старый (не активен)");
    EXPECT_EQ(e.e_master->toolTip(), "Старый (не активен)");  // for a name too long for the field
    // An unrelated field is changed, so the save has something to write while the technician must
    // stay the same.
    e.e_diag->setPlainText(QStringLiteral("Проверено"));
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_EQ(repair_row(h.db(), first).integer(u"assigned_master_id"), blocked.integer(u"id"));
    // The marked name in the box must not count as a new choice, so the log may hold no entry
    // about the technician.
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM audit_log WHERE details LIKE '%Мастер%'").toLongLong(), 0);

    // Another pick replaces him; the lines are credited to active technicians only.
    e.load_editor(second);
    EXPECT_EQ(e.e_master->currentText(), "Бывший (не активен)");
    EXPECT_EQ(items(e.lines_panel()->master_box()), (QStringList{"— не назначен —", "Акулова"}));
    style::set_field_text(e.e_master, QStringLiteral("Акулова"));
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_EQ(repair_row(h.db(), second).integer(u"assigned_master_id"), active.integer(u"id"));

    // A new order has no technician to keep, so the extra entry of the order loaded before must be
    // gone.
    h.crm().new_repair();
    EXPECT_EQ(items(e.e_master), (QStringList{"— не назначен —", "Акулова"}));
}

TEST(RepairEditorUi, ADateTypedTheRussianWayIsStoredInIsoFormAndABadOneWarns) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    h.crm().new_repair();
    type_text(e.e_customer_name->lineEdit(), QStringLiteral("Смирнова Анна"));
    type_text(e.e_customer_phone->lineEdit(), QStringLiteral("+7 912 345-67-89"));
    type_text(e.e_model->lineEdit(), QStringLiteral("IdeaPad"));
    e.e_issue->setPlainText(QStringLiteral("Шумит"));
    e.e_date->setText(QStringLiteral("21.12.2026"));
    // Day 32 does not exist, while the receipt date above is valid. The warning must name the due
    // date alone, and the refusal must leave the wrong text in the field for correction.
    e.e_due->setText(QStringLiteral("32.12.2026"));
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning),
              QStringList{"Проверьте поле «Плановая дата»: введите дату в виде ДД.ММ.ГГГГ или ГГГГ-ММ-ДД."});
    EXPECT_EQ(e.e_due->text(), "32.12.2026");
    EXPECT_EQ(count(h.db(), "repairs"), 0);
    // A year of two digits is accepted too: 28.12.26 is stored as 2026-12-28.
    e.e_due->setText(QStringLiteral("28.12.26"));
    click(&e, QStringLiteral("Сохранить ремонт"));
    const Row r = *h.db().one("SELECT received_at, due_date FROM repairs");
    EXPECT_EQ(r.text(u"received_at"), "2026-12-21");
    EXPECT_EQ(r.text(u"due_date"), "2026-12-28");
}

TEST(RepairEditorUi, ChoosingATypeKeepsATypedModelUnlessTheCatalogueFilesItUnderAnother) {
    struct Case {
        const char* typed;
        const char* type;
        const char* model_after;
    };
    const Case cases[] = {
        {"ThinkPad X1", "Смартфон", "ThinkPad X1"},  // not in the catalogue
        {"IdeaPad", "Ноутбук", "IdeaPad"},           // a model of the chosen type
        {"IdeaPad", "Смартфон", ""},                 // a laptop's model: a phone is not one
        {"iPhone", "Другое", ""},                    // a type without models
        {"", "Планшет", ""},
    };
    UiHarness h;
    RepairEditorPage& e = editor(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " / " + c.type);
        // The cases share one window, so each starts from a new card; otherwise the model left by
        // the case before would mix with the typed one.
        h.crm().new_repair();
        type_text(e.e_model->lineEdit(), QString::fromUtf8(c.typed));
        const int i = e.e_type->findText(QString::fromUtf8(c.type));
        // findText gives -1 for a type that is not in the list, and the steps below would then
        // test no choice at all.
        ASSERT_GE(i, 0);
        e.e_type->setCurrentIndex(i);
        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user.
        // The signal is sent by hand so that the card reacts as it does to a pick from the list.
        emit e.e_type->activated(i);
        EXPECT_EQ(e.e_model->currentText(), QString::fromUtf8(c.model_after));
    }
    // The list is the chosen type's, whatever stays typed.
    EXPECT_EQ(items(e.e_model), QStringList{"iPad"});

    // Another order's model is no typing of this one: a new order starts without it.
    e.load_editor(stored_order(h));
    // Without a model on the loaded order, the empty field checked after new_repair would prove
    // nothing.
    ASSERT_FALSE(e.e_model->currentText().isEmpty());
    h.crm().new_repair();
    EXPECT_EQ(e.e_model->currentText(), "");
}

TEST(RepairEditorUi, TheStatusListOpensAtTheOrdersStatus) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const qint64 id = stored_order(h);
    for (const char* status : {"Готов", "Ожидание запчасти", "Новый"}) {
        SCOPED_TRACE(status);
        h.db().exec("UPDATE repairs SET status = ? WHERE id = ?", {QString::fromUtf8(status), id});
        e.load_editor(id);
        EXPECT_EQ(e.e_status->currentText(), QString::fromUtf8(status));
        // The index is checked besides the text, because the list opens at the row of the index,
        // and a box can show a text that is not the one at its index.
        EXPECT_EQ(e.e_status->currentIndex(), e.e_status->findText(QString::fromUtf8(status)));
    }
}

TEST(RepairEditorUi, PaymentDialogNamesTheFieldThatIsNoNumber) {
    struct Case {
        const char *gross, *discount, *prepayment, *paid;
        const char* line;
    };
    // The total is the cost less the discount: 2000 - 300 = 1700, and 1500 paid leaves a debt of
    // 200. The prepayment is part of the paid amount, so it is not subtracted again, and 600
    // prepaid out of 500 paid is refused.
    const Case cases[] = {
        {"2000", "300", "0", "1500", "Итого: 1700.00 • Долг: 200.00 • Переплата: 0.00"},
        {"", "", "", "", "Итого: 0.00 • Долг: 0.00 • Переплата: 0.00"},  // empty counts 0
        {"две тысячи", "0", "0", "0", "Введите число в поле «Стоимость до скидки»."},
        {"2000", "1 500", "0", "0", "Введите число в поле «Скидка, сумма»."},
        {"2000", "0", "5р", "0", "Введите число в поле «Предоплата (входит в оплаченное)»."},
        {"2000", "0", "0", "1500,00,", "Введите число в поле «Всего оплачено, включая предоплату»."},
        {"x", "y", "0", "0", "Введите число в поле «Стоимость до скидки»."},  // the first of them
        // Numbers outside the limits are the limits' matter.
        {"2000", "-5", "0", "0", "Проверьте суммы: скидка не больше стоимости; предоплата не больше оплаты."},
        {"2000", "2500", "0", "0", "Проверьте суммы: скидка не больше стоимости; предоплата не больше оплаты."},
        {"2000", "0", "600", "500", "Проверьте суммы: скидка не больше стоимости; предоплата не больше оплаты."},
    };
    for (const Case& c : cases) {
        bool applied = false;
        PaymentDialog d(
            {c.gross, c.discount, c.prepayment, c.paid, QStringLiteral("Не выбран")},
            [&](const PaymentFigures&, const QString&) { applied = true; }, nullptr);
        EXPECT_EQ(d.result_text(), QString::fromUtf8(c.line))
            << c.gross << " " << c.discount << " " << c.prepayment << " " << c.paid;
        // Apply is called for good and bad figures alike. The callback may run just in the cases
        // whose line begins with «Итого», that is, when there are figures to hand over.
        d.apply_to_card();
        EXPECT_EQ(applied, QString::fromUtf8(c.line).startsWith("Итого")) << c.line;
    }
    // Typing a letter into a good field says so at once; taking it back restores the figures.
    PaymentDialog d({"2000", "300", "0", "1500", QStringLiteral("Не выбран")}, {}, nullptr);
    // The letter turns a valid discount into text that is no number. Backspace removes it, and the
    // same figures must return without the dialog being opened again.
    type_text(d.discount_entry(), QStringLiteral("а"));
    EXPECT_EQ(d.result_text(), "Введите число в поле «Скидка, сумма».");
    press_key(d.discount_entry(), Qt::Key_Backspace);
    EXPECT_EQ(d.result_text(), "Итого: 1700.00 • Долг: 200.00 • Переплата: 0.00");
}
