#include "orders/handover_dialog.h"

#include "common/app_context.h"

bool confirm_issue_payment(AppContext& ctx, qint64 repair_id, QWidget*) {
    // Replaced by the hand-over payment dialog of the order editor.
    return ctx.db.one("SELECT id FROM repairs WHERE id = ?", {repair_id}).has_value();
}
