#include <QRegularExpression>
#include <QSet>

#include "common/clock.h"
#include "documents/default_templates.h"
#include "store/db.h"
#include "store/passwords.h"
#include "store/running_totals.h"
#include "store/search_index.h"
#include "store/sql_day.h"

namespace {

// The tables in their fixed order. Seven columns that older files lack are not written here:
// the upgrade below adds them, so a new file has the same column order as an upgraded one.
constexpr std::string_view CREATE_TABLES = R"SQL(
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    full_name TEXT NOT NULL,
    username TEXT NOT NULL UNIQUE,
    phone TEXT DEFAULT '',
    role TEXT NOT NULL,
    password_salt TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS customers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    full_name TEXT NOT NULL,
    phone TEXT NOT NULL,
    phone2 TEXT DEFAULT '',
    email TEXT DEFAULT '',
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS repairs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ticket_no TEXT NOT NULL UNIQUE,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    device_type TEXT NOT NULL,
    brand TEXT DEFAULT '',
    model TEXT DEFAULT '',
    serial_no TEXT DEFAULT '',
    imei TEXT DEFAULT '',
    appearance TEXT DEFAULT '',
    accessories TEXT DEFAULT '',
    issue TEXT NOT NULL,
    diagnostics TEXT DEFAULT '',
    work_done TEXT DEFAULT '',
    parts_used TEXT DEFAULT '',
    status TEXT NOT NULL,
    priority TEXT NOT NULL DEFAULT 'Обычный',
    assigned_master_id INTEGER REFERENCES users(id),
    manager_id INTEGER REFERENCES users(id),
    estimated_cost REAL NOT NULL DEFAULT 0,
    final_cost REAL NOT NULL DEFAULT 0,
    paid_amount REAL NOT NULL DEFAULT 0,
    payment_status TEXT NOT NULL DEFAULT 'Не оплачено',
    warranty_days INTEGER NOT NULL DEFAULT 0,
    received_at TEXT NOT NULL,
    due_date TEXT DEFAULT '',
    completed_at TEXT DEFAULT '',
    issued_at TEXT DEFAULT '',
    internal_notes TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS status_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    repair_id INTEGER NOT NULL,
    old_status TEXT DEFAULT '',
    new_status TEXT NOT NULL,
    changed_by INTEGER,
    changed_at TEXT NOT NULL,
    comment TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS inventory (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku TEXT DEFAULT '',
    name TEXT NOT NULL,
    category TEXT DEFAULT '',
    qty REAL NOT NULL DEFAULT 0,
    purchase_price REAL NOT NULL DEFAULT 0,
    sale_price REAL NOT NULL DEFAULT 0,
    supplier TEXT DEFAULT '',
    notes TEXT DEFAULT '',
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS cash (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_date TEXT NOT NULL,
    kind TEXT NOT NULL,
    category TEXT NOT NULL,
    amount REAL NOT NULL,
    repair_id INTEGER,
    comment TEXT DEFAULT '',
    created_by INTEGER,
    created_at TEXT NOT NULL,
    payment_method TEXT DEFAULT 'Не выбран'
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS device_types (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    sort_order INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS device_models (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    device_type_id INTEGER NOT NULL REFERENCES device_types(id) ON DELETE CASCADE,
    brand TEXT DEFAULT '',
    model TEXT NOT NULL,
    UNIQUE(device_type_id, brand, model)
);
CREATE TABLE IF NOT EXISTS issue_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    device_type_id INTEGER REFERENCES device_types(id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    body TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS user_permissions (
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    permission TEXT NOT NULL,
    allowed INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY(user_id, permission)
);
CREATE TABLE IF NOT EXISTS user_permission_settings (
    user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    mode TEXT NOT NULL DEFAULT 'role' CHECK(mode IN ('role', 'custom')),
    updated_at TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS services (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    category TEXT DEFAULT '',
    price REAL NOT NULL DEFAULT 0,
    cost REAL NOT NULL DEFAULT 0,
    warranty_days INTEGER NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS repair_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    repair_id INTEGER NOT NULL REFERENCES repairs(id) ON DELETE CASCADE,
    item_type TEXT NOT NULL CHECK(item_type IN ('service', 'part')),
    source_id INTEGER,
    name TEXT NOT NULL,
    qty REAL NOT NULL DEFAULT 1,
    unit_price REAL NOT NULL DEFAULT 0,
    unit_cost REAL NOT NULL DEFAULT 0,
    warranty_days INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS repair_media (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    repair_id INTEGER NOT NULL REFERENCES repairs(id) ON DELETE CASCADE,
    file_path TEXT NOT NULL,
    file_name TEXT NOT NULL,
    media_type TEXT NOT NULL,
    comment TEXT DEFAULT '',
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS inventory_moves (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    inventory_id INTEGER NOT NULL REFERENCES inventory(id),
    repair_id INTEGER REFERENCES repairs(id),
    qty_change REAL NOT NULL,
    reason TEXT NOT NULL,
    created_by INTEGER,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS master_payouts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    master_id INTEGER NOT NULL REFERENCES users(id),
    amount REAL NOT NULL,
    payout_date TEXT NOT NULL,
    comment TEXT DEFAULT '',
    created_by INTEGER,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS audit_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER REFERENCES users(id),
    action TEXT NOT NULL,
    entity TEXT DEFAULT '',
    entity_id INTEGER,
    details TEXT DEFAULT '',
    created_at TEXT NOT NULL
);
)SQL";

// Covering indexes for the dashboard's figures: each is read in one narrow pass instead of a
// scan of the whole order or cash table. Made only where a file has every column they cover.
struct FigureIndex {
    const char* table;
    const char* columns[3];
    const char* create;  // fixed statement text
};

constexpr FigureIndex FIGURE_INDEXES[] = {
    // By intake day, then status. Holding the stored text lets SQLite compute the day from the
    // index alone, so a period is one range of it and the whole history one pass in day order.
    {"repairs",
     {"status", "received_at", "final_cost"},
     "CREATE INDEX IF NOT EXISTS repairs_day_figures "
     "ON repairs(" SQL_DAY_OF("received_at") ", status, received_at, final_cost)"},
    {"repairs",
     {"assigned_master_id", "status", "final_cost"},
     "CREATE INDEX IF NOT EXISTS repairs_master_figures ON repairs(assigned_master_id, status, final_cost)"},
    // Ready orders by completion day: the long-waiting ones are one range of it, oldest first.
    {"repairs",
     {"status", "completed_at", "ticket_no"},
     "CREATE INDEX IF NOT EXISTS repairs_ready_day_figures "
     "ON repairs(status, " SQL_DAY_OF("completed_at") ", completed_at, ticket_no)"},
    {"cash",
     {"kind", "entry_date", "amount"},
     "CREATE INDEX IF NOT EXISTS cash_kind_figures ON cash(kind, entry_date, amount)"},
    // Not figures: the editor's earlier orders of a device, by its serial number or IMEI.
    {"repairs",
     {"serial_no", "serial_no", "serial_no"},
     "CREATE INDEX IF NOT EXISTS idx_repairs_serial_trim ON repairs(TRIM(serial_no))"},
    {"repairs", {"imei", "imei", "imei"}, "CREATE INDEX IF NOT EXISTS idx_repairs_imei_trim ON repairs(TRIM(imei))"},
    // Not figures: the order list sorted by a column reads every order's id in that column's
    // order, ties by id (the index holds the id), in one pass.
    {"repairs",
     {"ticket_no", "ticket_no", "ticket_no"},
     "CREATE INDEX IF NOT EXISTS repairs_list_ticket ON repairs(length(ticket_no), ticket_no)"},
    {"repairs",
     {"received_at", "received_at", "received_at"},
     "CREATE INDEX IF NOT EXISTS repairs_list_received ON repairs(received_at)"},
    {"repairs",
     {"device_type", "device_type", "device_type"},
     "CREATE INDEX IF NOT EXISTS repairs_list_device ON repairs(device_type)"},
    {"repairs", {"brand", "model", "model"}, "CREATE INDEX IF NOT EXISTS repairs_list_model ON repairs(brand, model)"},
    {"repairs",
     {"final_cost", "final_cost", "final_cost"},
     "CREATE INDEX IF NOT EXISTS repairs_list_cost ON repairs(final_cost)"},
};

struct Upgrade {
    const char* table;
    const char* column;
    const char* alter;  // fixed statement text
};

constexpr Upgrade UPGRADES[] = {
    {"inventory", "min_qty", "ALTER TABLE inventory ADD COLUMN min_qty REAL NOT NULL DEFAULT 0"},
    {"repairs", "discount", "ALTER TABLE repairs ADD COLUMN discount REAL NOT NULL DEFAULT 0"},
    {"repairs", "prepayment", "ALTER TABLE repairs ADD COLUMN prepayment REAL NOT NULL DEFAULT 0"},
    {"repairs", "payment_method", "ALTER TABLE repairs ADD COLUMN payment_method TEXT DEFAULT 'Не выбран'"},
    {"repair_media", "comment", "ALTER TABLE repair_media ADD COLUMN comment TEXT DEFAULT ''"},
    {"cash", "payment_method", "ALTER TABLE cash ADD COLUMN payment_method TEXT DEFAULT 'Не выбран'"},
    {"repair_items", "master_id", "ALTER TABLE repair_items ADD COLUMN master_id INTEGER"},
    {"repair_items", "master_pay", "ALTER TABLE repair_items ADD COLUMN master_pay REAL NOT NULL DEFAULT 0"},
    {"users", "master_percent", "ALTER TABLE users ADD COLUMN master_percent REAL NOT NULL DEFAULT 0"},
};

// For reads over years of orders: the technicians' service lines (pay page, sidebar). Created
// after the upgrade, which adds the columns it covers. The orders by intake day are found through
// the dashboard's index by day (above), which replaced the older day indexes.
constexpr const char* CREATE_INDEXES = R"SQL(
CREATE INDEX IF NOT EXISTS idx_repair_items_master
    ON repair_items(item_type, master_id, repair_id, qty, unit_price, master_pay);
DROP INDEX IF EXISTS idx_repairs_received_day;
DROP INDEX IF EXISTS idx_repairs_intake_day;
DROP INDEX IF EXISTS repairs_status_day_figures;
DROP INDEX IF EXISTS repairs_ready_figures;
)SQL";

// Tables of later features, each created where missing, so that an older file gains them. The
// day's closes of the till: rows are only ever inserted (no trigger guards that: a restore
// refuses every copy holding triggers). A warranty repair's link to the order
// whose warranty it is done under (no foreign key to that order: deleting it keeps the link's
// ticket).
constexpr std::string_view CREATE_LATER_TABLES = R"SQL(
CREATE TABLE IF NOT EXISTS cash_closes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    closed_at TEXT NOT NULL,
    closed_by INTEGER,
    previous_close_id INTEGER NOT NULL DEFAULT 0,
    first_cash_id INTEGER NOT NULL DEFAULT 0,
    last_cash_id INTEGER NOT NULL DEFAULT 0,
    cash_rows INTEGER NOT NULL DEFAULT 0,
    opening_cash REAL NOT NULL DEFAULT 0,
    cash_amount REAL NOT NULL DEFAULT 0,
    unmarked_amount REAL NOT NULL DEFAULT 0,
    card_amount REAL NOT NULL DEFAULT 0,
    sbp_amount REAL NOT NULL DEFAULT 0,
    transfer_amount REAL NOT NULL DEFAULT 0,
    mixed_amount REAL NOT NULL DEFAULT 0,
    expected_cash REAL NOT NULL DEFAULT 0,
    counted_cash REAL NOT NULL DEFAULT 0,
    difference REAL NOT NULL DEFAULT 0,
    comment TEXT DEFAULT ''
);
CREATE TABLE IF NOT EXISTS warranty_repairs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    repair_id INTEGER NOT NULL UNIQUE REFERENCES repairs(id) ON DELETE CASCADE,
    original_id INTEGER NOT NULL,
    original_ticket TEXT NOT NULL,
    created_at TEXT NOT NULL
);
)SQL";

QSet<QString> column_names(DB& db, const char* table) {
    QSet<QString> names;
    for (const Row& r : db.all(db.dialect().columns_of_table, {QString::fromLatin1(table)}))
        names.insert(r.text(u"name"));
    return names;
}

// The table definitions above in the server's words: 64-bit integers (SQLite's INTEGER), ids
// numbered by the server, IEEE doubles for REAL (money reads back as the same numbers), and
// texts compared and sorted by their bytes, as SQLite does, whatever the server's locale.
std::string for_server(std::string_view sqlite_definition) {
    QString s = QString::fromUtf8(sqlite_definition.data(), qsizetype(sqlite_definition.size()));
    s.replace(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("BIGSERIAL PRIMARY KEY"));
    s.replace(QRegularExpression(QStringLiteral("\\bINTEGER\\b")), QStringLiteral("BIGINT"));
    s.replace(QRegularExpression(QStringLiteral("\\bREAL\\b")), QStringLiteral("DOUBLE PRECISION"));
    s.replace(QRegularExpression(QStringLiteral("\\bTEXT\\b")), QStringLiteral("TEXT COLLATE \"C\""));
    return s.toStdString();
}

// Two workstations that start at once: the second waits here until the first has committed,
// then finds everything in place.
constexpr qint64 SCHEMA_LOCK = 0x5A454E5441524FLL;

// SQLite's functions that the logic's statements use and the server lacks, in its words.
constexpr std::string_view SERVER_FUNCTIONS = R"SQL(
CREATE OR REPLACE AGGREGATE total(double precision) (sfunc = float8pl, stype = float8, initcond = '0');
)SQL";

// The server's indexes of create_indexes(): tickets are unique ignoring letter case there, so
// that two workstations saving at once cannot both take one number.
constexpr std::string_view SERVER_INDEXES = R"SQL(
CREATE UNIQUE INDEX IF NOT EXISTS repairs_ticket_key ON repairs(lower(ticket_no));
CREATE INDEX IF NOT EXISTS repairs_by_status ON repairs(status);
CREATE INDEX IF NOT EXISTS repairs_by_master ON repairs(assigned_master_id);
CREATE INDEX IF NOT EXISTS repairs_by_manager ON repairs(manager_id);
CREATE INDEX IF NOT EXISTS repairs_customer ON repairs(customer_id);
CREATE INDEX IF NOT EXISTS repairs_ticket_number ON repairs(length(ticket_no), ticket_no)
    WHERE ticket_no ~ '^ZT-[0-9]';
CREATE INDEX IF NOT EXISTS repairs_ticket_not_ascii ON repairs(ticket_no) WHERE ticket_no ~ '[^ -~]';
CREATE INDEX IF NOT EXISTS repair_items_repair ON repair_items(repair_id);
CREATE INDEX IF NOT EXISTS status_history_repair ON status_history(repair_id);
CREATE INDEX IF NOT EXISTS inventory_moves_repair ON inventory_moves(repair_id);
CREATE INDEX IF NOT EXISTS master_payouts_master ON master_payouts(master_id);
CREATE INDEX IF NOT EXISTS repair_items_master ON repair_items(master_id, item_type);
)SQL";

}  // namespace

