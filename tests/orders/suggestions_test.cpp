/*
 * Checks what the order editor offers while a customer, a device model or an issue template is
 * being chosen. Each test fills a fresh TestDb with plain SQL, asks CustomerMatcher or
 * EditorCatalog, and compares the answer with an expected list or size. The model and template
 * tests first turn a type's name into its id, since those lookups work within one device type.
 * They also count on the types, models and templates that a new TestDb already holds, so a change
 * to that starting data changes the expected lists.
 */
#include <gtest/gtest.h>

#include "order_fixture.h"
#include "orders/customer_matcher.h"
#include "orders/editor_catalog.h"

namespace {
void add_customer(DB& db, const QString& name, const QString& phone) {
    db.exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, '2026-01-01 00:00:00')", {name, phone});
}
QStringList names(const std::vector<CustomerChoice>& cs) {
    QStringList out;
    for (const auto& c : cs) out << c.name_label();
    return out;
}
}  // namespace

TEST(CustomerSuggestions, FollowTheSearchRule) {
    TestDb t;
    add_customer(t.db(), QStringLiteral("Ivanov"), QStringLiteral("+7 900"));
    add_customer(t.db(), QStringLiteral("Иванов"), QStringLiteral("+7 901"));
    add_customer(t.db(), QStringLiteral("Abramov"), QStringLiteral("8 800"));
    // The phone "50%" holds a real percent sign. Were "%" a wildcard, the search "0%" would also
    // return the three other customers, whose phones all contain a 0.
    add_customer(t.db(), QStringLiteral("Ёлкина"), QStringLiteral("50%"));
    using S = CustomerMatcher::Source;
    struct Case {
        S source;
        const char* text;
        QStringList expected;  // in order
    };
    // Text matches anywhere in the field: "ov" finds both Latin names by their endings. Abramov
    // comes first although Ivanov was inserted before him, which shows the sorting.
    const Case cases[] = {
        {S::Name, " I ", {}},  // fewer than two characters after trimming
        {S::Name, "iv", {"Ivanov — +7 900"}},
        {S::Name, "IVAN", {"Ivanov — +7 900"}},
        {S::Name, "иванов", {"Иванов — +7 901"}},  // Cyrillic folds too
        {S::Name, "ИВАН", {"Иванов — +7 901"}},
        {S::Name, "ёлк", {"Ёлкина — 50%"}},
        {S::Name, "елк", {}},                                     // "е" is not "ё"
        {S::Name, "ov", {"Abramov — 8 800", "Ivanov — +7 900"}},  // by name
        {S::Name, "  ", {}},
        {S::Phone, "+7 90", {"+7 900 — Ivanov", "+7 901 — Иванов"}},  // by phone
        {S::Phone, "+7 90_", {}},                                     // "_" and "%" are ordinary characters
        {S::Phone, "0%", {"50% — Ёлкина"}},
        {S::Phone, "%%", {}},
    };
    for (const Case& c : cases) {
        QStringList got;
        // The label puts the searched field first, so a name search gives "Ivanov — +7 900" and a
        // phone search "+7 900 — Ivanov".
        for (const auto& x : CustomerMatcher::suggest(t.db(), c.source, QString::fromUtf8(c.text)))
            got << (c.source == S::Name ? x.name_label() : x.phone_label());
        EXPECT_EQ(got, c.expected) << c.text;
    }
    // A customer renamed elsewhere is suggested under the new name at once.
    t.db().exec("UPDATE customers SET full_name = 'Петров' WHERE full_name = 'Иванов'");
    // The UPDATE goes straight to the table, so a search that relied on an older copy of the name
    // would still find "иванов" here.
    EXPECT_TRUE(CustomerMatcher::suggest(t.db(), S::Name, QStringLiteral("иванов")).empty());
    EXPECT_EQ(CustomerMatcher::suggest(t.db(), S::Name, QStringLiteral("ПЕТР")).size(), 1u);
}

