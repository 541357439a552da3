// The day's close of the till: figures per payment method, the record, and its document.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "common/formats.h"
#include "documents/shift_close_pdf.h"
#include "money/shift_close.h"
#include "support/test_db.h"

namespace {

// A null method is stored as SQL NULL, which is not the same as the text "Не выбран"; the figures
// must treat both as unmarked. The direction is in the kind, so an expense is passed as a positive
// amount.
void cash(DB& db, const char* kind, double amount, const char* method) {
    db.exec(
        "INSERT INTO cash(entry_date, kind, category, amount, comment, created_by, created_at, payment_method) "
        "VALUES('2026-12-20', ?, 'Прочее', ?, '', 1, '2026-12-20 10:00:00', ?)",
        {QString::fromUtf8(kind), amount, method ? QVariant(QString::fromUtf8(method)) : QVariant()});
}

// The order of the members matters: admin is read from the database that t opens, and members are
// initialised in the order they are declared.
struct CloseFixture {
    TestDb t;
    UserRecord admin = admin_user(t.db());
    DB& db() { return t.db(); }
    // Takes the figures at the moment of closing, so they cannot be out of date. Tests about stale
    // figures call ShiftClose::close themselves with figures read earlier.
    ShiftCloseResult close(const QString& counted, const QString& comment = {}) {
        return ShiftClose::close(db(), t.clock, admin, ShiftClose::current(db()), counted, comment);
    }
};

// Follows two shifts in a row. Cash and unmarked rows count towards the drawer, the other methods
// are only reported, and the second shift must open with what was counted at the end of the first.
TEST(ShiftClose, FiguresPerMethodAgainstSumsByHand) {
    CloseFixture fx;
    DB& db = fx.db();
    cash(db, "Доход", 100, "Не выбран");  // manual entry
    cash(db, "Расход", 30, "Не выбран");  // manual expense
    cash(db, "Расход", 200, nullptr);     // an older row without a method
    cash(db, "Доход", 500, "Наличные");
    // A correction is income with a minus sign, so it lowers the cash figure without becoming an
    // expense.
    cash(db, "Доход", -120.25, "Наличные");  // a correction through the till
    cash(db, "Доход", 700, "Карта");
    cash(db, "Доход", 250.5, "СБП");
    cash(db, "Доход", 1000, "Банковский перевод");
    cash(db, "Доход", 300, "Смешанная оплата");
    cash(db, "Расход", 45.1, "Карта");  // a refund to a card

    const ShiftFigures f = ShiftClose::current(db);
    EXPECT_EQ(f.previous_close_id, 0);
    EXPECT_EQ(f.rows, 10);
    EXPECT_EQ(f.opening, 0);
    EXPECT_EQ(f.cash, 500 - 120.25);
    // The manual rows and the old one without a method fall together: 100 - 30 - 200 = -130.
    EXPECT_EQ(f.unmarked, 100 - 30 - 200);
    // Rounded because 45.1 has no exact binary form, and the raw difference might miss the stored
    // figure by a tiny fraction.
    EXPECT_EQ(f.card, formats::round2(700 - 45.1));
    EXPECT_EQ(f.sbp, 250.5);
    EXPECT_EQ(f.transfer, 1000);
    EXPECT_EQ(f.mixed, 300);
    EXPECT_EQ(f.expected_cash(), 249.75);  // 0 + 379.75 - 130

    // Moves the test clock on from 10:30, so the close is stamped 11:30.
    fx.t.clock.advance(3600);
    // Spaces around both fields are trimmed and the comma is read as a decimal point.
    const ShiftCloseResult r = fx.close(QStringLiteral(" 230,5 "), QStringLiteral("  Не хватает чека  "));
    ASSERT_TRUE(r.id) << r.refusal.toStdString();
    const auto rec = ShiftClose::read(db, *r.id);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->closed_by, "Администратор");
    EXPECT_EQ(rec->closed_at, "2026-12-20 11:30:00");
    EXPECT_EQ(rec->expected, 249.75);
    EXPECT_EQ(rec->counted, 230.5);
    // Counted less expected, 230.5 - 249.75, so a shortage is negative.
    EXPECT_EQ(rec->difference, -19.25);
    EXPECT_EQ(rec->comment, "Не хватает чека");
    EXPECT_TRUE(rec->figures.same_as(f));
    EXPECT_EQ(ShiftClose::last_close_text(rec),
              "Последнее закрытие смены: 20.12.2026 11:30, Администратор. Ожидалось 249.75, пересчитано 230.50");
    EXPECT_EQ(ShiftClose::difference_text(*rec), "расхождение -19.25");

    // The next shift starts from the cash counted and counts only the rows after the close.
    cash(db, "Доход", 1500, "Наличные");
    cash(db, "Расход", 100, "Не выбран");
    cash(db, "Доход", 99.99, "СБП");
    const ShiftFigures next = ShiftClose::current(db);
    EXPECT_EQ(next.previous_close_id, *r.id);
    EXPECT_EQ(next.previous_closed_at, "2026-12-20 11:30:00");
    EXPECT_EQ(next.rows, 3);
    EXPECT_EQ(next.opening, 230.5);
    EXPECT_EQ(next.cash, 1500);
    EXPECT_EQ(next.unmarked, -100);
    EXPECT_EQ(next.sbp, 99.99);
    EXPECT_EQ(next.card, 0);
    // 230.5 + 1500 - 100 = 1630.5. The start is the cash counted, not the 249.75 expected, so an
    // old shortage is not carried on; the 99.99 by СБП stays out.
    EXPECT_EQ(next.expected_cash(), 1630.5);
    const ShiftCloseResult second = fx.close(QStringLiteral("1630.5"));
    ASSERT_TRUE(second.id);
    EXPECT_EQ(ShiftClose::last(db)->difference, 0);
    // A shift with no rows closes on the cash left in the drawer.
    const ShiftFigures empty = ShiftClose::current(db);
    EXPECT_EQ(empty.rows, 0);
    EXPECT_EQ(empty.expected_cash(), 1630.5);
}

