// The import's date and number readers: a date they accept is a real calendar day and time, and
// a number they accept is the number the text spells.
#include <QDateTime>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto why = formats::iso_date_error(text)) {
        if (why->isEmpty()) std::abort();
    } else {
        if (!QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid()) std::abort();
        if (text.size() > 10) {
            QString t = text.mid(11);
            const QTime time =
                QTime::fromString(t.left(8), t.size() >= 8 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
            if (!time.isValid()) std::abort();
        }
    }
    const formats::CsvNumber n = formats::read_csv_number(text);
    if (n.value.has_value() == !n.error.isEmpty()) std::abort();
    if (n.value && std::isfinite(*n.value)) {
        const auto back = formats::read_csv_number(formats::shortest(*n.value));
        if (!back.value || *back.value != *n.value) std::abort();
    }
    return 0;
}
