#include "app/crm_window.h"
#include "orders/order_list_page.h"
