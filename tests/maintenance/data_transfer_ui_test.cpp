// The settings page's maintenance actions, driven through the fake Prompter.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/crm_window.h"
#include "common/app_context.h"
#include "maintenance/data_transfer_dialog.h"
#include "maintenance/order_csv.h"
#include "maintenance_fixture.h"
#include "store/passwords.h"
#include "store/sign_in.h"
#include "support/fake_prompter.h"
#include "support/ui_harness.h"

namespace {

using Kind = FakePrompter::Kind;

// Runs the data_transfer functions whole while the test plays the user. Before a call it queues
// save_files, open_files and answers, which are used up one per dialog; afterwards it reads what
// was shown from messages or texts(). Members are built in declaration order, so prompter and
// desktop must stay above services, and services above ctx.
struct Flow : MaintenanceTest {
    FakePrompter prompter;
    FakeDesktop desktop;
    AppServices services{prompter, desktop, tdb.clock, tdb.dir(), settings};
    AppContext ctx{tdb.db(), admin_user(tdb.db()), services};

    // Restore and import both save the live database under this prefix, so an empty list means
    // that the flow stopped before its snapshot.
    QStringList before_import_files() {
        return files_in(backups.backups_dir()).filter(QStringLiteral("before_import_"));
    }
    // The live database's rows that a restore or an import would change.
    QString live_state() {
        // COALESCE matters: group_concat over no orders is NULL, and one NULL in a || chain makes
        // the whole result NULL, so different states without orders would compare equal.
        return db()
            .scalar(
                "SELECT (SELECT group_concat(username || ':' || password_hash) FROM users) || '|' || "
                "(SELECT COUNT(*) FROM customers) || '|' || "
                "(SELECT COALESCE(group_concat(ticket_no), '') FROM repairs)")
            .toString();
    }
};

const QString RESTORE_QUESTION = QStringLiteral(
    "Текущая база будет заменена выбранной копией. Перед заменой сохраним текущую базу. После восстановления "
    "потребуется вход с логином и паролем из копии. Продолжить?");

// Ten columns parted by semicolons. The header counts as row 1, so the first order is row 2 in the
// error texts.
const QByteArray HEADER_LINE = "Заказ;Дата;Клиент;Телефон;Тип;Бренд;Модель;Неисправность;Статус;Сумма\r\n";

}  // namespace

// Three save dialogs in a row: a name without extension, the live file, and a cancel. The first
// gets .db added, the second shows the text of the refusal from backup_to unchanged, and the third
// adds nothing, which makes 2 messages. The proposed name takes its time from the fixture's clock.
TEST(BackupFlow, ProposesANameAddsTheExtensionAndRefusesTheLiveFile) {
    Flow f;
    f.prompter.save_files = {f.path_in("копия"), f.tdb.path(), std::nullopt};
    data_transfer::backup(f.ctx, nullptr);
    data_transfer::backup(f.ctx, nullptr);
    data_transfer::backup(f.ctx, nullptr);  // cancelled: nothing more is said

    EXPECT_EQ(f.prompter.proposed_names.first(), QDir::home().filePath("zentaro_backup_20261220_103000.db"));
    EXPECT_EQ(f.prompter.picker_filters.first(), QStringLiteral("SQLite (*.db)"));
    ASSERT_EQ(f.prompter.messages.size(), 2u);
    EXPECT_EQ(f.prompter.messages[0].kind, Kind::Info);
    EXPECT_EQ(f.prompter.messages[0].text, "Резервная копия создана:\n" + f.path_in("копия.db"));
    EXPECT_TRUE(data_import::quick_check_ok(f.path_in("копия.db")));
    EXPECT_EQ(f.prompter.messages[1].kind, Kind::Error);
    EXPECT_EQ(f.prompter.messages[1].text, QStringLiteral("Выберите другой файл для резервной копии."));
}