void DB::create_indexes() {
    if (engine() == Engine::Postgres) {
        exec_script(SERVER_INDEXES);
        return;
    }
    // For the order list's filters, the sidebar figures, the lines and history of one order, the
    // proposed order number and the ticket lookup ignoring case (tickets.h); none of them is needed for a result, all
    // of them for speed.
    exec_script(R"SQL(
CREATE INDEX IF NOT EXISTS repairs_by_status ON repairs(status);
CREATE INDEX IF NOT EXISTS repairs_by_master ON repairs(assigned_master_id);
CREATE INDEX IF NOT EXISTS repairs_by_manager ON repairs(manager_id);
CREATE INDEX IF NOT EXISTS repairs_customer ON repairs(customer_id);
CREATE INDEX IF NOT EXISTS repairs_ticket_number ON repairs(length(ticket_no), ticket_no)
    WHERE ticket_no GLOB 'ZT-[0-9]*';
CREATE INDEX IF NOT EXISTS repairs_ticket_lower ON repairs(lower(ticket_no));
CREATE INDEX IF NOT EXISTS repairs_ticket_not_ascii ON repairs(ticket_no) WHERE ticket_no GLOB '*[^ -~]*';
CREATE INDEX IF NOT EXISTS repair_items_repair ON repair_items(repair_id);
CREATE INDEX IF NOT EXISTS status_history_repair ON status_history(repair_id);
CREATE INDEX IF NOT EXISTS inventory_moves_repair ON inventory_moves(repair_id);
CREATE INDEX IF NOT EXISTS master_payouts_master ON master_payouts(master_id);
)SQL");
    // A file restored from an older version may lack the technician's column of the lines.
    if (one("SELECT 1 FROM pragma_table_info('repair_items') WHERE name = 'master_id'"))
        exec_script("CREATE INDEX IF NOT EXISTS repair_items_master ON repair_items(master_id, item_type)");
}

