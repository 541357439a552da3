#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class DB;
class Clock;

// One part or material in stock.
struct StockItem {
    qint64 id = 0;
    QString sku;
    QString name;
    QString category;
    double qty = 0;
    double min_qty = 0;  // 0: no minimum
    // Not read at all for a user without the right to see it.
    std::optional<double> purchase_price;
    double sale_price = 0;
    QString supplier;
    QString updated_at;

    // Running low: a minimum is set and the quantity is not above it.
    bool low_stock() const { return min_qty > 0 && qty <= min_qty; }
};

// The form's values once read and checked.
struct StockFields {
    QString sku;
    QString name;
    QString category;
    double qty = 0;
    double min_qty = 0;
    // None from a form that does not show it: a new item gets 0, an edited one keeps its own.
    std::optional<double> purchase_price;
    double sale_price = 0;
    QString supplier;
};

// Reading the form gives either the values or the warning to show.
struct StockForm {
    std::optional<StockFields> fields;
    QString warning;
};

// The stock: items, their hand changes and deletion. Hand changes record no stock move; moves
// are written only by the save of an order's lines.
class Inventory {
public:
    // The categories offered, in this order.
    static const QStringList CATEGORIES;
    // The filter entry that lists every item.
    static const QString ALL;

    enum class Removal { Deleted, Missing, UsedByOrders };

    // The purchase price is read only for a user who may see it (`inventory.buy_price`).
    Inventory(DB& db, const Clock& clock, bool reads_purchase_price)
        : db_(db), clock_(clock), reads_purchase_price_(reads_purchase_price) {}
    bool reads_purchase_price() const { return reads_purchase_price_; }

    // Name trimmed and required; quantity, minimum and prices by the amount rule (empty is 0);
    // negative values pass. Article code, category and supplier are trimmed. Without
    // `purchase_price` (a form that does not show it) the fields carry none.
    static StockForm read_form(const QString& sku, const QString& name, const QString& category, const QString& qty,
                               const QString& min_qty, const std::optional<QString>& purchase_price,
                               const QString& sale_price, const QString& supplier);
    // The new quantity typed by hand: an empty field is not a number here.
    static std::optional<double> read_quantity(const QString& text);

    // Items of one category, or all for ALL; by category, then name.
    std::vector<StockItem> list(const QString& category = ALL) const;
    std::optional<StockItem> find(qint64 id) const;

    qint64 add(const StockFields& fields);
    // False when the item no longer exists. Fields without a purchase price leave it as stored.
    bool update(qint64 id, const StockFields& fields);
    // Adds a signed step to the quantity; there is no lower bound.
    bool adjust(qint64 id, double delta);
    bool set_qty(qint64 id, double qty);
    // The database keeps an item that stock moves refer to.
    Removal remove(qint64 id);

private:
    DB& db_;
    const Clock& clock_;
    bool reads_purchase_price_;
};
