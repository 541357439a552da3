#pragma once
#include <QWidget>
#include <optional>
#include <vector>

#include "app/dashboard_figures.h"

struct AppContext;
class Navigation;
class QComboBox;
class QLabel;
class QLayout;
class QHBoxLayout;
class QPushButton;
class DashboardChartsWidget;

// "Dashboard": the period's figure cards and summary, the first page of every user. Its
// figures change only when a period is chosen or "Обновить Dashboard" is pressed.
class DashboardPage : public QWidget {
    Q_OBJECT
public:
    DashboardPage(AppContext& ctx, Navigation& nav, QWidget* parent = nullptr);
    // Recomputes every figure; a failure leaves everything as it was, without a word.
    void refresh_analytics();
    void open_repairs();
    void open_site();
    // Opens a waiting order in the editor, for a user who may view orders.
    void open_waiting(qint64 repair_id);
    // "Показать все": the order list of every order waiting too long, for a user who may view orders.
    void show_waiting_orders();

    QComboBox* period_box() const { return period_; }
    QLabel* summary_label() const { return summary_; }
    QLabel* waiting_label() const { return waiting_; }
    DashboardChartsWidget* charts() const { return charts_; }
    // The buttons of the oldest waiting orders, oldest first.
    std::vector<QPushButton*> waiting_buttons() const;
    QPushButton* show_all_button() const { return show_all_; }
    // The value label of card `i` (0..4, left to right), and its caption.
    QLabel* card_value(int i) const { return card_values_.at(size_t(i)); }
    QLabel* card_caption(int i) const { return card_captions_.at(size_t(i)); }

private:
    void build_analytics();
    QLayout* build_period_filter(QWidget* body);
    QLayout* build_cards(QWidget* body);
    void show_figures(const DashboardFigures& f);

    AppContext& ctx_;
    Navigation& nav_;
    QComboBox* period_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* waiting_ = nullptr;
    QWidget* waiting_row_ = nullptr;
    QHBoxLayout* waiting_buttons_ = nullptr;
    QPushButton* show_all_ = nullptr;
    DashboardChartsWidget* charts_ = nullptr;
    std::vector<QLabel*> card_captions_;
    std::vector<QLabel*> card_values_;
};
