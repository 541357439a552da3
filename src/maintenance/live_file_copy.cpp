/*
 * Copies a file in pieces while other connections may write to it, and keeps the result only if
 * the source's four-byte change counter reads the same before each piece and once more at the end.
 * A stop request or a changed counter removes the target and returns false, so the caller can try
 * again. Read and write failures are thrown as TransferError.
 */
#include "maintenance/live_file_copy.h"

#include <QFile>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "maintenance/data_import.h"

namespace fs = std::filesystem;

namespace {

constexpr qint64 PIECE = qint64(8) << 20;  // read and written at a time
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
    // A short read gives an empty array, which differs from any four-byte counter read earlier and
    // so ends the copy.
    if (!f.seek(COUNTER_AT) || f.read(b.data(), 4) != 4) b.clear();
    // The copy goes on from this position, so it must be put back.
    f.seek(at);
    return b;
}

// Copies the next piece of `in` to the end of `out`, in the kernel where it can; the bytes
// copied, 0 at the end of `in`, -1 when `out` cannot be written (-2 when `in` cannot be read).
qint64 copy_piece(QFile& in, QFile& out, std::vector<char>& buffer) {
#ifdef __linux__
    loff_t from = in.pos(), to = out.pos();
    // Explicit offsets leave the descriptors' own positions alone, hence the seeks below; on
    // failure nothing has moved and the plain read and write take over.
    const ssize_t k = ::copy_file_range(in.handle(), &from, out.handle(), &to, size_t(PIECE), 0);
    if (k >= 0) {
        in.seek(from);
        out.seek(to);
        return k;
    }
#endif
    const qint64 n = in.read(buffer.data(), PIECE);
    if (n <= 0) return n < 0 ? -2 : 0;
    return out.write(buffer.data(), n) == n ? n : -1;
}

[[noreturn]] void fail(const QFile& f) { throw TransferError(f.fileName() + QStringLiteral(": ") + f.errorString()); }

}  // namespace

bool live_file_copy::copy_unless_changed(const QString& source, const QString& target,
                                         const std::function<bool()>& stop) {
    QFile in(source), out(target);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) fail(in);
    QFile::remove(target);
    // Owner-only until the source's permissions are applied to the finished copy.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(out);
    const QByteArray counter = change_counter(in);
    std::vector<char> piece(static_cast<size_t>(PIECE));
    bool whole = false;
    for (;;) {
        if (stop() || change_counter(in) != counter) break;
        const qint64 n = copy_piece(in, out, piece);
        if (n == -2) {
            out.close();
            QFile::remove(target);
            fail(in);
        }
        // A 20 MiB source can go as 8, 8 and 4 MiB, then 0 here.
        if (n == 0) {
            whole = true;
            break;
        }
        if (n < 0) {
            out.close();
            QFile::remove(target);
            fail(out);
        }
    }
    out.close();
    // Catches a write made during the last piece.
    if (!whole || change_counter(in) != counter) {
        QFile::remove(target);
        return false;
    }
    std::error_code ec;
    const fs::path src = fs_path(source), tmp = fs_path(target);
    fs::permissions(tmp, fs::status(src).permissions(), ec);
    // Set after closing, since later writes would change the time.
    if (!ec) fs::last_write_time(tmp, fs::last_write_time(src), ec);
    if (ec) {
        QFile::remove(target);
        throw TransferError(QString::fromStdString(ec.message()));
    }
    return true;
}
