#pragma once
#include <QtGlobal>

class QWidget;
struct AppContext;

// The payment confirmation before an order is handed over. True: the hand-over may go ahead.
bool confirm_issue_payment(AppContext& ctx, qint64 repair_id, QWidget* parent);