// The role comes from ctx.user and is settled before a file is asked for: the manager's run has no
// open_files queued. The administrator's run fails in validation, before the question, so the
// reason is the one text shown. The ADD_FAILURE callback catches a sign-out that must not happen.
TEST(RestoreFlow, OnlyTheAdministratorRestoresAndARefusalSaysWhy) {
    Flow f;
    f.ctx.user = make_user(f.db(), QStringLiteral("manager"), QStringLiteral("anna"));
    data_transfer::restore_database(f.ctx, nullptr, [] { ADD_FAILURE(); });
    EXPECT_EQ(f.prompter.texts(Kind::Error),
              QStringList{QStringLiteral("Восстановление доступно только администратору.")});

    f.ctx.user = admin_user(f.db());
    f.prompter.clear();
    const QString copy = f.path_in("chosen.db");
    f.backups.backup_to(copy);
    run_sql(copy, "UPDATE users SET active = 0");
    f.prompter.open_files = {{copy}};
    data_transfer::restore_database(f.ctx, nullptr, [] { ADD_FAILURE(); });
    EXPECT_EQ(f.prompter.picker_filters.last(), QStringLiteral("Резервная копия SQLite (*.db)"));
    // The picker opens among the program's own copies.
    EXPECT_EQ(f.prompter.picker_folders.last(), QDir(f.dir()).filePath("backups"));
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("Восстановление не выполнено: В копии нет активного "
                                                             "администратора.")});
}

// The copy is taken before ZT-0001 is added, so a restore carried out by mistake would show in
// live_state as a lost order and customer.
TEST(RestoreFlow, AnsweringNoWritesNothing) {
    Flow f;
    const QString copy = f.path_in("chosen.db");
    f.backups.backup_to(copy);
    f.add_order("ZT-0001", f.add_customer("Иванов", "+7"));
    const QString before = f.live_state();
    f.prompter.open_files = {{copy}};
    f.prompter.answers = {false};
    data_transfer::restore_database(f.ctx, nullptr, [] { ADD_FAILURE(); });
    EXPECT_EQ(f.prompter.texts(), QStringList{RESTORE_QUESTION});
    EXPECT_EQ(f.live_state(), before);
    EXPECT_TRUE(f.before_import_files().isEmpty());
}

// Follows a whole restore: snapshot, replacement, upgrade of the old schema, sign-out. The live
// side holds ZT-0007 and the copy ZT-0041, so each order query tells which data it sees.
TEST(RestoreFlow, AnOlderCopyIsRestoredUpgradedAndUsableAtOnceAndItsPasswordsRule) {
    Flow f;
    // A copy as an older release wrote it: without the later columns and the payouts table,
    // its administrator with another password, one order of its own.
    const QString copy = f.path_in("older.db");
    f.backups.backup_to(copy);
    const auto [salt, hash] = hash_password(QStringLiteral("пароль из копии"));
    // The two-argument arg() fills %1 and %2 in one pass, so a value that itself contains %2 is
    // not expanded again. customer_id 1 is the customer inserted just before, as the copy was
    // taken while that table was empty.
    run_sql(copy, QStringLiteral("ALTER TABLE repairs DROP COLUMN discount; ALTER TABLE repairs DROP COLUMN prepayment;"
                                 "ALTER TABLE repairs DROP COLUMN payment_method; ALTER TABLE users DROP COLUMN "
                                 "master_percent; DROP TABLE master_payouts; DELETE FROM services;"
                                 "UPDATE users SET password_salt = '%1', password_hash = '%2' WHERE username = 'admin';"
                                 "INSERT INTO customers(full_name, phone, created_at) VALUES('Из копии', '1', '');"
                                 "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at,"
                                 " created_at, updated_at) VALUES('ZT-0041', 1, 'Ноутбук', 'x', 'Новый', '2024-01-01',"
                                 " '', '');")
                      .arg(salt, hash)
                      .toUtf8()
                      .constData());
    f.add_order("ZT-0007", f.add_customer("Живой", "+7"));
    const QString live_before = f.live_state();

    bool signed_out = false;
    f.prompter.open_files = {{copy}};
    f.prompter.answers = {true};
    data_transfer::restore_database(f.ctx, nullptr, [&] { signed_out = true; });

    ASSERT_EQ(f.before_import_files().size(), 1);
    const QString recovery = QDir(f.backups.backups_dir()).filePath(f.before_import_files().first());
    EXPECT_EQ(f.prompter.texts(), (QStringList{RESTORE_QUESTION, "База восстановлена. Предыдущая база сохранена:\n" +
                                                                     recovery + "\nВойдите повторно."}));
    EXPECT_TRUE(signed_out);
    // The recovery snapshot holds the data as it was.
    EXPECT_EQ(query_file(recovery, "SELECT group_concat(ticket_no) FROM repairs"), QStringLiteral("ZT-0007"));

    EXPECT_EQ(f.db().scalar("SELECT group_concat(ticket_no) FROM repairs").toString(), QStringLiteral("ZT-0041"));
    // The users come from the copy too, so the password valid before the restore must stop
    // working.
    EXPECT_FALSE(check_login(f.db(), "admin", f.settings.initial_admin_password));
    EXPECT_TRUE(check_login(f.db(), "admin", QStringLiteral("пароль из копии")));
    // Upgraded on the live connection: the later columns and tables, the seeds of an empty list.
    f.db().exec("UPDATE repairs SET discount = 10, prepayment = 5, payment_method = 'Карта'");
    f.db().exec(
        "INSERT INTO master_payouts(master_id, amount, payout_date, created_at) VALUES(1, 100, '2026-12-20', '')");
    // The copy's services were deleted, so these 4 rows were seeded during the upgrade.
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM services").toInt(), 4);
    // Numbering goes on from the restored orders: ZT-0041 gives ZT-0042, where the replaced data
    // would have given ZT-0008.
    EXPECT_EQ(f.db().next_ticket(), QStringLiteral("ZT-0042"));
    EXPECT_NE(f.live_state(), live_before);
}

