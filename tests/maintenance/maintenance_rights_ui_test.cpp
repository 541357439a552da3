// Who sees and may run the manual backup, the CSV export, the document texts and the stock's
// purchase price: through the page, and through the action itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <optional>

#include "app/crm_window.h"
#include "maintenance/data_transfer_dialog.h"
#include "maintenance/tools_page.h"
#include "stock/inventory_model.h"
#include "stock/inventory_page.h"
#include "store/permissions.h"
#include "support/ui_harness.h"

namespace {

// Builds the list from the live catalog, so a permission added there later joins the "every key"
// rows without a change here. An empty argument leaves nothing out and gives the whole catalog.
QStringList every_key_but(const QStringList& left_out) {
    QStringList keys;
    for (const PermissionInfo& p : permission_catalog())
        if (!left_out.contains(p.key)) keys << p.key;
    return keys;
}

// One row of the rights table: who signs in, and the four answers expected both from the page and
// from the action run directly.
struct Case {
    const char* who;
    const char* role;
    // std::nullopt and an empty list differ: the first skips set_custom_permissions, the second
    // stores a set with no keys in it.
    std::optional<QStringList> custom;  // individual permissions, or the role's defaults
    bool backup, export_csv, texts, purchase_price;
};

// The two captions must match the buttons' text for find_button; the two refusals must match the
// error texts letter for letter.
const QString BACKUP = QStringLiteral("Создать резервную копию");
const QString EXPORT = QStringLiteral("Экспорт заказов CSV");
const QString ADMIN_ONLY = QStringLiteral("Это действие доступно только администратору.");
const QString EXPORT_REFUSED = QStringLiteral("Для экспорта заказов нужно право «Просмотр клиентов».");

// Runs each row on a harness of its own, so files, settings and prompts of one user cannot leak
// into the next. Hiding a button is not enough to pass: the same action is then called past the
// page and has to refuse by itself.
TEST(MaintenanceRights, WhoSeesAndMayRunEachAction) {
    // Rows that replace the role's keys must keep this one, because the loop asserts that the
    // stock page exists.
    const QStringList stock{"inventory.view"};
    const Case cases[] = {
        {"administrator", "admin", std::nullopt, true, true, true, true},
        {"administrator with every key taken away", "admin", QStringList{}, true, true, true, true},
        {"manager", "manager", std::nullopt, false, true, true, false},
        {"technician", "master", std::nullopt, false, false, false, false},
        {"technician given the two keys", "master", stock + QStringList{"customers.view", "inventory.buy_price"}, false,
         true, false, true},
        {"technician given every key", "master", every_key_but({}), false, true, false, true},
        {"technician refused the two keys", "master", every_key_but({"customers.view", "inventory.buy_price"}), false,
         false, false, false},
        {"manager refused every key but the stock", "manager", stock, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        UiHarness h(QString::fromLatin1(c.role), QStringLiteral("user"));
        // One item gives the stock table a row 0, whose purchase price of 100 shows as "100.0" or
        // as a dash.
        h.db().exec(
            "INSERT INTO inventory(name, qty, purchase_price, sale_price, updated_at) "
            "VALUES('Шлейф', 1, 100, 200, '2026-12-20 10:00:00')");
        // The keys are stored before the new sign-in and the page is fetched after it, so the
        // checks see a session begun with them.
        if (c.custom) {
            set_custom_permissions(h.db(), h.user.integer(u"id"), *c.custom);
            h.sign_in(h.user);
        }
        ToolsPage& page = *h.crm().tools();

        // The page.
        EXPECT_EQ(bool(find_button(&page, BACKUP)), c.backup);
        EXPECT_EQ(bool(find_button(&page, EXPORT)), c.export_csv);
        EXPECT_EQ(bool(find_button(&page, "Сохранить шаблоны")), c.texts);
        EXPECT_EQ(bool(find_button(&page, "Вернуть стандартные")), c.texts);
        // Without the right the texts can still be read; only editing is closed.
        EXPECT_EQ(page.receipt_box()->isReadOnly(), !c.texts);
        EXPECT_EQ(page.act_box()->isReadOnly(), !c.texts);
        h.crm().show_page("inventory");
        InventoryPage* stock_page = h.crm().inventory();
        ASSERT_TRUE(stock_page);
        const QString buy = stock_page->model()->data(stock_page->model()->index(0, InventoryModel::Buy)).toString();
        EXPECT_EQ(buy, c.purchase_price ? "100.0" : "—");
        auto* buy_field = stock_page->findChild<QLineEdit*>("stockBuy");
        // An empty field invites input, while the dash marks a price that is withheld; the field
        // is disabled as well.
        EXPECT_EQ(buy_field->text(), c.purchase_price ? "" : "—");
        EXPECT_EQ(buy_field->isEnabled(), c.purchase_price);

        // The actions, run directly.
        const QString copy = QDir(h.tdb.dir()).filePath("copy.db");
        const QString csv = QDir(h.tdb.dir()).filePath("orders.csv");
        // Assigning the list, rather than appending to it, also drops an answer that a refused
        // action left unused.
        h.prompter.save_files = {copy};
        data_transfer::backup(h.crm().ctx(), &page);
        EXPECT_EQ(QFile::exists(copy), c.backup);
        h.prompter.save_files = {csv};
        data_transfer::export_csv(h.crm().ctx(), &page);
        EXPECT_EQ(QFile::exists(csv), c.export_csv);
        // setPlainText works on a read-only box too, so the save below has a changed text to
        // refuse.
        page.receipt_box()->setPlainText("Своя квитанция");
        page.save_document_templates();
        EXPECT_EQ(
            h.db().scalar("SELECT value FROM settings WHERE key = 'receipt_template'").toString() == "Своя квитанция",
            c.texts);
        h.prompter.answers = {true};
        page.reset_document_templates();
        // Collected in the order of the calls above. A refused text right counts twice, for the
        // save and for the reset, so a technician with the role's defaults gets four messages and
        // a manager just the one about the backup.
        QStringList refusals;
        if (!c.backup) refusals << ADMIN_ONLY;
        if (!c.export_csv) refusals << EXPORT_REFUSED;
        if (!c.texts)
            refusals << "Изменять шаблоны документов могут только администратор и менеджеры."
                     << "Изменять шаблоны документов могут только администратор и менеджеры.";
        EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Error), refusals);
        // A refused action asks nothing first: no file picker, no question.
        EXPECT_EQ(h.prompter.proposed_names.size(), qsizetype(c.backup) + qsizetype(c.export_csv));
        // Of the four actions only the reset puts a question, hence one when it is allowed and
        // none otherwise.
        EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask).size(), qsizetype(c.texts));
    }
}

}  // namespace
