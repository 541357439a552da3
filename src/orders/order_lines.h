#pragma once
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

class DB;
class Clock;

// One line of an order as the editor holds it between load and save.
struct EditorLine {
    QString item_type;  // "service" or "part"
    std::optional<qint64> source_id;
    QString name;
    double qty = 1;
    double unit_price = 0;
    double unit_cost = 0;
    qint64 warranty_days = 0;
    std::optional<qint64> master_id;
    double master_pay = 0;

    double sum() const { return qty * unit_price; }
    bool is_part() const { return item_type == QLatin1String("part"); }
};

// The second stock guard of a save failed: the text names the part and what is available.
class StockError : public std::runtime_error {
public:
    explicit StockError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

// Order lines: reading, totals, the stock they need, and writing them with their stock moves.
class OrderLines {
public:
    // Parts may exceed what is in stock by no more than this (0.1 + 0.2 units against 0.3 pass).
    static constexpr double STOCK_TOLERANCE = 1e-9;
    static inline const QString MOVE_REASON = QStringLiteral("Корректировка состава заказа");

    static double total(const std::vector<EditorLine>& lines);

    // The stored lines of an order in row order.
    static std::vector<EditorLine> load_editor_items(DB& db, qint64 repair_id);

    // True when every stock item the part lines refer to still exists and holds, together with
    // what the stored order already took, at least the quantity of those lines.
    static bool stock_suffices(DB& db, std::optional<qint64> repair_id, const std::vector<EditorLine>& lines);

    // Replaces the order's stored lines by `lines` and moves stock by the difference of the part
    // quantities, one move per changed part, all in one transaction (nested in an open one).
    // Throws StockError before writing anything when a part is short.
    static void sync_repair_items(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id,
                                  const std::vector<EditorLine>& lines);
};