// The fault shows only when the schema routine meets the narrow services table, and that has to
// happen before the user is asked. The queued yes stays unused, the error is the one message, and
// neither a snapshot nor a staged file remains.
TEST(RestoreFlow, ACopyTheSchemaRoutineCannotTakeIsRefusedBeforeTheQuestion) {
    Flow f;
    const QString copy = f.path_in("odd.db");
    f.backups.backup_to(copy);
    // Valid by every test, but the seed of the price list cannot go into this table.
    run_sql(copy, "DROP TABLE services; CREATE TABLE services(id INTEGER PRIMARY KEY);");
    f.add_order("ZT-0007", f.add_customer("Живой", "+7"));
    const QString before = f.live_state();
    f.prompter.open_files = {{copy}};
    f.prompter.answers = {true};
    data_transfer::restore_database(f.ctx, nullptr, [] { ADD_FAILURE(); });

    ASSERT_EQ(f.prompter.messages.size(), 1u);
    EXPECT_EQ(f.prompter.messages[0].kind, Kind::Error);
    EXPECT_TRUE(f.prompter.messages[0].text.startsWith(
        "Восстановление не выполнено: копия не подходит к этой версии программы: table services has no column"))
        << f.prompter.messages[0].text.toStdString();
    EXPECT_EQ(f.live_state(), before);
    EXPECT_TRUE(f.before_import_files().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(f.backups.staging_path()));
}

// Calls replace_live directly, so the failure comes after the live data has been overwritten. The
// staged file lacks ZT-0007; finding it again, along with the 4 services, shows that the snapshot
// went back. The exception carries the bare SQLite text, without the opening that the restore
// dialog adds.
TEST(RestoreFlow, WhenTheSchemaRoutineFailsAfterTheCopyTheSnapshotIsPutBack) {
    Flow f;
    // A staged file that skipped the staging's checks: the live side still puts its snapshot back.
    const QString staged = f.path_in("odd.db");
    f.backups.backup_to(staged);
    run_sql(staged, "DROP TABLE services; CREATE TABLE services(id INTEGER PRIMARY KEY);");
    f.add_order("ZT-0007", f.add_customer("Живой", "+7"));
    const QString before = f.live_state();
    try {
        f.backups.replace_live(staged);
        ADD_FAILURE() << "replaced";
    } catch (const TransferError& e) {
        EXPECT_TRUE(e.text().startsWith("table services has no column")) << e.text().toStdString();
    }
    EXPECT_EQ(f.live_state(), before);
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM services").toInt(), 4);
}

