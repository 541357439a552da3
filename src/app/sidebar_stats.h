#pragma once
// The figures on the user card of the sidebar: the open orders the user answers for and the
// technician's pay balance.
#include <QString>

struct AppContext;

// "Открытых заказов: N\nЗарплата на балансе: AMOUNT CURRENCY". An administrator counts every open
// order, a technician those assigned to him, anyone else those he manages.
QString sidebar_stats_text(const AppContext& ctx);
