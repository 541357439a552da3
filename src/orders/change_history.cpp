#include "orders/change_history.h"

#include "store/db.h"

void ChangeHistory::record_repair_changes(DB&, const Clock&, qint64, qint64, const Row&) {
    // Filled in with the order editor's change history.
}