// Restores one copy twice, declined and then accepted. Both runs must delete the staged file, and
// at the end its folder is empty, so no second copy of the customers' data lies about.
TEST(RestoreFlow, TheStagedCopyGoesWhenTheRestoreEndsEitherWay) {
    Flow f;
    const QString copy = f.path_in("chosen.db");
    f.backups.backup_to(copy);
    const QString staged = f.backups.staging_path();
    // Answered no, and answered yes.
    f.prompter.open_files = {{copy}, {copy}};
    f.prompter.answers = {false, true};
    data_transfer::restore_database(f.ctx, nullptr, [] { ADD_FAILURE(); });
    EXPECT_FALSE(QFileInfo::exists(staged));
    bool signed_out = false;
    data_transfer::restore_database(f.ctx, nullptr, [&] { signed_out = true; });
    EXPECT_TRUE(signed_out);
    EXPECT_FALSE(QFileInfo::exists(staged));
    EXPECT_TRUE(files_in(QFileInfo(staged).absolutePath()).isEmpty());
}

// The first name gets .csv added; the second lies in a folder that does not exist, so that export
// ends in an error. The order has no phone: export writes it all the same, but import requires the
// field and refuses row 2.
TEST(ExportFlow, ProposesTodaysNameNamesTheFileAndTheOrdersAndReportsAFailure) {
    Flow f;
    f.add_order("ZT-0001", f.add_customer("Иванов", ""));
    f.prompter.save_files = {f.path_in("orders"), f.path_in("нет/orders.csv")};
    data_transfer::export_csv(f.ctx, nullptr);
    EXPECT_EQ(f.prompter.proposed_names.first(), QDir::home().filePath("repairs_2026-12-20.csv"));
    EXPECT_EQ(f.prompter.picker_filters.first(), QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(f.prompter.texts(), QStringList{"Выгружено заказов: 1.\nФайл: " + f.path_in("orders.csv")});
    EXPECT_TRUE(QFileInfo::exists(f.path_in("orders.csv")));

    f.prompter.clear();
    data_transfer::export_csv(f.ctx, nullptr);
    ASSERT_EQ(f.prompter.messages.size(), 1u);
    EXPECT_EQ(f.prompter.messages[0].kind, Kind::Error);
    EXPECT_TRUE(f.prompter.last().startsWith("Экспорт не выполнен: ")) << f.prompter.last().toStdString();

    // The empty phone is written as it is and refused on the way back.
    f.prompter.clear();
    f.prompter.open_files = {{f.path_in("orders.csv")}};
    data_transfer::import_orders_csv(f.ctx, nullptr, [] { ADD_FAILURE(); });
    EXPECT_EQ(f.prompter.texts(), QStringList{"Импорт отменён. Исправьте ошибки:\nСтрока 2: не заполнены обязательные "
                                              "поля\nВсего ошибок: 1"});
}

// The file holds the same three orders as the database, so the import adds 0 and skips 3.
// Declining must neither take a snapshot nor refresh. Accepting takes the snapshot even though
// nothing new comes in, and refreshes once. The prompter is not cleared in between, so the
// question appears twice.
TEST(ImportFlow, ARoundTripAddsNothingAndCountsEveryOrderAsADuplicate) {
    Flow f;
    const qint64 c = f.add_customer("Иванов", "+7 900");
    f.add_order("ZT-0001", c);
    f.add_order("ZT-0002", c);
    f.add_order("ZT-0003", c);
    const QString file = f.path_in("orders.csv");
    OrderCsv(f.db()).export_to(file);
    const QString before = f.live_state();

    int refreshed = 0;
    f.prompter.open_files = {{file}, {file}};
    f.prompter.answers = {false, true};
    data_transfer::import_orders_csv(f.ctx, nullptr, [&] { ++refreshed; });  // no: nothing, no snapshot
    EXPECT_TRUE(f.before_import_files().isEmpty());
    data_transfer::import_orders_csv(f.ctx, nullptr, [&] { ++refreshed; });

    EXPECT_EQ(f.prompter.picker_filters.first(), QStringLiteral("Экспорт заказов CSV (*.csv)"));
    ASSERT_EQ(f.before_import_files().size(), 1);
    const QString snapshot = QDir(f.backups.backups_dir()).filePath(f.before_import_files().first());
    const QString question = QStringLiteral(
        "Прочитано заказов: 3. Существующие номера будут пропущены. CSV не восстанавливает оплаты, начисления "
        "зарплаты, мастеров и вложения. Импортировать?");
    EXPECT_EQ(f.prompter.texts(),
              (QStringList{question, question, "Добавлено: 0. Пропущено дублей: 3.\nКопия до импорта: " + snapshot}));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(f.live_state(), before);
}

// Each case must end in a single message, with no question, snapshot or new row. The queued yes
// would let an import go ahead if a question were asked by mistake.
TEST(ImportFlow, RefusalsOfTheWholeFile) {
    Flow f;
    const QString file = f.path_in("in.csv");
    const QByteArray bad = "ZT-1;2025-03-14;Иванов;+7;Ноутбук;;;x;Новый;-1\r\n";
    struct Case {
        QByteArray bytes;
        QString text;
    };
    QByteArray many = HEADER_LINE;
    // 25 faulty rows and a good one. The message lists the first 20, rows 2 to 21, but counts all
    // 25, and the good row is not imported by itself.
    for (int i = 0; i < 25; ++i) many += bad;
    many += "ZT-9;2025-03-14;Иванов;+7;Ноутбук;;;x;Новый;1\r\n";
    QStringList listed;
    for (int i = 0; i < 20; ++i) listed << QStringLiteral("Строка %1: некорректная сумма").arg(i + 2);
    // Blank lines are not orders, and a leading UTF-8 mark is no part of the header. 0xC7 opens a
    // two-byte UTF-8 sequence that 0xE0 cannot continue, so the fault lies at offset 0. The
    // unclosed quote is in record 2 because the header is record 1.
    const Case cases[] = {
        {many, "Импорт отменён. Исправьте ошибки:\n" + listed.join('\n') + "\nВсего ошибок: 25"},
        {HEADER_LINE, "В файле нет заказов."},
        {"\xEF\xBB\xBF" + HEADER_LINE + "\r\n\r\n", "В файле нет заказов."},
        {QByteArray(HEADER_LINE).replace(';', ','), "Импорт не выполнен: " + data_import::HEADER_ERROR},
        {"\xC7\xE0\xEA\xE0\xE7;\xC4\xE0\xF2\xE0\r\n",
         "Импорт не выполнен: файл не в кодировке UTF-8: недопустимый байт 0xC7 по смещению 0"},
        {HEADER_LINE + "ZT-1;\"2025-03-14;Иванов\r\n",
         "Импорт не выполнен: CSV повреждён: кавычка в записи 2 не "
         "закрыта до конца файла"},
    };
    for (const Case& c : cases) {
        f.prompter.clear();
        write_bytes(file, c.bytes);
        f.prompter.open_files = {{file}};
        f.prompter.answers = {true};
        data_transfer::import_orders_csv(f.ctx, nullptr, [] { ADD_FAILURE(); });
        EXPECT_EQ(f.prompter.texts(), QStringList{c.text});
    }
    f.prompter.clear();
    f.prompter.open_files = {{f.path_in("missing.csv")}};
    data_transfer::import_orders_csv(f.ctx, nullptr, [] { ADD_FAILURE(); });
    EXPECT_TRUE(f.prompter.last().startsWith("Импорт не выполнен: не удалось открыть файл"))
        << f.prompter.last().toStdString();

    f.ctx.user = make_user(f.db(), QStringLiteral("manager"), QStringLiteral("anna"));
    f.prompter.clear();
    data_transfer::import_orders_csv(f.ctx, nullptr, [] { ADD_FAILURE(); });
    EXPECT_EQ(f.prompter.texts(), QStringList{"Импорт доступен только администратору."});
    EXPECT_EQ(f.count("repairs"), 0);
    EXPECT_TRUE(f.before_import_files().isEmpty());
}

// The file is tried twice. The space in 1 000,50 is not taken as a thousands separator, and that
// one value stops both orders. With 1000,50 the file goes through and the decimal comma gives a
// final_cost of 1000.5.
TEST(ImportFlow, AFileAsASpreadsheetProgramWritesItImports) {
    Flow f;
    // No mark, quotes around every field with a separator, a doubled quote, line breaks in a
    // field, a decimal comma, blanks around values.
    const QByteArray file_text =
        "Заказ;Дата;Клиент;Телефон;Тип;Бренд;Модель;Неисправность;Статус;Сумма\n"
        "ZT-0100;2025-03-14;\"Орлова; Анна\";+7 900 111-22-33;Смартфон;Apple;iPhone;\"Экран \"\"в сетку\"\"\n"
        "и не заряжается\";Готов;\"1 000,50\"\n"
        "ZT-0101; 2025-03-15 ;\"Орлова; Анна\";+7 900 111-22-33;Планшет;;;Не включается; Новый ;\"2500,5\"\n";
    write_bytes(f.path_in("sheet.csv"), file_text);
    f.prompter.open_files = {{f.path_in("sheet.csv")}};
    data_transfer::import_orders_csv(f.ctx, nullptr, [] {});
    EXPECT_EQ(f.prompter.texts(), QStringList{"Импорт отменён. Исправьте ошибки:\nСтрока 2: «1 000,50» не является "
                                              "числом\nВсего ошибок: 1"});

    write_bytes(f.path_in("sheet.csv"), QByteArray(file_text).replace("1 000,50", "1000,50"));
    f.prompter.clear();
    f.prompter.open_files = {{f.path_in("sheet.csv")}};
    f.prompter.answers = {true};
    data_transfer::import_orders_csv(f.ctx, nullptr, [] {});
    EXPECT_TRUE(f.prompter.last().startsWith("Добавлено: 2. Пропущено дублей: 0.\nКопия до импорта: "))
        << f.prompter.last().toStdString();
    const Row r = *f.db().one(
        "SELECT r.*, c.full_name, c.phone FROM repairs r JOIN customers c ON c.id = r.customer_id "
        "WHERE ticket_no = 'ZT-0100'");
    EXPECT_EQ(r.text(u"full_name"), QStringLiteral("Орлова; Анна"));
    EXPECT_EQ(r.text(u"issue"), QStringLiteral("Экран \"в сетку\"\nи не заряжается"));
    EXPECT_EQ(r.real(u"final_cost"), 1000.5);
    EXPECT_EQ(f.db().one("SELECT * FROM repairs WHERE ticket_no = 'ZT-0101'")->text(u"received_at"), "2025-03-15");
    // Both rows carry the same name and phone, so they share one customer.
    EXPECT_EQ(f.count("customers"), 1);
}

// The order of calls matters: auto_backup, finish_backup, processEvents, and only then are the
// folder and messages read. Without processEvents a posted warning would stay in the queue, and
// finding no messages would prove nothing.
TEST(AutoBackup, TheMainWindowTakesACopySilentlyAndWarnsOnlyOfADamagedOne) {
    UiHarness h;
    h.crm().auto_backup();
    h.crm().finish_backup();
    QApplication::processEvents();  // the warning comes back to the window's thread
    const QString dir = QDir(h.tdb.dir()).filePath("backups");
    const QStringList files = files_in(dir);
    EXPECT_EQ(files, QStringList{"zentaro_20261220_103000.db"});
    EXPECT_TRUE(h.prompter.messages.empty());

    damage_pages(h.tdb.path());
    // Gives the second copy its own name. The unchanged listing then means that the damaged copy
    // was dropped and the good one kept.
    h.tdb.clock.advance(5);
    h.crm().auto_backup();
    h.crm().finish_backup();
    QApplication::processEvents();  // the warning comes back to the window's thread
    EXPECT_EQ(files_in(dir), files);
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.prompter.last(), QStringLiteral("Автоматическая резервная копия не сохранена.\n") + DAMAGED_COPY);
}

TEST(AutoBackup, ACopyThatCannotBeWrittenIsSilent) {
    UiHarness h;
    // A plain file takes the place of the backups folder, so nothing can be created under that
    // path, whatever rights the user running the tests has.
    QFile blocker(QDir(h.tdb.dir()).filePath("backups"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    h.crm().auto_backup();
    h.crm().finish_backup();
    QApplication::processEvents();  // the warning comes back to the window's thread
    EXPECT_TRUE(h.prompter.messages.empty());
}
