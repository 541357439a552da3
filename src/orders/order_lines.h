#pragma once
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

class DB;
class Clock;

// One service or part line of an order as the editor holds it.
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
};

// What the line source box offers: a service or a stock item.
struct SourceEntry {
    qint64 id = 0;
    QString name;
    double price = 0;
    double cost = 0;
    qint64 warranty = 0;
    std::optional<double> qty_available;  // parts only: the stock when the list was prepared
};

struct SourceChoice {
    QString label;
    SourceEntry entry;
};

// The typed controls of the lines panel, as text.
struct LineInput {
    QString qty_text;
    QString price_text;
    QString pay_text;
    std::optional<qint64> master_id;  // from the technician box; ignored for parts
};

// The outcome of checking a new line: the line, or the warning that refuses it.
struct LineCheck {
    std::optional<EditorLine> line;
    QString warning;
};

// Parts short at save, with the text the user is shown.
class StockShortageError : public std::runtime_error {
public:
    explicit StockShortageError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

class OrderLines {
public:
    // Every stock comparison refuses only above available + this.
    static constexpr double STOCK_TOLERANCE = 1e-9;

    // Active services by category, then name, or stock items with quantity above 0 by name,
    // labelled for the source box. Of two equal labels the later source wins, in the earlier's place.
    static std::vector<SourceChoice> prepare_sources(DB& db, const QString& item_type);
    static QString source_label(const QString& item_type, const QString& sku, const SourceEntry& entry);

    // Checks 3 to 8 of adding a line (numbers, pay, default pay, quantity, prepared stock).
    static LineCheck check_line(DB& db, const QString& item_type, const SourceEntry& source, const LineInput& input);
    // quantity x price x the technician's percentage / 100, rounded half to even to cents.
    static double default_pay(DB& db, qint64 master_id, double qty, double price);

    static std::vector<EditorLine> load_editor_items(DB& db, qint64 repair_id);
    static double total(const std::vector<EditorLine>& lines);
    // The longest warranty among the service lines; 0 without any.
    static qint64 longest_warranty(const std::vector<EditorLine>& lines);

    // The save's pre-check: every part fits into its stock plus what the order already holds.
    static bool parts_available(DB& db, std::optional<qint64> repair_id, const std::vector<EditorLine>& lines);

    // Replaces the order's stored lines by `lines` and moves stock by the difference of the
    // part quantities, one move per changed part, in one transaction (nested in an open one).
    // Throws StockShortageError before writing anything when a part is short.
    static void sync_repair_items(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id,
                                  const std::vector<EditorLine>& lines);
};
