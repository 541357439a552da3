// The order CSV reader: whatever the text, it either refuses it as malformed or yields records
// that the writer puts back into text that reads as the same records. The field readers of
// the import never fail on any field.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QStringDecoder>

#include "common/formats.h"
#include "maintenance/data_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<QStringList> records;
    try {
        records = data_import::parse_csv(text);
    } catch (const TransferError&) {
        return 0;
    }
    QByteArray written;
    std::vector<QStringList> kept;
    for (const QStringList& r : records) {
        // A record of one empty field is written as an empty line, which is no record.
        if (r.size() == 1 && r.first().isEmpty()) continue;
        data_import::append_csv_record(written, r);
        kept.push_back(r);
        for (const QString& field : r) {
            const QString f = field.trimmed();
            (void)formats::iso_date_error(f);
            const formats::CsvNumber n = formats::read_csv_number(f);
            if (n.value && std::isfinite(*n.value)) {
                const formats::CsvNumber back = formats::read_csv_number(formats::shortest(*n.value));
                if (!back.value || *back.value != *n.value) std::abort();
            }
        }
    }
    // Decoded keeping a mark at the start: it belongs to the first field.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    if (data_import::parse_csv(decode(written)) != kept) std::abort();
    return 0;
}
