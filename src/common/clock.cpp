#include "common/clock.h"

// QDateTime::toString with a format writes C-locale digits whatever the user's locale.
QString now_str(const Clock& clock) { return clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString date_str(const Clock& clock) { return clock.now().date().toString(QStringLiteral("yyyy-MM-dd")); }
