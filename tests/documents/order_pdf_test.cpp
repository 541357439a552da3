// The order documents read back with poppler's tools and zbarimg.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "documents/document_files.h"
#include "documents/order_documents.h"
#include "documents/order_pdf.h"
#include "orders/order_fixture.h"

namespace {

// What a command prints; the test fails when it cannot be run.
QString run(const QString& program, const QStringList& args) {
    // The wait fails both when the program cannot be started and when it runs longer than 30
    // seconds. The checks are EXPECT and not ASSERT because a function that returns a value cannot
    // use the latter; after a failure the caller goes on with whatever was printed. A non-zero
    // exit code fails the test too and shows the program's error output.
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString() << " did not run";
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text in its physical layout, so that a table row reads as one line.
QString text_of(const QString& pdf, int page = 0) {
    // Page 0 stands for the whole document. A positive page is passed as both first and last page,
    // and the final dash sends the text to standard output instead of a file.
    QStringList args{"-layout"};
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return run("pdftotext", args << pdf << "-");
}

// The text with every run of blanks and line ends made one blank.
QString flat(const QString& text) { return text.simplified(); }

// The top of the first word with this text, in points from the top of page 1.
double word_top(const QString& pdf, const QString& word) {
    // With -bbox pdftotext writes one word element per word, with its box in points measured
    // downwards from the top. The word is matched whole and escaped, so punctuation such as the
    // colon in «Адрес:» belongs to it. Without a match the test fails and 0 is returned.
    const QString html = run("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    const QRegularExpression re(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>") +
                                QRegularExpression::escape(word) + QStringLiteral("</word>"));
    const QRegularExpressionMatch m = re.match(html);
    EXPECT_TRUE(m.hasMatch()) << word.toStdString();
    return m.captured(1).toDouble();
}

// Returns 0 when pdfinfo prints no page count, so a check for a minimum number of pages fails
// instead of passing by chance.
int pages_of(const QString& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Adds to the saver fixture what a document needs: an order with known device details, priced
// lines, and a one-call way to write a PDF. The details set in order() come back literally in the
// expected texts, for example 30 warranty days and the estimate of 1500.
struct PdfFixture : SaverFixture {
    qint64 order(const QString& ticket = QStringLiteral("ZT-0001")) {
        OrderForm f = intake_form(ticket);
        f.serial_no = QStringLiteral("SN-42");
        f.imei = QStringLiteral("356938035643809");
        f.appearance = QStringLiteral("Царапина на крышке");
        f.estimated_cost = QStringLiteral("1500");
        f.warranty_days = QStringLiteral("30");
        return create(f);
    }
    // Writes the row straight into the table, so no saver code recalculates the order. Tests that
    // need a final cost set it with their own UPDATE, which lets the sum of the lines and the
    // final cost differ on purpose. The type is stored as service or part and printed as «Работа»
    // or «Запчасть».
    void add_line(qint64 id, const char* type, const QString& name, double qty, double price) {
        db().exec(
            "INSERT INTO repair_items(repair_id, item_type, name, qty, unit_price, created_at) "
            "VALUES(?, ?, ?, ?, ?, '2026-12-20 10:00:00')",
            {id, QString::fromLatin1(type), name, qty, price});
    }
    // Builds a new OrderPdf for each call, so changes made to the database between two calls show
    // up in the second file. The same order and kind lead to the same path, and the later file
    // replaces the earlier one.
    QString make(qint64 id, const QString& kind, QVector<FontFiles> fonts = OrderPdf::default_font_files()) {
        return OrderPdf(db(), tdb.dir(), fonts).generate_repair_pdf(id, kind);
    }
};

}  // namespace

TEST(OrderPdf, ReceiptReadsBackWithItsTextsQrCodeAndFonts) {
    PdfFixture f;
    const qint64 id = f.order();
    const QString path = f.make(id, "receipt");
    // The path is the data folder, then documents, then ticket and kind joined by an underscore.
    EXPECT_EQ(path, QDir(f.tdb.dir()).filePath("documents/ZT-0001_receipt.pdf"));
    const QString text = flat(text_of(path));
    // After flattening, a label and its value follow each other, so an entry such as
    // «Неисправность Не включается» checks that the two stand together and not merely that both
    // are present. Fields without content print a dash, as the diagnostics and work entries show.
    for (const char* expected : {"Zentaro Service",
                                 "Адрес:",
                                 "Телефон:",
                                 "ИНН:",
                                 "ОГРН:",
                                 "КВИТАНЦИЯ О ПРИЁМЕ УСТРОЙСТВА",
                                 "Заказ № ZT-0001 от 2026-12-20",
                                 "Клиент Иванов Иван Телефон +7 900 111-22-33",
                                 "Устройство Ноутбук Lenovo IdeaPad",
                                 "IMEI / S/N 356938035643809 SN-42",
                                 "Неисправность Не включается",
                                 "Состояние Царапина на крышке",
                                 "Диагностика — Выполнено —",
                                 "Внешнее состояние: Царапина на крышке",
                                 "Устройство принято для диагностики/ремонта.",
                                 "Заявленная неисправность: Не включается",
                                 "Предварительная стоимость: 1500.00 ₽",
                                 "Окончательная стоимость и сроки могут быть уточнены после диагностики.",
                                 "Клиент: __________________ / Иванов Иван",
                                 "Сервис: __________________",
                                 "КОРЕШОК КВИТАНЦИИ СЕРВИСА",
                                 "Заказ ZT-0001 от 2026-12-20",
                                 "Клиент / телефон Иванов Иван / +7 900 111-22-33",
                                 "S/N / состояние SN-42 / Царапина на крышке"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // No row 5 and no lines table on the receipt.
    for (const char* absent : {"Гарантия", "Оплачено", "Наименование", "Итого:"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;

    // A4 is 210 x 297 mm, which makes 595.3 x 841.9 points. The pattern allows 841 or 842 with or
    // without decimals, as the printed rounding may vary.
    const QString info = run("pdfinfo", {path});
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))
        << info.toStdString();
    EXPECT_EQ(pages_of(path), 1);

    const QString fonts = run("pdffonts", {path});
    // pdffonts prints one row per font, so the filtered rows show how often each face was put into
    // the file.
    const QStringList rows = fonts.split('\n').filter("DejaVuSans");
    // The blank required after the name keeps out DejaVuSans-Bold, which begins the same way. A
    // subset font carries a tag and a plus sign before its name, hence the second form. One row
    // each for regular and bold means that no face is embedded twice.
    EXPECT_TRUE(rows.filter(QRegularExpression("DejaVuSans\\s")).size() == 1 ||
                rows.filter(QRegularExpression("\\+DejaVuSans\\s")).size() == 1)
        << fonts.toStdString();
    EXPECT_EQ(rows.filter("DejaVuSans-Bold").size(), 1) << fonts.toStdString();
    // Embedded, with a Unicode map for the text.
    for (const QString& row : rows)
        EXPECT_TRUE(row.contains(QRegularExpression("Identity-H\\s+yes\\s+\\w+\\s+yes"))) << row.toStdString();

    QTemporaryDir png;
    // The page is turned into an image and decoded like a scan, so size, contrast and quiet zone
    // of the code are tested along with its content. For a document of one page pdftoppm appends
    // -1 to the given name.
    run("pdftoppm", {"-r", "150", "-png", "-f", "1", "-l", "1", path, png.filePath("page")});
    const QString code = run("zbarimg", {"--raw", "-q", png.filePath("page-1.png")}).trimmed();
    // The editor test for scanned codes types this same form into the search field, so a change
    // here has to be made there as well.
    EXPECT_EQ(code, QString("Zentaro CRM | Order ZT-0001 | ID %1").arg(id));
}

TEST(OrderPdf, ActTotalsTheLinesWhileRowFiveShowsTheFinalCost) {
    PdfFixture f;
    // The lines below add up to 1 x 2000 + 2.5 x 200 = 2500, while the final cost is set to 2200.
    // The table total and the closing text must follow the lines, and the row «Оплачено» must
    // follow the final cost.
    const qint64 id = f.order();
    f.add_line(id, "service", "Замена матрицы", 1, 2000);
    f.add_line(id, "part", "Шлейф", 2.5, 200);
    f.db().exec("UPDATE repairs SET final_cost = 2200, status = 'Выдан' WHERE id = ?", {id});
    const QString path = f.make(id, "act");
    EXPECT_EQ(QFileInfo(path).fileName(), "ZT-0001_act.pdf");
    const QString text = flat(text_of(path));
    for (const char* expected :
         {"АКТ ВЫПОЛНЕННЫХ РАБОТ", "Гарантия 30 дней", "Оплачено 2200.00 ₽",
          "Наименование Тип Кол-во Цена Сумма", "Замена матрицы Работа 1 2000.00 2000.00",
          "Шлейф Запчасть 2.5 200.00 500.00", "Итого: 2500.00 ₽", "Работы по заказу № ZT-0001 выполнены.",
          "Итоговая стоимость: 2500.00 ₽", "Гарантия: 30 дней.", "Статус заказа: Выдан"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The stub and the condition paragraph belong to the receipt, and without a discount no
    // discount row may appear.
    EXPECT_FALSE(text.contains("КОРЕШОК"));
    EXPECT_FALSE(text.contains("Внешнее состояние"));
    EXPECT_FALSE(text.contains("Скидка"));
}

// A discounted order never reads as a debt: the cost before the discount, the discount and the
// final cost each stand on their own row, the closing text names the final cost, and every
// amount has two decimals.
TEST(OrderPdf, DiscountedOrderShowsTheCostBeforeTheDiscountAndTheFinalCost) {
    PdfFixture f;
    // The lines make 7000 + 500 = 7500; less the discount of 500 this leaves the final cost of
    // 7000.
    const qint64 with_lines = f.order();
    f.add_line(with_lines, "service", "Замена матрицы", 1, 7000);
    f.add_line(with_lines, "part", "Шлейф", 1, 500);
    f.db().exec("UPDATE repairs SET final_cost = 7000, paid_amount = 7000, discount = 500 WHERE id = ?", {with_lines});
    // Without lines the cost before the discount is worked out backwards: 1800.5 + 200 = 2000.5,
    // printed as the price of the single work row. The odd half also shows that amounts are padded
    // to two decimals.
    const qint64 without_lines = f.order("ZT-0002");
    f.db().exec("UPDATE repairs SET final_cost = 1800.5, discount = 200 WHERE id = ?", {without_lines});
    // One document to print: the order, the kind, and the pieces of flattened text it must
    // contain. A piece that spans several rows also fixes their order.
    struct Case {
        qint64 id;
        const char* kind;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {with_lines,
         "act",
         {"Оплачено 7000.00 ₽", "Замена матрицы Работа 1 7000.00 7000.00",
          "Стоимость до скидки: 7500.00 ₽", "Скидка: 500.00 ₽", "Итого: 7000.00 ₽",
          "Итоговая стоимость: 7000.00 ₽"}},
        {with_lines,
         "handover",
         {"Стоимость до скидки: 7500.00 ₽ Скидка: 500.00 ₽ Итого: 7000.00 ₽"}},
        {without_lines,
         "act",
         {"Оплачено 1800.50 ₽", "Работы по заказу Работа 1 2000.50 2000.50",
          "Стоимость до скидки: 2000.50 ₽ Скидка: 200.00 ₽ Итого: 1800.50 ₽",
          "Итоговая стоимость: 1800.50 ₽"}},
    };
    for (const Case& c : cases) {
        const QString text = flat(text_of(f.make(c.id, c.kind)));
        for (const char* expected : c.expected)
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << c.kind << ": " << expected << "\n"
                                                                    << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8("7500.00 ₽ Итоговая"))) << text.toStdString();
    }
}

TEST(OrderPdf, OrderWithoutLinesPrintsOneWorkRow) {
    PdfFixture f;
    const qint64 id = f.order();
    // With no lines stored, the table gets one row of quantity 1 priced at the final cost, so the
    // total still equals 1800.
    f.db().exec("UPDATE repairs SET final_cost = 1800 WHERE id = ?", {id});
    EXPECT_TRUE(flat(text_of(f.make(id, "act")))
                    .contains(QString::fromUtf8(
                        "Работы по заказу Работа 1 1800.00 1800.00 Итого: 1800.00 ₽")));
    // The recorded work now replaces the standard name of that row and also fills the field
    // «Выполнено», so the same text is expected in two places.
    f.db().exec("UPDATE repairs SET work_done = 'Чистка и замена термопасты' WHERE id = ?", {id});
    const QString text = flat(text_of(f.make(id, "act")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Чистка и замена термопасты Работа 1 1800.00 1800.00")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Выполнено Чистка и замена термопасты")));
}

TEST(OrderPdf, WarrantyAndHandoverHaveFilesOfTheirOwnWithTheirOwnTexts) {
    PdfFixture f;
    const qint64 id = f.order();
    const QString act = f.make(id, "act");
    const QString warranty = f.make(id, "warranty");
    EXPECT_EQ(QFileInfo(warranty).fileName(), "ZT-0001_warranty.pdf");
    // The act is read only after the warranty was written, which would reveal one kind overwriting
    // the other.
    EXPECT_TRUE(flat(text_of(act)).contains(QString::fromUtf8("АКТ ВЫПОЛНЕННЫХ РАБОТ")));
    QString text = flat(text_of(warranty));
    EXPECT_TRUE(text.contains(QString::fromUtf8("ГАРАНТИЙНЫЙ ТАЛОН")));
    EXPECT_FALSE(text.contains(QString::fromUtf8("АКТ ВЫПОЛНЕННЫХ РАБОТ")));
    EXPECT_TRUE(text.contains(QString::fromUtf8(
        "ГАРАНТИЙНЫЕ УСЛОВИЯ Срок гарантии на выполненные работы и установленные детали: 30 дней. Заказ № ZT-0001.")));
    EXPECT_TRUE(
        text.contains(QString::fromUtf8("Условия не ограничивают права клиента, установленные законодательством.")));

    text = flat(text_of(f.make(id, "handover")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("АКТ ПРИЁМА-ПЕРЕДАЧИ")));
    EXPECT_TRUE(text.contains(
        QString::fromUtf8("Устройство передано клиенту по заказу № ZT-0001. Клиент подтверждает получение.")));
    // An unknown kind is the act.
    EXPECT_TRUE(flat(text_of(f.make(id, "letter"))).contains(QString::fromUtf8("АКТ ВЫПОЛНЕННЫХ РАБОТ")));
    // One file per kind, no temporary leftovers.
    EXPECT_EQ(QDir(document_files::documents_dir(f.tdb.dir())).entryList(QDir::Files),
              (QStringList{"ZT-0001_act.pdf", "ZT-0001_handover.pdf", "ZT-0001_warranty.pdf"}));
}

TEST(OrderPdf, TypedMarkupAndEmptyCompanyDetailsPrintAsTheyAre) {
    PdfFixture f;
    const qint64 id = f.order();
    // These characters have a meaning in rich text. Printed as typed, they show that stored values
    // are not taken for markup.
    f.db().exec("UPDATE customers SET full_name = '<b>Ооо & Ко</b>'");
    f.db().exec("UPDATE repairs SET issue = 'Не работает < 1 мин & гаснет' WHERE id = ?", {id});
    // Double braces stand for one literal brace, so {{x}} prints as {x}, while a placeholder with
    // an unknown name such as {foo} is left as it is.
    f.db().exec("UPDATE settings SET value = 'Скидка < 10% & {foo} {{x}}' WHERE key = 'receipt_template'");
    // Removing the keys differs from emptying them: the service name falls back to its default,
    // whereas phone and address leave just their labels.
    f.db().exec("DELETE FROM settings WHERE key IN ('service_name', 'service_phone', 'service_address')");
    const QString path = f.make(id, "receipt");
    const QString raw = text_of(path);
    const QString text = flat(raw);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Клиент <b>Ооо & Ко</b>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Не работает < 1 мин & гаснет")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Скидка < 10% & {foo} {x}")));
    // Company lines: the name's default, an empty line for the legal form, the labels alone.
    QStringList lines = raw.split('\n');
    for (QString& l : lines) l = l.trimmed();
    // Stops the test before the comparison if the header came out shorter than six lines.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(0, 6).join('|'), QString::fromUtf8("Zentaro Service||Адрес:|Телефон:|ИНН:|ОГРН:"))
        << raw.toStdString();
    const double name = word_top(path, "Zentaro"), address = word_top(path, "Адрес:"),
                 phone = word_top(path, "Телефон:");
    // Lines are 14 points apart. The address stands two steps below the name, 2 x 14 = 28, so the
    // empty legal form keeps its height instead of closing up.
    EXPECT_NEAR(address - name, 28, 0.5);
    EXPECT_NEAR(phone - address, 14, 0.5);
}

