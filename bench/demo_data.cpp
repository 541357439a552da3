/*
 * Fills a new SQLite file with an invented repair shop and gives the benchmarks the path of such a
 * file. The generator opens the file through DB, then writes through reused Insert statements on
 * the same connection, inside one transaction committed at the end. Staff, customers and stock
 * come first because the orders refer to their ids; each order then brings its lines, status
 * history, audit row and payment. One seeded random generator feeds the drawn rows in sequence, so
 * a draw added, dropped or moved changes everything drawn after it. The options for a demo shown
 * to a person therefore replace drawn values without extra draws, and leave their own draws to the
 * end.
 */
#include "demo_data.h"

#include <sqlite3.h>

#include <QDate>
#include <QFile>
#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/install_settings.h"
#include "store/db.h"
#include "store/passwords.h"
#include "store/sign_in.h"

namespace {

// A prepared statement reused for every row of one table.
class Insert {
public:
    // fail() reads its message from db_, so db_ is set before the prepare. A failed prepare leaves
    // st_ null, so throwing from here leaks no statement.
    Insert(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
    }
    // The generator declares its Inserts after its DB, so they are destroyed, and their statements
    // finalized, before the DB goes.
    ~Insert() { sqlite3_finalize(st_); }
    // The binders fill the placeholders from left to right and return the object for chaining, so
    // the calls must follow the column order of the SQL. ++n_ comes before the use because SQLite
    // numbers parameters from 1. SQLITE_TRANSIENT makes SQLite copy the text: the argument is
    // often a temporary, gone before run() steps the statement.
    Insert& text(const std::string& v) {
        sqlite3_bind_text(st_, ++n_, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& integer(qint64 v) {
        sqlite3_bind_int64(st_, ++n_, v);
        return *this;
    }
    Insert& real(double v) {
        sqlite3_bind_double(st_, ++n_, v);
        return *this;
    }
    Insert& null() {
        sqlite3_bind_null(st_, ++n_);
        return *this;
    }
    // Writes the bound row, makes the statement ready for the next one and returns the new row's
    // id. Anything but SQLITE_DONE, a broken constraint for instance, becomes a DbError that
    // leaves the generator before its commit.
    qint64 run() {
        if (sqlite3_step(st_) != SQLITE_DONE) fail();
        // SQLite refuses to bind to a statement that has been stepped and not reset. Clearing the
        // bindings as well means that a placeholder missed in the next row becomes NULL and does
        // not repeat this row's value.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        n_ = 0;
        return sqlite3_last_insert_rowid(db_);
    }

private:
    [[noreturn]] void fail() { throw DbError(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_))); }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    // How many placeholders of the current row are bound. It survives between statements of code,
    // so one row may be bound in several chains before run() sets it back to zero.
    int n_ = 0;
};

// A clock that stands still, so that one run has a single "now" however long it takes. An invalid
// moment, meaning that no date was asked for, becomes 1 December 2026, 09:00.
class FixedTime : public Clock {
public:
    explicit FixedTime(const QDateTime& at) : at_(at.isValid() ? at : QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0))) {}
    QDateTime now() const override { return at_; }

private:
    QDateTime at_;
};

using Rng = std::mt19937_64;

