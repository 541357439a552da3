// The order CSV reader: whatever the text, it either refuses it as malformed or yields records
// that the writer puts back into text that reads as the same records. The field readers of
// the import never fail on any field, and the file reader either refuses the bytes with its
// message or accepts only rows that pass every check.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "common/vocab.h"

#include "common/formats.h"
#include "maintenance/data_import.h"

namespace {

void read_as_file(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orders.csv"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    try {
        const auto result = data_import::read_orders(path, STATUS_VALUES);
        for (const auto& row : result.rows) {
            if (row.ticket_no.isEmpty() || row.full_name.isEmpty() || row.phone.isEmpty() ||
                row.device_type.isEmpty() || row.issue.isEmpty())
                std::abort();
            if (formats::iso_date_error(row.received_at) || !STATUS_VALUES.contains(row.status)) std::abort();
            if (!std::isfinite(row.final_cost) || row.final_cost < 0) std::abort();
        }
        for (const QString& e : result.errors)
            if (!e.startsWith(QStringLiteral("Строка "))) std::abort();
    } catch (const TransferError& e) {
        if (e.text().isEmpty()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_as_file(data, size);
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