TEST(OrderPdf, EmptyTemplateLeavesOutItsParagraph) {
    PdfFixture f;
    const qint64 id = f.order();
    // An emptied template is a choice to print nothing and is respected; only a missing key, tried
    // further down, brings the standard text back.
    f.db().exec("UPDATE settings SET value = '' WHERE key IN ('receipt_template', 'act_template')");
    EXPECT_FALSE(flat(text_of(f.make(id, "receipt"))).contains(QString::fromUtf8("Предварительная")));
    EXPECT_FALSE(flat(text_of(f.make(id, "act"))).contains(QString::fromUtf8("Итоговая стоимость")));
    // A missing key takes the standard text.
    f.db().exec("DELETE FROM settings WHERE key = 'act_template'");
    EXPECT_TRUE(
        flat(text_of(f.make(id, "act"))).contains(QString::fromUtf8("Итоговая стоимость: 0.00 ₽")));
}

TEST(OrderPdf, LongLinesTableBreaksAcrossPagesWithItsHeading) {
    PdfFixture f;
    const qint64 id = f.order();
    // Sixty lines at 100 each need more than one page and add up to the 6000.00 checked at the
    // end.
    for (int i = 1; i <= 60; ++i) f.add_line(id, "service", QString("Работа номер %1").arg(i), 1, 100);
    const QString path = f.make(id, "act");
    const int pages = pages_of(path);
    // An ASSERT, because the heading counts below make no sense for a table that fits on one page.
    ASSERT_GE(pages, 2);
    int heading_pages = 0;
    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString page = flat(text_of(path, p));
        // The blank keeps the last word of one page from running into the first word of the next.
        all += page + ' ';
        if (page.contains(QString::fromUtf8("Наименование Тип Кол-во Цена Сумма"))) ++heading_pages;
    }
    // Two pages must both carry the heading; with three or more the expected number is 3.
    EXPECT_EQ(heading_pages, pages < 3 ? 2 : 3);
    for (int i = 1; i <= 60; ++i) EXPECT_EQ(all.count(QString("Работа номер %1 Работа").arg(i)), 1) << i;
    EXPECT_TRUE(all.contains(QString::fromUtf8("Итого: 6000.00 ₽")));
    EXPECT_TRUE(all.contains(QString::fromUtf8("Сервис: __________________")));
}

