/*
 * Checks the Catalogs class directly against a test database, without any widgets: how types,
 * models and issue templates are ordered, trimmed, refused and deleted. Each test opens its own
 * TestDb, so each starts from the same seeded rows and may change them freely. Lists are flattened
 * into strings and compared whole, which covers content and order at once. Refusals come back as
 * an AddResult, while a database failure other than a duplicate is thrown as DbError; the page
 * that shows these catalogues relies on that difference to choose its message.
 */
#include <gtest/gtest.h>

#include "reference/catalogs.h"
#include "support/test_db.h"

namespace {

const QStringList SEEDED_TYPES = {"Ноутбук",           "Компьютер", "Смартфон", "Планшет",
                                  "Игровая приставка", "Моноблок",  "Другое"};

// One line per model in the order models() returns them. An empty brand leaves two bars side by
// side, as in "Ноутбук||Noname 15".
QStringList model_texts(Catalogs& c) {
    QStringList out;
    for (const DeviceModel& m : c.models()) out << m.type_name + "|" + m.brand + "|" + m.model;
    return out;
}

// A template without a type has no type name, so a marker stands in its place and keeps the three
// parts aligned.
QStringList template_texts(Catalogs& c) {
    QStringList out;
    for (const IssueTemplate& t : c.issue_templates())
        out << t.type_name.value_or("(none)") + "|" + t.title + "|" + t.body;
    return out;
}

// Reads the first value of the result as a number, so the statement should be a single COUNT.
qint64 count(DB& db, const char* sql) { return db.scalar(sql).toLongLong(); }

}  // namespace

TEST(Catalogs, TypesSortBySortOrderThenCodePoints) {
    TestDb t;
    Catalogs c(t.db());
    EXPECT_EQ(Catalogs::type_names(t.db()), SEEDED_TYPES);

    // Code-point order: Latin before Cyrillic, "Ё" (U+0401) before "А" (U+0410).
    for (const char* name : {"Электронная книга", "Аудиотехника", "eBook", "Ёлочные гирлянды"})
        ASSERT_EQ(c.add_type(QString::fromUtf8(name)), Catalogs::AddResult::Added) << name;

    // The added types get sort_order 0 and share that group with "Ноутбук". Within it code points
    // decide: "e" (U+0065), "Ё" (U+0401), "А" (U+0410), "Н" (U+041D), "Э" (U+042D). The other
    // seeded types have higher sort orders and follow, which is why "Компьютер" stands after
    // "Электронная книга".
    const QStringList expected = {
        "eBook",   "Ёлочные гирлянды",  "Аудиотехника", "Ноутбук", "Электронная книга", "Компьютер", "Смартфон",
        "Планшет", "Игровая приставка", "Моноблок",     "Другое"};
    EXPECT_EQ(Catalogs::type_names(t.db()), expected);
    // types() and type_names() are separate ways to the same list and must not drift apart in
    // order.
    QStringList from_types;
    for (const DeviceType& d : c.types()) from_types << d.name;
    EXPECT_EQ(from_types, expected);
    EXPECT_EQ(t->scalar("SELECT sort_order FROM device_types WHERE name = 'Электронная книга'").toLongLong(), 0);
}

TEST(Catalogs, AddTypeTrimsAndRefusesEmptyAndDuplicates) {
    TestDb t;
    Catalogs c(t.db());
    EXPECT_EQ(c.add_type(""), Catalogs::AddResult::Ignored);
    // A tab counts as white space too, so this name is empty once trimmed.
    EXPECT_EQ(c.add_type("  \t "), Catalogs::AddResult::Ignored);
    EXPECT_EQ(c.add_type("Ноутбук"), Catalogs::AddResult::Duplicate);
    EXPECT_EQ(c.add_type("  Ноутбук "), Catalogs::AddResult::Duplicate);
    EXPECT_EQ(count(t.db(), "SELECT COUNT(*) FROM device_types"), 7);

    EXPECT_EQ(c.add_type("  Проектор  "), Catalogs::AddResult::Added);
    EXPECT_TRUE(c.type_id("Проектор").has_value());
    // The lookup does not trim as add_type does; it finds a name only in the form in which it was
    // stored.
    EXPECT_FALSE(c.type_id("  Проектор  ").has_value());
    // Case differs: a different type in the binary order of the database.
    EXPECT_EQ(c.add_type("ноутбук"), Catalogs::AddResult::Added);
}

