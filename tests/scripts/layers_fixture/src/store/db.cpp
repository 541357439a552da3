#include "kit/ui_guard.h"
#include "store/db.h"
