/*
 * Carries the service and part lines of an order between the editor, the stock and the database.
 * prepare_sources lists what can be added, check_line turns one source and the typed text into an
 * EditorLine, sync_repair_items stores the finished list and load_editor_items reads it back.
 * Stock is compared and moved per stock item, not per line, and only for part lines with a source
 * id. What the order already holds counts as available to it, both in parts_available and in the
 * save.
 */
#include "orders/order_lines.h"

#include <QMap>
#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/formats.h"
#include "store/db.h"

namespace {

const QString PART = QStringLiteral("part");
const QString SERVICE = QStringLiteral("service");

// Part quantities per stock item id, summed over lines with a source.
QMap<qint64, double> part_quantities(const std::vector<EditorLine>& lines) {
    // Two lines of the same part with 2 and 3 pieces become one entry of 5, so splitting a
    // quantity over lines cannot get past the stock comparison.
    QMap<qint64, double> out;
    for (const EditorLine& l : lines)
        if (l.item_type == PART && l.source_id) out[*l.source_id] += l.qty;
    return out;
}

QMap<qint64, double> stored_part_quantities(DB& db, std::optional<qint64> repair_id) {
    QMap<qint64, double> out;
    // An order without an id holds nothing yet, so all its parts must come from stock.
    if (!repair_id) return out;
    for (const Row& r : db.all("SELECT source_id, SUM(qty) AS qty FROM repair_items "
                               "WHERE repair_id = ? AND item_type = 'part' AND source_id IS NOT NULL "
                               "GROUP BY source_id",
                               {*repair_id}))
        out.insert(r.integer(u"source_id"), r.real(u"qty"));
    return out;
}

QVariant optional_id(const std::optional<qint64>& id) { return id ? QVariant(*id) : QVariant(); }

}  // namespace

QString OrderLines::source_label(const QString& item_type, const QString& sku, const SourceEntry& e) {
    if (item_type == SERVICE) return QStringLiteral("%1 · %2 ₽").arg(e.name, formats::money2(e.price));
    const QString prefix = sku.isEmpty() ? QString() : QStringLiteral("[%1] ").arg(sku);
    // All texts go into one arg call, so a "%2" inside a part's name stays as it is.
    return prefix + QStringLiteral("%1 · остаток %2 · %3 ₽")
                        .arg(e.name, formats::general6(e.qty_available.value_or(0)), formats::money2(e.price));
}

std::vector<SourceChoice> OrderLines::prepare_sources(DB& db, const QString& item_type) {
    std::vector<SourceChoice> out;
    // Maps a label to its index in the result. Indexes stay valid while the vector grows, which
    // pointers to its elements would not.
    QMap<QString, size_t> position;
    auto add = [&](const QString& label, const SourceEntry& e) {
        auto it = position.find(label);
        if (it != position.end()) {
            out[*it].entry = e;
        } else {
            position.insert(label, out.size());
            out.push_back({label, e});
        }
    };
    if (item_type == SERVICE) {
        for (const Row& r : db.all("SELECT id, name, price, cost, warranty_days FROM services WHERE active = 1 "
                                   "ORDER BY category, name")) {
            SourceEntry e{
                r.integer(u"id"), r.text(u"name"), r.real(u"price"), r.real(u"cost"), r.integer(u"warranty_days"),
                std::nullopt};
            add(source_label(item_type, QString(), e), e);
        }
    } else {
        for (const Row& r : db.all("SELECT id, sku, name, qty, sale_price, purchase_price FROM inventory "
                                   "WHERE qty > 0 ORDER BY name")) {
            SourceEntry e{r.integer(u"id"), r.text(u"name"), r.real(u"sale_price"), r.real(u"purchase_price"), 0,
                          r.real(u"qty")};
            add(source_label(item_type, r.text(u"sku"), e), e);
        }
    }
    return out;
}