TEST(ShiftClose, RefusalsWriteNothing) {
    CloseFixture fx;
    DB& db = fx.db();
    cash(db, "Доход", 500, "Наличные");
    // A space inside the number is refused although spaces around it are trimmed, and 1e999 is too
    // large for a double.
    for (const char* typed : {"", "  ", "-1", "abc", "1 500", "1e999"}) {
        const ShiftCloseResult r = fx.close(QString::fromUtf8(typed));
        EXPECT_FALSE(r.id) << typed;
        EXPECT_EQ(r.refusal, ShiftClose::BAD_COUNTED) << typed;
    }
    const UserRecord master = make_user(db, QStringLiteral("master"), QStringLiteral("m1"));
    // The count typed here is valid, so the role is the only ground for the refusal.
    EXPECT_EQ(ShiftClose::close(db, fx.t.clock, master, ShiftClose::current(db), "500", {}).refusal,
              ShiftClose::NO_RIGHT);

    // A row deleted while the dialog was open: the figures shown no longer hold.
    const ShiftFigures shown = ShiftClose::current(db);
    db.exec("DELETE FROM cash");
    EXPECT_EQ(ShiftClose::close(db, fx.t.clock, fx.admin, shown, "500", {}).refusal, ShiftClose::CHANGED);
    // Another close recorded meanwhile.
    cash(db, "Доход", 500, "Наличные");
    const ShiftFigures before_other = ShiftClose::current(db);
    ASSERT_TRUE(fx.close("500").id);
    // The figures still name no previous close, but one has just been recorded. Accepting them
    // would close the same rows twice.
    EXPECT_EQ(ShiftClose::close(db, fx.t.clock, fx.admin, before_other, "500", {}).refusal, ShiftClose::CHANGED);
    // The single record is the close accepted above; the refused attempts added none.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cash_closes").toLongLong(), 1);
}

// Unlike a deleted row, an added one leaves the figures on the screen true for the rows they
// cover. The close is therefore accepted with 500, and the later 70 is neither lost nor counted
// twice.
TEST(ShiftClose, ARowAddedWhileTheDialogWasOpenGoesToTheNextShift) {
    CloseFixture fx;
    DB& db = fx.db();
    cash(db, "Доход", 500, "Наличные");
    const ShiftFigures shown = ShiftClose::current(db);
    cash(db, "Доход", 70, "Наличные");
    const ShiftCloseResult r = ShiftClose::close(db, fx.t.clock, fx.admin, shown, "500", {});
    ASSERT_TRUE(r.id);
    EXPECT_EQ(ShiftClose::read(db, *r.id)->expected, 500);
    EXPECT_EQ(ShiftClose::current(db).cash, 70);
}

TEST(ShiftClose, TheDocumentReadsBackWithTheFigures) {
    CloseFixture fx;
    DB& db = fx.db();
    cash(db, "Доход", 500, "Наличные");
    cash(db, "Доход", 700, "Карта");
    cash(db, "Расход", 30, "Не выбран");
    // The comment holds characters that mean something in markup. They must reach the page as
    // typed, not vanish as a tag.
    const ShiftCloseResult r = fx.close("460", QStringLiteral("Размен <100> & сдача"));
    ASSERT_TRUE(r.id);
    const QString path = ShiftClosePdf::generate(db, fx.t.dir(), *r.id);
    EXPECT_EQ(QFileInfo(path).fileName(), "shift_close_1.pdf");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(fx.t.dir() + "/documents").absoluteFilePath());
    // The document shows the takings, so group and others get no read access.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // pdfinfo and pdftotext are external programs and must be installed. If one cannot start,
    // waitForFinished returns false and the test fails.
    QProcess p;
    p.start("pdfinfo", {path});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains("(A4)")) << info.toStdString();
    p.start("pdftotext", {"-layout", path, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The layout mode pads columns with spaces; simplified() shrinks each run to one, so a label
    // and its amount can be found as a single string.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    // Expected is 500 - 30 = 470 and the difference 460 - 470 = -10. The card's 700 is printed but
    // is no part of either.
    for (const char* expected :
         {"Закрытие смены", "Закрытие № 1 от 20.12.2026 10:30, смена с начала журнала", "Закрыл: Администратор",
          "Записей кассы за смену: 3", "Наличные 500.00", "Без способа оплаты (ручные записи, выплаты) -30.00",
          "Ожидается наличных в кассе 470.00", "Пересчитано наличных 460.00", "Расхождение -10.00", "Карта 700.00",
          "СБП 0.00", "Банковский перевод 0.00", "Смешанная оплата 0.00", "Комментарий: Размен <100> & сдача"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

}  // namespace
