#include "app/crm_window.h"
#include "kit/style.h"
