/*
 * Reads, checks and changes the stock items in the inventory table. Form texts go through
 * read_form, which returns either a warning or the fields that add and update store; list and find
 * turn rows back into items. The purchase price is optional all the way through: without the right
 * to see it, it isn't selected, stays unset in the item, and is left untouched by update. The
 * writing methods stamp updated_at from the clock.
 */
#include "stock/inventory.h"

#include <sqlite3.h>

#include "common/clock.h"
#include "common/formats.h"
#include "store/db.h"

const QStringList Inventory::CATEGORIES = {QStringLiteral("Запчасти"), QStringLiteral("Химия"),
                                           QStringLiteral("Расходники"), QStringLiteral("Комплектующие")};
// A filter value rather than a category of its own: list drops its WHERE clause for it.
const QString Inventory::ALL = QStringLiteral("Все");

namespace {

// The space at the end is needed, since sql() joins the clause on directly: without it the text
// would read "inventoryWHERE".
constexpr std::string_view SELECT_ITEM =
    "SELECT id, sku, name, category, qty, min_qty, purchase_price, sale_price, supplier, updated_at "
    "FROM inventory ";
// The same without the purchase price, for a user who may not see it.
constexpr std::string_view SELECT_ITEM_NO_PURCHASE =
    "SELECT id, sku, name, category, qty, min_qty, sale_price, supplier, updated_at FROM inventory ";

// Serves both column lists. The price is read only if the row has that column, so unset means "not
// selected" and stays distinct from a price of 0.
StockItem item_from(const Row& r) {
    StockItem s;
    s.id = r.integer(u"id");
    s.sku = r.text(u"sku");
    s.name = r.text(u"name");
    s.category = r.text(u"category");
    s.qty = r.real(u"qty");
    s.min_qty = r.real(u"min_qty");
    if (r.has(u"purchase_price")) s.purchase_price = r.real(u"purchase_price");
    s.sale_price = r.real(u"sale_price");
    s.supplier = r.text(u"supplier");
    s.updated_at = r.text(u"updated_at");
    return s;
}

std::string sql(std::string_view head, std::string_view tail) {
    std::string s(head);
    s += tail;
    return s;
}

}  // namespace

// Exactly one of warning and fields is filled. The name is the only text that must not be blank,
// and it is checked first, so a form with a blank name and a bad number reports the name.
StockForm Inventory::read_form(const QString& sku, const QString& name, const QString& category, const QString& qty,
                               const QString& min_qty, const std::optional<QString>& purchase_price,
                               const QString& sale_price, const QString& supplier) {
    StockForm out;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        out.warning = QStringLiteral("Введите наименование запчасти.");
        return out;
    }
    const auto q = formats::read_amount_or(qty, 0);
    const auto m = formats::read_amount_or(min_qty, 0);
    // A purchase price that wasn't passed goes in as empty text with 0 as the fallback; the value
    // is used further down only if the caller did pass one.
    const auto buy = formats::read_amount_or(purchase_price.value_or(QString()), 0);
    const auto sell = formats::read_amount_or(sale_price, 0);
    if (!q || !m || !buy || !sell) {
        out.warning = QStringLiteral("Количество и цены должны быть числами.");
        return out;
    }
    // The values are positional and must follow the order of StockFields' members. Prices are
    // rounded to two decimals, while quantities are kept as read.
    out.fields = StockFields{sku.trimmed(),          trimmed,           category.trimmed(), *q, *m, std::nullopt,
                             formats::round2(*sell), supplier.trimmed()};
    if (purchase_price) out.fields->purchase_price = formats::round2(*buy);
    return out;
}

std::optional<double> Inventory::read_quantity(const QString& text) { return formats::read_amount(text); }

std::vector<StockItem> Inventory::list(const QString& category) const {
    std::vector<StockItem> out;
    // The choice is made in the query itself, so a price the user may not see doesn't even leave
    // the database.
    const std::string_view select = reads_purchase_price_ ? SELECT_ITEM : SELECT_ITEM_NO_PURCHASE;
    const std::vector<Row> rows = category == ALL
                                      ? db_.all(sql(select, "ORDER BY category, name"))
                                      : db_.all(sql(select, "WHERE category = ? ORDER BY category, name"), {category});
    for (const Row& r : rows) out.push_back(item_from(r));
    return out;
}

std::optional<StockItem> Inventory::find(qint64 id) const {
    const auto r = db_.one(sql(reads_purchase_price_ ? SELECT_ITEM : SELECT_ITEM_NO_PURCHASE, "WHERE id = ?"), {id});
    if (!r) return std::nullopt;
    return item_from(*r);
}

// A new row needs some price, so an unset one is stored as 0. Returns the id of the new row.
qint64 Inventory::add(const StockFields& f) {
    return db_
        .exec(
            "INSERT INTO inventory(sku, name, category, qty, min_qty, purchase_price, sale_price, supplier, "
            "updated_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {f.sku, f.name, f.category, f.qty, f.min_qty, f.purchase_price.value_or(0), f.sale_price, f.supplier,
             now_str(clock_)})
        .last_insert_id;
}

// An unset price means "keep", not 0: if 120 is stored and the fields come without a price, 120
// remains after the update. SQLite counts a matched row as changed even if its values stay the
// same, so false means that the id doesn't exist.
bool Inventory::update(qint64 id, const StockFields& f) {
    if (!f.purchase_price)
        return db_.exec(
                      "UPDATE inventory SET sku = ?, name = ?, category = ?, qty = ?, min_qty = ?, sale_price = ?, "
                      "supplier = ?, updated_at = ? WHERE id = ?",
                      {f.sku, f.name, f.category, f.qty, f.min_qty, f.sale_price, f.supplier, now_str(clock_), id})
                   .changes > 0;
    return db_.exec(
                  "UPDATE inventory SET sku = ?, name = ?, category = ?, qty = ?, min_qty = ?, purchase_price = ?, "
                  "sale_price = ?, supplier = ?, updated_at = ? WHERE id = ?",
                  {f.sku, f.name, f.category, f.qty, f.min_qty, *f.purchase_price, f.sale_price, f.supplier,
                   now_str(clock_), id})
               .changes > 0;
}

// The sum is done inside the statement, from the quantity stored at that moment: 5 with a delta of
// -2 becomes 3. Computing it from an item read earlier could overwrite a change made in between.
bool Inventory::adjust(qint64 id, double delta) {
    return db_.exec("UPDATE inventory SET qty = qty + ?, updated_at = ? WHERE id = ?", {delta, now_str(clock_), id})
               .changes > 0;
}

// Replaces the quantity outright, whatever was stored; adjust is the one for relative changes.
bool Inventory::set_qty(qint64 id, double qty) {
    return db_.exec("UPDATE inventory SET qty = ?, updated_at = ? WHERE id = ?", {qty, now_str(clock_), id}).changes >
           0;
}

// The database decides whether an item is still in use: the delete is tried directly and a foreign
// key refusal becomes a normal result, so no separate lookup can go out of date.
Inventory::Removal Inventory::remove(qint64 id) {
    try {
        return db_.exec("DELETE FROM inventory WHERE id = ?", {id}).changes > 0 ? Removal::Deleted : Removal::Missing;
    } catch (const DbError& e) {
        // This is an extended result code; the plain SQLITE_CONSTRAINT wouldn't match. Other
        // database errors are passed on to the caller.
        if (e.code() == SQLITE_CONSTRAINT_FOREIGNKEY) return Removal::UsedByOrders;
        throw;
    }
}
