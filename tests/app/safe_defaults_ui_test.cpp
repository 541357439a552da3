// Every question of the program, asked for real by its page: a question whose "Да" discards or
// deletes is asked with "Нет" as the default button, so that a reflex Enter keeps things; a
// question that confirms a harmless step keeps "Да".
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <functional>

#include "app/crm_window.h"
#include "app/startup_restore_dialog.h"
#include "maintenance/data_transfer_dialog.h"
#include "maintenance/maintenance_fixture.h"
#include "maintenance/order_csv.h"
#include "maintenance/tools_page.h"
#include "money/cash_page.h"
#include "money/masters_page.h"
#include "orders/device_history_widget.h"
#include "orders/repair_editor_page.h"
#include "reference/catalogs_page.h"
#include "reference/customer_list_model.h"
#include "reference/customers_page.h"
#include "reference/reference_table_model.h"
#include "reference/services_model.h"
#include "reference/services_page.h"
#include "stock/inventory_page.h"
#include "support/ui_harness.h"

namespace {

// Inserts straight into the table and returns the new row's id, which the cases use to find the
// customer's row or to link an order.
qint64 add_customer(DB& db, const QString& name, const QString& phone) {
    return db
        .exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, '2026-12-20 09:00:00')", {name, phone})
        .last_insert_id;
}

// The customer must already exist, since its id goes into the row. The dates are fixed, so the
// order is the same on every run.
qint64 add_order(DB& db, qint64 customer, const QString& ticket) {
    return db
        .exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
            "updated_at) VALUES(?, ?, 'Ноутбук', 'Шумит', 'Новый', '2026-12-10', '2026-12-10 10:00:00', "
            "'2026-12-10 10:00:00')",
            {ticket, customer})
        .last_insert_id;
}

// A missing button is a fatal failure, but that leaves this helper alone; the calling case carries
// on, and the message names the button that was not found.
void click(QWidget* root, const QString& text) {
    QPushButton* b = find_button(root, text);
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
}

// Gives the first row whose text matches exactly, or -1 when none does. Looking rows up by name
// keeps the cases independent of how a table is sorted.
int row_with(QAbstractItemModel* m, int column, const QString& text) {
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->data(m->index(r, column)).toString() == text) return r;
    return -1;
}

// The order card holds a typed complaint that no save has stored.
RepairEditorPage& editor_with_typing(UiHarness& h) {
    // The returned reference points into the window owned by h, so h has to outlive it.
    h.crm().show();
    h.crm().new_repair();
    RepairEditorPage& e = *h.crm().editor();
    type_text(e.e_issue, QStringLiteral("Не включается"));
    return e;
}

// Each case asks its question once, answered "Нет", and hands back what was asked.
struct Question {
    // Label shown in the failure trace, to tell which case went wrong.
    const char* where;
    QString text;  // the question, or its start when it names a file
    // True when "Нет" must be the default button, which is the rule for questions that lose data.
    bool default_no;
    // Returns the prompter by value: the copy outlives the harness, which is destroyed when the
    // lambda ends.
    std::function<FakePrompter()> ask;
};

// Shared by the three ways of leaving a changed order card, which must all ask in the same words.
const QString UNSAVED = QStringLiteral("В карточке заказа есть несохранённые изменения. Закрыть без сохранения?");

