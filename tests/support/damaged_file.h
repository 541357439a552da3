#pragma once
// A database file damaged in the middle: opening it reads none of the broken pages, so only a
// check of every page finds the fault.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "store/db.h"
#include "support/fakes.h"

// Fills the audit log with `rows` rows over many pages (on the database at `path`, made when
// missing).
inline void fill_audit_log(const QString& path, int rows) {
    FixedClock clock;
    DB db(path, InstallSettings::from_build(), clock);
    Transaction tx(db);
    for (int i = 0; i < rows; ++i)
        db.exec("INSERT INTO audit_log(action, details, created_at) VALUES('x', ?, 'now')",
                {QString(200, QLatin1Char('a' + i % 26))});
    tx.commit();
}

// Overwrites one page of the audit log, twenty pages before the end, with garbage.
inline void overwrite_a_middle_page(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 page = 4096;
    const qint64 pages = f.size() / page;
    ASSERT_GT(pages, 40);
    f.seek(page * (pages - 20));
    f.write(QByteArray(int(page), '\xA5'));
}
