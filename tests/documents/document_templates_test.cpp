/*
 * Checks how a document template becomes the text of a printed document. A template goes through
 * render() together with a sample order row, the settings and a total; fields in braces are filled
 * and formatted, then the result is escaped and its line breaks become <br/>. An unknown field
 * name stays in the text in its braces, while a malformed template comes back whole, with none of
 * its fields filled. Tests change single values of the sample order and leave the rest as they
 * are.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "documents/brace_format.h"
#include "documents/default_templates.h"
#include "documents/document_templates.h"

namespace {

// An order row as OrderReader gives it, with a few values set.
Row order_row(const QVariantMap& values) {
    // QVariant() stands for a NULL column and "" for an empty text; the sample has both, because
    // either must print as nothing.
    QVariantMap m{{"ticket_no", "ZT-0007"},   {"received_at", "2026-03-01 10:15:00"},
                  {"c_name", "Иванов"},       {"c_phone", "+7 900 000-00-00"},
                  {"c_email", QVariant()},    {"device_type", "Ноутбук"},
                  {"brand", "Lenovo"},        {"model", "IdeaPad"},
                  {"serial_no", "SN1"},       {"imei", ""},
                  {"issue", "Не включается"}, {"accessories", QVariant()},
                  {"appearance", "Царапины"}, {"status", "Готов"},
                  {"estimated_cost", 1500.0}, {"final_cost", 2200.0},
                  {"paid_amount", 0.125},     {"warranty_days", 30},
                  {"master_name", QVariant()}};
    // insert() replaces the value of a key that is already there, so a test names only the columns
    // it wants to change.
    for (auto it = values.cbegin(); it != values.cend(); ++it) m.insert(it.key(), it.value());
    // The map's keys come out sorted, and the values are gathered by walking this same list. Names
    // and values therefore line up by position, which Row depends on.
    auto columns = std::make_shared<QStringList>(m.keys());
    QVariantList row;
    for (const QString& k : *columns) row << m.value(k);
    return Row(columns, row);
}

// The total is passed apart from the row: {total} prints 2500.00 here although the row's
// final_cost is 2200.
QString render(const QString& tmpl, const QVariantMap& values = {}, const SettingsMap& settings = {},
               double total = 2500) {
    return DocumentTemplates::render_document_template(tmpl, order_row(values), settings, total);
}

struct Case {
    const char* tmpl;
    const char* expected;  // nullptr: malformed, the template comes back as stored
};

}  // namespace

// An unknown field counts as the text of its own braces, and the format applies to that: {foo} has
// 5 characters, so >8 puts 3 spaces before it and .2 cuts it to "{f". Amounts are text too, so
// {total:.1f} is refused just as {ticket:d} is, while the whole number warranty_days takes .1f.
TEST(BraceTemplates, FormatsFieldsAsTheCommonBraceSyntax) {
    // Some results need working out. Centring puts the odd fill character on the right: 30 in
    // width 7 gets 2 stars before and 3 after. Zeros pad a text on the right, so ZT-0007 in width
    // 10 ends in three more zeros. With 08, the eighth place would be a comma, so one more zero is
    // added and the result has 9 characters. The amount 0.125 lies exactly halfway and goes to the
    // even digit, 0.12.
    const Case cases[] = {
        {"{{ticket}}", "{ticket}"},
        {"}}{{", "}{"},
        {"{foo}", "{foo}"},
        {"{foo:>8}", "   {foo}"},
        {"{foo:010}", "{foo}00000"},
        {"{foo:.2}", "{f"},
        {"{ ticket }", "{ ticket }"},
        {"{0a}", "{0a}"},
        {"Работы по заказу № {ticket} выполнены.", "Работы по заказу № ZT-0007 выполнены."},
        {"Итоговая стоимость: {total} {currency}", "Итоговая стоимость: 2500.00 ₽"},
        {"{warranty_days:03d}", "030"},
        {"{warranty_days:05}", "00030"},
        {"{warranty_days:+d}", "+30"},
        {"{warranty_days: d}", " 30"},
        {"{warranty_days:x}", "1e"},
        {"{warranty_days:#X}", "0X1E"},
        {"{warranty_days:#o}", "0o36"},
        {"{warranty_days:_b}", "1_1110"},
        {"{warranty_days:.1f}", "30.0"},
        {"{warranty_days:%}", "3000.000000%"},
        {"{warranty_days:e}", "3.000000e+01"},
        {"{warranty_days:.3g}", "30"},
        {"{warranty_days:#.3g}", "30.0"},
        {"{warranty_days:.1e}", "3.0e+01"},
        {"{warranty_days:*^7}", "**30***"},
        {"{warranty_days:*=+6}", "+***30"},
        {"{warranty_days:<4}|", "30  |"},
        {"{warranty_days:08,}", "0,000,030"},
        {"{warranty_days:n}", "30"},
        {"{client:>10}", "    Иванов"},
        {"{client:^9}", " Иванов  "},
        {"{client:*<9}", "Иванов***"},
        {"{client:.3}", "Ива"},
        {"{client:s}", "Иванов"},
        {"{ticket:010}", "ZT-0007000"},
        {"{paid_amount}", "0.12"},
        {"{date}", "2026-03-01"},
        {"{email}|{master}|{accessories}", "||"},
        // Malformed or not suiting the value: as stored.
        {"{warranty_days:.2}", nullptr},
        {"{warranty_days:s}", nullptr},
        {"{warranty_days:+c}", nullptr},
        {"{warranty_days:,x}", nullptr},
        {"{total:.1f}", nullptr},
        {"{ticket:d}", nullptr},
        {"{client:=10}", nullptr},
        {"{client:+}", nullptr},
        {"{client:,}", nullptr},
        {"{client:#}", nullptr},
        {"{client:<<<}", nullptr},
        {"{client:.}", nullptr},
        {"{client:,_}", nullptr},
        {"{ticket} {", nullptr},
        {"{ticket} }", nullptr},
        {"{}", nullptr},
        {"{0}", nullptr},
        {"{ticket.upper}", nullptr},
        {"{ticket[0]}", nullptr},
        {"{foo[0]}", nullptr},
        {"{ticket!r}", nullptr},
        {"{ticket!s}", nullptr},
        {"{ticket:>{warranty_days}}", nullptr},
        {"{ticket:99999}", nullptr},
    };
    for (const Case& c : cases) {
        const QString tmpl = QString::fromUtf8(c.tmpl);
        // A refused template is still escaped, so a case such as {client:<<<} is expected with
        // &lt; in place of each sign.
        const QString expected = c.expected ? QString::fromUtf8(c.expected) : DocumentTemplates::escape(tmpl);
        EXPECT_EQ(render(tmpl).toStdString(), expected.toStdString()) << c.tmpl;
    }
}

// The sample's 30 is 0x1E, a control character. 0x1F600 lies above 0xFFFF and takes two UTF-16
// units, so it must come out as a surrogate pair. In width 3 it gets two stars; counting units
// would give only one.
TEST(BraceTemplates, CharacterTypeGivesTheCodePoint) {
    EXPECT_EQ(render(QStringLiteral("{warranty_days:c}")), QString(QChar(0x1E)));
    EXPECT_EQ(render(QStringLiteral("{warranty_days:c}"), {{"warranty_days", 0x1F600}}),
              QString::fromUcs4(U"\U0001F600", 1));
    // Width counts characters, not UTF-16 units.
    EXPECT_EQ(brace::format_value(QString::fromUcs4(U"\U0001F600", 1), QStringLiteral("*>3")),
              QStringLiteral("**") + QString::fromUcs4(U"\U0001F600", 1));
}

TEST(BraceTemplates, NegativeWarrantyKeepsItsSignInFrontOfTheZeros) {
    // The width includes the sign: -3 in width 5 is the minus, three zeros and the digit. In the
    // next check the 0x prefix also comes after the minus.
    EXPECT_EQ(render(QStringLiteral("{warranty_days:05}"), {{"warranty_days", -3}}), "-0003");
    EXPECT_EQ(render(QStringLiteral("{warranty_days:#x}"), {{"warranty_days", -30}}), "-0x1e");
}

TEST(DocumentTemplates, DefaultActAndFixedTextsFillFromTheOrder) {
    // The templates' line breaks have become <br/>, so splitting on it gives the lines back. The
    // act is compared whole, so an added or missing line fails too.
    const QStringList act = render(DEFAULT_ACT_TEMPLATE).split(QStringLiteral("<br/>"));
    EXPECT_EQ(act,
              (QStringList{"Работы по заказу № ZT-0007 выполнены.", "Итоговая стоимость: 2500.00 ₽",
                           "Гарантия: 30 дней.", "Статус заказа: Готов"}));
    const QStringList receipt = render(DEFAULT_RECEIPT_TEMPLATE).split(QStringLiteral("<br/>"));
    // value() gives an empty string when the index is out of range, so a receipt that is too short
    // fails the check and does not crash the test.
    EXPECT_EQ(receipt.value(1), "Заявленная неисправность: Не включается");
    // This amount comes from the row's estimated_cost, not from the total of 2500.
    EXPECT_EQ(receipt.value(2), "Предварительная стоимость: 1500.00 ₽");
    EXPECT_EQ(render(HANDOVER_TEMPLATE),
              "Устройство передано клиенту по заказу № ZT-0007. Клиент подтверждает получение.");
    const QStringList warranty = render(WARRANTY_TEMPLATE).split(QStringLiteral("<br/>"));
    // ASSERT and not EXPECT, because warranty[1] below needs a list that has that element.
    ASSERT_EQ(warranty.size(), 7);
    EXPECT_EQ(warranty[1], "Срок гарантии на выполненные работы и установленные детали: 30 дней. Заказ № ZT-0007.");
}

TEST(DocumentTemplates, DeviceJoinsItsPartsAndTrimsOnlyTheEnds) {
    // Type, brand and model are joined with single spaces even when one is empty, so a missing
    // brand leaves two spaces in the middle. With brand and model both missing, the spaces fall at
    // the end and are trimmed.
    EXPECT_EQ(render(QStringLiteral("{device}"), {{"brand", ""}}), "Ноутбук  IdeaPad");
    EXPECT_EQ(render(QStringLiteral("[{device}]"), {{"brand", QVariant()}, {"model", ""}}), "[Ноутбук]");
    EXPECT_EQ(render(QStringLiteral("{device}")), "Ноутбук Lenovo IdeaPad");
}

TEST(DocumentTemplates, SettingsAndTheirDefaults) {
    const QString t = QStringLiteral("{service_name}|{currency}|{service_phone}|{service_inn}");
    // With no settings stored, the service name and the currency have defaults, while the phone
    // and the tax number print as nothing.
    EXPECT_EQ(render(t), "Zentaro Service|₽||");
    // The {currency} field is read from the key service_currency. The phone is left out here, and
    // stays empty although other settings are given.
    const SettingsMap s{{"service_name", "Мастерская"}, {"service_currency", "руб."}, {"service_inn", "7701"}};
    EXPECT_EQ(render(t, {}, s), "Мастерская|руб.||7701");
}

TEST(DocumentTemplates, EscapesAfterSubstitutionAndBreaksLines) {
    EXPECT_EQ(render(QStringLiteral("Скидка < 10% & бонус")), "Скидка &lt; 10% &amp; бонус");
    // Escaping comes after the fields are filled, so markup inside a customer's name is printed as
    // text and cannot change the document. Double quotes stay as they are.
    EXPECT_EQ(render(QStringLiteral("{client}"), {{"c_name", "<b>x</b> \"q\""}}), "&lt;b&gt;x&lt;/b&gt; \"q\"");
    EXPECT_EQ(render(QStringLiteral("a\nb")), "a<br/>b");
    // A malformed template is escaped and broken into lines as stored.
    EXPECT_EQ(render(QStringLiteral("{ticket} <\n{")), "{ticket} &lt;<br/>{");
    // A null template gives an empty text, not an error.
    EXPECT_EQ(render(QString()), "");
}