// Returns the array's own pointer and not a copy of the text; index_of depends on that. N must be
// at least 1, as N - 1 would wrap around for an empty array.
template <size_t N>
const char* pick(Rng& rng, const std::array<const char*, N>& items) {
    return items[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// Both ends are included, and lo must not exceed hi: the standard distribution is undefined for an
// empty range. Callers that pass a size minus one therefore need a list that is not empty.
int between(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

// Each surname here ends in -ов, -ев or -ин, because person() makes the feminine form by adding
// "а": Никитин becomes Никитина. A surname such as one in -ский would come out wrong.
const std::array<const char*, 24> SURNAMES_M = {"Иванов",   "Смирнов",  "Кузнецов", "Попов",   "Васильев", "Петров",
                                                "Соколов",  "Михайлов", "Новиков",  "Фёдоров", "Морозов",  "Волков",
                                                "Алексеев", "Лебедев",  "Семёнов",  "Егоров",  "Павлов",   "Козлов",
                                                "Степанов", "Николаев", "Орлов",    "Андреев", "Макаров",  "Никитин"};
const std::array<const char*, 16> NAMES_M = {"Александр", "Дмитрий", "Максим", "Сергей", "Андрей", "Алексей",
                                             "Артём",     "Илья",    "Кирилл", "Михаил", "Никита", "Матвей",
                                             "Роман",     "Егор",    "Иван",   "Павел"};
const std::array<const char*, 16> NAMES_F = {"Анна",      "Мария",     "Елена",    "Ольга", "Наталья", "Татьяна",
                                             "Ирина",     "Екатерина", "Светлана", "Юлия",  "Дарья",   "Полина",
                                             "Анастасия", "Виктория",  "Ксения",   "Алёна"};
const std::array<const char*, 12> PATRONYMICS_M = {"Александрович", "Дмитриевич", "Сергеевич",    "Андреевич",
                                                   "Алексеевич",    "Игоревич",   "Владимирович", "Николаевич",
                                                   "Петрович",      "Юрьевич",    "Викторович",   "Олегович"};
const std::array<const char*, 12> PATRONYMICS_F = {"Александровна", "Дмитриевна", "Сергеевна",    "Андреевна",
                                                   "Алексеевна",    "Игоревна",   "Владимировна", "Николаевна",
                                                   "Петровна",      "Юрьевна",    "Викторовна",   "Олеговна"};

std::string person(Rng& rng) {
    if (chance(rng, 0.5))
        return std::string(pick(rng, SURNAMES_M)) + " " + pick(rng, NAMES_M) + " " + pick(rng, PATRONYMICS_M);
    return std::string(pick(rng, SURNAMES_M)) + "а " + pick(rng, NAMES_F) + " " + pick(rng, PATRONYMICS_F);
}

// Built as text so that leading zeros stay. Besides phones and serial numbers it fills the salt
// and hash columns of the staff, where the digits are the hash of no chosen password.
std::string digits(Rng& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + between(rng, 0, 9));
    return s;
}

std::string phone(Rng& rng) {
    return "+7 9" + digits(rng, 2) + " " + digits(rng, 3) + "-" + digits(rng, 2) + "-" + digits(rng, 2);
}

struct Device {
    const char* type;
    const char* brand;
    const char* model;
};

// Stock items remember their device by its index in this table. The type must match a name in
// device_types for add_details to find it, and its first letter is what the fit tables are
// searched for, so a new type needs a letter no other type has. A brand may be empty but not null.
const std::array<Device, 22> DEVICES = {{
    {"Ноутбук", "Apple", "MacBook Air"},
    {"Ноутбук", "Apple", "MacBook Pro"},
    {"Ноутбук", "ASUS", "VivoBook"},
    {"Ноутбук", "ASUS", "ZenBook 14"},
    {"Ноутбук", "Lenovo", "IdeaPad"},
    {"Ноутбук", "Lenovo", "ThinkPad T14"},
    {"Ноутбук", "HP", "Pavilion 15"},
    {"Ноутбук", "Acer", "Aspire 5"},
    {"Компьютер", "", "Системный блок"},
    {"Компьютер", "MSI", "MAG Infinite"},
    {"Смартфон", "Apple", "iPhone"},
    {"Смартфон", "Apple", "iPhone 13"},
    {"Смартфон", "Samsung", "Galaxy"},
    {"Смартфон", "Samsung", "Galaxy A54"},
    {"Смартфон", "Xiaomi", "Redmi Note 12"},
    {"Планшет", "Apple", "iPad"},
    {"Планшет", "Samsung", "Galaxy Tab S8"},
    {"Игровая приставка", "Sony", "PlayStation 5"},
    {"Игровая приставка", "Microsoft", "Xbox Series X/S"},
    {"Игровая приставка", "Nintendo", "Switch"},
    {"Моноблок", "Apple", "iMac 24"},
    {"Другое", "", "Электронная книга"},
}};

// Runs parallel to ISSUE_FITS: an issue added or moved here needs the same change there.
const std::array<const char*, 14> ISSUES = {
    "Устройство не включается / нет индикации питания",
    "Сильно греется, шумит или выключается под нагрузкой",
    "Повреждён дисплей / сенсорное стекло",
    "Нет зарядки или зарядка нестабильна",
    "Приставка включается, но изображение отсутствует",
    "Требуется диагностика дисплейного модуля",
    "Залит жидкостью",
    "Не работает клавиатура",
    "Медленно работает, нужна переустановка системы",
    "Не видит SIM-карту",
    "Не работает камера",
    "Трещина корпуса, люфт петель",
    "Нет звука в динамике",
    "Не подключается к Wi-Fi",
};

// The device types each of ISSUES fits, by their first letters: Н(оутбук), К(омпьютер),
// С(мартфон), П(ланшет), И(гровая приставка), М(оноблок), Д(ругое).
const std::array<const char*, 14> ISSUE_FITS = {"НКСПИМД", "НКИМ", "НСПМД", "НСПИД", "И", "НСПМД", "НСПД",
                                                "НКМ",     "НКМП", "СП",    "НСПМ",  "Н", "НСПМ",  "НКСПИМД"};

// `drawn` when FITS[drawn] holds the device type's first letter, else one of those that do,
// spread as evenly.
template <size_t N>
size_t fitting(size_t drawn, const std::array<const char*, N>& fits, const char* device_type) {
    // Compared as QChar because a Cyrillic letter takes two bytes in UTF-8. The device type must
    // not be empty.
    const QChar type = QString::fromUtf8(device_type).at(0);
    std::vector<size_t> fit;
    for (size_t i = 0; i < N; ++i)
        if (QString::fromUtf8(fits[i]).contains(type)) fit.push_back(i);
    // When nothing fits, the drawn index stands, so the result is always usable as an index if
    // `drawn` was.
    if (fit.empty() || std::find(fit.begin(), fit.end(), drawn) != fit.end()) return drawn;
    // Reuses the number already drawn, which keeps the random sequence the same with and without
    // details. With SERVICE_FITS and "Смартфон" the fitting indices are {0, 3}: a drawn 1 gives
    // fit[1 % 2] = 3 and a drawn 2 gives fit[0] = 0.
    return fit[drawn % fit.size()];
}

// Compares pointers, not letters: `item` must have come from this same array, as pick() returns
// it. For any other pointer the result may be N, which is past the end.
template <size_t N>
size_t index_of(const std::array<const char*, N>& items, const char* item) {
    return size_t(std::find(items.begin(), items.end(), item) - items.begin());
}

const std::array<const char*, 10> PART_NAMES = {
    "Дисплейный модуль", "Аккумулятор", "Разъём питания",     "Клавиатура",    "Термопаста",
    "Вентилятор",        "SSD 512 ГБ",  "Модуль памяти 8 ГБ", "Шлейф матрицы", "Защитное стекло"};
// The device types each of PART_NAMES fits, lettered as ISSUE_FITS.
const std::array<const char*, 10> PART_FITS = {"НСПМД", "НСПД", "НКСПИМД", "Н",  "НКИМ",
                                               "НКИМ",  "НКИМ", "НКМ",     "НМ", "СП"};

// Drawn without regard to the part in plain data; with details the category comes from
// PART_CATEGORY.
const std::array<const char*, 5> PART_CATEGORIES = {"Дисплеи", "Питание", "Охлаждение", "Накопители", "Прочее"};
// The category of each of PART_NAMES.
const std::array<const char*, 10> PART_CATEGORY = {"Дисплеи",    "Питание",    "Питание", "Прочее",  "Охлаждение",
                                                   "Охлаждение", "Накопители", "Прочее",  "Дисплеи", "Дисплеи"};

// The first ten characters are the date alone, which callers cut out with substr(0, 10), and the
// text sorts in order of time.
std::string stamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(); }

// A whole multiple of 50: money(rng, 200, 15000) draws 4 to 300 and multiplies. The bounds are
// divided as integers, so they should be multiples of 50 themselves.
double money(Rng& rng, int lo, int hi) { return 50.0 * between(rng, lo / 50, hi / 50); }

// ZT-0001 … ZT-9999, ZT-10000 …: what the program itself proposes.
std::string ticket(int n) {
    const std::string d = std::to_string(n);
    // Number 42 gives two zeros and "ZT-0042". The test for fewer than four digits is needed
    // because the sizes are unsigned: 4 - 5 would wrap to a huge count of zeros.
    return "ZT-" + std::string(d.size() < 4 ? 4 - d.size() : 0, '0') + d;
}

// What the benchmark leaves plain and a person exploring the program looks at.
void add_details(DB& db, Rng& rng) {
    // A service line keeps its service's warranty and a part line bears its stock item's name,
    // as the program writes them.
    db.exec(
        "UPDATE repair_items SET warranty_days = (SELECT warranty_days FROM services "
        "WHERE services.id = repair_items.source_id) "
        "WHERE item_type = 'service' AND source_id IN (SELECT id FROM services)");
    // The generator names every part line "Запчасть"; here it takes the name of the stock item
    // whose id the line holds in source_id.
    db.exec(
        "UPDATE repair_items SET name = (SELECT name FROM inventory WHERE inventory.id = repair_items.source_id) "
        "WHERE item_type = 'part' AND source_id IN (SELECT id FROM inventory)");
    // The type is looked up by name, so a type absent from device_types adds no row, and OR IGNORE
    // passes over a model that would break a uniqueness rule.
    for (const Device& d : DEVICES)
        db.exec(
            "INSERT OR IGNORE INTO device_models(device_type_id, brand, model) "
            "SELECT id, ?, ? FROM device_types WHERE name = ?",
            {QString::fromUtf8(d.brand), QString::fromUtf8(d.model), QString::fromUtf8(d.type)});
    const std::pair<const char*, const char*> card[] = {
        {"service_name", "Сервисный центр «Зентаро»"},
        {"service_phone", "+7 495 123-45-67"},
        {"service_address", "г. Москва, ул. Профсоюзная, д. 18, офис 4"},
    };
    for (const auto& [key, value] : card)
        db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)",
                {QString::fromUtf8(key), QString::fromUtf8(value)});
    // Sorted by id so that the phones, drawn one per user, fall to the same users for the same
    // seed.
    for (const Row& u : db.all("SELECT id FROM users ORDER BY id"))
        db.exec("UPDATE users SET phone = ? WHERE id = ?", {QString::fromStdString(phone(rng)), u.integer(u"id")});
}

}  // namespace

