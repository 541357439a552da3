#include "orders/order_lines.h"

#include <cmath>
#include <map>
#include <set>

#include "common/clock.h"
#include "common/formats.h"
#include "store/db.h"

namespace {

using PartQuantities = std::map<qint64, double>;

PartQuantities editor_parts(const std::vector<EditorLine>& lines) {
    PartQuantities out;
    for (const EditorLine& l : lines)
        if (l.is_part() && l.source_id) out[*l.source_id] += l.qty;
    return out;
}

PartQuantities stored_parts(DB& db, std::optional<qint64> repair_id) {
    PartQuantities out;
    if (!repair_id) return out;
    for (const Row& r : db.all("SELECT source_id, qty FROM repair_items "
                               "WHERE repair_id = ? AND item_type = 'part' AND source_id IS NOT NULL ORDER BY id",
                               {*repair_id}))
        out[r.integer(u"source_id")] += r.real(u"qty");
    return out;
}

QVariant optional_id(const std::optional<qint64>& id) { return id ? QVariant(*id) : QVariant(); }

}  // namespace

std::vector<std::pair<QString, SourceEntry>> OrderLines::prepare_sources(DB& db, const QString& item_type) {
    std::vector<std::pair<QString, SourceEntry>> out;
    auto put = [&out](const QString& text, const SourceEntry& e) {
        for (auto& [t, entry] : out)
            if (t == text) {
                entry = e;
                return;
            }
        out.emplace_back(text, e);
    };
    const QString dot = QStringLiteral(" · ");
    if (item_type == SERVICE) {
        for (const Row& r : db.all("SELECT id, name, price, cost, warranty_days FROM services WHERE active = 1 "
                                   "ORDER BY category, name")) {
            SourceEntry e{
                r.integer(u"id"), r.text(u"name"), r.real(u"price"), r.real(u"cost"), r.integer(u"warranty_days"),
                std::nullopt};
            put(e.name + dot + formats::money2(e.price) + QStringLiteral(" ₽"), e);
        }
    } else {
        for (const Row& r : db.all("SELECT id, sku, name, qty, purchase_price, sale_price FROM inventory "
                                   "WHERE qty > 0 ORDER BY name")) {
            SourceEntry e{r.integer(u"id"), r.text(u"name"), r.real(u"sale_price"), r.real(u"purchase_price"), 0,
                          r.real(u"qty")};
            const QString sku = r.text(u"sku");
            const QString prefix = sku.isEmpty() ? QString() : QStringLiteral("[") + sku + QStringLiteral("] ");
            put(prefix + e.name + dot + QStringLiteral("остаток ") + formats::general6(*e.qty_available) + dot +
                    formats::money2(e.price) + QStringLiteral(" ₽"),
                e);
        }
    }
    return out;
}

double OrderLines::default_pay(double qty, double price, double percent) {
    return formats::round2(qty * price * percent / 100);
}

LineOutcome OrderLines::make_line(DB& db, const LineRequest& q) {
    LineOutcome out;
    auto refuse = [&out](const QString& text) {
        out.warning = text;
        return out;
    };
    if (!q.source) return refuse(QStringLiteral("Сначала выберите услугу или запчасть."));
    const bool service = q.item_type == SERVICE;
    if (service && !q.may_add_services) return refuse(QStringLiteral("Нет права добавлять услуги."));
    if (!service && !q.may_add_parts) return refuse(QStringLiteral("Нет права добавлять запчасти."));

    const auto qty = formats::read_amount_or(q.qty, 1.0);
    const auto price = formats::read_amount_or(q.price, q.source->price);
    const auto pay = service ? formats::read_amount_or(q.pay, 0.0) : std::optional<double>(0.0);
    if (!qty || !price || !pay)
        return refuse(QStringLiteral("Количество, цена и начисление мастеру должны быть числами."));
    double master_pay = *pay;
    if (master_pay < 0) return refuse(QStringLiteral("Начисление мастеру не может быть отрицательным."));

    const std::optional<qint64> master = service ? q.master_id : std::nullopt;
    if (master && std::abs(master_pay) < STOCK_TOLERANCE) {
        const auto u = db.one("SELECT master_percent FROM users WHERE id = ?", {*master});
        const double percent = u && !u->is_null(u"master_percent") ? u->real(u"master_percent") : 0.0;
        master_pay = default_pay(*qty, *price, percent);
        out.computed_pay = master_pay;
    }
    if (*qty <= 0) return refuse(QStringLiteral("Количество должно быть больше нуля."));
    if (!service && q.source->qty_available && *qty > *q.source->qty_available + STOCK_TOLERANCE)
        return refuse(
            QStringLiteral("На складе доступно только %1 шт.").arg(formats::general6(*q.source->qty_available)));

    EditorLine l;
    l.item_type = service ? SERVICE : PART;
    l.source_id = q.source->id;
    l.name = q.source->name;
    l.qty = *qty;
    l.unit_price = *price;
    l.unit_cost = q.source->cost;
    l.warranty_days = service ? q.source->warranty : 0;
    l.master_id = master;
    l.master_pay = service ? master_pay : 0.0;
    out.line = l;
    return out;
}

