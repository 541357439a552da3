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

TEST(CustomerSuggestions, FromTwoCharactersLikeInSqlite) {
    TestDb t;
    add_customer(t.db(), QStringLiteral("Ivanov"), QStringLiteral("+7 900"));
    add_customer(t.db(), QStringLiteral("Иванов"), QStringLiteral("+7 901"));
    add_customer(t.db(), QStringLiteral("Abramov"), QStringLiteral("8 800"));
    using S = CustomerMatcher::Source;
    EXPECT_TRUE(CustomerMatcher::suggest(t.db(), S::Name, QStringLiteral(" I ")).empty());
    EXPECT_EQ(names(CustomerMatcher::suggest(t.db(), S::Name, QStringLiteral("iv"))), QStringList{"Ivanov — +7 900"});
    // SQLite folds ASCII letters only.
    EXPECT_TRUE(CustomerMatcher::suggest(t.db(), S::Name, QStringLiteral("иванов")).empty());
    EXPECT_EQ(CustomerMatcher::suggest(t.db(), S::Name, QStringLiteral("Иван")).size(), 1u);
    // By phone, ordered by phone; "_" is a wildcard.
    const auto by_phone = CustomerMatcher::suggest(t.db(), S::Phone, QStringLiteral("+7 90_"));
    ASSERT_EQ(by_phone.size(), 2u);
    EXPECT_EQ(by_phone[0].phone_label(), "+7 900 — Ivanov");
    EXPECT_EQ(CustomerMatcher::suggest(t.db(), S::Name, QStringLiteral("ov")).front().full_name, "Abramov");
}

TEST(CustomerSuggestions, AtMostTwelve) {
    TestDb t;
    for (int i = 0; i < 15; ++i) add_customer(t.db(), QStringLiteral("Client %1").arg(i), QStringLiteral("1"));
    EXPECT_EQ(CustomerMatcher::suggest(t.db(), CustomerMatcher::Source::Name, QStringLiteral("Client")).size(), 12u);
}

TEST(ModelSuggestions, ByTypeModelAndBrand) {
    TestDb t;
    DB& db = t.db();
    const qint64 laptop = *EditorCatalog::type_id(db, QStringLiteral(" Ноутбук "));
    db.exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(?, 'HP', 'IdeaPad')", {laptop});
    auto models = [&](const char* m, const char* b) {
        QStringList out;
        for (const auto& x : EditorCatalog::suggest_models(db, laptop, QString::fromUtf8(m), QString::fromUtf8(b)))
            out << x.brand + "/" + x.model;
        return out;
    };
    // A model under two brands is listed twice, in brand order.
    EXPECT_EQ(models("idea", ""), (QStringList{"HP/IdeaPad", "Lenovo/IdeaPad"}));
    EXPECT_EQ(models("", "apple"), (QStringList{"Apple/MacBook Air", "Apple/MacBook Pro"}));
    EXPECT_EQ(models(" ", " "),
              (QStringList{"ASUS/VivoBook", "Apple/MacBook Air", "Apple/MacBook Pro", "HP/IdeaPad", "Lenovo/IdeaPad"}));
    for (int i = 0; i < 30; ++i)
        db.exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(?, 'Acer', ?)",
                {laptop, QStringLiteral("Aspire %1").arg(i)});
    EXPECT_EQ(EditorCatalog::suggest_models(db, laptop, QString(), QString()).size(), 20u);
    EXPECT_FALSE(EditorCatalog::type_id(db, QStringLiteral("Дрон")));
}

TEST(ModelSuggestions, TypeStepListsModelsAndTemplatesOfTheType) {
    TestDb t;
    DB& db = t.db();
    const qint64 phone = *EditorCatalog::type_id(db, QStringLiteral("Смартфон"));
    db.exec("INSERT INTO issue_templates(device_type_id, title, body) VALUES(NULL, 'Общий', 'x')");
    QStringList titles;
    for (const auto& tpl : EditorCatalog::templates(db, phone)) titles << tpl.title;
    EXPECT_EQ(titles, (QStringList{"Не заряжается", "Разбит экран"}));
    EXPECT_EQ(EditorCatalog::models(db, phone).size(), 2u);
}
