/*
 * Drives the tools page through its buttons and fields inside a complete CRM window, with a fake
 * prompter that supplies the answers and records the messages. A test sets the answers or file
 * names first, clicks, then compares the recorded messages, the widgets and the rows in settings.
 * The role given to UiHarness decides what the page offers; without one the tests run as
 * administrator. The boxes and the database are checked separately, since a save may store
 * something other than what the box shows.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "app/crm_window.h"
#include "documents/default_templates.h"
#include "maintenance/tools_page.h"
#include "support/ui_harness.h"

namespace {

// Bypasses the page, so the checks see what was written and not what the widgets still display.
QString stored(DB& db, const char* key) {
    return db.scalar("SELECT value FROM settings WHERE key = ?", {QString::fromLatin1(key)}).toString();
}

TEST(ToolsPageUi, TheAdministratorEditsAndSavesTheDetails) {
    UiHarness h;
    ToolsPage& page = *h.crm().tools();
    QStringList shown;
    // The fields are reached by position: 0 is the name, 4 the INN and 6 the currency, as the
    // saves below confirm. A new order of fields on the page would need new indexes here.
    for (int i = 0; i < 7; ++i) shown << page.detail_field(i)->text();
    EXPECT_EQ(shown, (QStringList{"Zentaro Service", "", "", "", "", "", "₽"}));
    EXPECT_EQ(page.detail_field(6)->placeholderText(), "₽");
    EXPECT_TRUE(page.detail_field(0)->isEnabled());
    EXPECT_EQ(page.path_label()->text(), QDir::toNativeSeparators(h.db().path()));
    for (const char* b :
         {"Сохранить реквизиты", "Создать резервную копию", "Восстановить базу из .db", "Экспорт заказов CSV",
          "Импорт заказов CSV", "Сменить пользователя", "Сохранить шаблоны", "Вернуть стандартные"})
        EXPECT_TRUE(find_button(&page, QString::fromUtf8(b))) << b;

    page.detail_field(0)->setText(" Ремонт Плюс ");
    page.detail_field(4)->setText("7701234567");
    // The emptied currency is stored as "₽", yet the field stays empty after the save, so the page
    // isn't reloaded from the database.
    page.detail_field(6)->clear();
    find_button(&page, "Сохранить реквизиты")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info),
              QStringList{"Реквизиты сохранены. Они будут использоваться в квитанции и акте."});
    EXPECT_EQ(stored(h.db(), "service_name"), "Ремонт Плюс");
    EXPECT_EQ(stored(h.db(), "service_inn"), "7701234567");
    EXPECT_EQ(stored(h.db(), "service_currency"), "₽");
    EXPECT_EQ(page.detail_field(0)->text(), " Ремонт Плюс ");  // the fields keep what was typed
    EXPECT_EQ(page.detail_field(6)->text(), "");
}

TEST(ToolsPageUi, AManagerSeesTheDetailsReadOnlyButSavesTheTemplates) {
    UiHarness h("manager");
    ToolsPage& page = *h.crm().tools();
    // The details stay visible to a manager but can't be edited.
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(page.detail_field(i)->isEnabled()) << i;
    for (const char* b :
         {"Сохранить реквизиты", "Создать резервную копию", "Восстановить базу из .db", "Импорт заказов CSV"})
        EXPECT_FALSE(find_button(&page, QString::fromUtf8(b))) << b;
    for (const char* b : {"Экспорт заказов CSV", "Сменить пользователя"})
        EXPECT_TRUE(find_button(&page, QString::fromUtf8(b))) << b;
    // There is no button for this role, so the slot is called directly. The refusal must come from
    // the save itself and not depend on the button being hidden.
    page.save_settings();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Error),
              QStringList{"Изменять реквизиты может только администратор."});
    // Drops the refusal, because the check after the next save compares the messages of all kinds.
    h.prompter.clear();

    EXPECT_EQ(page.receipt_box()->toPlainText(), DEFAULT_RECEIPT_TEMPLATE);
    // An emptied box means the standard text, so the row gets DEFAULT_RECEIPT_TEMPLATE while the
    // box remains blank.
    page.receipt_box()->clear();
    page.act_box()->setPlainText("\nАкт по заказу {ticket}\n");
    find_button(&page, "Сохранить шаблоны")->click();
    EXPECT_EQ(h.prompter.texts(), QStringList{"Шаблоны документов сохранены."});
    EXPECT_EQ(stored(h.db(), "receipt_template"), DEFAULT_RECEIPT_TEMPLATE);
    EXPECT_EQ(stored(h.db(), "act_template"), "Акт по заказу {ticket}");
    EXPECT_EQ(page.receipt_box()->toPlainText(), "");  // the box is left as it was

    // The next sign-in reads the stored texts.
    h.sign_in(h.user);
    // The page is fetched again through h.crm(), as the reference above was taken before the new
    // sign-in.
    EXPECT_EQ(h.crm().tools()->receipt_box()->toPlainText(), DEFAULT_RECEIPT_TEMPLATE);
    EXPECT_EQ(h.crm().tools()->act_box()->toPlainText(), "Акт по заказу {ticket}");
}

TEST(ToolsPageUi, RestoringTheStandardTextsAsksFirst) {
    UiHarness h("manager");
    ToolsPage& page = *h.crm().tools();
    page.receipt_box()->setPlainText("Своя квитанция");
    page.act_box()->setPlainText("Свой акт");
    find_button(&page, "Сохранить шаблоны")->click();
    // An unsaved draft makes three texts differ: the draft in the box, the saved text in the row
    // and the standard one. After a "no" the box and the row must each still hold their own.
    page.receipt_box()->setPlainText("Черновик");
    h.prompter.clear();

    h.prompter.answers = {false};
    find_button(&page, "Вернуть стандартные")->click();
    EXPECT_EQ(h.prompter.texts(), QStringList{"Вернуть стандартный текст квитанции и акта?"});
    EXPECT_EQ(page.receipt_box()->toPlainText(), "Черновик");
    EXPECT_EQ(page.act_box()->toPlainText(), "Свой акт");
    EXPECT_EQ(stored(h.db(), "receipt_template"), "Своя квитанция");

    // Without clearing, the first question would still be in the list compared below.
    h.prompter.clear();
    h.prompter.answers = {true};
    // A "yes" fills the boxes and stores the standard texts in one step, with no click on the save
    // button.
    find_button(&page, "Вернуть стандартные")->click();
    EXPECT_EQ(h.prompter.texts(),
              (QStringList{"Вернуть стандартный текст квитанции и акта?", "Шаблоны документов сохранены."}));
    EXPECT_EQ(page.receipt_box()->toPlainText(), DEFAULT_RECEIPT_TEMPLATE);
    EXPECT_EQ(stored(h.db(), "act_template"), DEFAULT_ACT_TEMPLATE);
}

TEST(ToolsPageUi, TheMaintenanceButtonsRunTheirActions) {
    UiHarness h;
    ToolsPage& page = *h.crm().tools();
    const QString copy = QDir(h.tdb.dir()).filePath("copy.db");
    const QString csv = QDir(h.tdb.dir()).filePath("orders.csv");
    // The file names are handed out in order, so the backup has to be clicked before the export.
    h.prompter.save_files = {copy, csv};
    find_button(&page, "Создать резервную копию")->click();
    find_button(&page, "Экспорт заказов CSV")->click();
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(QFile::exists(csv));
    // The harness database has no orders, hence the zero; the export still creates its file.
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info),
              (QStringList{"Резервная копия создана:\n" + copy, "Выгружено заказов: 0.\nФайл: " + csv}));
    EXPECT_TRUE(h.prompter.texts(FakePrompter::Kind::Error).isEmpty());

    // The spy has to be connected before the click, or the signal would be missed.
    QSignalSpy finished(&h.crm(), &CRM::finished);
    find_button(&page, "Сменить пользователя")->click();
    EXPECT_EQ(finished.count(), 1);
}

}  // namespace
