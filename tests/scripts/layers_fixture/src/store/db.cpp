#include "store/db.h"
#include "kit/ui_guard.h"
