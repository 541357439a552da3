#pragma once
#include <QString>
#include <memory>

#include "common/clock.h"
#include "common/install_settings.h"
#include "store/db.h"

class QLockFile;

struct OpenedDatabase {
    std::unique_ptr<DB> db;
    QString error;    // the reason, when db is null
    QString warning;  // shown before the login window when db is set
    // The file is there but cannot be opened: a copy may be put in its place.
    bool damaged = false;
};

// Opens, creates or upgrades the database file. On failure a file that this call created is
// removed again, so that no half-created database is left behind. Refuses another program's
// file and a file or folder that cannot be written. It reads only what opening needs (header,
// schema, the few rows the schema routine compares), never every page: the whole file is
// checked on a thread once the login window is up (FileCheck).
OpenedDatabase open_database(const QString& path, const InstallSettings& settings, const Clock& clock);

// The first line of `PRAGMA quick_check` on the connection, on the calling thread: "ok" for a
// sound file.
QString quick_check(DB& db);

// One program per data folder: a lock file in the folder, held for the whole run. The lock of a
// program that was killed is taken over. The file names the process and the folder.
class InstanceLock {
public:
    static inline const QString FILE_NAME = QStringLiteral("zentaro_crm.lock");
    static inline const QString ALREADY_RUNNING = QStringLiteral("Zentaro CRM уже запущена для этой папки данных.");

    explicit InstanceLock(const QString& data_dir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool held() const { return error_.isEmpty(); }
    // Why the lock is not held: another program runs (the text names the folder), or the folder
    // cannot be written.
    QString error() const { return error_; }

private:
    std::unique_ptr<QLockFile> lock_;  // on Windows
    int fd_ = -1;                      // elsewhere: the open lock file
    QString error_;
};
