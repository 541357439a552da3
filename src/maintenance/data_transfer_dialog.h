#pragma once
// The settings page's maintenance actions: a backup to a chosen file, a restore from one,
// and the CSV export and import of orders. Each asks, shows its progress and reports
// through the context's Prompter.
#include <functional>

class QWidget;
struct AppContext;

namespace data_transfer {

// The copy holds every customer, every cash row and every account's password digest: the
// manual backup is for the administrator, as the restore is.
void backup(AppContext& ctx, QWidget* parent);
// Calls `sign_out` after a successful restore.
void restore_database(AppContext& ctx, QWidget* parent, const std::function<void()>& sign_out);
// The export is the customer list (names and phones): it needs the right to see customers.
inline constexpr const char* EXPORT_RIGHT = "customers.view";
void export_csv(AppContext& ctx, QWidget* parent);
// Calls `imported` after orders were added.
void import_orders_csv(AppContext& ctx, QWidget* parent, const std::function<void()>& imported);
// True while one of the actions above runs (the automatic backup then waits for the next sign-in).
bool busy();

}  // namespace data_transfer
