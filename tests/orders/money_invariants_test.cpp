// Random saves, list status changes and hand-overs, some of them failing midway, against the
// rules that must hold after every step: the cash journal holds exactly what the hand-overs
// booked (with payments through the till, what the saves booked too: an order's cash rows then
// sum to its paid amount, less what it was paid before the setting was turned on), no order is
// handed over with a debt, stock is its start plus its moves, every money column is to the
// kopeck, and a failed step leaves every table as it was.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "common/vocab.h"
#include "money/till_payments.h"
#include "order_fixture.h"
#include "orders/handover.h"
#include "orders/order_list.h"

namespace {

constexpr double INITIAL_STOCK = 40;

QString snapshot(DB& db) {
    QString out;
    for (const char* table : {"repairs", "repair_items", "cash", "inventory", "inventory_moves", "status_history",
                              "audit_log", "customers", "device_models"}) {
        for (const Row& r : db.all(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
            for (const QString& c : r.columns()) out += formats::field_text(r[c]) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

class MoneyWorld {
public:
    // With `till`, payments go through the till from after the intake of the orders on; some of
    // them were paid before, and that stays outside the journal.
    explicit MoneyWorld(unsigned seed, bool till = false) : rng_(seed), till_(till) {
        for (int i = 0; i < 3; ++i)
            parts_.push_back(add_stock(db(), QStringLiteral("Деталь %1").arg(i), INITIAL_STOCK));
        for (int i = 0; i < 5; ++i) {
            OrderForm f = intake_form(QStringLiteral("ZT-%1").arg(i + 1, 4, 10, QLatin1Char('0')));
            f.customer_phone = QStringLiteral("+7 900 %1").arg(i);
            if (till && i % 2 == 0) f.paid_amount = amount(500);
            orders_.push_back(fx_.create(f));
        }
        if (till) {
            EXPECT_FALSE(TillPayments::set_enabled(db(), QStringLiteral("admin"), true));
            for (const qint64 id : orders_)
                outside_till_[id] = formats::kopecks(repair_row(db(), id).real(u"paid_amount"));
        }
    }

    DB& db() { return fx_.db(); }

    void step() {
        const bool fail = chance(0.2);
        const QString before = snapshot(db());
        if (fail) inject_failure();
        // A step that failed midway, was refused or declined writes nothing at all.
        bool wrote_nothing_expected = false;
        try {
            wrote_nothing_expected = chance(0.5) ? !editor_save() : !list_change();
        } catch (const DbError&) {
            EXPECT_TRUE(fail) << "an error without an injected failure";
            wrote_nothing_expected = true;
            ++failures_;
        }
        if (fail) db().exec_script("DROP TRIGGER IF EXISTS injected");
        if (wrote_nothing_expected) EXPECT_EQ(snapshot(db()), before);
        check();
        fx_.tdb.clock.advance(1 + int(rng_() % 3));
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[rng_() % v.size()];
    }
    QString amount(double max) {
        // Amounts with odd kopecks and half-kopeck ties, as typed.
        const double v = double(rng_() % qint64(max * 1000)) / 1000.0;
        return formats::shortest(v);
    }

    void inject_failure() {
        static const std::vector<const char*> tables = {"status_history", "audit_log",       "cash",
                                                        "repair_items",   "inventory_moves", "repairs"};
        const std::string table = pick(tables);
        const char* when = chance(0.5) ? "INSERT" : "UPDATE";
        db().exec_script("CREATE TEMP TRIGGER injected BEFORE " + std::string(when) + " ON " + table +
                         " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }

    // The answer of the hand-over question: a method, or a decline.
    AskHandover ask(std::optional<double>& asked_debt) {
        const bool yes = chance(0.8);
        return [this, yes, &asked_debt](const HandoverInfo& info) -> std::optional<QString> {
            asked_debt = info.debt;
            if (!yes) return std::nullopt;
            return pick(std::vector<QString>(Handover::METHODS.begin(), Handover::METHODS.end()));
        };
    }

    // False when the step was refused or declined, so that nothing may have been written.
    bool editor_save() {
        const qint64 id = pick(orders_);
        OrderForm f = fx_.reopened(id);
        const bool issued = f.status == STATUS_ISSUED;
        const QString status = pick(std::vector<QString>(STATUS_VALUES.begin(), STATUS_VALUES.end()));
        f.status = chance(0.2) ? status.toLower() + QLatin1Char(' ') : status;
        // A handed-over order keeps its money while it stays handed over.
        if (!issued || f.status.trimmed().compare(STATUS_ISSUED, Qt::CaseInsensitive) != 0) {
            f.lines.clear();
            const int n = int(rng_() % 3);
            for (int i = 0; i < n; ++i) {
                if (chance(0.5))
                    f.lines.push_back(part_line(pick(parts_), 0.5 * double(1 + rng_() % 6), 15.55));
                else
                    f.lines.push_back(service_line(1.5, 6.75));
            }
            f.gross = amount(3000);
            f.discount = chance(0.3) ? amount(100) : QString();
            f.paid_amount = chance(0.5) ? amount(2000) : QStringLiteral("0");
            f.prepayment = 0;
        }
        std::optional<double> asked;
        const qint64 paid_before = formats::kopecks(repair_row(db(), id).real(u"paid_amount"));
        const SaveResult r = fx_.save(f, ask(asked));
        if (r.kind == SaveResult::Kind::Failed) throw DbError(0, r.message);
        if (!r.ok()) return false;
        booked_[id] += r.booked;
        // The till books the form's change of the paid amount; the hand-over adds the rest.
        if (till_)
            booked_[id] +=
                double(formats::kopecks(r.stored.real(u"paid_amount")) - paid_before - formats::kopecks(r.booked)) /
                100.0;
        if (r.issued) ++handovers_;
        if (r.booked > 0) EXPECT_EQ(formats::kopecks(*asked), formats::kopecks(r.booked));
        return true;
    }

    bool list_change() {
        const qint64 id = pick(orders_);
        const QString status = pick(std::vector<QString>(STATUS_VALUES.begin(), STATUS_VALUES.end()));
        std::optional<double> asked;
        const auto r = OrderList::change_status(db(), fx_.tdb.clock, 1, id, status, COMMENT_QUICK_STATUS, ask(asked));
        if (r != OrderList::StatusChange::Changed) return false;
        if (status == STATUS_ISSUED) {
            booked_[id] += *asked;
            ++handovers_;
        }
        return true;
    }

    void check() {
        for (const qint64 id : orders_) {
            const Row r = repair_row(db(), id);
            const double cash = db().scalar("SELECT TOTAL(amount) FROM cash WHERE repair_id = ?", {id}).toDouble();
            EXPECT_EQ(formats::kopecks(cash), formats::kopecks(booked_[id])) << r.text(u"ticket_no").toStdString();
            if (till_)
                EXPECT_EQ(formats::kopecks(r.real(u"paid_amount")) - formats::kopecks(cash), outside_till_[id])
                    << r.text(u"ticket_no").toStdString();
            if (r.text(u"status") == STATUS_ISSUED) {
                EXPECT_EQ(Handover::debt_of(r), 0) << r.text(u"ticket_no").toStdString();
                EXPECT_EQ(r.text(u"payment_status"), "Оплачено");
            }
            for (const char16_t* c : {u"final_cost", u"paid_amount", u"discount", u"prepayment", u"estimated_cost"})
                EXPECT_EQ(r.real(c), formats::round2(r.real(c))) << QString::fromUtf16(c).toStdString();
        }
        for (const qint64 part : parts_) {
            const double qty = db().scalar("SELECT qty FROM inventory WHERE id = ?", {part}).toDouble();
            const double moves =
                db().scalar("SELECT TOTAL(qty_change) FROM inventory_moves WHERE inventory_id = ?", {part}).toDouble();
            EXPECT_NEAR(qty, INITIAL_STOCK + moves, 1e-9);
            const double held =
                db().scalar("SELECT TOTAL(qty) FROM repair_items WHERE item_type = 'part' AND source_id = ?", {part})
                    .toDouble();
            EXPECT_NEAR(qty + held, INITIAL_STOCK, 1e-9);
        }
        for (const Row& c : db().all("SELECT amount FROM cash"))
            EXPECT_EQ(c.real(u"amount"), formats::round2(c.real(u"amount")));
        EXPECT_EQ(db().transaction_depth(), 0);
    }

    SaverFixture fx_;
    std::mt19937 rng_;
    std::vector<qint64> parts_;
    std::vector<qint64> orders_;
    std::map<qint64, double> booked_;
    bool till_ = false;
    std::map<qint64, qint64> outside_till_;  // kopecks paid before the till took the payments

public:
    int failures_ = 0;
    int handovers_ = 0;
};

}  // namespace

TEST(MoneyInvariants, RandomSavesStatusChangesAndHandOversWithFailures) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        MoneyWorld world(seed);
        for (int i = 0; i < 200; ++i) {
            world.step();
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(world.failures_, 5);
        EXPECT_GT(world.db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 0);
        EXPECT_GT(world.handovers_, 5);
    }
}

TEST(MoneyInvariants, ThroughTheTillEveryOrdersCashRowsFollowItsPaidAmount) {
    for (unsigned seed : {4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        MoneyWorld world(seed, true);
        for (int i = 0; i < 200; ++i) {
            world.step();
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(world.failures_, 5);
        EXPECT_GT(world.handovers_, 5);
        EXPECT_GT(world.db()
                      .scalar("SELECT COUNT(*) FROM cash WHERE comment LIKE 'Исправление оплаты заказа %'")
                      .toLongLong(),
                  0);
        EXPECT_GT(world.db().scalar("SELECT COUNT(*) FROM cash WHERE comment LIKE 'Оплата заказа %'").toLongLong(),
                  world.handovers_);
    }
}
