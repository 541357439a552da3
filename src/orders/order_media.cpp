/*
 * Keeps the files attached to orders: each one is copied under a random name into a folder of its
 * order, and a repair_media row remembers where the copy lies. Copying and recording are separate
 * steps: copy_into_order comes first and returns the absolute path that add_record then stores.
 * Reading goes the other way, as list returns the rows of an order and openable_path turns one row
 * back into a file path. Both the copy and that last check build on order_folder, so a change to
 * the folder layout also decides which existing rows can still be opened.
 */
#include "orders/order_media.h"

#include <openssl/rand.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/clock.h"
#include "common/system_errors.h"
#include "common/private_files.h"
#include "store/db.h"

namespace {

// 16 bytes from the secure random source as 32 lower-case hexadecimal digits.
QString random_name() {
    QByteArray bytes(16, '\0');
    // RAND_bytes fills the buffer only when it returns 1; on any other result the bytes must not
    // become a name.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1)
        throw MediaCopyError(QStringLiteral("нет источника случайных чисел"));
    return QString::fromLatin1(bytes.toHex());
}

bool path_inside(const QString& path, const QString& folder) {
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    // The added slash keeps sibling folders apart: "attachments/1" is not a prefix match for
    // "attachments/12/a.jpg". An empty folder is refused first, since the prefix would then be a
    // bare "/", which begins every absolute Unix path.
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'), cs);
}

}  // namespace

OrderMedia::OrderMedia(DB& db, const Clock& clock, QString data_dir)
    : db_(db), clock_(clock), data_dir_(std::move(data_dir)) {}

QString OrderMedia::extension_of(const QString& file_name) {
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    // One character other than a dot before the last dot is enough: "a.tar.gz" gives ".gz", and
    // "photo." gives just ".".
    for (qsizetype i = 0; i < dot; ++i)
        if (file_name[i] != QLatin1Char('.')) return file_name.mid(dot);
    return {};
}

QString OrderMedia::media_type_of(const QString& file_name) {
    const QString ext = extension_of(file_name).toLower();
    for (const char* video : {".avi", ".mkv", ".mov", ".mp4"})
        if (ext == QLatin1String(video)) return QStringLiteral("video");
    return QStringLiteral("photo");
}

QString OrderMedia::type_label(const QString& media_type) {
    return media_type == QLatin1String("video") ? QStringLiteral("Видео") : QStringLiteral("Фото");
}

// Only builds the path, for example attachments/42 under the data folder for order 42;
// copy_into_order creates it.
QString OrderMedia::order_folder(qint64 repair_id) const {
    return QDir(data_dir_).filePath(QStringLiteral("attachments/") + QString::number(repair_id));
}

QString OrderMedia::copy_into_order(qint64 repair_id, const QString& source) const {
    const QString folder = order_folder(repair_id);
    if (!QDir().mkpath(folder)) throw MediaCopyError(QStringLiteral("не удалось создать папку ") + folder);

    // Looked at before it is opened: opening a named pipe would wait for a writer for good, and a
    // device or a folder has no end to copy.
    const QFileInfo picked(source);
    // A missing file passes this test on purpose of the next step: open then fails and supplies
    // the platform's reason.
    if (picked.exists() && !picked.isFile()) throw MediaCopyError(NOT_A_FILE);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw MediaCopyError(system_errors::explained(in.errorString()));
    const QDateTime modified = QFileInfo(in).lastModified();

    // A new name is never an existing file: NewOnly refuses to open one.
    QFile out(QDir(folder).filePath(random_name() + extension_of(QFileInfo(source).fileName())));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw MediaCopyError(system_errors::explained(out.errorString()));
    // Always throws, so nothing after a call to it runs. The message is already a separate string
    // when the file is closed and the partial copy removed.
    const auto fail = [&out](const QString& text) {
        out.close();
        out.remove();
        throw MediaCopyError(system_errors::explained(text));
    };
    // The customer's photos are the user's alone, whatever creation mask the process has.
    if (!private_files::make_private(out)) fail(out.errorString());
    QByteArray chunk;
    for (;;) {
        chunk = in.read(1 << 20);
        // An empty chunk means either the end or a failed read, so both the error state and the
        // position are checked before the copy counts as complete.
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError) fail(in.errorString());
            if (!in.atEnd()) fail(in.errorString());
            break;
        }
        // A full disk first takes part of a chunk without an error; the next write says why.
        for (qsizetype done = 0; done < chunk.size();) {
            const qint64 n = out.write(chunk.constData() + done, chunk.size() - done);
            if (n <= 0) fail(out.errorString());
            done += n;
        }
    }
    // Buffered bytes go out before the time is set; a later write would move the modification time
    // again.
    if (!out.flush()) fail(out.errorString());
    if (modified.isValid() && !out.setFileTime(modified, QFileDevice::FileModificationTime)) fail(out.errorString());
    out.close();
    // Closing can fail too, so the error is looked at once more before the path is returned.
    if (out.error() != QFileDevice::NoError) fail(out.errorString());
    return QFileInfo(out).absoluteFilePath();
}

qint64 OrderMedia::add_record(qint64 repair_id, const QString& stored_path, const QString& file_name,
                              const QString& comment) {
    return db_
        .exec(
            "INSERT INTO repair_media(repair_id, file_path, file_name, media_type, comment, created_at) "
            "VALUES(?, ?, ?, ?, ?, ?)",
            {repair_id, stored_path, file_name, media_type_of(file_name), comment, now_str(clock_)})
        .last_insert_id;
}

std::vector<MediaEntry> OrderMedia::list(qint64 repair_id) const {
    std::vector<MediaEntry> out;
    for (const Row& r : db_.all("SELECT id, file_path, file_name, media_type, comment, created_at FROM repair_media "
                                "WHERE repair_id = ? ORDER BY id",
                                {repair_id}))
        out.push_back({r.integer(u"id"), r.text(u"file_path"), r.text(u"file_name"), r.text(u"media_type"),
                       r.text(u"comment"), r.text(u"created_at")});
    return out;
}

std::optional<QString> OrderMedia::openable_path(qint64 media_id, qint64 repair_id) const {
    // Both ids must match, so a record of another order gives nothing.
    const auto r = db_.one("SELECT file_path FROM repair_media WHERE id = ? AND repair_id = ?", {media_id, repair_id});
    if (!r) return std::nullopt;
    const QString stored = r->text(u"file_path");
    if (stored.isEmpty()) return std::nullopt;
    const QFileInfo file(stored);
    if (!file.isFile()) return std::nullopt;
    // Both sides resolved: links and ".." cannot lead out of the folder.
    const QString folder = QFileInfo(order_folder(repair_id)).canonicalFilePath();
    const QString path = file.canonicalFilePath();
    if (!path_inside(path, folder)) return std::nullopt;
    // The resolved path is returned rather than the stored one, so the caller gets exactly what
    // was checked.
    return path;
}
