#include "maintenance/live_file_copy.h"

#include <QFile>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "maintenance/data_import.h"

namespace fs = std::filesystem;

namespace {

constexpr qint64 PIECE = qint64(1) << 20;           // read and written at a time
constexpr qint64 FLUSHED_EVERY = qint64(16) << 20;  // written before the next flush
constexpr qint64 COUNTER_AT = 24;

fs::path fs_path(const QString& path) {
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QByteArray change_counter(QFile& f) {
    QByteArray b(4, '\0');
    const qint64 at = f.pos();
    if (!f.seek(COUNTER_AT) || f.read(b.data(), 4) != 4) b.clear();
    f.seek(at);
    return b;
}

// Writes what is written of `f` to the disk and drops it from the page cache.
void flush_out(QFile& f) {
    f.flush();
#ifndef _WIN32
    ::fdatasync(f.handle());
    ::posix_fadvise(f.handle(), 0, 0, POSIX_FADV_DONTNEED);
#endif
}

[[noreturn]] void fail(const QFile& f) { throw TransferError(f.fileName() + QStringLiteral(": ") + f.errorString()); }

}  // namespace

bool live_file_copy::copy_unless_changed(const QString& source, const QString& target,
                                         const std::function<bool()>& stop) {
    QFile in(source), out(target);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) fail(in);
    QFile::remove(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(out);
    const QByteArray counter = change_counter(in);
    std::vector<char> piece(static_cast<size_t>(PIECE));
    qint64 unflushed = 0;
    bool whole = false;
    for (;;) {
        if (stop() || change_counter(in) != counter) break;
        const qint64 n = in.read(piece.data(), PIECE);
        if (n < 0) {
            out.close();
            QFile::remove(target);
            fail(in);
        }
        if (n == 0) {
            whole = true;
            break;
        }
        if (out.write(piece.data(), n) != n) {
            out.close();
            QFile::remove(target);
            fail(out);
        }
        unflushed += n;
        if (unflushed >= FLUSHED_EVERY) {
            flush_out(out);
            unflushed = 0;
        }
    }
    flush_out(out);
    out.close();
    if (!whole || change_counter(in) != counter) {
        QFile::remove(target);
        return false;
    }
    std::error_code ec;
    const fs::path src = fs_path(source), tmp = fs_path(target);
    fs::permissions(tmp, fs::status(src).permissions(), ec);
    if (!ec) fs::last_write_time(tmp, fs::last_write_time(src), ec);
    if (ec) {
        QFile::remove(target);
        throw TransferError(QString::fromStdString(ec.message()));
    }
    return true;
}