TEST(CustomerSuggestions, AtMostTwelve) {
    TestDb t;
    // All 15 names match and share one phone, so the 12 results also show that customers with
    // equal phones are not merged.
    for (int i = 0; i < 15; ++i) add_customer(t.db(), QStringLiteral("Client %1").arg(i), QStringLiteral("1"));
    EXPECT_EQ(CustomerMatcher::suggest(t.db(), CustomerMatcher::Source::Name, QStringLiteral("Client")).size(), 12u);
}

TEST(ModelSuggestions, ByTypeModelAndBrand) {
    TestDb t;
    DB& db = t.db();
    // The spaces around the name are ignored in the lookup. Dereferencing is valid because this
    // type exists in a new TestDb; an unknown name gives an empty optional, as the end of this
    // test checks.
    const qint64 laptop = *EditorCatalog::type_id(db, QStringLiteral(" Ноутбук "));
    db.exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(?, 'HP', 'IdeaPad')", {laptop});
    // Each call queries the database anew, so it sees the rows inserted or deleted between the
    // checks.
    auto models = [&](const char* m, const char* b) {
        QStringList out;
        for (const auto& x : EditorCatalog::suggest_models(db, laptop, QString::fromUtf8(m), QString::fromUtf8(b)))
            out << x.brand + "/" + x.model;
        return out;
    };
    // A model under two brands is listed twice, in brand order.
    EXPECT_EQ(models("idea", ""), (QStringList{"HP/IdeaPad", "Lenovo/IdeaPad"}));
    EXPECT_EQ(models("", "apple"), (QStringList{"Apple/MacBook Air", "Apple/MacBook Pro"}));
    // The search rule: case folded in every alphabet, "ё" not "е", "%" and "_" ordinary.
    db.exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(?, 'Ёлка', 'Ёж 50%')", {laptop});
    EXPECT_EQ(models("MACBOOK AIR", ""), QStringList{"Apple/MacBook Air"});
    EXPECT_EQ(models("ёж", "ЁЛКА"), QStringList{"Ёлка/Ёж 50%"});
    EXPECT_EQ(models("еж", ""), QStringList{});
    EXPECT_EQ(models("0%", ""), QStringList{"Ёлка/Ёж 50%"});
    EXPECT_EQ(models("Idea_ad", ""), QStringList{});
    // One character is enough here, unlike in the customer search. As a wildcard, "%" would list
    // all the models of the type.
    EXPECT_EQ(models("%", ""), QStringList{"Ёлка/Ёж 50%"});
    EXPECT_EQ(models("", "%"), QStringList{});
    // Removed so that the full list below holds just the starting models and the added HP one.
    db.exec("DELETE FROM device_models WHERE brand = 'Ёлка'");
    // Blank filters count as no filter. "ASUS" stands before "Apple" because capitals sort before
    // small letters: the brand order is case-sensitive.
    EXPECT_EQ(models(" ", " "),
              (QStringList{"ASUS/VivoBook", "Apple/MacBook Air", "Apple/MacBook Pro", "HP/IdeaPad", "Lenovo/IdeaPad"}));
    for (int i = 0; i < 30; ++i)
        db.exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(?, 'Acer', ?)",
                {laptop, QStringLiteral("Aspire %1").arg(i)});
    // 35 models fit by now, 30 of Acer and the 5 listed above, and the list stops at 20.
    EXPECT_EQ(EditorCatalog::suggest_models(db, laptop, QString(), QString()).size(), 20u);
    EXPECT_FALSE(EditorCatalog::type_id(db, QStringLiteral("Дрон")));
}

TEST(ModelSuggestions, TypeStepListsModelsAndTemplatesOfTheType) {
    TestDb t;
    DB& db = t.db();
    const qint64 phone = *EditorCatalog::type_id(db, QStringLiteral("Смартфон"));
    // A template without a device type must stay out of the list for a given type, so its title is
    // missing from the expected ones.
    db.exec("INSERT INTO issue_templates(device_type_id, title, body) VALUES(NULL, 'Общий', 'x')");
    QStringList titles;
    for (const auto& tpl : EditorCatalog::templates(db, phone)) titles << tpl.title;
    EXPECT_EQ(titles, (QStringList{"Не заряжается", "Разбит экран"}));
    EXPECT_EQ(EditorCatalog::models(db, phone).size(), 2u);
}
