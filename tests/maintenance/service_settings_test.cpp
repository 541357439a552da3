/*
 * Saves and reads the company details and the two document texts against a test database, then
 * compares the returned values with the raw rows of the settings table. The tests cover trimming,
 * the standard value that replaces a blank field, the roles that are let through, and the rollback
 * of a save that fails halfway. A row count of 6 stands for the untouched table, so a refused or
 * failed save must leave it there.
 */
#include <gtest/gtest.h>

#include "documents/default_templates.h"
#include "maintenance/service_settings.h"
#include "support/test_db.h"

namespace {

// Reads the row directly, so a value that read_company or read_texts fills in by itself can't pass
// for a stored one.
QString stored(DB& db, const char* key) {
    return db.scalar("SELECT value FROM settings WHERE key = ?", {QString::fromLatin1(key)}).toString();
}

TEST(ServiceSettings, AFreshDatabaseAndTheFirstSaveOfTheDetails) {
    TestDb tdb;
    const CompanyDetails fresh = ServiceSettings::read_company(tdb.db());
    EXPECT_EQ(fresh.name, "Zentaro Service");
    EXPECT_EQ(fresh.currency, "₽");
    EXPECT_EQ(fresh.phone + fresh.address + fresh.legal_form + fresh.inn + fresh.ogrn, "");
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM settings").toLongLong(), 6);

    CompanyDetails typed{
        "  Ремонт Плюс ", "+7 900 000-00-00", "ул. Ленина, 1", "ООО", " 7701234567 ", "1027700000000", "   "};
    EXPECT_EQ(ServiceSettings::save_company(tdb.db(), "admin", typed), std::nullopt);
    // Three of the saved keys had no row yet, which takes the count from 6 to 9.
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM settings").toLongLong(), 9);
    EXPECT_EQ(stored(tdb.db(), "service_name"), "Ремонт Плюс");
    EXPECT_EQ(stored(tdb.db(), "service_inn"), "7701234567");
    EXPECT_EQ(stored(tdb.db(), "service_legal_form"), "ООО");
    EXPECT_EQ(stored(tdb.db(), "service_currency"), "₽");  // an empty currency
    // A currency other than the standard one is trimmed and kept; the blank one above became "₽".
    typed.currency = " руб. ";
    ServiceSettings::save_company(tdb.db(), "admin", typed);
    EXPECT_EQ(ServiceSettings::read_company(tdb.db()).currency, "руб.");
}

TEST(ServiceSettings, OnlyTheAdministratorSavesTheDetails) {
    TestDb tdb;
    // "Admin" is refused because the role is compared with case.
    for (const char* role : {"manager", "master", "Admin", ""}) {
        const auto refusal = ServiceSettings::save_company(tdb.db(), QString::fromLatin1(role), {"Чужое имя"});
        EXPECT_EQ(refusal, QString("Изменять реквизиты может только администратор.")) << role;
    }
    EXPECT_EQ(stored(tdb.db(), "service_name"), "Zentaro Service");
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM settings").toLongLong(), 6);
}

TEST(ServiceSettings, AFailedWriteLeavesEveryKeyAsItWas) {
    TestDb tdb;
    // The triggers abort the insert of one key in each group. Whatever the same save wrote before
    // that key has to be undone with it, so a partial write would show up in service_name or
    // receipt_template.
    tdb->exec_script(
        "CREATE TRIGGER no_currency BEFORE INSERT ON settings WHEN NEW.key = 'service_currency' "
        "BEGIN SELECT RAISE(ABORT, 'нет'); END;"
        "CREATE TRIGGER no_act BEFORE INSERT ON settings WHEN NEW.key = 'act_template' "
        "BEGIN SELECT RAISE(ABORT, 'нет'); END;");
    EXPECT_THROW(ServiceSettings::save_company(tdb.db(), "admin", {"Новое имя", "1", "2", "3", "4", "5", "$"}),
                 DbError);
    EXPECT_EQ(stored(tdb.db(), "service_name"), "Zentaro Service");
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM settings").toLongLong(), 6);
    EXPECT_THROW(ServiceSettings::save_texts(tdb.db(), "admin", {"Новая квитанция", "Новый акт"}), DbError);
    EXPECT_EQ(stored(tdb.db(), "receipt_template"), DEFAULT_RECEIPT_TEMPLATE);
    // A transaction left open by the exception would swallow later writes on this connection, so
    // the depth must be back to zero.
    EXPECT_EQ(tdb->transaction_depth(), 0);
}

TEST(ServiceSettings, DocumentTextsAreTrimmedAndAnEmptyOneIsStoredAsStandard) {
    TestDb tdb;
    EXPECT_EQ(ServiceSettings::read_texts(tdb.db()).receipt, DEFAULT_RECEIPT_TEMPLATE);
    // The returned texts are the ones stored, not the ones passed in. Trimming touches the outer
    // whitespace, while the blank line inside the act stays.
    const DocumentTexts saved =
        ServiceSettings::save_texts(tdb.db(), "manager", {" \n\t\n ", "\n  Акт {ticket}\n\nконец \n"}).stored;
    EXPECT_EQ(saved.receipt, DEFAULT_RECEIPT_TEMPLATE);
    EXPECT_EQ(saved.act, "Акт {ticket}\n\nконец");
    EXPECT_EQ(stored(tdb.db(), "receipt_template"), DEFAULT_RECEIPT_TEMPLATE);
    EXPECT_EQ(stored(tdb.db(), "act_template"), "Акт {ticket}\n\nконец");

    // Keys missing from an older file read as the standard texts, and a save creates them.
    tdb->exec("DELETE FROM settings WHERE key IN ('receipt_template', 'act_template')");
    EXPECT_EQ(ServiceSettings::read_texts(tdb.db()).act, DEFAULT_ACT_TEMPLATE);
    ServiceSettings::save_texts(tdb.db(), "admin", {"Квитанция", ""});
    EXPECT_EQ(stored(tdb.db(), "receipt_template"), "Квитанция");
    EXPECT_EQ(stored(tdb.db(), "act_template"), DEFAULT_ACT_TEMPLATE);
}

TEST(ServiceSettings, OnlyTheRolesAdminAndManagerSaveTheDocumentTexts) {
    TestDb tdb;
    // The manager is absent from this list because that role may save texts, though not the
    // details.
    for (const char* role : {"master", "Manager", "ADMIN", ""}) {
        const TextsSave saved = ServiceSettings::save_texts(tdb.db(), role, {"Чужая квитанция", "Чужой акт"});
        EXPECT_EQ(saved.refusal, ServiceSettings::TEXTS_REFUSAL) << role;
    }
    EXPECT_EQ(stored(tdb.db(), "receipt_template"), DEFAULT_RECEIPT_TEMPLATE);
    EXPECT_EQ(stored(tdb.db(), "act_template"), DEFAULT_ACT_TEMPLATE);
}

}  // namespace
