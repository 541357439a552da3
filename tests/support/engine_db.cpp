/*
 * Gives a test its own database on SQLite or PostgreSQL behind one class. For the server engine,
 * control runs from EngineDb through new_database to cluster_folder, which finds or starts the
 * cluster on its first call and keeps the outcome in static variables for later fixtures.
 * run_admin then creates or drops databases over a short connection of its own. A cluster that
 * cannot run comes back as a reason text, which SetUp turns into a skipped test.
 */
#include "engine_db.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>

#include "common/install_settings.h"

namespace {

QString cluster_script() { return QStringLiteral(ZENTARO_SOURCE_DIR "/tests/support/pg_cluster.sh"); }

// The cluster this program started itself, when no fixture gave one; stopped at exit.
struct OwnCluster {
    // Stays empty when ZENTARO_TEST_PG_STATE names the cluster, so the destructor stops only a
    // cluster that this process tried to start.
    QString state;
    ~OwnCluster() {
        if (!state.isEmpty())
            QProcess::execute(QStringLiteral("bash"), {cluster_script(), QStringLiteral("stop"), state});
    }
};

// The folder of the running cluster, or empty with the reason.
QString cluster_folder(QString* why) {
    static OwnCluster own;
    static QString folder, reason;
    static bool looked = false;
    if (!looked) {
        looked = true;
        QString state = qEnvironmentVariable("ZENTARO_TEST_PG_STATE");
        if (state.isEmpty()) {
            state = QDir::temp().filePath(QStringLiteral("zentaro-pg-state-%1").arg(getpid()));
            if (QProcess::execute(QStringLiteral("bash"), {cluster_script(), QStringLiteral("start"), state}) != 0)
                reason = QStringLiteral("the test cluster did not start (see the output above)");
            // Set after a failed start too, so the stop script still runs at exit.
            own.state = state;
        }
        QFile f(state);
        if (reason.isEmpty() && !f.open(QIODevice::ReadOnly))
            reason = QStringLiteral("the test cluster's state file is missing: ") + state;
        const QString line = QString::fromUtf8(f.readAll()).trimmed();
        // A line "skip:no server" gives the reason "no server" and leaves the folder empty.
        if (reason.isEmpty() && line.startsWith(QLatin1String("skip:"))) reason = line.mid(5);
        if (reason.isEmpty()) folder = line;
    }
    if (why) *why = reason;
    return folder;
}

void run_admin(const QString& folder, const QString& sql) {
    // Connects to the postgres database because the one to be created does not exist yet, and a
    // session cannot drop the database it is connected to.
    const QByteArray info = QStringLiteral("host=%1 user=zentaro dbname=postgres").arg(folder).toUtf8();
    PGconn* c = PQconnectdb(info.constData());
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // Copied before PQfinish frees the connection that owns the message. A failed connection is
    // reported here as well, since its result never has the status PGRES_COMMAND_OK.
    const QString err = QString::fromUtf8(PQerrorMessage(c));
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(("test cluster: " + sql + ": " + err).toStdString());
}

}  // namespace

std::optional<QString> test_server(const QString& database, QString* why) {
    const QString folder = cluster_folder(why);
    if (folder.isEmpty()) return std::nullopt;
    return QStringLiteral("host=%1 user=zentaro dbname=%2").arg(folder, database);
}

namespace {

std::optional<QString> new_database(QString* name, QString* why) {
    // Process 4242 gets zt_test_4242_1, then zt_test_4242_2; the process id keeps programs that
    // share one cluster apart.
    static std::atomic<int> counter{0};
    *name = QStringLiteral("zt_test_%1_%2").arg(getpid()).arg(++counter);
    const std::optional<QString> info = test_server(*name, why);
    if (info) run_admin(cluster_folder(nullptr), QStringLiteral("CREATE DATABASE %1").arg(*name));
    return info;
}

}  // namespace

ServerAddress create_test_server_database(QString* name) {
    QString why;
    const std::optional<QString> info = new_database(name, &why);
    if (!info) throw std::runtime_error("PostgreSQL: " + why.toStdString());
    return ServerAddress{*info};
}

// Runs from destructors, where an escaping exception would end the program. FORCE ends sessions
// still open on the database, which would otherwise block the drop.
void drop_test_server_database(const QString& name) {
    try {
        run_admin(cluster_folder(nullptr), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (...) {
        // The cluster goes at the end of the run anyway.
    }
}

EngineDb::EngineDb(Engine engine) : engine_(engine) {
    if (engine == Engine::Sqlite) {
        dir_ = std::make_unique<QTemporaryDir>();
        where_ = QDir(dir_->path()).filePath(QStringLiteral("zentaro_crm.db"));
    } else {
        const std::optional<QString> info = new_database(&database_, &why_);
        if (!info) return;
        where_ = *info;
    }
    db_ = open();
}

EngineDb::~EngineDb() {
    db_.reset();
    // new_database fills in the name even when there is no cluster; a non-empty where_ shows that
    // the database was really created.
    if (!database_.isEmpty() && !where_.isEmpty()) drop_test_server_database(database_);
}

std::unique_ptr<DB> EngineDb::open() {
    if (engine_ == Engine::Sqlite) return std::make_unique<DB>(where_, InstallSettings::from_build(), clock);
    return std::make_unique<DB>(ServerAddress{where_}, InstallSettings::from_build(), clock);
}

std::unique_ptr<DB> EngineDb::second() { return open(); }

void EngineDb::reopen() {
    // Closed first, because the assignment alone would build the new DB while the old one was
    // still open.
    db_.reset();
    db_ = open();
}

void OnBothEngines::SetUp() {
    fx_ = std::make_unique<EngineDb>(GetParam());
    if (!fx_->available()) GTEST_SKIP() << "PostgreSQL: " << fx_->why().toStdString();
}

std::string engine_name(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}