TEST(Catalogs, OtherDatabaseErrorsAreNotTakenForDuplicates) {
    TestDb t;
    Catalogs c(t.db());
    // Both triggers abort before the insert takes place, so each add meets an error that is not a
    // uniqueness conflict.
    t->exec_script(
        "CREATE TRIGGER no_types BEFORE INSERT ON device_types BEGIN SELECT RAISE(ABORT, 'types locked'); END;"
        "CREATE TRIGGER no_models BEFORE INSERT ON device_models BEGIN SELECT RAISE(ABORT, 'models locked'); END;");
    EXPECT_THROW(c.add_type("Проектор"), DbError);
    // This model is among the seeded ones, yet the trigger's abort comes first. The call must
    // therefore throw and not answer Duplicate.
    EXPECT_THROW(c.add_model("Ноутбук", "Apple", "MacBook Air"), DbError);
}

TEST(Catalogs, DeletingATypeTakesItsModelsAndTemplatesButNotOrders) {
    TestDb t;
    Catalogs c(t.db());
    // The order below needs a customer to refer to, and the id of this row supplies it.
    const auto cust = t->exec("INSERT INTO customers(full_name, phone, created_at) VALUES('Иванов', '1', '2026')");
    t->exec(
        "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, updated_at) "
        "VALUES('ZT-0001', ?, 'Смартфон', 'Разбит экран', 'Новый', '2026-12-20 10:00:00', '2026-12-20 10:00:00', "
        "'2026-12-20 10:00:00')",
        {cust.last_insert_id});

    c.delete_type(*c.type_id("Смартфон"));

    EXPECT_FALSE(c.type_id("Смартфон").has_value());
    // The type owns 2 of the 9 seeded models and 2 of the 6 templates, so 7 and 4 remain.
    EXPECT_EQ(count(t.db(), "SELECT COUNT(*) FROM device_models"), 7);
    EXPECT_EQ(count(t.db(), "SELECT COUNT(*) FROM issue_templates"), 4);
    for (const QString& m : model_texts(c)) EXPECT_FALSE(m.startsWith("Смартфон")) << m.toStdString();
    for (const QString& s : template_texts(c)) EXPECT_FALSE(s.startsWith("Смартфон")) << s.toStdString();
    // An order keeps its device type as text and not as a reference to device_types, so the
    // deletion leaves it readable.
    EXPECT_EQ(t->scalar("SELECT device_type FROM repairs WHERE ticket_no = 'ZT-0001'").toString(), "Смартфон");
}

TEST(Catalogs, ModelsListedByTypeBrandModelInCodePoints) {
    TestDb t;
    Catalogs c(t.db());
    // "ASUS" before "Apple": 'S' (0x53) comes before 'p' (0x70).
    const QStringList expected = {"Игровая приставка|Microsoft|Xbox Series X/S",
                                  "Игровая приставка|Sony|PlayStation 5",
                                  "Ноутбук|ASUS|VivoBook",
                                  "Ноутбук|Apple|MacBook Air",
                                  "Ноутбук|Apple|MacBook Pro",
                                  "Ноутбук|Lenovo|IdeaPad",
                                  "Планшет|Apple|iPad",
                                  "Смартфон|Apple|iPhone",
                                  "Смартфон|Samsung|Galaxy"};
    // Types are ordered here by name alone, unlike in type_names(): "Игровая приставка" leads
    // although "Ноутбук" is first in the list of types.
    EXPECT_EQ(model_texts(c), expected);
}

