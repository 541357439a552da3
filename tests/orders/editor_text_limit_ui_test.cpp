// The editor's multi-line fields and their limit of characters.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "app/crm_window.h"
#include "order_fixture.h"
#include "orders/repair_editor_page.h"
#include "support/ui_harness.h"

// The five multi-line fields hold 20 000 characters: a paste past that is cut (and said so),
// typing into a full field types nothing; a longer stored text still loads whole.
TEST(RepairEditorUi, MultiLineFieldsHoldTwentyThousandCharacters) {
    UiHarness h;
    RepairEditorPage& e = *h.crm().editor();
    h.crm().show();
    const int limit = OrderSaver::MAX_TEXT_LENGTH;
    ASSERT_EQ(limit, 20000);
    const struct {
        qsizetype before;  // characters in the field
        bool select_all;   // the paste replaces them
        qsizetype pasted;
        qsizetype after;
        bool note;
    } cases[] = {
        {0, false, 250000, limit, true},    {3, false, limit - 3, limit, false},   {3, false, limit - 2, limit, true},
        {limit, true, limit, limit, false}, {limit, true, limit + 1, limit, true}, {limit, false, 1, limit, true},
        {10, false, 100, 110, false},
    };
    for (QPlainTextEdit* field : {e.e_issue, e.e_diag, e.e_work, e.e_parts, e.e_notes})
        for (const auto& c : cases) {
            h.prompter.messages.clear();
            field->setPlainText(QString(c.before, QLatin1Char('a')));
            QTextCursor cursor = field->textCursor();
            if (c.select_all)
                cursor.select(QTextCursor::Document);
            else
                cursor.movePosition(QTextCursor::End);
            field->setTextCursor(cursor);
            QGuiApplication::clipboard()->setText(QString(c.pasted, QChar(0x0416)));
            field->paste();
            EXPECT_EQ(field->toPlainText().size(), c.after) << c.before << " + " << c.pasted;
            if (c.note)
                EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info),
                          QStringList{"Вставленный текст обрезан: в поле помещается не больше 20 000 символов."})
                    << c.before << " + " << c.pasted;
            else
                EXPECT_TRUE(h.prompter.messages.empty()) << c.before << " + " << c.pasted;
        }

    // A full field takes no typed character, not even a line break; deleting still works.
    e.e_issue->setPlainText(QString(limit, QLatin1Char('a')));
    e.e_issue->moveCursor(QTextCursor::End);
    QTest::keyClicks(e.e_issue, QStringLiteral("xyz"));
    QTest::keyClick(e.e_issue, Qt::Key_Return);
    EXPECT_EQ(e.e_issue->toPlainText(), QString(limit, QLatin1Char('a')));
    QTest::keyClick(e.e_issue, Qt::Key_Backspace);
    QTest::keyClicks(e.e_issue, QStringLiteral("xyz"));
    EXPECT_EQ(e.e_issue->toPlainText(), QString(limit - 1, QLatin1Char('a')) + "x");

    // A stored text longer than the limit (an import) loads whole: nothing stored is lost.
    OrderForm f = intake_form(h.db().next_ticket());
    f.issue = QString(limit + 500, QLatin1Char('b'));
    const SaveResult r = OrderSaver(h.db(), h.tdb.clock, h.user).save(f, {});
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    e.load_editor(r.repair_id);
    EXPECT_EQ(e.e_issue->toPlainText(), f.issue);
    EXPECT_TRUE(h.prompter.texts(FakePrompter::Kind::Info).isEmpty());
}
