#pragma once
// A fresh, seeded database on either engine, for the tests that run the same on both: the
// SQLite file of TestDb, or a new database on the test run's own PostgreSQL cluster (started once
// for the run by the CTest fixture of pg_cluster.sh, or once for this program when it runs on its
// own, and stopped at the end).
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "fakes.h"
#include "store/db.h"

// The test cluster's connection string for a database, or nothing with the reason in `why`.
std::optional<QString> test_server(const QString& database, QString* why);
// A new empty database on the test cluster, its name in `name`; throws when there is no cluster.
ServerAddress create_test_server_database(QString* name);
void drop_test_server_database(const QString& name);

class EngineDb {
public:
    explicit EngineDb(Engine engine);
    ~EngineDb();
    EngineDb(const EngineDb&) = delete;
    EngineDb& operator=(const EngineDb&) = delete;

    // False, with the reason, when the server engine cannot run here.
    bool available() const { return why_.isEmpty(); }
    QString why() const { return why_; }
    DB& db() { return *db_; }
    DB* operator->() { return db_.get(); }
    // Another connection to the same database, as a second workstation holds it.
    std::unique_ptr<DB> second();
    // Closes and opens the same database again (runs the schema routine once more).
    void reopen();
    FixedClock clock;

private:
    std::unique_ptr<DB> open();
    Engine engine_;
    QString why_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString where_;
    QString database_;
    std::unique_ptr<DB> db_;
};

// A test that runs once per engine: `db()` is ready in the body, or the test is skipped with the
// reason when the server cannot run here.
class OnBothEngines : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    DB& db() { return fx_->db(); }
    EngineDb& fx() { return *fx_; }

private:
    std::unique_ptr<EngineDb> fx_;
};

std::string engine_name(const ::testing::TestParamInfo<Engine>& info);

#define ON_BOTH_ENGINES(suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(Engine::Sqlite, Engine::Postgres), engine_name)
