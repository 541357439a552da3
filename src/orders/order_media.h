#pragma once
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

class Clock;
class DB;

// A file could not be copied into the order's folder; the text is the platform's own.
class MediaCopyError : public std::runtime_error {
public:
    explicit MediaCopyError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

struct MediaEntry {
    qint64 id = 0;
    QString file_path, file_name, media_type, comment, created_at;
};

// The photos and videos attached to orders: copies under <data folder>/attachments/<order id>/
// and one repair_media record per copy.
class OrderMedia {
public:
    // Why a folder, a named pipe, a device or a socket is not attached.
    static inline const QString NOT_A_FILE = QStringLiteral(
        "это не обычный файл, а папка, канал или устройство. Добавить можно только файл фото или видео.");
    static inline const QString FILTERS =
        QStringLiteral("Фото и видео (*.jpg *.jpeg *.png *.webp *.mp4 *.mov *.avi *.mkv);;Все файлы (*.*)");

    OrderMedia(DB& db, const Clock& clock, QString data_dir);

    // From the last "." to the end, with the dot and letter case kept; empty when only dots
    // stand before that "." (".hidden", "..a") or there is none.
    static QString extension_of(const QString& file_name);
    // "video" for .avi .mkv .mov .mp4 in any letter case, else "photo".
    static QString media_type_of(const QString& file_name);
    // What the table shows for a stored type.
    static QString type_label(const QString& media_type);

    QString order_folder(qint64 repair_id) const;
    // Copies `source` to a new random name in the order's folder, keeping its modification
    // time, and returns the copy's full path. Only a regular file (or a link to one) is copied;
    // anything else is refused before it is opened. Throws MediaCopyError with the Russian
    // sentence first where one applies; leaves nothing behind then.
    QString copy_into_order(qint64 repair_id, const QString& source) const;
    // Writes the record of a copy that exists; returns its id.
    qint64 add_record(qint64 repair_id, const QString& stored_path, const QString& file_name, const QString& comment);
    std::vector<MediaEntry> list(qint64 repair_id) const;
    // The stored copy of a record of this order, when the record exists, its path lies inside the
    // order's folder and the file is there; a restored or edited database cannot point elsewhere.
    std::optional<QString> openable_path(qint64 media_id, qint64 repair_id) const;

private:
    DB& db_;
    const Clock& clock_;
    QString data_dir_;
};
