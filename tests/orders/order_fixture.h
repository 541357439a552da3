#pragma once
// Small builders shared by the order logic tests.
#include <QString>
#include <QStringList>
#include <deque>

#include <gtest/gtest.h>

#include "common/formats.h"
#include "orders/order_saver.h"
#include "store/db.h"
#include "support/test_db.h"

// A new order's form that passes every check.
inline OrderForm intake_form(const QString& ticket = QStringLiteral("ZT-0001")) {
    OrderForm f;
    f.ticket_no = ticket;
    f.received_at = QStringLiteral("2026-12-20");
    f.customer_name = QStringLiteral("Иванов Иван");
    f.customer_phone = QStringLiteral("+7 900 111-22-33");
    f.customer_email = QStringLiteral("ivanov@example.ru");
    f.device_type = QStringLiteral("Ноутбук");
    f.brand = QStringLiteral("Lenovo");
    f.model = QStringLiteral("IdeaPad");
    f.issue = QStringLiteral("Не включается");
    f.status = QStringLiteral("Новый");
    f.priority = QStringLiteral("Обычный");
    f.estimated_cost = QStringLiteral("0");
    f.gross = QStringLiteral("0.00");
    f.paid_amount = QStringLiteral("0");
    f.warranty_days = QStringLiteral("0");
    return f;
}

inline qint64 count(DB& db, const char* table) {
    return db.scalar(std::string("SELECT COUNT(*) FROM ") + table).toLongLong();
}

inline Row repair_row(DB& db, qint64 id) { return *db.one("SELECT * FROM repairs WHERE id = ?", {id}); }

inline qint64 add_stock(DB& db, const QString& name, double qty, double price = 100) {
    return db
        .exec(
            "INSERT INTO inventory(name, qty, purchase_price, sale_price, updated_at) VALUES(?, ?, 50, ?, "
            "'2026-01-01 00:00:00')",
            {name, qty, price})
        .last_insert_id;
}

inline EditorLine part_line(qint64 stock_id, double qty, double price = 100) {
    EditorLine l;
    l.item_type = QStringLiteral("part");
    l.source_id = stock_id;
    l.name = QStringLiteral("Деталь");
    l.qty = qty;
    l.unit_price = price;
    return l;
}

inline EditorLine service_line(double qty, double price) {
    EditorLine l;
    l.item_type = QStringLiteral("service");
    l.source_id = 2;
    l.name = QStringLiteral("Чистка системы охлаждения");
    l.qty = qty;
    l.unit_price = price;
    return l;
}

// A hand-over question answered with `method`, counting the times it was asked and keeping
// what it showed.
struct HandoverAnswer {
    std::optional<QString> method = QStringLiteral("Наличные");
    int asked = 0;
    HandoverInfo shown;
    AskHandover ask() {
        return [this](const HandoverInfo& info) {
            ++asked;
            shown = info;
            return method;
        };
    }
};

// A saver for the seeded administrator, and a form reopened from a stored order.
struct SaverFixture {
    TestDb tdb;
    UserRecord admin = admin_user(tdb.db());
    DB& db() { return tdb.db(); }

    // Answers to the question about a phone that is another customer's, in order (none left:
    // called off), and the questions asked.
    std::deque<YesNoCancel> customer_answers;
    QStringList customer_questions;
    AskYesNoCancel ask_customer() {
        return [this](const QString& question) {
            customer_questions << question;
            if (customer_answers.empty()) return YesNoCancel::Cancel;
            const YesNoCancel a = customer_answers.front();
            customer_answers.pop_front();
            return a;
        };
    }

    // As the editor does, a form saved stands for the stored row its save left.
    SaveResult save(OrderForm& f, AskHandover ask = {}) {
        const SaveResult r = OrderSaver(db(), tdb.clock, admin).save(f, ask, ask_customer());
        if (r.ok()) {
            f.repair_id = r.repair_id;
            f.loaded = r.stored;
        }
        return r;
    }
    SaveResult save(OrderForm&& f, AskHandover ask = {}) {
        return OrderSaver(db(), tdb.clock, admin).save(f, ask, ask_customer());
    }
    qint64 create(const OrderForm& f) {
        const SaveResult r = save(OrderForm(f));
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        return r.repair_id;
    }
    // The form of a stored order as the editor would send it unchanged.
    OrderForm reopened(qint64 id) {
        const Row r = repair_row(db(), id);
        const Row c = *db().one("SELECT * FROM customers WHERE id = ?", {r[u"customer_id"]});
        OrderForm f = intake_form(r.text(u"ticket_no"));
        f.repair_id = id;
        f.selected_customer_id = c.integer(u"id");
        f.customer_name = c.text(u"full_name");
        f.customer_phone = c.text(u"phone");
        f.customer_email = c.text(u"email");
        f.status = r.text(u"status");
        f.priority = r.text(u"priority");
        if (!r.is_null(u"assigned_master_id")) f.master_id = r.integer(u"assigned_master_id");
        f.estimated_cost = formats::field_text(r[u"estimated_cost"]);
        f.gross = formats::field_text(r.real(u"final_cost") + r.real(u"discount"));
        f.paid_amount = formats::field_text(r[u"paid_amount"]);
        f.discount = formats::field_text(r[u"discount"]);
        f.warranty_days = formats::field_text(r[u"warranty_days"]);
        f.prepayment = r.real(u"prepayment");
        f.payment_method = r.text(u"payment_method");
        f.received_at = r.text(u"received_at").left(10);
        f.lines = OrderLines::load_editor_items(db(), id);
        f.loaded = r;
        return f;
    }
};