TEST(OrderPdf, OverlongTextContinuesOnTheNextPage) {
    PdfFixture f;
    const qint64 id = f.order();
    QStringList words;
    // Numbered words make each place in the text recognisable, so a piece lost or printed twice at
    // a page break can be noticed.
    for (int i = 0; i < 900; ++i) words << QString("слово%1").arg(i);
    f.db().exec("UPDATE repairs SET diagnostics = ? WHERE id = ?", {words.join(' '), id});
    const QString path = f.make(id, "act");
    EXPECT_GE(pages_of(path), 2);
    QString all;
    for (int p = 1; p <= pages_of(path); ++p) all += text_of(path, p);
    const QString text = flat(all);
    // First, middle and last word are sampled. The trailing blank ends the number, so a longer
    // number with the same beginning would not be counted.
    for (int i : {0, 450, 899}) EXPECT_EQ(text.count(QString("слово%1 ").arg(i)), 1) << i;
}

TEST(OrderPdf, StandardFontsServeWhenNoFontFileWorks) {
    PdfFixture f;
    const qint64 id = f.order();
    QTemporaryDir dir;
    QFile broken(dir.filePath("broken.ttf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    // Closed before use, so the bytes have reached the disk when the font code opens the file.
    broken.close();
    // Two ways to fail: files that do not exist, and a file that exists but holds no font. Neither
    // may stop the document from being made.
    const QVector<FontFiles> none{{dir.filePath("missing.ttf"), dir.filePath("missing-bold.ttf")},
                                  {broken.fileName(), broken.fileName()}};
    const PdfFonts fallback = OrderPdf::_pdf_fonts(none);
    EXPECT_EQ(fallback.regular_name, "Helvetica");
    EXPECT_EQ(fallback.bold_name, "Helvetica-Bold");
    const QString path = f.make(id, "receipt", none);
    // Cyrillic text must still read back correctly from the file made with the fallback.
    EXPECT_TRUE(flat(text_of(path)).contains(QString::fromUtf8("КВИТАНЦИЯ О ПРИЁМЕ УСТРОЙСТВА")));

    // A broken pair is passed over for the next one; a missing bold file leaves the regular face for both.
    const QString dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Pairs hold the regular file first and the bold one second, and they are tried in order. This
    // part needs DejaVu Sans installed at the path above.
    const PdfFonts next = OrderPdf::_pdf_fonts({{broken.fileName(), broken.fileName()}, {dejavu, dir.filePath("x")}});
    EXPECT_EQ(next.regular_name, "ZTRegular");
    EXPECT_EQ(next.regular.family(), "DejaVu Sans");
    EXPECT_EQ(next.bold.family(), "DejaVu Sans");
    // The missing bold face is not imitated: bold text uses the regular face at normal weight, and
    // the finished PDF accordingly lists no bold font.
    EXPECT_EQ(next.bold.weight(), QFont::Normal);
    const QString fonts = run("pdffonts", {f.make(id, "receipt", {{dejavu, dir.filePath("x")}})});
    EXPECT_FALSE(fonts.contains("DejaVuSans-Bold")) << fonts.toStdString();
}

TEST(DocumentFiles, TicketsBecomeSafeFileNames) {
    // Leading dots are dropped, and other characters unfit for a file name turn into underscores
    // one by one, so «..\..\win» keeps four: backslash, dot, dot, backslash. Letters outside ASCII
    // stay. If nothing is left, a single underscore stands in. Device names that Windows reserves
    // get an underscore in front in either letter case, but only as whole names: COM10 and CONSOLE
    // pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"ZT-0001", "ZT-0001"},   {"ЗК_12", "ЗК_12"},     {"../x", "_x"},    {"..\\..\\win", "____win"},
        {"a/b:c*d?", "a_b_c_d_"}, {".hidden", "hidden"},  {"", "_"},         {"...", "_"},
        {"CON", "_CON"},          {"nul", "_nul"},        {"com1", "_com1"}, {"LPT9", "_LPT9"},
        {"COM10", "COM10"},       {"CONSOLE", "CONSOLE"}, {"a b", "a_b"},    {"№5", "_5"},
    };
    for (const auto& [ticket, expected] : cases)
        EXPECT_EQ(document_files::safe_ticket(QString::fromUtf8(ticket)).toStdString(), expected) << ticket;
    // The cut at 80 characters means that different long tickets can end up with the same name;
    // needs_order_id has to settle such clashes.
    EXPECT_EQ(document_files::safe_ticket(QString(300, 'A')).size(), 80);
    EXPECT_EQ(document_files::file_name("ZT-0001", "receipt"), "ZT-0001_receipt.pdf");
    for (const char* kind : {"receipt", "act", "warranty", "handover", "label"})
        EXPECT_EQ(document_files::file_name("ZT-0001", kind), QString("ZT-0001_%1.pdf").arg(kind));
    EXPECT_EQ(document_files::file_name("ZT-0001", "letter"), "ZT-0001_act.pdf");
    // With an id given, it goes between the ticket and the kind.
    EXPECT_EQ(document_files::file_name("A/B", "warranty", 7), "A_B_7_warranty.pdf");
}

// Orders whose safe tickets coincide, letter case folded, never write one file: the first
// order keeps the short name, every later one gets its id; a ticket that reads like another
// order's id form gets its id too.
TEST(DocumentFiles, TakenNamesGetTheOrderId) {
    // The order under test, the other orders as pairs of id and ticket, and whether its file name
    // must carry the id.
    struct Case {
        const char* ticket;
        qint64 id;
        std::vector<std::pair<qint64, QString>> others;
        bool with_id;
    };
    // The lower id counts as the earlier order and keeps the short name: «..» and «.....» both
    // become an underscore, so order 5 yields to order 2 but not the reverse. A ticket that merely
    // begins like another, ZT-0001 beside ZT-00011, is no clash. A_B_7 with id 2 is earlier than
    // A/B with id 7, yet needs its id, because A_B_7 is what order 7 may be called; with id 6
    // there is no such conflict.
    const Case cases[] = {
        {"ZT-0001", 5, {{1, "ZT-0002"}, {9, "ZT-00011"}}, false},
        {"..", 5, {{2, "....."}}, true},
        {".....", 2, {{5, ".."}}, false},
        {"A_B", 7, {{3, "A/B"}}, true},
        {"A/B", 3, {{7, "A_B"}}, false},
        {"zt-0002", 8, {{4, "ZT-0002"}}, true},
        {"Заказ-1", 8, {{4, "заказ-1"}}, true},
        {"ZT-0002", 4, {{8, "zt-0002"}}, false},
        {"A_B_7", 2, {{7, "A/B"}}, true},
        {"A_B_7", 2, {{6, "A/B"}}, false},
        {QString(90, 'A').toUtf8().constData(), 6, {{5, QString(85, 'a')}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document_files::needs_order_id(c.id, QString::fromUtf8(c.ticket), c.others), c.with_id)
            << c.ticket << " #" << c.id;
}

TEST(OrderPdf, OrdersWithCoincidingFileNamesWriteSeparateFiles) {
    PdfFixture f;
    const qint64 first = f.order("A/B");
    const qint64 second = f.order("A_B");
    // Created under a harmless ticket and renamed directly in the table, because a_b equals A_B
    // when case is ignored and the saver would refuse it.
    const qint64 third = f.order("a-b");
    f.db().exec("UPDATE repairs SET ticket_no = 'a_b' WHERE id = ?", {third});
    const QString a = f.make(first, "act");
    const QString b = f.make(second, "act");
    const QString c = f.make(third, "receipt");
    EXPECT_EQ(QFileInfo(a).fileName(), "A_B_act.pdf");
    EXPECT_EQ(QFileInfo(b).fileName(), QString("A_B_%1_act.pdf").arg(second));
    EXPECT_EQ(QFileInfo(c).fileName(), QString("a_b_%1_receipt.pdf").arg(third));
    // Each file prints its own stored ticket, which proves that the second order did not overwrite
    // the first.
    EXPECT_TRUE(flat(text_of(a)).contains("Заказ № A/B от"));
    EXPECT_TRUE(flat(text_of(b)).contains("Заказ № A_B от"));

    // Pairs whose tickets differ in length before they become file names.
    const auto rename = [&](qint64 id, const QString& ticket) {
        f.db().exec("UPDATE repairs SET ticket_no = ? WHERE id = ?", {ticket, id});
    };
    const qint64 dots = f.order("D1");
    const qint64 fewer_dots = f.order("D2");
    rename(dots, ".....");
    rename(fewer_dots, "..");
    // The ticket of dots becomes one underscore, and the suffix _act.pdf adds the second. The
    // later order shares that underscore and therefore gets its id.
    EXPECT_EQ(QFileInfo(f.make(dots, "act")).fileName(), "__act.pdf");
    EXPECT_EQ(QFileInfo(f.make(fewer_dots, "act")).fileName(), QString("__%1_act.pdf").arg(fewer_dots));
    // Tickets equal ignoring case are refused now; an older file may still hold such pairs.
    const qint64 device = f.order("con");
    const qint64 prefixed = f.order("P1");
    rename(prefixed, "_CON");
    // The name con is reserved and is written as _con, which equals _CON once case is ignored. The
    // clash only exists after both names have been made fit for files, so comparing the tickets
    // themselves would miss it.
    EXPECT_EQ(QFileInfo(f.make(prefixed, "act")).fileName(), QString("_CON_%1_act.pdf").arg(prefixed));
    // Long tickets (stored by an older version) are cut to 80 letters in file names.
    const qint64 longer = f.order("L1");
    const qint64 shorter = f.order("L2");
    rename(longer, QString(90, 'A'));
    rename(shorter, QString(81, 'a'));
    // Tickets of 81 and 90 letters differ, but their first 80 letters agree apart from case. The
    // later order gets its id after the cut, so the id is not cut off.
    EXPECT_EQ(QFileInfo(f.make(shorter, "act")).fileName(), QString(80, 'a') + QString("_%1_act.pdf").arg(shorter));
    EXPECT_EQ(QFileInfo(f.make(longer, "act")).fileName(), QString(80, 'A') + "_act.pdf");
    // Letters outside ASCII fold too, the Kelvin sign to an ASCII k among them.
    const qint64 cyrillic = f.order("ЗАКАЗ-1");
    const qint64 cyrillic_lower = f.order("C2");
    rename(cyrillic_lower, "заказ-1");
    EXPECT_EQ(QFileInfo(f.make(cyrillic_lower, "act")).fileName(), QString("заказ-1_%1_act.pdf").arg(cyrillic_lower));
    EXPECT_EQ(QFileInfo(f.make(cyrillic, "act")).fileName(), "ЗАКАЗ-1_act.pdf");
    const qint64 kelvin = f.order(QString::fromUtf8("\u212A-7"));
    const qint64 plain_k = f.order("K2");
    rename(plain_k, "k-7");
    EXPECT_EQ(QFileInfo(f.make(plain_k, "act")).fileName(), QString("k-7_%1_act.pdf").arg(plain_k));
    // Confirms that the order with the Kelvin sign was stored directly before the other one, which
    // makes it the earlier of the pair and the one that keeps the short name.
    EXPECT_EQ(kelvin + 1, plain_k);
    // A ticket that reads like another order's id form.
    const qint64 lookalike = f.order(QString("A_B_%1").arg(second));
    EXPECT_EQ(QFileInfo(f.make(lookalike, "act")).fileName(), QString("A_B_%1_%2_act.pdf").arg(second).arg(lookalike));
    // The first of the con pair is still without an id, even though the later order clashes with
    // it.
    EXPECT_EQ(QFileInfo(f.make(device, "act")).fileName(), "_con_act.pdf");
}

TEST(OrderPdf, TicketWithPathCharactersStaysInsideDocuments) {
    PdfFixture f;
    const qint64 id = f.order();
    // Set directly in the table, so the test reaches the file naming whatever the saver may do
    // with such a ticket.
    f.db().exec("UPDATE repairs SET ticket_no = '../x' WHERE id = ?", {id});
    const QString path = f.make(id, "receipt");
    const QString docs = QDir(f.tdb.dir()).filePath("documents");
    EXPECT_EQ(QFileInfo(path).absolutePath(), docs);
    EXPECT_EQ(QFileInfo(path).fileName(), "_x_receipt.pdf");
    // This is where the file would land if the ticket were joined to the documents path unchanged:
    // one folder up, under the name x_receipt.pdf.
    EXPECT_FALSE(QFileInfo::exists(QDir(f.tdb.dir()).filePath("x_receipt.pdf")));
    // The printed ticket and the QR text keep the ticket as stored.
    EXPECT_TRUE(flat(text_of(path)).contains("Заказ № ../x от"));
}

TEST(OrderPdf, FailedWriteLeavesNoFileUnderTheName) {
    PdfFixture f;
    const qint64 id = f.order();
    const QString docs = QDir(f.tdb.dir()).filePath("documents");
    // A folder in the file's place cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(docs + "/ZT-0001_receipt.pdf"));
    // The failure must reach the caller as a DocumentError. The folder has to survive untouched,
    // and no partly written file may remain beside it.
    EXPECT_THROW(f.make(id, "receipt"), DocumentError);
    EXPECT_TRUE(QFileInfo(docs + "/ZT-0001_receipt.pdf").isDir());
    EXPECT_EQ(QDir(docs).entryList(QDir::Files).size(), 0);
    try {
        // The id lies beyond the single stored order. The text expected below is the reason that
        // the window puts after «Не удалось открыть документ:».
        OrderPdf(f.db(), f.tdb.dir()).generate_repair_pdf(id + 100, "act");
        ADD_FAILURE() << "no error for a missing order";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.text(), "заказ не найден");
    }
}

namespace {

// A desktop on which no program starts. The attempt is still recorded by the base class before the
// refusal, and last_error supplies the system text expected at the end of the message.
class RefusingDesktop : public FakeDesktop {
public:
    bool start_detached(const QString& program, const QStringList& args) override {
        FakeDesktop::start_detached(program, args);
        return false;
    }
    QString last_error() const override { return QStringLiteral("No such file or directory"); }
};

}  // namespace

TEST(OrderDocuments, OpensWithTheViewerOfEachSystem) {
    FakeDesktop d;
    // On Windows the file is handed over as a path, so it appears in opened_paths and not among
    // the started programs. The other two systems start a command.
    OrderDocuments::open_file(d, "/data/documents/a.pdf", OsKind::Windows);
    OrderDocuments::open_file(d, "/data/documents/a.pdf", OsKind::MacOS);
    OrderDocuments::open_file(d, "/data/documents/a b.pdf", OsKind::Other);
    EXPECT_EQ(d.opened_paths, QStringList{"/data/documents/a.pdf"});
    ASSERT_EQ(d.started.size(), 2u);
    EXPECT_EQ(d.started[0], (std::pair<QString, QStringList>{"open", {"/data/documents/a.pdf"}}));
    // The path with a blank arrives as one argument without added quotes, so it is not split into
    // two.
    EXPECT_EQ(d.started[1], (std::pair<QString, QStringList>{"xdg-open", {"/data/documents/a b.pdf"}}));
}

// A viewer that does not start: the Russian sentence first, then the system's text; without the
// launcher on the machine the sentence says so and names the written file.
TEST(OrderDocuments, ViewerThatDoesNotStartIsExplained) {
    QTemporaryDir bin;
    QFile launcher(bin.filePath("xdg-open"));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write("#!/bin/sh\n");
    launcher.close();
    launcher.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QTemporaryDir empty;
    // PATH belongs to the whole process. Unless it is put back after the loop, later tests could
    // not find pdftotext and the other tools.
    const QByteArray saved_path = qgetenv("PATH");
    // The launcher is found in the first folder and absent from the second. Both messages end with
    // the system's text on a line of its own; only the second adds installation advice and the
    // path of the written file.
    const struct {
        QString path_variable;
        QString text;
    } cases[] = {
        {bin.path(), "не удалось запустить xdg-open\nNo such file or directory"},
        {empty.path(),
         "на компьютере нет программы «xdg-open», которой открываются файлы. Установите её (пакет xdg-utils) или "
         "откройте файл сами: /data/documents/ZT-1_receipt.pdf\nNo such file or directory"},
    };
    for (const auto& c : cases) {
        qputenv("PATH", QFile::encodeName(c.path_variable));
        RefusingDesktop refusing;
        try {
            OrderDocuments::open_file(refusing, "/data/documents/ZT-1_receipt.pdf", OsKind::Other);
            ADD_FAILURE() << "no error for a viewer that does not start";
        } catch (const DocumentError& e) {
            // EXPECT lets the loop go on after a mismatch, so the line that restores PATH is still
            // reached.
            EXPECT_EQ(e.text(), c.text);
        }
    }
    qputenv("PATH", saved_path);
}

// A text over many pages is drawn once: each page holds only its own lines, so the file (and
// the time to make it) grows with the text, not with its square.
TEST(OrderPdf, LongTextGrowsTheFileInProportion) {
    PdfFixture f;
    // Writes a receipt whose issue text has exactly the given length and returns the file size.
    // The length is also part of the ticket, so each call gets an order and a file of its own.
    const auto size_with_issue = [&](qsizetype length) {
        const qint64 id = f.order(QStringLiteral("ZT-%1").arg(length));
        QString text;
        // The words differ by their number, so compression cannot reduce the text to one repeated
        // pattern and hide its growth.
        for (int i = 0; text.size() < length; ++i) text += QStringLiteral("слово%1 ").arg(i);
        f.db().exec("UPDATE repairs SET issue = ? WHERE id = ?", {text.left(length), id});
        return QFileInfo(f.make(id, "receipt")).size();
    };
    // The size without any issue text covers the fixed parts, such as the fonts and the QR code.
    // Subtracting it leaves what the text itself adds.
    const qint64 base = size_with_issue(0);
    const qint64 one = size_with_issue(8000) - base, four = size_with_issue(32000) - base;
    EXPECT_GT(one, 0);
    // Four times the text should add about four times the bytes. Growth with the square would give
    // about sixteen times, so the limit of 6 separates the two and leaves room for the additional
    // pages.
    EXPECT_LT(four, 6 * one) << "8 000 characters: " << one << " bytes, 32 000: " << four;
}

TEST(OrderPdf, DeviceLabelIsOneSmallPageThatScansBack) {
    PdfFixture f;
    const qint64 id = f.order();
    const QString path = OrderPdf(f.db(), f.tdb.dir()).generate_label_pdf(id);
    EXPECT_EQ(QFileInfo(path).fileName(), "ZT-0001_label.pdf");
    const QString info = run("pdfinfo", {path});
    const QRegularExpressionMatch m = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    // The label measures 58 x 40 mm; dividing by 25.4 gives inches, and 72 points make an inch.
    // One point of tolerance covers rounding of the page size.
    EXPECT_NEAR(m.captured(1).toDouble(), 58 / 25.4 * 72, 1.0);  // 164.4 pt
    EXPECT_NEAR(m.captured(2).toDouble(), 40 / 25.4 * 72, 1.0);  // 113.4 pt
    EXPECT_EQ(pages_of(path), 1);
    const QString text = flat(text_of(path));
    for (const char* expected : {"ZT-0001", "Иванов Иван", "Ноутбук Lenovo IdeaPad", "Принят: 2026-12-20"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    QTemporaryDir png;
    // At 300 dots per inch the label is about 685 x 472 pixels, enough for the decoder to read the
    // small code. It must hold the same text as the code on the receipt.
    run("pdftoppm", {"-r", "300", "-png", path, png.filePath("label")});
    EXPECT_EQ(run("zbarimg", {"--raw", "-q", png.filePath("label-1.png")}).trimmed(),
              QString("Zentaro CRM | Order ZT-0001 | ID %1").arg(id));
    // Long names are cut, the label stays one page.
    f.db().exec("UPDATE customers SET full_name = ?", {QString("Очень длинное имя клиента ").repeated(8)});
    EXPECT_EQ(pages_of(OrderPdf(f.db(), f.tdb.dir()).generate_label_pdf(id)), 1);
}