double OrderLines::default_pay(DB& db, qint64 master_id, double qty, double price) {
    const QVariant percent = db.scalar("SELECT master_percent FROM users WHERE id = ?", {master_id});
    // A null percentage counts as 0. With 40 percent, 2 pieces at 1500 give 2 * 1500 * 40 / 100 =
    // 1200.00.
    const double p = percent.isNull() ? 0.0 : percent.toDouble();
    return formats::round2(qty * price * p / 100.0);
}

// The checks run in a fixed order and the first failure supplies the warning: unreadable numbers,
// negative pay, amounts out of bounds, quantity, then stock. For parts the pay text is not read at
// all, so leftover text there cannot refuse the line.
LineCheck OrderLines::check_line(DB& db, const QString& item_type, const SourceEntry& source, const LineInput& in) {
    const bool is_part = item_type == PART;
    const auto qty = formats::read_amount_or(in.qty_text, 1.0);
    const auto price = formats::read_amount_or(in.price_text, source.price);
    const auto pay = is_part ? std::optional<double>(0.0) : formats::read_amount_or(in.pay_text, 0.0);
    const QString not_numbers = QStringLiteral("Количество, цена и начисление мастеру должны быть числами.");
    if (!qty || !price || !pay) return {std::nullopt, not_numbers};
    if (*pay < 0) return {std::nullopt, QStringLiteral("Начисление мастеру не может быть отрицательным.")};
    const std::optional<qint64> master = is_part ? std::nullopt : in.master_id;
    // The price is money: kept to the kopeck, so that the lines' total and the stored lines agree.
    const double unit_price = formats::round2(*price);
    double line_pay = formats::round2(*pay);
    // A pay of 0 on a service with a technician means "use the percentage", so a typed 0 is
    // replaced by default_pay too. It is computed from the rounded price, the one the line will
    // store.
    if (!is_part && master && std::fabs(*pay) < 1e-9) line_pay = default_pay(db, *master, *qty, unit_price);
    // A sum or pay beyond the amount bound (1e6 x 1e6) is refused like a number out of range.
    if (!formats::within_bounds(*qty * unit_price) || !formats::within_bounds(line_pay))
        return {std::nullopt, not_numbers};
    if (*qty <= 0) return {std::nullopt, QStringLiteral("Количество должно быть больше нуля.")};
    // Looks at this line alone, against the stock seen when the list was prepared. Lines sharing a
    // part are added up later, in parts_available and sync_repair_items.
    if (is_part && source.qty_available && *qty > *source.qty_available + STOCK_TOLERANCE)
        return {std::nullopt,
                QStringLiteral("На складе доступно только %1 шт.").arg(formats::general6(*source.qty_available))};
    // The values are matched to the fields of EditorLine by position, so reordering that struct
    // means reordering this list.
    EditorLine line{item_type,
                    source.id,
                    source.name,
                    *qty,
                    unit_price,
                    formats::round2(source.cost),
                    is_part ? 0 : source.warranty,
                    master,
                    is_part ? 0.0 : line_pay};
    return {line, QString()};
}