TEST(Catalogs, AddModel) {
    struct Case {
        const char* type;
        const char* brand;
        const char* model;
        Catalogs::AddResult result;
    };
    using R = Catalogs::AddResult;
    // The cases run in order against one database, so a row added by one of them is still there
    // for those that follow.
    const Case cases[] = {
        {"Ноутбук", "Apple", "MacBook Air", R::Duplicate},
        {"Ноутбук", "  Apple ", " MacBook Air  ", R::Duplicate},  // trimmed before the test
        {"Планшет", "Apple", "MacBook Air", R::Added},            // the same pair under another type
        {"Ноутбук", "apple", "MacBook Air", R::Added},            // another brand in binary order
        {"Ноутбук", "", "Noname 15", R::Added},                   // the brand may be empty
        {"Ноутбук", "Apple", "   ", R::Ignored},
        {"Ноутбук", "Apple", "", R::Ignored},
        {"Холодильник", "Apple", "MacBook Air", R::Ignored},  // no such type
        {" Ноутбук", "Apple", "MacBook Neo", R::Ignored},     // the type must match exactly
        {"", "Apple", "MacBook Neo", R::Ignored},
    };
    TestDb t;
    Catalogs c(t.db());
    for (const Case& k : cases)
        EXPECT_EQ(c.add_model(QString::fromUtf8(k.type), QString::fromUtf8(k.brand), QString::fromUtf8(k.model)),
                  k.result)
            << k.type << " / " << k.brand << " / " << k.model;
    // Three of the cases answer Added; the duplicates and the ignored ones must leave no row
    // behind.
    EXPECT_EQ(count(t.db(), "SELECT COUNT(*) FROM device_models"), 9 + 3);
    EXPECT_TRUE(model_texts(c).contains("Ноутбук||Noname 15"));
}

TEST(Catalogs, DeleteModelAndTemplateTouchOnlyThatRow) {
    TestDb t;
    Catalogs c(t.db());
    const auto models = c.models();
    // The first model in the sorted list is the Xbox, which is the one checked for below.
    c.delete_model(models.front().id);
    EXPECT_EQ(model_texts(c).size(), 8);
    EXPECT_FALSE(model_texts(c).contains("Игровая приставка|Microsoft|Xbox Series X/S"));

    const auto templates = c.issue_templates();
    c.delete_issue_template(templates.back().id);
    EXPECT_EQ(template_texts(c).size(), 5);
    // Deleting a model or a template must not reach up to the type it belongs to.
    EXPECT_EQ(count(t.db(), "SELECT COUNT(*) FROM device_types"), 7);
}

TEST(Catalogs, TemplatesListedWithoutTypeFirstThenByTypeAndTitle) {
    TestDb t;
    Catalogs c(t.db());
    t->exec("INSERT INTO issue_templates(device_type_id, title, body) VALUES(NULL, 'Чистка', 'Профилактика')");
    // The row with a NULL type leads. The rest follow by type name and then title, both in code
    // points, so "Не включается" comes before "Перегрев".
    const QStringList expected = {
        "(none)|Чистка|Профилактика",
        "Игровая приставка|Нет изображения|Приставка включается, но изображение отсутствует",
        "Ноутбук|Не включается|Устройство не включается / нет индикации питания",
        "Ноутбук|Перегрев|Сильно греется, шумит или выключается под нагрузкой",
        "Планшет|Разбит экран|Требуется диагностика дисплейного модуля",
        "Смартфон|Не заряжается|Нет зарядки или зарядка нестабильна",
        "Смартфон|Разбит экран|Повреждён дисплей / сенсорное стекло",
    };
    EXPECT_EQ(template_texts(c), expected);
}

TEST(Catalogs, AddIssueTemplateTrimsOnlyTheEnds) {
    TestDb t;
    Catalogs c(t.db());
    using R = Catalogs::AddResult;
    // White space goes from both ends of title and body, while the blank line inside the body
    // stays.
    EXPECT_EQ(c.add_issue_template("Ноутбук", "  Залит  ", "\n  Залит водой.\n\nНе включается.  \n"), R::Added);
    EXPECT_EQ(c.add_issue_template("Ноутбук", " ", "Текст"), R::Ignored);
    EXPECT_EQ(c.add_issue_template("Ноутбук", "Заголовок", " \n\t "), R::Ignored);
    EXPECT_EQ(c.add_issue_template("Холодильник", "Заголовок", "Текст"), R::Ignored);
    // The 6 seeded templates plus one: the three ignored calls stored nothing.
    EXPECT_EQ(count(t.db(), "SELECT COUNT(*) FROM issue_templates"), 7);
    // Templates carry no uniqueness: the same one twice is two rows.
    EXPECT_EQ(c.add_issue_template("Ноутбук", "Залит", "Залит водой."), R::Added);

    // Two rows now carry this title. Ordering by id puts the one added first on top, the one with
    // the two-part body.
    const auto row = t->one("SELECT device_type_id, body FROM issue_templates WHERE title = 'Залит' ORDER BY id");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text(u"body"), "Залит водой.\n\nНе включается.");
    EXPECT_EQ(row->integer(u"device_type_id"), *c.type_id("Ноутбук"));
}
