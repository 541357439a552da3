// Typed amounts, quantities and whole numbers: whatever the text, a reader either refuses it
// or returns a finite value whose displayed forms read back to the same value.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto v = formats::read_amount(text)) {
        if (!std::isfinite(*v)) std::abort();
        const auto back = formats::read_amount(formats::shortest(*v));
        if (!back || *back != *v) std::abort();
        const double r = formats::round2(*v);
        if (formats::round2(r) != r) std::abort();
        (void)formats::fixed(*v, 2, true);
        (void)formats::general6(*v);
    }
    if (const auto w = formats::read_whole(text)) {
        const auto back = formats::read_whole(formats::field_text(QVariant::fromValue(*w)));
        if (!back || *back != *w) std::abort();
    }
    return 0;
}
