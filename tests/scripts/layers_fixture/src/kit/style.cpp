#include "kit/style.h"
#include "orders/order_list_page.h"