namespace {

// Adds the columns of later versions that a table lacks, then the indexes over them. Returns the
// columns of every table it looked at.
QMap<QString, QSet<QString>> upgrade_columns(DB& db) {
    QMap<QString, QSet<QString>> columns;
    for (const Upgrade& u : UPGRADES) {
        const QString table = QString::fromLatin1(u.table);
        if (!columns.contains(table)) columns.insert(table, column_names(db, u.table));
        if (!columns[table].contains(QString::fromLatin1(u.column))) {
            if (db.engine() == Engine::Postgres)
                db.exec_script(for_server(u.alter));
            else
                db.exec(u.alter);
            columns[table].insert(QString::fromLatin1(u.column));
        }
    }
    db.exec_script(CREATE_INDEXES);
    return columns;
}

void create_figure_indexes(DB& db, QMap<QString, QSet<QString>>& columns) {
    // Over SQLite's day expression; the server's counterparts come with its queries.
    if (db.engine() == Engine::Postgres) return;
    for (const FigureIndex& i : FIGURE_INDEXES) {
        const QString table = QString::fromLatin1(i.table);
        if (!columns.contains(table)) columns.insert(table, column_names(db, i.table));
        bool complete = true;
        for (const char* c : i.columns) complete = complete && columns[table].contains(QString::fromLatin1(c));
        if (complete) db.exec(i.create);
    }
}

void seed_admin(DB& db, const InstallSettings& settings, const QString& now) {
    if (db.scalar("SELECT COUNT(*) FROM users").toLongLong() != 0) return;
    const auto [salt, digest] = hash_password(settings.initial_admin_password);
    db.exec(
        "INSERT INTO users(full_name, username, role, password_salt, password_hash, created_at) "
        "VALUES(?, ?, ?, ?, ?, ?)",
        {QStringLiteral("Администратор"), QStringLiteral("admin"), QStringLiteral("admin"), salt, digest, now});
}

void seed_settings(DB& db) {
    const std::pair<QString, QString> setting_defaults[] = {
        {QStringLiteral("service_name"), QStringLiteral("Zentaro Service")},
        {QStringLiteral("service_phone"), QString("")},
        {QStringLiteral("service_address"), QString("")},
        {QStringLiteral("service_currency"), QStringLiteral("₽")},
        {QStringLiteral("receipt_template"), DEFAULT_RECEIPT_TEMPLATE},
        {QStringLiteral("act_template"), DEFAULT_ACT_TEMPLATE},
    };
    for (const auto& [key, value] : setting_defaults)
        db.exec("INSERT OR IGNORE INTO settings(key, value) VALUES(?, ?)", {key, value});
}

void seed_services(DB& db, const QString& now) {
    if (db.scalar("SELECT COUNT(*) FROM services").toLongLong() != 0) return;
    struct Seed {
        const char* name;
        const char* category;
        double price;
        int warranty;
    };
    const Seed services[] = {{"Диагностика", "Диагностика", 0, 0},
                             {"Чистка системы охлаждения", "Обслуживание", 1500, 30},
                             {"Установка ОС", "Программные работы", 1200, 14},
                             {"Замена дисплейного модуля", "Ремонт", 2000, 30}};
    for (const Seed& s : services)
        db.exec(
            "INSERT INTO services(name, category, price, cost, warranty_days, active, created_at, updated_at) "
            "VALUES(?, ?, ?, 0, ?, 1, ?, ?)",
            {QString::fromUtf8(s.name), QString::fromUtf8(s.category), s.price, s.warranty, now, now});
}

void seed_catalogs(DB& db) {
    if (db.scalar("SELECT COUNT(*) FROM device_types").toLongLong() != 0) return;
    const char* types[] = {"Ноутбук", "Компьютер", "Смартфон", "Планшет", "Игровая приставка", "Моноблок", "Другое"};
    int order = 0;
    for (const char* t : types)
        db.exec("INSERT INTO device_types(name, sort_order) VALUES(?, ?)", {QString::fromUtf8(t), order++});
    QMap<QString, qint64> ids;
    for (const Row& r : db.all("SELECT id, name FROM device_types")) ids.insert(r.text(u"name"), r.integer(u"id"));

    const char* models[][3] = {{"Ноутбук", "Apple", "MacBook Air"},
                               {"Ноутбук", "Apple", "MacBook Pro"},
                               {"Ноутбук", "ASUS", "VivoBook"},
                               {"Ноутбук", "Lenovo", "IdeaPad"},
                               {"Смартфон", "Apple", "iPhone"},
                               {"Смартфон", "Samsung", "Galaxy"},
                               {"Игровая приставка", "Sony", "PlayStation 5"},
                               {"Игровая приставка", "Microsoft", "Xbox Series X/S"},
                               {"Планшет", "Apple", "iPad"}};
    for (const auto& m : models)
        db.exec("INSERT OR IGNORE INTO device_models(device_type_id, brand, model) VALUES(?, ?, ?)",
                {ids.value(QString::fromUtf8(m[0])), QString::fromUtf8(m[1]), QString::fromUtf8(m[2])});

    const char* templates[][3] = {
        {"Ноутбук", "Не включается", "Устройство не включается / нет индикации питания"},
        {"Ноутбук", "Перегрев", "Сильно греется, шумит или выключается под нагрузкой"},
        {"Смартфон", "Разбит экран", "Повреждён дисплей / сенсорное стекло"},
        {"Смартфон", "Не заряжается", "Нет зарядки или зарядка нестабильна"},
        {"Игровая приставка", "Нет изображения", "Приставка включается, но изображение отсутствует"},
        {"Планшет", "Разбит экран", "Требуется диагностика дисплейного модуля"}};
    for (const auto& t : templates)
        db.exec("INSERT INTO issue_templates(device_type_id, title, body) VALUES(?, ?, ?)",
                {ids.value(QString::fromUtf8(t[0])), QString::fromUtf8(t[1]), QString::fromUtf8(t[2])});
}

}  // namespace

