/*
 * Exercises the catalogue page as a user would, by typing into its fields, clicking its buttons
 * and then reading back its three tables, its two type boxes, the database and the messages
 * recorded by the fake prompter. Each test builds its own harness and shows the page first,
 * because the tables are filled at that point. The expected row counts start from the seeded 7
 * types, 9 models and 6 templates. After a successful change the page reads its lists again, which
 * also puts both type boxes back on the first type; a refused change leaves the form as it was
 * typed.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>

#include "app/crm_window.h"
#include "reference/catalogs.h"
#include "reference/catalogs_page.h"
#include "reference/reference_table_model.h"
#include "support/ui_harness.h"

namespace {

// Reads one column as displayed, top to bottom, so a single comparison checks both the content and
// the order.
QStringList column(ReferenceTableModel* m, int col) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, col).data().toString();
    return out;
}

QStringList box_items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Gives the first matching row, or -1 when there is none. Callers assert that the result is not
// negative before they use it as an index.
int row_of(ReferenceTableModel* m, int col, const QString& text) {
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, col).data().toString() == text) return r;
    return -1;
}

// Replaces the selection instead of adding to it. Each index is in column 0, and the Rows flag
// widens it to the whole row; the rows are selected in the order given, which need not be top to
// bottom.
void select_rows(QTableView* table, std::initializer_list<int> rows) {
    table->clearSelection();
    for (int r : rows)
        table->selectionModel()->select(table->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Clears first because a refused form keeps its text, and the new text would otherwise be typed
// onto the old.
void type_into(QLineEdit* field, const QString& text) {
    field->clear();
    type_text(field, text);
}

// The text a tooltip shows: Qt renders it as rich text when it looks like markup.
QString shown_tooltip(const QVariant& tip) {
    const QString text = tip.toString();
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument doc;
    // Parsing as HTML drops tags and resolves entities, so a text survives this step unchanged
    // only if its markup characters were escaped beforehand.
    doc.setHtml(text);
    return doc.toPlainText();
}

// Listed in the order the page shows them, which is not alphabetical: "Компьютер" follows
// "Ноутбук".
const QStringList SEEDED_TYPES = {"Ноутбук",           "Компьютер", "Смартфон", "Планшет",
                                  "Игровая приставка", "Моноблок",  "Другое"};

}  // namespace

TEST(CatalogsPage, FilledByRefreshAllWithBothTypeBoxesOnTheFirstType) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();
    ASSERT_NE(p, nullptr);
    // The table, the page's own list of names and both boxes must agree on content and order.
    EXPECT_EQ(column(p->types_model(), 0), SEEDED_TYPES);
    EXPECT_EQ(p->type_names(), SEEDED_TYPES);
    EXPECT_EQ(box_items(p->model_type_box()), SEEDED_TYPES);
    EXPECT_EQ(box_items(p->template_type_box()), SEEDED_TYPES);
    EXPECT_EQ(p->model_type_box()->currentText(), "Ноутбук");
    EXPECT_EQ(p->template_type_box()->currentText(), "Ноутбук");
    EXPECT_EQ(p->models_model()->rowCount(), 9);
    EXPECT_EQ(p->templates_model()->rowCount(), 6);
    EXPECT_EQ(p->types_model()->headerData(0, Qt::Horizontal).toString(), "Название");
    EXPECT_EQ(p->types_table()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST(CatalogsPage, AddTypeSortsItAndMakesItTheDefaultWhenFirst) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();

    // The spaces around the name test the trimming: the table below must show the name without
    // them.
    type_into(p->type_name_field(), "  Электронная книга ");
    p->add_type_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(p->type_name_field()->text(), "");
    // The new type lands after "Ноутбук" and before "Компьютер", so it is sorted within the first
    // group of types and not appended at the end.
    EXPECT_EQ(column(p->types_model(), 0).mid(0, 3), QStringList({"Ноутбук", "Электронная книга", "Компьютер"}));

    type_into(p->type_name_field(), "Аудиотехника");
    p->add_type_button()->click();
    // "А" comes before "Н", so this type takes the first place in the list, and with it the place
    // both boxes fall back to.
    EXPECT_EQ(p->type_names().value(0), "Аудиотехника");
    EXPECT_EQ(Catalogs::type_names(h.db()).value(0), "Аудиотехника");
    EXPECT_EQ(p->model_type_box()->currentText(), "Аудиотехника");
    EXPECT_EQ(p->template_type_box()->currentText(), "Аудиотехника");
    // The 7 seeded types plus the two added here.
    EXPECT_EQ(p->types_model()->rowCount(), 9);
}

TEST(CatalogsPage, AddTypeRefusals) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();

    // A name of nothing but spaces is dropped without a message, unlike the duplicate below, which
    // is answered with a warning.
    type_into(p->type_name_field(), "   ");
    p->add_type_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(p->types_model()->rowCount(), 7);

    // The leading space shows that the name is trimmed before it is compared with the stored ones.
    type_into(p->type_name_field(), " Смартфон");
    p->add_type_button()->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList({"Такой тип уже существует."}));
    EXPECT_EQ(p->type_name_field()->text(), " Смартфон");  // left as typed
    EXPECT_EQ(p->types_model()->rowCount(), 7);
}

TEST(CatalogsPage, OtherDatabaseErrorIsAnErrorBoxWithItsText) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();
    // The trigger makes each insert into device_types fail with a known text, which gives a
    // database error that has nothing to do with a duplicate.
    h.db().exec_script(
        "CREATE TRIGGER no_types BEFORE INSERT ON device_types BEGIN SELECT RAISE(ABORT, 'types locked'); END;");
    type_into(p->type_name_field(), "Проектор");
    p->add_type_button()->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Error), QStringList({"types locked"}));
    // The failure must not be reported as an existing type, which is what the warning box is for.
    EXPECT_TRUE(h.prompter.texts(FakePrompter::Kind::Warning).isEmpty());
    EXPECT_EQ(p->type_name_field()->text(), "Проектор");
}

TEST(CatalogsPage, DeleteTypeAsksAndTakesItsModelsAndTemplates) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();

    p->delete_type_button()->click();  // nothing selected: no question
    EXPECT_TRUE(h.prompter.messages.empty());

    const int row = row_of(p->types_model(), 0, "Смартфон");
    ASSERT_GE(row, 0);
    select_rows(p->types_table(), {row});
    // A "no" to the question. The answer is set anew before each click that asks.
    h.prompter.answers = {false};
    p->delete_type_button()->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask),
              QStringList({"Удалить тип вместе с его моделями и шаблонами?"}));
    EXPECT_EQ(p->types_model()->rowCount(), 7);

    h.prompter.answers = {true};
    // The row is still selected after the refusal, so the second click needs no new selection.
    p->delete_type_button()->click();
    EXPECT_FALSE(column(p->types_model(), 0).contains("Смартфон"));
    EXPECT_FALSE(p->type_names().contains("Смартфон"));
    EXPECT_FALSE(box_items(p->model_type_box()).contains("Смартфон"));
    const QStringList models = column(p->models_model(), 2);
    // Two of the 9 seeded models belong to this type, iPhone and Galaxy, which leaves 7. Two of
    // the 6 templates go the same way, leaving 4.
    EXPECT_EQ(models.size(), 7);
    EXPECT_FALSE(models.contains("iPhone"));
    EXPECT_FALSE(models.contains("Galaxy"));
    EXPECT_EQ(p->templates_model()->rowCount(), 4);
    EXPECT_FALSE(column(p->templates_model(), 0).contains("Смартфон"));
}

TEST(CatalogsPage, DeletingEveryTypeLeavesOneEmptyEntryInTheTypeBoxes) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();
    // Row 0 is selected again on each pass because the table is read anew after a deletion. The
    // loop ends when the last type is gone.
    while (p->types_model()->rowCount() > 0) {
        select_rows(p->types_table(), {0});
        h.prompter.answers = {true};
        p->delete_type_button()->click();
    }
    // The item list is compared and not just the current text, because a box with no entries at
    // all would also report an empty current text.
    EXPECT_EQ(box_items(p->model_type_box()), QStringList({""}));
    EXPECT_EQ(p->template_type_box()->currentText(), "");
    EXPECT_TRUE(p->type_names().isEmpty());
    EXPECT_EQ(p->models_model()->rowCount(), 0);

    // Without a type nothing can be added, and nothing is said.
    type_into(p->model_field(), "Galaxy");
    p->add_model_button()->click();
    EXPECT_EQ(p->models_model()->rowCount(), 0);
    // Only warnings are checked here, since the questions asked during the deletions are still on
    // record.
    EXPECT_TRUE(h.prompter.texts(FakePrompter::Kind::Warning).isEmpty());
}

TEST(CatalogsPage, AddModelUnderTheChosenTypeThenBoxesReturnToTheFirstType) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();

    // Both boxes are moved off the first entry, otherwise their return to index 0 after the add
    // would prove nothing.
    p->model_type_box()->setCurrentIndex(2);  // "Смартфон"
    p->template_type_box()->setCurrentIndex(3);
    type_into(p->brand_field(), " Xiaomi ");
    type_into(p->model_field(), "Redmi Note 12");
    p->add_model_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(p->brand_field()->text(), "");
    EXPECT_EQ(p->model_field()->text(), "");
    EXPECT_EQ(p->model_type_box()->currentIndex(), 0);
    EXPECT_EQ(p->template_type_box()->currentIndex(), 0);
    // The row is looked up by model name because the table is sorted, so a new model need not be
    // the last one.
    const int row = row_of(p->models_model(), 2, "Redmi Note 12");
    ASSERT_GE(row, 0);
    EXPECT_EQ(p->models_model()->index(row, 0).data().toString(), "Смартфон");
    EXPECT_EQ(p->models_model()->index(row, 1).data().toString(), "Xiaomi");
}

TEST(CatalogsPage, DuplicateModelWarnsOnlyUnderTheSameType) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();

    type_into(p->brand_field(), "Apple");
    type_into(p->model_field(), "MacBook Air");
    p->add_model_button()->click();  // "Ноутбук" is the first type
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList({"Такая модель уже есть."}));
    EXPECT_EQ(p->brand_field()->text(), "Apple");
    EXPECT_EQ(p->model_field()->text(), "MacBook Air");

    // Drops the recorded warning so that the check after the next click sees only what that click
    // caused.
    h.prompter.clear();
    // Brand and model are still in their fields after the refusal; only the type changes, and that
    // alone makes the pair acceptable.
    p->model_type_box()->setCurrentText("Планшет");
    p->add_model_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(p->models_model()->rowCount(), 10);
    EXPECT_EQ(p->model_field()->text(), "");

    // No model name: nothing happens, the brand stays.
    type_into(p->brand_field(), "Apple");
    p->add_model_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(p->models_model()->rowCount(), 10);
    EXPECT_EQ(p->brand_field()->text(), "Apple");
}

TEST(CatalogsPage, DeleteModelAndTemplateWithoutQuestionOnTheTopmostSelectedRow) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();

    // With nothing selected the button leaves all 9 models in place.
    p->delete_model_button()->click();
    EXPECT_EQ(p->models_model()->rowCount(), 9);

    // Both names are read before the deletion, because the rows below the removed one move up.
    const QString top = p->models_model()->index(1, 2).data().toString();
    const QString lower = p->models_model()->index(4, 2).data().toString();
    // Row 4 is selected before row 1, so deleting row 1 shows that position in the table decides
    // and not the order of selection. Only one of the two selected rows goes.
    select_rows(p->models_table(), {4, 1});
    p->delete_model_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(p->models_model()->rowCount(), 8);
    EXPECT_FALSE(column(p->models_model(), 2).contains(top));
    EXPECT_TRUE(column(p->models_model(), 2).contains(lower));

    p->delete_template_button()->click();
    EXPECT_EQ(p->templates_model()->rowCount(), 6);
    const QString title = p->templates_model()->index(0, 1).data().toString();
    select_rows(p->templates_table(), {0});
    p->delete_template_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(p->templates_model()->rowCount(), 5);
    EXPECT_FALSE(column(p->templates_model(), 1).contains(title));
}

TEST(CatalogsPage, AddTemplateKeepsInnerLineBreaks) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();

    p->template_type_box()->setCurrentText("Моноблок");
    type_into(p->template_title_field(), " Не видит диск ");
    // The outer spaces sit at the start of the first line and the end of the second, with a real
    // Return key press between them. Trimming has to remove the former and keep the line break.
    type_text(p->template_body_box(), "  Диск не определяется.");
    press_key(p->template_body_box(), Qt::Key_Return);
    type_text(p->template_body_box(), "Проверить шлейф.  ");
    p->add_template_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(p->template_title_field()->text(), "");
    EXPECT_EQ(p->template_body_box()->toPlainText(), "");

    // Looking the row up by the trimmed title also proves that the title was stored without its
    // spaces.
    const auto stored = h.db().one("SELECT body FROM issue_templates WHERE title = 'Не видит диск'");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->text(u"body"), "Диск не определяется.\nПроверить шлейф.");
    const int row = row_of(p->templates_model(), 1, "Не видит диск");
    ASSERT_GE(row, 0);
    EXPECT_EQ(p->templates_model()->index(row, 0).data().toString(), "Моноблок");
    // The tooltip of the body column has to carry both lines, whether it is plain text or markup.
    EXPECT_EQ(shown_tooltip(p->templates_model()->index(row, 2).data(Qt::ToolTipRole)),
              "Диск не определяется.\nПроверить шлейф.");
}

TEST(CatalogsPage, TemplateTooltipShowsAStoredBodyThatLooksLikeMarkupAsTyped) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();
    // Mixes real tags, an ampersand, a line break and a made-up tag. Shown as rich text without
    // escaping, the tags would vanish from the tooltip and the comparison would fail.
    const QString body = "<b>Не включается</b> & <i>греется</i>\nпосле <удара>";
    h.db().exec("INSERT INTO issue_templates(device_type_id, title, body) VALUES(NULL, 'Разметка', ?)", {body});
    // The row was inserted past the page, so its tables have to be read again before they can show
    // it.
    p->refresh_catalogs();
    const int row = row_of(p->templates_model(), 1, "Разметка");
    ASSERT_GE(row, 0);
    EXPECT_EQ(shown_tooltip(p->templates_model()->index(row, 2).data(Qt::ToolTipRole)), body);
}

TEST(CatalogsPage, TemplateRefusalsSayNothingAndKeepTheForm) {
    UiHarness h;
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();

    // The two halves each leave one required part blank, first the body and then the title. Both
    // are refused without a message, and the part that was filled in stays.
    type_into(p->template_title_field(), "Без текста");
    type_text(p->template_body_box(), "   ");
    p->add_template_button()->click();
    EXPECT_EQ(p->templates_model()->rowCount(), 6);
    EXPECT_EQ(p->template_title_field()->text(), "Без текста");

    type_into(p->template_title_field(), "  ");
    p->template_body_box()->setPlainText("Текст");
    p->add_template_button()->click();
    EXPECT_EQ(p->templates_model()->rowCount(), 6);
    EXPECT_EQ(p->template_body_box()->toPlainText(), "Текст");
    EXPECT_TRUE(h.prompter.messages.empty());
}

TEST(CatalogsPage, TemplateWithoutTypeShowsAllAndStandsFirst) {
    UiHarness h;
    // A NULL type is how a template for all types is stored; the table shows it as "Все".
    h.db().exec("INSERT INTO issue_templates(device_type_id, title, body) VALUES(NULL, 'Чистка', 'Профилактика')");
    h.crm().refresh_all();
    h.crm().show_page("catalogs");  // a page is read when it is shown
    CatalogsPage* p = h.crm().catalogs();
    EXPECT_EQ(p->templates_model()->index(0, 0).data().toString(), "Все");
    EXPECT_EQ(p->templates_model()->index(0, 1).data().toString(), "Чистка");
}

TEST(CatalogsPage, ReachableOnlyWithCatalogsViewButBuiltForEveryone) {
    // The window is built for a role whose navigation lacks this page. The page object must exist
    // all the same, and showing it by key must fill it.
    UiHarness h(QStringLiteral("master"), QStringLiteral("tech"));
    EXPECT_FALSE(h.crm().nav_keys().contains("catalogs"));
    ASSERT_NE(h.crm().catalogs(), nullptr);
    h.crm().show_page("catalogs");  // as the order editor's catalogue steps would
    EXPECT_EQ(h.crm().catalogs()->type_names(), SEEDED_TYPES);
}