std::vector<EditorLine> OrderLines::load_editor_items(DB& db, qint64 repair_id) {
    std::vector<EditorLine> out;
    for (const Row& r : db.all("SELECT item_type, source_id, name, qty, unit_price, unit_cost, warranty_days, "
                               "master_id, master_pay FROM repair_items WHERE repair_id = ? ORDER BY id",
                               {repair_id})) {
        EditorLine l;
        l.item_type = r.text(u"item_type");
        // A null source or technician stays an empty optional; read as a plain number it could
        // pass for a real id.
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

double OrderLines::total(const std::vector<EditorLine>& lines) {
    double t = 0;
    for (const EditorLine& l : lines) t += l.sum();
    return t;
}

qint64 OrderLines::longest_warranty(const std::vector<EditorLine>& lines) {
    qint64 longest = 0;
    for (const EditorLine& l : lines)
        if (l.item_type == QLatin1String("service")) longest = std::max(longest, l.warranty_days);
    return longest;
}

bool OrderLines::parts_available(DB& db, std::optional<qint64> repair_id, const std::vector<EditorLine>& lines) {
    const auto held = stored_part_quantities(db, repair_id);
    const auto wanted = part_quantities(lines);
    // With 3 held and 2 in stock, 5 wanted pieces pass and 6 do not. Parts dropped from the order
    // are not in this map and need no check, as they only return stock.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // Only a part taken in a larger quantity than the order holds takes stock; unchanged and
        // lowered lines pass even when the stock was set below zero by hand.
        if (it.value() <= held.value(it.key()) + STOCK_TOLERANCE) continue;
        const auto stock = db.one("SELECT qty FROM inventory WHERE id = ?", {it.key()});
        if (!stock) return false;
        if (it.value() > stock->real(u"qty") + held.value(it.key()) + STOCK_TOLERANCE) return false;
    }
    return true;
}

void OrderLines::sync_repair_items(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id,
                                   const std::vector<EditorLine>& lines) {
    // Must be read before the DELETE below, which removes the rows these quantities are summed
    // from.
    const auto old_parts = stored_part_quantities(db, repair_id);
    const auto new_parts = part_quantities(lines);
    // The same comparison as in parts_available, repeated on the stock as it is now. It stands
    // before the transaction, so a shortage throws with nothing written.
    for (auto it = new_parts.cbegin(); it != new_parts.cend(); ++it) {
        if (it.value() <= old_parts.value(it.key()) + STOCK_TOLERANCE) continue;
        const auto stock = db.one("SELECT name, qty FROM inventory WHERE id = ?", {it.key()});
        const double available = (stock ? stock->real(u"qty") : 0.0) + old_parts.value(it.key());
        if (it.value() > available + STOCK_TOLERANCE) {
            const QString name = stock ? stock->text(u"name") : QString::number(it.key());
            throw StockShortageError(
                QStringLiteral("Недостаточно запчасти «%1». Доступно %2.").arg(name, formats::general6(available)));
        }
    }

    const QString now = now_str(clock);
    Transaction tx(db);
    // The ids of both lists, each once. Parts present only in the old list must be included, or
    // removing them from the order would not return them to stock.
    QList<qint64> ids = old_parts.keys();
    for (qint64 id : new_parts.keys())
        if (!old_parts.contains(id)) ids.append(id);
    for (qint64 id : ids) {
        // Positive returns stock, negative takes it: going from 3 to 5 gives -2, and dropping the
        // part gives +3. An id absent from one map counts as 0 there.
        const double delta = old_parts.value(id) - new_parts.value(id);
        if (std::fabs(delta) <= STOCK_TOLERANCE) continue;
        // A stock row deleted meanwhile cannot take the move: its foreign key refuses the insert
        // below and the whole save rolls back.
        db.exec("UPDATE inventory SET qty = qty + ?, updated_at = ? WHERE id = ?", {delta, now, id});
        db.exec(
            "INSERT INTO inventory_moves(inventory_id, repair_id, qty_change, reason, created_by, created_at) "
            "VALUES(?, ?, ?, 'Корректировка состава заказа', ?, ?)",
            {id, repair_id, delta, user_id, now});
    }
    // Lines are replaced, not updated, so their row ids and created_at change with each save.
    // Inserting in list order matters, because load_editor_items sorts by id.
    db.exec("DELETE FROM repair_items WHERE repair_id = ?", {repair_id});
    for (const EditorLine& l : lines)
        db.exec(
            "INSERT INTO repair_items(repair_id, item_type, source_id, name, qty, unit_price, unit_cost, "
            "warranty_days, created_at, master_id, master_pay) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {repair_id, l.item_type, optional_id(l.source_id), l.name, l.qty, formats::round2(l.unit_price),
             formats::round2(l.unit_cost), l.warranty_days, now, optional_id(l.master_id),
             formats::round2(l.master_pay)});
    // Stock, moves and lines take effect together here; an exception on the way leaves the
    // transaction uncommitted.
    tx.commit();
}
