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

// A service or stock part offered in the lines panel's source box.
struct SourceEntry {
    qint64 id = 0;
    QString name;
    double price = 0;  // service price, or the part's sale price
    double cost = 0;   // service cost, or the part's purchase price
    qint64 warranty = 0;
    std::optional<double> qty_available;  // parts: stock when the list was prepared
};

// What the panel's controls hold when "Добавить в заказ" is pressed.
struct LineRequest {
    QString item_type;                  // the kind now offered
    std::optional<SourceEntry> source;  // none when the box text is not a source
    bool may_add_services = false;
    bool may_add_parts = false;
    QString qty, price, pay;
    std::optional<qint64> master_id;  // from the technician box
};

struct LineOutcome {
    std::optional<EditorLine> line;  // the line to append; none after a warning
    QString warning;
    std::optional<double> computed_pay;  // the default pay the pay field now shows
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

    static inline const QString SERVICE = QStringLiteral("service");
    static inline const QString PART = QStringLiteral("part");
    static inline const QString NOTHING_AVAILABLE = QStringLiteral("Нет доступных позиций");

    static double total(const std::vector<EditorLine>& lines);

    // The sources of one kind with the texts the box shows: active services by category, then
    // name; parts in stock by name. Of two equal texts the later source stands.
    static std::vector<std::pair<QString, SourceEntry>> prepare_sources(DB& db, const QString& item_type);

    // The checks of "Добавить в заказ", in their order, and the line they allow.
    static LineOutcome make_line(DB& db, const LineRequest& request);

    // quantity x price x percent / 100, rounded to cents half to even on the binary value.
    static double default_pay(double qty, double price, double percent);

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
