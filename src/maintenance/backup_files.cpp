/*
 * Decides by file name which copies in a folder are kept, thinned out or cleaned up. Rotation and
 * the clearing of leftovers rest on parse, so files with names it does not recognise stay.
 * Unfinished copies written elsewhere are tracked in a ledger file in the data folder: note_part
 * comes before the copy, forget_part after it, and remove_noted_parts deletes what an interrupted
 * run left listed. Nothing is cached; each call reads the folder or the ledger afresh.
 */
#include "maintenance/backup_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <vector>

namespace backup_files {
namespace {

const QRegularExpression AUTOMATIC(QStringLiteral("^zentaro_(\\d{8})_(\\d{6})\\.db$"));
const QRegularExpression RECOVERY(
    QStringLiteral("^before_(?:import|restore|recovery)_(\\d{8})_(\\d{6})(?:_(\\d{6}))?\\.db$"));
// What SQLite and a copy in progress keep beside a database file.
const QStringList COMPANIONS = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                QStringLiteral(".part"), QStringLiteral(".part-journal")};

QString ledger_path(const QString& data_dir) { return QDir(data_dir).filePath(QStringLiteral("copies_in_progress")); }

// One path per line; a ledger that is missing or cannot be opened reads as an empty list.
QStringList read_ledger(const QString& data_dir) {
    QFile f(ledger_path(data_dir));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void write_ledger(const QString& data_dir, const QStringList& parts) {
    if (parts.isEmpty()) {
        QFile::remove(ledger_path(data_dir));
        return;
    }
    QFile f(ledger_path(data_dir));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write((parts.join(QLatin1Char('\n')) + '\n').toUtf8());
}

}  // namespace

CopyName parse(const QString& file_name) {
    if (const auto m = AUTOMATIC.match(file_name); m.hasMatch())
        return {Kind::Automatic, m.captured(1) + m.captured(2) + QStringLiteral("000000")};
    // Missing microseconds are padded with zeros, so stamps of both kinds have 20 digits and
    // compare correctly as text: a time of 101500 ends the stamp in 101500000000.
    if (const auto m = RECOVERY.match(file_name); m.hasMatch())
        return {Kind::Recovery, m.captured(1) + m.captured(2) + m.captured(3).leftJustified(6, QLatin1Char('0'))};
    return {};
}

// Cuts off the three characters of ".db", so the path has to end in it.
QString journal_copy_of(const QString& copy_path) { return copy_path.chopped(3) + QStringLiteral(".journal"); }

bool is_managed(const QString& file_name) {
    if (parse(file_name).kind != Kind::None) return true;
    // Undoes journal_copy_of: the eight characters of ".journal" are replaced by ".db" before
    // parsing.
    if (file_name.endsWith(QLatin1String(".journal")) &&
        parse(file_name.chopped(8) + QStringLiteral(".db")).kind != Kind::None)
        return true;
    // A name ending in ".db.part-journal" also matches "-journal", but what is left then ends in
    // ".part" and does not parse; the loop goes on to the longer tail, which does.
    for (const QString& tail : COMPANIONS)
        if (file_name.endsWith(tail) && parse(file_name.chopped(tail.size())).kind != Kind::None) return true;
    return false;
}

void rotate(const QString& dir, const QString& keep) {
    struct Entry {
        QString name;
        CopyName copy;
    };
    std::vector<Entry> copies;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (const CopyName c = parse(name); c.kind != Kind::None) copies.push_back({name, c});
    // Newest first; one second's snapshots by their full names.
    std::sort(copies.begin(), copies.end(), [](const Entry& a, const Entry& b) {
        if (a.copy.stamp != b.copy.stamp) return a.copy.stamp > b.copy.stamp;
        return a.name > b.name;
    });
    // Only the bare name is compared, so `keep` may be given as a full path.
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).fileName();
    for (const Kind kind : {Kind::Automatic, Kind::Recovery}) {
        // The copy just written counts among the kept ones even when its time is the oldest.
        int left = KEEP;
        // Reserves a place for the kept copy. With 15 automatic copies of which it is the oldest,
        // left drops from 14 to 13, the 13 newest others stay and one is deleted.
        for (const Entry& e : copies)
            if (e.copy.kind == kind && e.name == kept) --left;
        for (const Entry& e : copies) {
            if (e.copy.kind != kind || e.name == kept) continue;
            if (left > 0) {
                --left;
                continue;
            }
            const QString path = QDir(dir).filePath(e.name);
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
            QFile::remove(journal_copy_of(path));
        }
    }
}

void remove_leftovers(const QString& dir) {
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        for (const QString& tail : {QStringLiteral(".part"), QStringLiteral(".part-journal")})
            if (name.endsWith(tail) && is_managed(name.chopped(tail.size()))) QFile::remove(QDir(dir).filePath(name));
    }
}

// A path already listed is not added twice.
void note_part(const QString& data_dir, const QString& part) {
    QStringList parts = read_ledger(data_dir);
    if (!parts.contains(part)) parts << part;
    write_ledger(data_dir, parts);
}

// When the last path goes, write_ledger removes the ledger file itself.
void forget_part(const QString& data_dir, const QString& part) {
    QStringList parts = read_ledger(data_dir);
    parts.removeAll(part);
    write_ledger(data_dir, parts);
}

void remove_noted_parts(const QString& data_dir) {
    for (const QString& part : read_ledger(data_dir)) {
        // Only what the program itself names so: the list never deletes anything else.
        if (!part.endsWith(QLatin1String(".part"))) continue;
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    }
    write_ledger(data_dir, {});
}

QString unique_stamped_path(const QString& dir, const QString& prefix, const QDateTime& now) {
    const auto micros_now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Milliseconds come from `now` and the last three digits from the system clock: 250 ms and a
    // remainder of 731 give 250731.
    qint64 micros = qint64(now.time().msec()) * 1000 + micros_now % 1000;
    QString target;
    do {
        target = QDir(dir).filePath(QStringLiteral("%1%2_%3.db")
                                        .arg(prefix, now.toString(QStringLiteral("yyyyMMdd_HHmmss")))
                                        .arg(micros % 1000000, 6, 10, QLatin1Char('0')));
        // The seconds in the name stay fixed while this counts up; past 999999 the remainder
        // starts again at 000000.
        ++micros;
    } while (QFileInfo::exists(target));
    return target;
}

}  // namespace backup_files
