#pragma once
#include <QFrame>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "orders/order_lines.h"
#include "orders/order_reader.h"

struct AppContext;
class OrderLinesModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "Услуги и запчасти": the order's lines, edited in memory until the order is saved.
class OrderLinesWidget : public QFrame {
    Q_OBJECT
public:
    static inline const QString SERVICE = QStringLiteral("service");
    static inline const QString PART = QStringLiteral("part");

    OrderLinesWidget(AppContext& ctx, QWidget* parent);

    // Hooks to the editor around the panel.
    std::function<QString()> editor_master;           // the text of "Мастер"
    std::function<void(const QString&)> write_total;  // into "Стоимость до скидки"
    // After a service line is added: the longest warranty of the service lines.
    std::function<void(qint64)> propose_warranty;
    std::function<void()> attach_media, open_media;

    void set_masters(const MastersMap& masters);
    void prepare_item_source(const QString& item_type, bool silent = false);
    void on_item_source_changed();
    void add_prepared_item();
    void remove_editor_item();
    void refresh_editor_items();
    void load_editor_items(std::optional<qint64> repair_id);
    // The technician box shows this label when it is a technician, else "— не назначен —".
    void set_line_master(const QString& label);

    const std::vector<EditorLine>& editor_items() const { return items_; }
    QString prepared_item_type() const { return prepared_type_; }

    QComboBox* source_box() const { return source_; }
    QLineEdit* qty_entry() const { return qty_; }
    QLineEdit* price_entry() const { return price_; }
    QComboBox* master_box() const { return master_; }
    QLineEdit* pay_entry() const { return pay_; }
    QTableView* table() const { return table_; }
    QLabel* total_label() const { return total_; }

private:
    std::optional<SourceEntry> chosen_source() const;
    std::optional<qint64> master_id_for(const QString& label) const;

    AppContext& ctx_;
    std::vector<EditorLine> items_;
    QString prepared_type_;
    std::vector<SourceChoice> prepared_;
    MastersMap masters_;

    QComboBox* source_ = nullptr;
    QLineEdit* qty_ = nullptr;
    QLineEdit* price_ = nullptr;
    QComboBox* master_ = nullptr;
    QLineEdit* pay_ = nullptr;
    QTableView* table_ = nullptr;
    OrderLinesModel* model_ = nullptr;
    QLabel* total_ = nullptr;
};
