#pragma once
#include <QString>
#include <memory>

#include "common/clock.h"
#include "common/install_settings.h"
#include "store/db.h"

struct OpenedDatabase {
    std::unique_ptr<DB> db;
    QString error;  // the reason, when db is null
};

// Opens, creates or upgrades the database file. On failure a file that this call created is
// removed again, so that no half-created database is left behind.
OpenedDatabase open_database(const QString& path, const InstallSettings& settings, const Clock& clock);
