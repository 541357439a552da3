/*
 * Handles the database file at program start, working on files rather than on the live connection.
 * One path copies a file and its hot journal aside before SQLite can change them. The other lists
 * the copies in the backups folder with the problem found in each, then stages a chosen one,
 * checks it and renames it over the live file. set_aside_hot_journal must run before the database
 * is first opened, since opening may roll the journal in and remove it.
 */
#include "maintenance/startup_recovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/clock.h"
#include "maintenance/backup_files.h"
#include "maintenance/backups.h"
#include "maintenance/data_import.h"

namespace startup_recovery {
namespace {

QString backups_dir_of(const QString& data_dir) { return QDir(data_dir).filePath(QStringLiteral("backups")); }

void make_dir(const QString& dir) {
    if (!QDir().mkpath(dir)) throw TransferError(QStringLiteral("не удалось создать папку «%1»").arg(dir));
}

// Uses std::rename because QFile::rename refuses an existing target, while POSIX rename replaces
// it in one step. Both paths must be on the same filesystem, otherwise this throws.
void move_file(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw TransferError(QStringLiteral("не удалось переместить «%1» в «%2»: %3")
                                .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
}

// A byte copy under a ".part" name that takes its own name only when whole; a failure removes
// what was written and tells the system's reason.
void copy_file(const QString& from, const QString& to) {
    const QString part = to + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a part left by an earlier attempt would make this one
    // fail.
    QFile::remove(part);
    QFile source(from);
    if (!source.copy(part)) {
        const QString reason = source.errorString();
        QFile::remove(part);
        throw TransferError(QStringLiteral("не удалось скопировать «%1» в «%2»: %3").arg(from, to, reason));
    }
    // The copy inherits the source's permissions. They are narrowed to the owner while the file
    // still has its ".part" name, before it appears under the final one.
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
    try {
        move_file(part, to);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

// A second name for the damaged file in the backups folder (a copy where links are not possible).
void keep_file(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    if (ec) copy_file(from, to);
}

}  // namespace

void remove_leftovers(const QString& data_dir) {
    backup_files::remove_leftovers(backups_dir_of(data_dir));
    backup_files::remove_noted_parts(data_dir);
    Backups::discard_staging_in(data_dir);
}

// Eight bytes decide: a missing, empty or shorter journal is not hot, nor is one starting with
// eight zero bytes. SQLite leaves a finished journal empty in TRUNCATE mode and with a zeroed
// header in PERSIST mode.
bool has_hot_journal(const QString& db_path) {
    QFile journal(db_path + QStringLiteral("-journal"));
    if (!journal.open(QIODevice::ReadOnly)) return false;
    const QByteArray header = journal.read(8);
    return header.size() == 8 && header != QByteArray(8, '\0');
}

std::optional<SetAside> set_aside_hot_journal(const QString& data_dir, const QString& db_path, const QDateTime& now) {
    if (!has_hot_journal(db_path) || !QFileInfo(db_path).isFile()) return std::nullopt;
    const QString dir = backups_dir_of(data_dir);
    make_dir(dir);
    SetAside out;
    out.database = backup_files::unique_stamped_path(dir, QStringLiteral("before_recovery_"), now);
    out.journal = backup_files::journal_copy_of(out.database);
    try {
        copy_file(db_path, out.database);
        copy_file(db_path + QStringLiteral("-journal"), out.journal);
    } catch (...) {
        QFile::remove(out.database);
        QFile::remove(out.journal);
        throw;
    }
    // Rotation waits until both copies exist, so a failed attempt does not touch the older ones.
    backup_files::rotate(dir, out.database);
    return out;
}

QString set_aside_notice(const SetAside& copies) {
    return QStringLiteral(
               "Рядом с файлом базы лежал журнал незавершённой записи: программа была закрыта во время "
               "сохранения, или файл базы заменили, не удалив старый журнал. Журнал применён к базе.\n\nФайл базы "
               "и журнал в том виде, в каком они были до этого, сохранены:\n%1\n%2")
        .arg(copies.database, copies.journal);
}

std::vector<Choice> list_copies(const QString& data_dir) {
    const QString dir = backups_dir_of(data_dir);
    std::vector<std::pair<QString, QString>> named;  // stamp, name
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (const auto c = backup_files::parse(name); c.kind != backup_files::Kind::None)
            named.push_back({c.stamp, name});
    // Sorts by stamp, newest first; equal stamps fall back to the name, also descending.
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<Choice> out;
    for (const auto& [stamp, name] : named) {
        const QString path = QDir(dir).filePath(name);
        // Copies with a problem stay in the list along with its text. This check uses the quick
        // page test, so restore_at_start, which runs the full integrity check, can still refuse a
        // copy listed without a problem.
        out.push_back({path, data_import::copy_problem(path)});
    }
    return out;
}

QString restore_at_start(const QString& data_dir, const QString& db_path, const QString& chosen,
                         const InstallSettings& settings, const Clock& clock) {
    const QString staged = Backups::staging_path_in(data_dir);
    const auto discard = [&] { Backups::discard_staging_in(data_dir); };
    // Clears a staged copy left by an earlier restore before a new one is written.
    discard();
    make_dir(QFileInfo(staged).absolutePath());
    // Everything that can reject the chosen copy happens here, on the staged file, before the live
    // file or its journal is touched.
    try {
        data_import::prepare_database(chosen, staged);
        if (!data_import::foreign_keys_ok(staged))
            throw TransferError(QStringLiteral("В копии нарушены связи данных."));
        Backups::check_upgradable(staged, settings, clock);
    } catch (...) {
        discard();
        throw;
    }
    const QString dir = backups_dir_of(data_dir);
    make_dir(dir);
    const QString damaged = backup_files::unique_stamped_path(dir, QStringLiteral("damaged_"), clock.now());
    const QString journal = db_path + QStringLiteral("-journal");
    // In this order, so that a kill at any moment leaves a database file under the live name
    // (the damaged one or the copy) and never a journal beside the copy.
    try {
        if (QFileInfo::exists(db_path)) keep_file(db_path, damaged);
        // The journal must leave before the copy arrives: SQLite would take it as belonging to the
        // copy and roll old pages into it. It gets the damaged file's name, so the two can still
        // be matched.
        if (QFileInfo::exists(journal)) move_file(journal, backup_files::journal_copy_of(damaged));
        move_file(staged, db_path);
    } catch (...) {
        discard();
        throw;
    }
    return damaged;
}

}  // namespace startup_recovery