// The lambdas capture nothing and each builds its own database, so the cases can be reordered,
// removed or extended without affecting one another.
std::vector<Question> questions() {
    return {
        {"cash: delete an entry", QStringLiteral("Удалить выбранную запись кассы?"), true,
         [] {
             UiHarness h;
             h.crm().show_page("cash");
             CashPage& page = *h.crm().cash();
             // An entry has to exist before it can be deleted, so one is added through the page
             // itself; it is then row 0.
             page.amount_field()->setText("100");
             click(&page, "Добавить");
             page.table()->selectRow(0);
             click(&page, "Удалить запись");
             return h.prompter;
         }},
        {"stock: delete an item", QStringLiteral("Удалить выбранную позицию со склада?"), true,
         [] {
             UiHarness h;
             // Inserted before the page is shown, so that its table has a row to select.
             h.db().exec("INSERT INTO inventory(name, category, qty, updated_at) VALUES('Клей', 'Химия', 1, 'x')");
             h.crm().show_page("inventory");
             h.crm().inventory()->table()->selectRow(0);
             click(h.crm().inventory(), "Удалить");
             return h.prompter;
         }},
        {"services: delete a service",
         QStringLiteral("Удалить услугу из справочника? Ранее добавленные в заказы позиции сохранятся."), true,
         [] {
             UiHarness h;
             h.crm().show_page("services");
             ServicesPage* page = h.crm().services();
             // Nothing here inserts this service: it belongs to the data a new database starts
             // with, so renaming it there breaks this case.
             page->table()->selectRow(row_with(page->model(), ServicesModel::Name, QStringLiteral("Установка ОС")));
             click(page, "Удалить");
             return h.prompter;
         }},
        {"catalogues: delete a type", QStringLiteral("Удалить тип вместе с его моделями и шаблонами?"), true,
         [] {
             UiHarness h;
             h.crm().show_page("catalogs");
             CatalogsPage* p = h.crm().catalogs();
             // This type also comes from the starting data and is looked up by name, not by
             // position.
             p->types_table()->selectRow(row_with(p->types_model(), 0, QStringLiteral("Смартфон")));
             p->delete_type_button()->click();
             return h.prompter;
         }},
        {"customers: merge deletes the other", QStringLiteral("Присоединить клиента «Ким А.»"), true,
         [] {
             UiHarness h;
             // The selected customer is kept and the one whose id is typed into the merge field is
             // folded into it. The question must name the latter: "«Ким А.»" is not a beginning of
             // "«Ким Анна»", so naming the wrong one fails the comparison.
             const qint64 keep = add_customer(h.db(), "Ким Анна", "1");
             const qint64 fold = add_customer(h.db(), "Ким А.", "2");
             h.crm().show_page("customers");
             CustomersPage* p = h.crm().customers();
             p->table()->setCurrentIndex(p->model()->index(p->model()->row_of(keep), 1));
             p->merge_field()->setText(QString::number(fold));
             p->merge_button()->click();
             return h.prompter;
         }},
        {"customers: delete", QStringLiteral("Удалить клиента «Ким Анна»"), true,
         [] {
             UiHarness h;
             const qint64 keep = add_customer(h.db(), "Ким Анна", "1");
             h.crm().show_page("customers");
             CustomersPage* p = h.crm().customers();
             // Selecting by id through row_of ties the name expected in the question to the
             // customer just created.
             p->table()->setCurrentIndex(p->model()->index(p->model()->row_of(keep), 1));
             p->delete_button()->click();
             return h.prompter;
         }},
        {"settings: standard document texts", QStringLiteral("Вернуть стандартный текст квитанции и акта?"), true,
         [] {
             UiHarness h;
             click(h.crm().tools(), "Вернуть стандартные");
             return h.prompter;
         }},
        {"order card: another page", UNSAVED, true,
         [] {
             UiHarness h;
             editor_with_typing(h);
             // Goes through the navigation entry as a user would, so the question has to come
             // before the page changes.
             h.crm().nav_entry(QStringLiteral("customers"))->click();
             return h.prompter;
         }},
        {"order card: the window closes", UNSAVED, true,
         [] {
             UiHarness h;
             editor_with_typing(h);
             h.crm().close();
             return h.prompter;
         }},
        {"order card: an earlier order of the device", UNSAVED, true,
         [] {
             UiHarness h;
             // The earlier order is created before typing begins, so the signal below refers to a
             // real row. Emitting open_order by hand does what choosing that order in the device
             // history would do.
             const qint64 order = add_order(h.db(), add_customer(h.db(), "Орлова", "5"), "ZT-0001");
             RepairEditorPage& e = editor_with_typing(h);
             emit e.findChild<DeviceHistoryWidget*>()->open_order(order);
             return h.prompter;
         }},
        {"settings: restore from a copy", QStringLiteral("Текущая база будет заменена выбранной копией."), true,
         [] {
             UiHarness h;
             const QString copy = QDir(h.tdb.dir()).filePath("chosen.db");
             // A genuine copy of the running database, so that the restore gets as far as its
             // question.
             h.db().backup_to(copy);
             h.prompter.open_files = {{copy}};
             // The callback fails the test if it runs: after "Нет" the restore must stop without
             // reporting that it is done.
             data_transfer::restore_database(h.crm().ctx(), nullptr, [] { ADD_FAILURE(); });
             return h.prompter;
         }},
        {"start: a damaged database from a copy", QStringLiteral("Повреждённая база будет заменена копией:"), true,
         [] {
             // No UiHarness here, because this question comes up while the program is still
             // opening its database. The case sets up a data directory, clock and prompter of its
             // own.
             QTemporaryDir dir;
             FixedClock clock;
             FakePrompter prompter;
             const InstallSettings settings = InstallSettings::from_build();
             const QString backups = QDir(dir.path()).filePath("backups");
             QDir().mkpath(backups);
             // The unnamed object lives for this one statement, long enough to create a database
             // file in the backups directory, and is gone before a copy is looked for.
             DB(QDir(backups).filePath("zentaro_20261218_090000.db"), settings, clock);
             const QString live = QDir(dir.path()).filePath("zentaro_crm.db");
             // The live file exists and has a size, but 8192 letters "z" are not a database, which
             // leads to the recovery dialog.
             write_bytes(live, QByteArray(8192, 'z'));
             // Two steps are involved: this handler picks recovery in the dialog, and then the
             // question is asked. It is answered "Нет", so open_for_start returns no database.
             prompter.dialog_handlers.push_back(
                 [](QDialog& d) { find_button(&d, QStringLiteral("Восстановить из копии"))->click(); });
             EXPECT_FALSE(open_for_start(dir.path(), live, settings, clock, prompter));
             return prompter;
         }},
        // Harmless steps, or steps that only add: "Да" stays the default.
        {"settings: import adds orders", QStringLiteral("Прочитано заказов: 1."), false,
         [] {
             UiHarness h;
             // One order is exported and the same file is offered for import, hence the count of 1
             // in the question. The import is declined, so its callback must not run either.
             add_order(h.db(), add_customer(h.db(), "Орлова", "5"), "ZT-0001");
             const QString file = QDir(h.tdb.dir()).filePath("orders.csv");
             OrderCsv(h.db()).export_to(file);
             h.prompter.open_files = {{file}};
             data_transfer::import_orders_csv(h.crm().ctx(), nullptr, [] { ADD_FAILURE(); });
             return h.prompter;
         }},
        {"pay: a payout above the balance", QStringLiteral("Выплата 100.00 больше текущего остатка 0.00."), false,
         [] {
             UiHarness h;
             // A new master has earned nothing, so his balance is 0.00 and a payout of 100 is
             // above it, which triggers the question.
             make_user(h.db(), "master", "m", "Иванов");
             h.crm().show_page("masters");
             MastersPage& page = *h.crm().masters();
             page.summary_table()->selectRow(0);
             page.amount_field()->setText("100");
             click(&page, "Записать выплату");
             return h.prompter;
         }},
    };
}

}  // namespace

// Runs every case and checks three things: one question was asked, it was the expected one, and
// its default button is the right one.
TEST(SafeDefaults, QuestionsThatDestroyDefaultToNoAndHarmlessOnesToYes) {
    for (const Question& q : questions()) {
        SCOPED_TRACE(q.where);
        const FakePrompter said = q.ask();
        const QStringList asked = said.texts(FakePrompter::Kind::Ask);
        // Fatal, because the lines below read asked[0]. On failure all recorded messages are
        // printed, which shows what came up instead of the question.
        ASSERT_EQ(asked.size(), 1) << said.texts().join(" | ").toStdString();
        // Comparing the beginning is enough, as some questions go on with details that the case
        // does not spell out.
        EXPECT_TRUE(asked[0].startsWith(q.text)) << asked[0].toStdString();
        // With one question asked, the lists are equal when that question was recorded as
        // defaulting to "Нет". For a question defaulting to "Да" the recorded list is empty, so
        // the comparison gives false.
        const bool default_no = said.default_no_questions == asked;
        EXPECT_EQ(default_no, q.default_no) << asked[0].toStdString();
    }
}
