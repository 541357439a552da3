#include "maintenance/data_transfer_dialog.h"

// Placeholders until backups, restore and the CSV transfer are built.
namespace data_transfer {

void backup(AppContext&, QWidget*) {}
void restore_database(AppContext&, QWidget*, const std::function<void()>&) {}
void export_csv(AppContext&, QWidget*) {}
void import_orders_csv(AppContext&, QWidget*, const std::function<void()>&) {}

}  // namespace data_transfer
