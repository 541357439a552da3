#pragma once
#include <QWidget>
#include <optional>

#include "reference/services.h"

struct AppContext;
class Navigation;
class QLineEdit;
class QTableView;
class ServicesModel;

// "Услуги": the price list with its form; changing it needs services.edit.
class ServicesPage : public QWidget {
    Q_OBJECT
public:
    ServicesPage(AppContext& ctx, Navigation& nav, QWidget* parent = nullptr);

    void refresh_services();
    void add_service();
    std::optional<qint64> selected_service_id() const;
    void load_service_for_edit();
    void save_service_edit();
    void toggle_service();
    void delete_service();

    std::optional<qint64> editing_service_id() const { return editing_service_id_; }
    ServicesModel* model() const { return model_; }
    QTableView* table() const { return table_; }

private:
    bool may_edit();
    std::optional<ServiceFields> read_form();
    void clear_form();
    // The order editor offers active services as lines; it is refilled (services, silently)
    // after every change that adds, renames or removes one.
    void refill_order_line_source();

    AppContext& ctx_;
    Navigation& nav_;
    Services services_;
    std::optional<qint64> editing_service_id_;

    QLineEdit* name_ = nullptr;
    QLineEdit* category_ = nullptr;
    QLineEdit* price_ = nullptr;
    QLineEdit* cost_ = nullptr;
    QLineEdit* warranty_ = nullptr;
    QTableView* table_ = nullptr;
    ServicesModel* model_ = nullptr;
};