void DB::init_schema(const InstallSettings& settings, const Clock& clock) {
    const bool server = engine() == Engine::Postgres;
    // The search index follows the orders and customers from the first write on. On the server
    // it is not kept yet: the search reads its tables in SQLite's file only.
    if (!server) SearchIndex::attach(*this);
    // One transaction for the whole routine: a database is either fully created and upgraded or
    // left exactly as it was.
    Transaction tx(*this, server ? Transaction::READ_COMMITTED : Transaction::SERIALIZABLE);
    if (server) {
        scalar("SELECT pg_advisory_xact_lock(?)", {SCHEMA_LOCK});
        exec_script(for_server(CREATE_TABLES));
        exec_script(SERVER_FUNCTIONS);
    } else {
        exec_script(CREATE_TABLES);
    }
    QMap<QString, QSet<QString>> columns = upgrade_columns(*this);
    create_figure_indexes(*this, columns);

    const QString now = now_str(clock);
    seed_admin(*this, settings, now);
    seed_settings(*this);
    seed_services(*this, now);
    seed_catalogs(*this);
    exec(
        "INSERT OR IGNORE INTO user_permission_settings(user_id, mode, updated_at) "
        "SELECT DISTINCT user_id, 'custom', ? FROM user_permissions WHERE user_id IN (SELECT id FROM users)",
        {now});
    exec_script(server ? for_server(CREATE_LATER_TABLES) : std::string(CREATE_LATER_TABLES));

    create_indexes();
    if (!server) {
        // The running totals' triggers and the search copy are kept by SQLite's connection only.
        RunningTotals::ensure(*this);
        SearchIndex::ensure(*this);
    }
    tx.commit();
}