double OrderLines::total(const std::vector<EditorLine>& lines) {
    double sum = 0;
    for (const EditorLine& l : lines) sum += l.sum();
    return sum;
}

std::vector<EditorLine> OrderLines::load_editor_items(DB& db, qint64 repair_id) {
    std::vector<EditorLine> out;
    for (const Row& r : db.all("SELECT * FROM repair_items WHERE repair_id = ? ORDER BY id", {repair_id})) {
        EditorLine l;
        l.item_type = r.text(u"item_type");
        if (!r.is_null(u"source_id")) l.source_id = r.integer(u"source_id");
        l.name = r.text(u"name");
        l.qty = r.real(u"qty");
        l.unit_price = r.real(u"unit_price");
        l.unit_cost = r.real(u"unit_cost");
        l.warranty_days = r.integer(u"warranty_days");
        if (!r.is_null(u"master_id")) l.master_id = r.integer(u"master_id");
        l.master_pay = r.is_null(u"master_pay") ? 0.0 : r.real(u"master_pay");
        out.push_back(l);
    }
    return out;
}

bool OrderLines::stock_suffices(DB& db, std::optional<qint64> repair_id, const std::vector<EditorLine>& lines) {
    const PartQuantities wanted = editor_parts(lines);
    if (wanted.empty()) return true;
    const PartQuantities held = stored_parts(db, repair_id);
    for (const auto& [id, qty] : wanted) {
        const auto item = db.one("SELECT qty FROM inventory WHERE id = ?", {id});
        if (!item) return false;
        const auto h = held.find(id);
        const double available = item->real(u"qty") + (h == held.end() ? 0.0 : h->second);
        if (qty > available + STOCK_TOLERANCE) return false;
    }
    return true;
}

void OrderLines::sync_repair_items(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id,
                                   const std::vector<EditorLine>& lines) {
    const PartQuantities old_parts = stored_parts(db, repair_id);
    const PartQuantities new_parts = editor_parts(lines);

    for (const auto& [id, qty] : new_parts) {
        const auto item = db.one("SELECT name, qty FROM inventory WHERE id = ?", {id});
        const auto held = old_parts.find(id);
        const double available = (item ? item->real(u"qty") : 0.0) + (held == old_parts.end() ? 0.0 : held->second);
        if (qty > available + STOCK_TOLERANCE) {
            const QString name = item ? item->text(u"name") : QString::number(id);
            throw StockError(
                QStringLiteral("Недостаточно запчасти «%1». Доступно %2.").arg(name, formats::general6(available)));
        }
    }

    const QString now = now_str(clock);
    Transaction tx(db);
    std::set<qint64> ids;
    for (const auto& [id, q] : old_parts) ids.insert(id);
    for (const auto& [id, q] : new_parts) ids.insert(id);
    for (qint64 id : ids) {
        const auto o = old_parts.find(id);
        const auto n = new_parts.find(id);
        const double delta = (o == old_parts.end() ? 0.0 : o->second) - (n == new_parts.end() ? 0.0 : n->second);
        if (std::abs(delta) <= STOCK_TOLERANCE) continue;
        // A part whose stock row is gone can only leave the order: there is no stock to return to.
        if (!db.one("SELECT id FROM inventory WHERE id = ?", {id})) continue;
        db.exec("UPDATE inventory SET qty = qty + ?, updated_at = ? WHERE id = ?", {delta, now, id});
        db.exec(
            "INSERT INTO inventory_moves(inventory_id, repair_id, qty_change, reason, created_by, created_at) "
            "VALUES(?, ?, ?, ?, ?, ?)",
            {id, repair_id, delta, MOVE_REASON, user_id, now});
    }
    db.exec("DELETE FROM repair_items WHERE repair_id = ?", {repair_id});
    for (const EditorLine& l : lines)
        db.exec(
            "INSERT INTO repair_items(repair_id, item_type, source_id, name, qty, unit_price, unit_cost, "
            "warranty_days, created_at, master_id, master_pay) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {repair_id, l.item_type, optional_id(l.source_id), l.name, l.qty, l.unit_price, l.unit_cost,
             l.warranty_days, now, optional_id(l.master_id), l.master_pay});
    tx.commit();
}
