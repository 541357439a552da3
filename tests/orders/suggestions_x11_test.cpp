// The editor's suggestion lists on a real display: a click outside an open list closes it and
// lands where it was aimed (the next field takes the focus and the typing), a click on a
// suggestion takes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>

#include "app/crm_window.h"
#include "kit/suggestion_list_widget.h"
#include "orders/repair_editor_page.h"
#include "support/ui_harness.h"
#include "support/x11_input.h"

// Latin texts: the virtual display has a Latin keyboard only (Cyrillic typing is covered by the
// widget tests, which send the key events themselves).

namespace {

struct EditorOnScreen : ::testing::Test {
    UiHarness h;
    RepairEditorPage* e = nullptr;

    void SetUp() override {
        h.db().exec(
            "INSERT INTO customers(full_name, phone, email, created_at) VALUES"
            "('Ivanov Petr', '+7 901', 'p@x.ru', ''), ('Ivanova Anna', '+7 902', 'a@x.ru', '')");
        h.db().exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(1, 'Lenovo', 'IdeaPad 5')");
        h.crm().resize(1540, 900);
        ASSERT_TRUE(x11::show_and_activate(&h.crm()));
        h.crm().new_repair();
        e = h.crm().editor();
        ASSERT_TRUE(x11::wait_until([&] { return e->e_customer_name->isVisible(); }));
    }

    // Types into a box until its suggestions show.
    void open_list(QComboBox* box, const QString& text) {
        x11::click(box->lineEdit());
        x11::type(text);
        ASSERT_TRUE(x11::wait_until([&] { return e->suggestion_list(box)->isVisible(); }))
            << "no suggestions for " << text.toStdString();
    }
};

bool has_focus(QWidget* w) {
    QWidget* f = QApplication::focusWidget();
    return f == w || (f && w->focusProxy() == f) || (f && f->parentWidget() == w);
}

}  // namespace

TEST_F(EditorOnScreen, AClickOutsideTheOpenListLandsInTheNextField) {
    open_list(e->e_customer_name, QStringLiteral("Iv"));
    x11::click(e->e_customer_phone->lineEdit());
    EXPECT_TRUE(x11::wait_until([&] { return !e->suggestion_list(e->e_customer_name)->isVisible(); }));
    EXPECT_TRUE(x11::wait_until([&] { return has_focus(e->e_customer_phone); })) << "the click only closed the list";
    x11::type(QStringLiteral("8999"));
    EXPECT_TRUE(x11::wait_until([&] { return e->e_customer_phone->currentText() == QLatin1String("8999"); }))
        << e->e_customer_phone->currentText().toStdString();
    EXPECT_EQ(e->e_customer_name->currentText(), "Iv");

    // From the phone's list to the e-mail field.
    e->e_customer_phone->setEditText(QString());
    open_list(e->e_customer_phone, QStringLiteral("+7"));
    x11::click(e->e_customer_email);
    EXPECT_TRUE(x11::wait_until([&] { return e->e_customer_email->hasFocus(); }));
    x11::type(QStringLiteral("o@x.ru"));
    EXPECT_TRUE(x11::wait_until([&] { return e->e_customer_email->text() == QLatin1String("o@x.ru"); }))
        << e->e_customer_email->text().toStdString();
    EXPECT_EQ(e->e_customer_phone->currentText(), "+7");

    // From the model's list to the serial number.
    open_list(e->e_model, QStringLiteral("Idea"));
    x11::click(e->e_serial);
    EXPECT_TRUE(x11::wait_until([&] { return e->e_serial->hasFocus(); }));
    x11::type(QStringLiteral("SN1"));
    EXPECT_TRUE(x11::wait_until([&] { return e->e_serial->text() == QLatin1String("SN1"); }));
    EXPECT_EQ(e->e_model->currentText(), "Idea");
    EXPECT_FALSE(e->suggestion_list(e->e_model)->isVisible());
}

TEST_F(EditorOnScreen, AClickOnASuggestionTakesIt) {
    open_list(e->e_customer_name, QStringLiteral("Iv"));
    SuggestionListWidget* list = e->suggestion_list(e->e_customer_name);
    const QRect second = list->list()->visualRect(list->list()->model()->index(1, 0));
    x11::click(list->list()->viewport(), 1, second.center());
    EXPECT_TRUE(x11::wait_until([&] { return e->selected_customer_id().has_value(); }));
    EXPECT_EQ(e->e_customer_name->currentText(), "Ivanova Anna");
    EXPECT_EQ(e->e_customer_phone->currentText(), "+7 902");
    EXPECT_EQ(e->e_customer_email->text(), "a@x.ru");
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(has_focus(e->e_customer_name)) << "the field keeps the focus";
}
