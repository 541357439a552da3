// The validation of a copy chosen for a restore, fed damaged database files: it refuses them with
// a message or stages a copy that is sound, and it never changes the chosen file.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "maintenance/data_import.h"
#include "store/db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("chosen.db"));
    const QString staged = dir.filePath(QStringLiteral("staged.db"));
    QFile::remove(staged);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(chosen);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
    }
    bool passed = false;
    try {
        data_import::prepare_database(chosen, staged);
        passed = true;
    } catch (const TransferError& e) {
        if (e.text().isEmpty()) std::abort();
    } catch (const DbError& e) {
        if (e.message().isEmpty()) std::abort();
    }
    QFile f(chosen);
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != bytes) std::abort();
    if (passed && (!data_import::quick_check_ok(staged) || !data_import::foreign_keys_ok(staged))) std::abort();
    return 0;
}
