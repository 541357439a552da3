/*
 * Drives the editor's photo and video panel through a UI harness, from the file picker to the
 * table and on to the program that opens a file. Tests queue picker results and answers in the
 * fake prompter, act through buttons or direct calls, then compare prompts, started commands,
 * table cells and repair_media rows. The fixture begins with a saved order loaded and an empty
 * prompter, so message counts start at zero. A queued picker result that is still there afterwards
 * shows that the picker was never reached.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "app/crm_window.h"
#include "order_fixture.h"
#include "orders/order_media.h"
#include "orders/order_media_widget.h"
#include "orders/repair_editor_page.h"
#include "reference/reference_table_model.h"
#include "support/ui_harness.h"

namespace {

// Missing folders are created first, so two picked files can share a name in different subfolders.
// A failed open is recorded but the path is still returned. QFile closes on return, so the content
// is on disk before the path is used.
QString write_file(const QString& dir, const QString& name, const QByteArray& content = "data") {
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

// Saves as the administrator, whoever is signed in to the harness. EXPECT is used because ASSERT
// cannot appear in a function that returns a value.
qint64 saved_order(UiHarness& h) {
    const SaveResult r = OrderSaver(h.db(), h.tdb.clock, admin_user(h.db())).save(intake_form(), {});
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
    return r.repair_id;
}

QStringList row_cells(const OrderMediaWidget& m, int row) {
    QStringList out;
    for (int c = 0; c < 4; ++c) out << m.model()->index(row, c).data().toString();
    return out;
}

// A missing button ends this helper but not the calling test, which goes on with the failure
// already recorded.
void click(QWidget* root, const QString& text) {
    QPushButton* b = find_button(root, text);
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
}

// Rows are added one by one to a cleared selection, in the order given, so {1, 0} selects the
// lower row first and both stay selected.
void select_rows(OrderMediaWidget& m, std::initializer_list<int> rows) {
    m.table()->clearSelection();
    for (int r : rows)
        m.table()->selectionModel()->select(m.model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// canonicalFilePath() returns an empty string for a missing file, so call this while the copy
// still exists.
std::pair<QString, QStringList> opened_with_xdg(const QString& path) {
    return {QStringLiteral("xdg-open"), {QFileInfo(path).canonicalFilePath()}};
}

struct MediaUi : ::testing::Test {
    UiHarness h;
    QTemporaryDir picked;
    qint64 order = 0;
    RepairEditorPage& editor() { return *h.crm().editor(); }
    OrderMediaWidget& media() { return *editor().media_panel(); }

    void SetUp() override {
        // Fixes the platform choice, so the expected command is xdg-open on whichever system runs
        // the tests.
        media().os = OsKind::Other;
        order = saved_order(h);
        editor().load_editor(order);
        // Comes last so that messages raised while saving or loading do not count in a test.
        h.prompter.clear();
    }
};

}  // namespace

TEST_F(MediaUi, AttachCopiesEachPickedFileWithItsComment) {
    // The first and third files share a name but come from different folders, so a copy that kept
    // the bare name would overwrite the earlier one.
    h.prompter.open_files.push_back({write_file(picked.path() + "/a", QStringLiteral("Фото.JPG")),
                                     write_file(picked.path(), QStringLiteral("clip.MOV")),
                                     write_file(picked.path() + "/b", QStringLiteral("Фото.JPG"))});
    // Answers are used in file order. A dismissed prompt (nullopt) and an empty text both leave
    // the comment empty, and the file is attached either way.
    h.prompter.text_answers = {QStringLiteral("Скол на крышке"), std::nullopt, QString()};
    click(editor().findChild<QWidget*>(QStringLiteral("editorHeader")), QStringLiteral("Фото / видео"));

    EXPECT_EQ(h.prompter.texts(), (QStringList{"Комментарий к файлу «Фото.JPG»:", "Комментарий к файлу «clip.MOV»:",
                                               "Комментарий к файлу «Фото.JPG»:", "Добавлено файлов: 3"}));
    ASSERT_EQ(media().model()->rowCount(), 3);
    EXPECT_EQ(row_cells(media(), 0), (QStringList{"Фото", "Фото.JPG", "Скол на крышке", "2026-12-20 10:30:00"}));
    EXPECT_EQ(row_cells(media(), 1), (QStringList{"Видео", "clip.MOV", "", "2026-12-20 10:30:00"}));
    EXPECT_EQ(row_cells(media(), 2), (QStringList{"Фото", "Фото.JPG", "", "2026-12-20 10:30:00"}));
    const auto rows =
        h.db().all("SELECT file_path, media_type FROM repair_media WHERE repair_id = ? ORDER BY id", {order});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].text(u"media_type"), "video");
    EXPECT_NE(rows[0].text(u"file_path"), rows[2].text(u"file_path"));
    for (const Row& r : rows) EXPECT_TRUE(QFileInfo::exists(r.text(u"file_path")));
    // QDir::count() includes "." and "..", so five entries minus two leaves the three copies.
    EXPECT_EQ(QDir(OrderMedia(h.db(), h.tdb.clock, h.tdb.dir()).order_folder(order)).count() - 2, 3u);

    // Loading the order again lists the same rows.
    editor().load_editor(order);
    EXPECT_EQ(media().model()->rowCount(), 3);
    editor().new_repair();
    EXPECT_EQ(media().model()->rowCount(), 0);
}

TEST_F(MediaUi, AFileThatCannotBeCopiedIsReportedAndTheOthersAreAttached) {
    // This path is never written to disk. It is picked first, so the test also shows that a
    // failure does not stop the files after it.
    const QString missing = QDir(picked.path()).filePath(QStringLiteral("пропал.jpg"));
    h.prompter.open_files.push_back({missing, write_file(picked.path(), QStringLiteral("ok.png"))});
    click(editor().lines_panel(), QStringLiteral("Фото/видео"));
    // Three messages: the error, one comment prompt and the total. No comment is asked for the
    // file that failed.
    ASSERT_EQ(h.prompter.messages.size(), 3u);
    EXPECT_EQ(h.prompter.messages[0].kind, FakePrompter::Kind::Error);
    EXPECT_TRUE(h.prompter.messages[0].text.startsWith("Не удалось добавить пропал.jpg: "))
        << h.prompter.messages[0].text.toStdString();
    // Some reason must follow the prefix, but its wording is left open.
    EXPECT_GT(h.prompter.messages[0].text.size(), QStringLiteral("Не удалось добавить пропал.jpg: ").size());
    EXPECT_EQ(h.prompter.messages[1].text, "Комментарий к файлу «ok.png»:");
    EXPECT_EQ(h.prompter.last(), "Добавлено файлов: 1");
    EXPECT_EQ(count(h.db(), "repair_media"), 1);

    h.prompter.clear();
    h.prompter.open_files.push_back({missing});
    editor().attach_media();
    // A picker that returned files still gets a total, even when none could be copied; a cancelled
    // one gets no message.
    EXPECT_EQ(h.prompter.last(), "Добавлено файлов: 0");

    // A cancelled picker: nothing at all.
    h.prompter.clear();
    editor().attach_media();
    EXPECT_TRUE(h.prompter.messages.empty());
}

TEST_F(MediaUi, RefusalsBeforeThePicker) {
    editor().new_repair();
    h.prompter.clear();
    h.prompter.open_files.push_back({write_file(picked.path(), QStringLiteral("x.jpg"))});
    editor().attach_media();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info), QStringList{"Сначала сохраните ремонт."});
    // The queued result is unused, so the refusal came before the picker opened.
    EXPECT_EQ(h.prompter.open_files.size(), 1u);
}

TEST_F(MediaUi, OpeningUsesTheTopSelectedRowAndOnlyTheOrdersOwnCopies) {
    OrderMedia store(h.db(), h.tdb.clock, h.tdb.dir());
    const QString first = store.copy_into_order(order, write_file(picked.path(), QStringLiteral("a.jpg")));
    store.add_record(order, first, QStringLiteral("a.jpg"), {});
    const QString second = store.copy_into_order(order, write_file(picked.path(), QStringLiteral("b.mp4")));
    store.add_record(order, second, QStringLiteral("b.mp4"), {});
    // A restored or edited database pointing at a program elsewhere.
    store.add_record(order, write_file(picked.path(), QStringLiteral("tool.exe")), QStringLiteral("c.jpg"), {});

    editor().load_editor(order);
    OrderMediaWidget& m = media();
    ASSERT_EQ(m.model()->rowCount(), 3);

    click(editor().lines_panel(), QStringLiteral("Открыть файл"));  // no selection: nothing
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_TRUE(h.desktop.started.empty());

    // Row 0 is selected last but its file opens, so the position in the table decides, not the
    // order of selection.
    select_rows(m, {1, 0});
    click(editor().lines_panel(), QStringLiteral("Открыть файл"));
    ASSERT_EQ(h.desktop.started.size(), 1u);
    EXPECT_EQ(h.desktop.started[0], opened_with_xdg(first));

    select_rows(m, {2});
    // The file exists, but its path lies outside the order's folder, and the display name c.jpg
    // does not help it: the answer is the same warning as for a missing file.
    m.open_media();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Файл не найден по сохранённому пути."});
    EXPECT_EQ(h.desktop.started.size(), 1u);

    // A copy removed by hand: the warning, and the row stays.
    h.prompter.clear();
    QFile::remove(second);
    select_rows(m, {1});
    // Row 1 is both selected and double-clicked, so the check holds whichever of the two the
    // handler reads.
    emit m.table()->doubleClicked(m.model()->index(1, 1));
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Файл не найден по сохранённому пути."});
    editor().load_editor(order);
    EXPECT_EQ(m.model()->rowCount(), 3);
}

TEST(MediaUiRights, WithoutTheEditRightMediaOpenButAreNotAdded) {
    UiHarness h(QStringLiteral("manager"), QStringLiteral("viewer"));
    // The right to view is the sole one granted, and it is stored before the sign-in. The order
    // and its file are then created through the saver and the store, not through the editor that
    // this user may not change.
    set_custom_permissions(h.db(), h.user.integer(u"id"), {"repairs.view"});
    h.sign_in(h.user);
    const qint64 order = saved_order(h);
    QTemporaryDir picked;
    OrderMedia store(h.db(), h.tdb.clock, h.tdb.dir());
    const QString copy = store.copy_into_order(order, write_file(picked.path(), QStringLiteral("a.jpg")));
    store.add_record(order, copy, QStringLiteral("a.jpg"), {});

    RepairEditorPage& e = *h.crm().editor();
    e.media_panel()->os = OsKind::Other;
    e.load_editor(order);
    select_rows(*e.media_panel(), {0});
    click(e.lines_panel(), QStringLiteral("Открыть файл"));
    ASSERT_EQ(h.desktop.started.size(), 1u);
    EXPECT_EQ(h.desktop.started[0], opened_with_xdg(copy));
    EXPECT_TRUE(h.prompter.texts(FakePrompter::Kind::Warning).isEmpty());

    h.prompter.open_files.push_back({write_file(picked.path(), QStringLiteral("b.jpg"))});
    e.attach_media();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Нет права изменять ремонт."});
    EXPECT_EQ(h.prompter.open_files.size(), 1u);
    // The one record is the copy stored during setup; the refused attach added nothing.
    EXPECT_EQ(count(h.db(), "repair_media"), 1);
}