DemoCounts generate_demo_database(const QString& path, quint64 seed, const DemoCounts& counts) {
    return generate_demo_database(path, seed, counts, DemoOptions{});
}

// Replaces whatever file is at `path` and returns the counts with the lines, cash rows, history
// rows and payouts really written. Orders need at least one customer and one stock item, and
// orders with expenses need more than two masters, because the last two count as former and a
// payout picks among the others.
DemoCounts generate_demo_database(const QString& path, quint64 seed, const DemoCounts& counts,
                                  const DemoOptions& options) {
    // The old file has to go first: orders and lines refer to customers and stock by the numbers
    // 1, 2, 3 …, which match the ids only if those tables start empty.
    QFile::remove(path);
    FixedTime clock(options.today);
    InstallSettings settings = InstallSettings::from_build();
    // The administrator of a demo for a person signs in with the demo's password: the
    // installation's own never enters the file.
    if (!options.password.isEmpty()) settings.initial_admin_password = options.password;
    // A demo up to a real moment dates nothing after it; the benchmark's data stays as drawn.
    const auto capped = [&](const QDateTime& t) { return options.today.isValid() ? std::min(t, clock.now()) : t; };
    // `days` after `from`; there a moment that would lie after now falls as far between `from`
    // and now as `days` is of `of`.
    const auto later = [&](const QDateTime& from, int days, int of) {
        // An order taken 5 days ago with 10 of 11 days drawn would end 5 days from now; it gets 5
        // * 10 / 11, about 4.5 days after intake. `of` must be greater than `days` for the result
        // to stay before now.
        const QDateTime t = from.addDays(days);
        if (!options.today.isValid() || t <= clock.now()) return t;
        return from.addSecs(from.secsTo(clock.now()) * days / of);
    };
    DB db(path, settings, clock);
    // The Inserts run on the DB's own connection, so their rows and those of db.exec belong to the
    // same transaction and see each other.
    sqlite3* c = db.conn();
    Rng rng(seed);
    // Without an open transaction SQLite would commit each insert by itself, which is very slow
    // for this many rows.
    Transaction tx(db);

    // Staff: the seeded administrator, managers and technicians (two of them former ones).
    // Demo accounts get random password digests: nobody can sign in to them.
    Insert user(c,
                "INSERT INTO users(full_name, username, role, password_salt, password_hash, active, created_at, "
                "master_percent) VALUES(?, ?, ?, ?, ?, ?, '2024-01-09 09:00:00', ?)");
    // 1 is taken as the id of the administrator that DB seeds, who thus also receives orders as a
    // manager. The same 1 stands as created_by in the expense and payout rows.
    std::vector<qint64> managers{1}, masters, former;
    std::vector<std::string> master_names;
    for (int i = 0; i < counts.managers; ++i)
        managers.push_back(user.text(person(rng))
                               .text("manager" + std::to_string(i + 1))
                               .text("manager")
                               .text(digits(rng, 32))
                               .text(digits(rng, 64))
                               .integer(1)
                               .real(0)
                               .run());
    for (int i = 0; i < counts.masters; ++i) {
        // With five masters, numbers 4 and 5 are the former ones: they are written inactive and
        // with the role "manager", yet still appear on orders as technicians.
        const bool is_former = i >= counts.masters - 2;
        const std::string name = person(rng);
        // Filled under the same condition as `masters`, so one index gives both the name and the
        // id of a payout's receiver.
        if (!is_former) master_names.push_back(name);
        const qint64 id = user.text(name)
                              .text("master" + std::to_string(i + 1))
                              .text(is_former ? "manager" : "master")
                              .text(digits(rng, 32))
                              .text(digits(rng, 64))
                              .integer(is_former ? 0 : 1)
                              .real(between(rng, 20, 40))
                              .run();
        (is_former ? former : masters).push_back(id);
    }
    // Orders draw from this longer list, former technicians included; payouts draw from `masters`
    // alone.
    std::vector<qint64> technicians = masters;
    technicians.insert(technicians.end(), former.begin(), former.end());

    Insert customer(c, "INSERT INTO customers(full_name, phone, email, created_at) VALUES(?, ?, ?, ?)");
    for (int i = 0; i < counts.customers; ++i)
        customer.text(person(rng))
            .text(phone(rng))
            .text(chance(rng, 0.3) ? "client" + std::to_string(i + 1) + "@mail.example" : "")
            .text("2024-01-10 10:00:00")
            .run();

    Insert item(c,
                "INSERT INTO inventory(sku, name, category, qty, purchase_price, sale_price, supplier, updated_at, "
                "min_qty) VALUES(?, ?, ?, ?, ?, ?, ?, '2026-11-30 18:00:00', ?)");
    std::vector<double> part_price;
    std::vector<size_t> part_device;  // index in DEVICES
    for (int i = 0; i < counts.stock_items; ++i) {
        // Drawn even when the next step overrides it, so that the following draws are the same
        // with and without details.
        size_t device = size_t(between(rng, 0, int(DEVICES.size()) - 1));
        // A demo for a person has parts for every device.
        if (options.details && size_t(i) < DEVICES.size()) device = size_t(i);
        const Device& d = DEVICES[device];
        part_device.push_back(device);
        // The sale price is the purchase price times 1.6, and an order line later divides by 1.6
        // to get its cost back: 1000 is sold at 1600 and returns as 1000. The two factors must
        // change together.
        const double buy = money(rng, 200, 15000);
        part_price.push_back(buy * 1.6);
        const char* part = pick(rng, PART_NAMES);
        const char* category = pick(rng, PART_CATEGORIES);
        std::string name = std::string(part) + " " + d.brand + " " + d.model;
        if (options.details) {
            // A part that fits the device, in its own category, without an empty brand's blank.
            const size_t k = fitting(index_of(PART_NAMES, part), PART_FITS, d.type);
            // For a "Смартфон" and a drawn "Клавиатура" (index 3) the fitting parts are {0, 1, 2,
            // 9}; 3 % 4 = 3 picks index 9, "Защитное стекло", with the category "Дисплеи".
            part = PART_NAMES[k];
            category = PART_CATEGORY[k];
            name = std::string(part) + (*d.brand ? std::string(" ") + d.brand : std::string()) + " " + d.model;
        }
        item.text("SKU-" + std::to_string(100000 + i))
            .text(name)
            .text(category)
            .real(between(rng, 0, 30))
            .real(buy)
            .real(buy * 1.6)
            .text(chance(rng, 0.5) ? "ООО «Запчасть»" : "ИП Ковалёв")
            .real(between(rng, 0, 3))
            .run();
    }

    Insert repair(c,
                  "INSERT INTO repairs(ticket_no, customer_id, device_type, brand, model, serial_no, imei, appearance, "
                  "accessories, issue, diagnostics, work_done, status, priority, assigned_master_id, manager_id, "
                  "estimated_cost, final_cost, paid_amount, payment_status, warranty_days, received_at, due_date, "
                  "completed_at, issued_at, created_at, updated_at, discount, prepayment, payment_method) "
                  "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Insert line(c,
                "INSERT INTO repair_items(repair_id, item_type, source_id, name, qty, unit_price, unit_cost, "
                "warranty_days, created_at, master_id, master_pay) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Insert history(c,
                   "INSERT INTO status_history(repair_id, old_status, new_status, changed_by, changed_at, comment) "
                   "VALUES(?, ?, ?, ?, ?, ?)");
    Insert cash(c,
                "INSERT INTO cash(entry_date, kind, category, amount, repair_id, comment, created_by, created_at, "
                "payment_method) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Insert payouts(c,
                   "INSERT INTO master_payouts(master_id, amount, payout_date, comment, created_by, created_at) "
                   "VALUES(?, ?, ?, ?, 1, ?)");
    Insert audit(c,
                 "INSERT INTO audit_log(user_id, action, entity, entity_id, details, created_at) "
                 "VALUES(?, 'Создание заказа', 'repair', ?, ?, ?)");

    static const std::array<const char*, 5> METHODS = {"Наличные", "Карта", "СБП", "Банковский перевод",
                                                       "Смешанная оплата"};
    // A line stores the index here plus one as source_id, so the order must follow the ids of the
    // services in the database. The prices and the fits below run parallel to it.
    static const std::array<const char*, 4> SERVICE_NAMES = {"Диагностика", "Чистка системы охлаждения", "Установка ОС",
                                                             "Замена дисплейного модуля"};
    static const std::array<double, 4> SERVICE_PRICES = {0, 1500, 1200, 2000};
    static const std::array<const char*, 4> SERVICE_FITS = {"НКСПИМД", "НКИМ", "НКМ", "НСПМД"};  // as ISSUE_FITS

    // Orders arrive evenly over three years up to the demo's "today"; the newest are still open.
    // A demo up to a real moment spans 700 days, so that its open orders, the newest 3 %, are the
    // last three weeks: as long as a repair takes here (handed over 11 to 20 days after intake).
    const QDateTime first =
        options.today.isValid() ? clock.now().addDays(-700) : QDateTime(QDate(2024, 1, 10), QTime(9, 0, 0));
    const qint64 span = first.secsTo(clock.now());
    // The requested counts are copied, and the four that depend on the draws restart from zero to
    // be counted as rows are written.
    DemoCounts made = counts;
    made.lines = made.cash_rows = made.history_rows = made.payouts = 0;
    // The inner max avoids a division by zero, the outer one a step of zero when there are more
    // expenses than orders. The division rounds down, so the count is a target: 1000 orders and
    // 300 expenses give a step of 3 and 334 rows.
    const int expense_every = std::max(1, counts.orders / std::max(1, counts.expenses));
    for (int i = 0; i < counts.orders; ++i) {
        // Multiplying before dividing keeps the spacing even: over 700 days, order 500 of 1000
        // arrives on day 350, plus up to an hour. For the newest orders that hour may pass the
        // present, hence the cap.
        const QDateTime received = capped(first.addSecs(span * i / counts.orders + between(rng, 0, 3600)));
        // Purchases and payouts between the order payments, every few orders.
        if (counts.expenses > 0 && i % expense_every == 0) {
            const bool payout = chance(rng, 0.4);
            const std::string when = stamp(received);
            // Drawn in the order the journal row takes them, so the rest of the data stays the same.
            const double amount = payout ? money(rng, 3000, 20000) : money(rng, 300, 6000);
            // The receiver is drawn for payouts only, so a purchase uses fewer random numbers than
            // a payout does.
            const size_t paid_to = payout ? size_t(between(rng, 0, int(master_names.size()) - 1)) : 0;
            const std::string comment = payout ? "Выплата мастеру " + master_names[paid_to]
                                               : (chance(rng, 0.5) ? "Закупка расходников" : "Аренда инструмента");
            cash.text(when.substr(0, 10))
                .text("Расход")
                .text(payout ? "Зарплата мастеру" : "Прочее")
                .real(amount)
                .null()
                .text(comment)
                .integer(1)
                .text(when)
                .text("Не выбран")
                .run();
            // A payout is booked twice, as the pay page does.
            if (payout) {
                payouts.integer(masters[paid_to]).real(amount).text(when.substr(0, 10)).text(comment).text(when).run();
                ++made.payouts;
            }
            ++made.cash_rows;
        }
        // Runs from 1 for the first order down to just above 0 for the last; it is a share of the
        // order count, not a time.
        const double age = 1.0 - double(i) / counts.orders;
        std::string status;
        // Of the older orders about 90 % are handed over, 7 % refused (0.1 * 0.7) and 3 % ready
        // but not collected. The newest 3 % spread evenly over six open states.
        if (age > 0.03)
            status = chance(rng, 0.9) ? "Выдан" : (chance(rng, 0.7) ? "Отказ / без ремонта" : "Готов");
        else
            status = std::array<const char*, 6>{"Новый",     "Диагностика",       "Согласование",
                                                "В ремонте", "Ожидание запчасти", "Готов"}[size_t(between(rng, 0, 5))];
        const size_t device = size_t(between(rng, 0, int(DEVICES.size()) - 1));
        const Device& d = DEVICES[device];
        // 0 means that no technician is assigned, about one order in ten. It is written as NULL,
        // never as an id.
        const qint64 master = chance(rng, 0.1) ? 0 : technicians[size_t(between(rng, 0, int(technicians.size()) - 1))];
        const qint64 manager = managers[size_t(between(rng, 0, int(managers.size()) - 1))];
        const qint64 cust = between(rng, 1, counts.customers);

        // Lines: services with the technician's share, parts from stock.
        const int n_lines = status == "Отказ / без ремонта" ? 0 : between(rng, 0, 3);
        double total = 0;
        const std::string created = stamp(received);
        // The lines wait here because each needs the order's id, while the order's row needs the
        // total of its lines first. The source is an index from 0 into the services or the stock.
        std::vector<std::array<double, 3>> pending;  // kind, source, price
        for (int k = 0; k < n_lines; ++k) {
            if (chance(rng, 0.6)) {
                int s = between(rng, 0, 3);
                // In a demo for a person, a service done on such a device.
                if (options.details) s = int(fitting(size_t(s), SERVICE_FITS, d.type));
                pending.push_back({0, double(s), SERVICE_PRICES[size_t(s)]});
                total += SERVICE_PRICES[size_t(s)];
            } else {
                int p = between(rng, 0, counts.stock_items - 1);
                // In a demo for a person, the first part from there on made for this device.
                for (int j = 0; options.details && j < counts.stock_items; ++j) {
                    // Wraps past the end of the stock: with 300 items and a start at 298 it tries
                    // 298, 299, 0, 1 and so on. If no part was made for the device, the drawn part
                    // stays.
                    const int q = (p + j) % counts.stock_items;
                    if (part_device[size_t(q)] == device) {
                        p = q;
                        break;
                    }
                }
                pending.push_back({1, double(p), part_price[size_t(p)]});
                total += part_price[size_t(p)];
            }
        }
        // An order without lines still gets a price, unless it was refused; a refused order keeps
        // a total of 0.
        if (n_lines == 0 && status != "Отказ / без ремонта") total = money(rng, 500, 12000);
        const double discount = chance(rng, 0.15) ? money(rng, 0, 1000) : 0;
        // The discount is cut to the total, and the row stores the cut value, so total minus
        // discount equals the final cost: 300 with a discount of 700 is stored as a discount of
        // 300 and a cost of 0.
        const double final_cost = std::max(0.0, total - std::min(discount, total));
        const bool issued = status == "Выдан";
        const double prepayment = chance(rng, 0.3) ? std::min(final_cost, money(rng, 0, 3000)) : 0;
        const double paid = issued ? final_cost : prepayment;
        // The full payment is tested first, so an order that costs nothing, such as a refused one,
        // counts as paid.
        const char* pay_status = paid >= final_cost ? "Оплачено" : (paid > 0 ? "Частично" : "Не оплачено");
        const std::string done = (status == "Готов" || issued) ? stamp(later(received, between(rng, 1, 10), 11)) : "";
        // Completion takes 1 to 10 days and handover 11 to 20, so the handover comes after it. In
        // a demo up to a real moment, handed-over orders are about 21 days old or more, so this
        // date needs no squeezing.
        const std::string handed = issued ? stamp(later(received, between(rng, 11, 20), 21)) : "";
        const char* method = paid > 0 ? pick(rng, METHODS) : "Не выбран";

        // In a chain each call finishes before the arguments of the next are evaluated (C++17), so
        // both the placeholders and the random draws follow the written order. Reordering the
        // calls changes the data as well as the columns.
        repair.text(ticket(i + 1))
            .integer(cust)
            .text(d.type)
            .text(d.brand)
            .text(d.model)
            .text("SN" + digits(rng, 10))
            .text(std::string(d.type) == "Смартфон" ? "35" + digits(rng, 13) : "")
            .text(chance(rng, 0.5) ? "Потёртости корпуса" : "Без видимых повреждений")
            .text(chance(rng, 0.5) ? "Зарядное устройство" : "")
            .text(options.details ? ISSUES[fitting(index_of(ISSUES, pick(rng, ISSUES)), ISSUE_FITS, d.type)]
                                  : pick(rng, ISSUES))
            .text(status == "Новый" ? "" : "Проведена диагностика")
            .text(issued ? "Работы выполнены" : "")
            .text(status)
            .text(chance(rng, 0.1) ? "Срочный" : "Обычный");
        if (master)
            repair.integer(master);
        else
            repair.null();
        // Goes on with the same row: 15 placeholders are bound by now, the technician being the
        // last, and the manager is the 16th. The estimate is drawn on its own and has no tie to
        // the final cost.
        const qint64 rid = repair.integer(manager)
                               .real(money(rng, 500, 15000))
                               .real(final_cost)
                               .real(paid)
                               .text(pay_status)
                               .integer(between(rng, 0, 1) * 30)
                               .text(created)
                               .text(stamp(received.addDays(7)).substr(0, 10))
                               .text(done)
                               .text(handed)
                               .text(created)
                               .text(handed.empty() ? created : handed)
                               .real(std::min(discount, total))
                               .real(prepayment)
                               .text(method)
                               .run();

        for (const auto& p : pending) {
            const bool service = p[0] == 0;
            // The index becomes an id by adding one, for services and stock alike.
            line.integer(rid)
                .text(service ? "service" : "part")
                .integer(qint64(p[1]) + 1)
                .text(service ? SERVICE_NAMES[size_t(p[1])] : "Запчасть")
                .real(1)
                .real(p[2])
                .real(service ? 0 : p[2] / 1.6)
                .integer(service ? 30 : 0)
                .text(created);
            // The technician gets a flat 30 % of a service, 450 of 1500, whatever master_percent
            // his account holds. Parts, and services without a technician, bear no master and no
            // pay.
            if (service && master)
                line.integer(master).real(p[2] * 0.3);
            else
                line.null().real(0);
            line.run();
            ++made.lines;
        }

        history.integer(rid).text("").text("Новый").integer(manager).text(created).text("").run();
        ++made.history_rows;
        // Any other state gets a second row that jumps straight from "Новый" to it, dated by the
        // latest moment known: the handover, else the completion, else the intake.
        if (status != "Новый") {
            history.integer(rid)
                .text("Новый")
                .text(status)
                .integer(master ? master : manager)
                .text(handed.empty() ? (done.empty() ? created : done) : handed)
                .text("Быстрая смена статуса из списка")
                .run();
            ++made.history_rows;
        }
        audit.integer(manager).integer(rid).text("Статус: — → Новый").text(created).run();

        // Books what is left to pay at handover: a cost of 3000 with 1000 prepaid gives a row of
        // 2000. Nothing is written when the prepayment covered the cost or the cost is 0.
        if (issued && paid - prepayment > 0) {
            cash.text(handed.substr(0, 10))
                .text("Доход")
                .text("Оплата ремонта")
                .real(paid - prepayment)
                .integer(rid)
                .text("Оплата заказа " + ticket(i + 1))
                .integer(manager)
                .text(handed)
                .text(method)
                .run();
            ++made.cash_rows;
        }
    }
    // Drawn after everything else, so the rest of the data stays the same.
    if (options.details) add_details(db, rng);
    // Covers every account, the administrator and the former staff included, and replaces the
    // digits drawn for them above. Without a password those digits stay.
    if (!options.password.isEmpty()) {
        // One salt per account, as the program itself stores a password.
        for (const Row& u : db.all("SELECT id FROM users")) {
            const auto [salt, digest] = hash_password(options.password);
            db.exec("UPDATE users SET password_salt = ?, password_hash = ? WHERE id = ?",
                    {salt, digest, u.integer(u"id")});
        }
    }
    // A demo marks itself: its passwords are known on purpose, so signing in never asks to
    // replace them.
    db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES(?, '1')", {DEMO_MARK_KEY});
    tx.commit();
    return made;
}

// A file that exists is used as it stands, whatever its size or content, so later runs measure the
// same data; delete it to have it written anew. The default name is relative to the working
// directory.
QString bench_demo_database() {
    QString path = qEnvironmentVariable("ZENTARO_DEMO_DB");
    if (path.isEmpty()) path = QStringLiteral("zentaro_demo.db");
    if (!QFile::exists(path)) {
        std::printf("writing the demo database %s …\n", path.toUtf8().constData());
        generate_demo_database(path);
    }
    return path;
}
