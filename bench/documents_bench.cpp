// Making the order documents: the receipt and the act of an order with ten lines, each written
// afresh into `documents` as the program does it (fonts, layout, QR code, file and rename).
//
//   Receipt/10             generate_repair_pdf(id, "receipt")
//   Act/10                 generate_repair_pdf(id, "act")
//   ReceiptAtLimits/10     the receipt of that order with every text at the editor's limit: the
//                          multi-line fields at 20 000 characters, the one-line ones at 32 767
//   ReceiptIssue/N         the receipt with an issue text of N characters (10 000 to 250 000): the
//                          time grows with N, not with its square
//
// The goal is under 100 ms for Receipt/10 and Act/10, under 1 s for ReceiptAtLimits/10. ZENTARO_DOCS_OUT names a data
// folder to keep the files in (to look at them); otherwise a temporary one is used.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "common/clock.h"
#include "common/install_settings.h"
#include "documents/order_pdf.h"
#include "orders/order_saver.h"
#include "store/db.h"

namespace {

struct World {
    QTemporaryDir tmp;
    QString data_dir;
    SystemClock clock;
    std::unique_ptr<DB> db;
    qint64 repair_id = 0;
};
World* world = nullptr;

qint64 make_order(DB& db, const Clock& clock) {
    const auto admin = db.one("SELECT * FROM users WHERE username = 'admin'");
    db.exec("UPDATE settings SET value = ? WHERE key = 'service_name'", {QStringLiteral("Сервисный центр «Кремний»")});
    db.exec("UPDATE settings SET value = ? WHERE key = 'service_phone'", {QStringLiteral("+7 495 123-45-67")});
    db.exec("UPDATE settings SET value = ? WHERE key = 'service_address'",
            {QStringLiteral("г. Москва, ул. Профсоюзная, д. 12, офис 4")});
    db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES('service_legal_form', ?)",
            {QStringLiteral("ООО «Кремний»")});
    db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES('service_inn', '7701234567')");
    db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES('service_ogrn', '1027700123456')");
    OrderForm f;
    f.ticket_no = db.next_ticket();
    f.received_at = date_str(clock);
    f.customer_name = QStringLiteral("Смирнова Анна Викторовна");
    f.customer_phone = QStringLiteral("+7 916 555-01-02");
    f.customer_email = QStringLiteral("smirnova@example.ru");
    f.device_type = QStringLiteral("Ноутбук");
    f.brand = QStringLiteral("Lenovo");
    f.model = QStringLiteral("IdeaPad 5 14ALC05");
    f.serial_no = QStringLiteral("PF2X7K9Q");
    f.appearance = QStringLiteral("Потёртости на крышке, скол на углу");
    f.accessories = QStringLiteral("Зарядное устройство");
    f.issue = QStringLiteral("Не включается после залития, индикатор питания не горит");
    f.diagnostics = QStringLiteral("Следы жидкости на материнской плате, КЗ по линии 19 В");
    f.work_done = QStringLiteral("Чистка платы, замена контроллера питания, замена клавиатуры");
    f.status = QStringLiteral("Новый");
    f.priority = QStringLiteral("Обычный");
    f.estimated_cost = QStringLiteral("6500");
    f.gross = QStringLiteral("0");
    f.paid_amount = QStringLiteral("0");
    f.discount = QStringLiteral("500");
    f.warranty_days = QStringLiteral("90");
    const char* names[] = {"Диагностика",
                           "Чистка после залития",
                           "Замена контроллера питания",
                           "Контроллер питания",
                           "Клавиатура в сборе",
                           "Замена клавиатуры",
                           "Термопаста",
                           "Чистка системы охлаждения",
                           "Прошивка BIOS",
                           "Проверка под нагрузкой"};
    for (int i = 0; i < 10; ++i) {
        EditorLine l;
        l.item_type = (i == 3 || i == 4 || i == 6) ? QStringLiteral("part") : QStringLiteral("service");
        l.name = QString::fromUtf8(names[i]);
        l.qty = i == 6 ? 2 : 1;
        l.unit_price = 300.0 + 250.0 * i;
        if (l.item_type == QLatin1String("part")) {
            l.source_id = db.exec(
                                "INSERT INTO inventory(name, qty, purchase_price, sale_price, updated_at) "
                                "VALUES(?, 10, 100, ?, '2026-01-01 00:00:00')",
                                {l.name, l.unit_price})
                              .last_insert_id;
        }
        f.lines.push_back(l);
    }
    // A demo customer may hold the same phone: the order is still this customer's.
    const SaveResult r = OrderSaver(db, clock, *admin).save(f, {}, [](const QString&) { return YesNoCancel::Yes; });
    if (!r.ok()) {
        std::fprintf(stderr, "order not saved: %s\n", r.message.toUtf8().constData());
        std::exit(1);
    }
    return r.repair_id;
}

// Words of a repair note up to `length` characters.
QString long_text(qsizetype length) {
    const QString words = QStringLiteral("Не включается после залития, индикатор питания не горит; ");
    QString out;
    out.reserve(length + words.size());
    while (out.size() < length) out += words;
    out.truncate(length);
    return out;
}

// The texts of an order filled to the limits of the editor's fields.
void fill_to_limits(DB& db, qint64 repair_id) {
    constexpr qsizetype MULTI_LINE = 20000;  // the editor's multi-line fields
    constexpr qsizetype ONE_LINE = 32767;    // a one-line field's own limit
    const QString one = long_text(ONE_LINE), multi = long_text(MULTI_LINE);
    db.exec(
        "UPDATE repairs SET device_type = ?, brand = ?, model = ?, serial_no = ?, imei = ?, accessories = ?, "
        "appearance = ?, issue = ?, diagnostics = ?, work_done = ?, parts_used = ?, internal_notes = ? WHERE id = ?",
        {one, one, one, one, one, one, one, multi, multi, multi, multi, multi, repair_id});
    // A customer of its own: the other orders keep theirs.
    const qint64 customer = db.exec(
                                  "INSERT INTO customers(full_name, phone, email, created_at) "
                                  "VALUES(?, ?, ?, '2026-01-01 00:00:00')",
                                  {one, one, one})
                                .last_insert_id;
    db.exec("UPDATE repairs SET customer_id = ? WHERE id = ?", {customer, repair_id});
}

void receipt_of(benchmark::State& state, qint64 repair_id, const char* kind) {
    OrderPdf pdf(*world->db, world->data_dir);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString path = pdf.generate_repair_pdf(repair_id, QString::fromLatin1(kind));
        bytes = QFileInfo(path).size();
    }
    state.counters["bytes"] = double(bytes);
}

void document(benchmark::State& state, const char* kind) { receipt_of(state, world->repair_id, kind); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    World w;
    world = &w;
    w.data_dir = qEnvironmentVariable("ZENTARO_DOCS_OUT");
    if (w.data_dir.isEmpty()) w.data_dir = w.tmp.path();
    QDir().mkpath(w.data_dir);
    const QString db_path = QDir(w.tmp.path()).filePath(QStringLiteral("documents_bench.db"));
    w.db = std::make_unique<DB>(db_path, InstallSettings::from_build(), w.clock);
    w.repair_id = make_order(*w.db, w.clock);

    benchmark::RegisterBenchmark("Receipt/10", document, "receipt")->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Act/10", document, "act")->Unit(benchmark::kMillisecond)->UseRealTime();
    const qint64 at_limits = make_order(*w.db, w.clock);
    fill_to_limits(*w.db, at_limits);
    benchmark::RegisterBenchmark("ReceiptAtLimits/10",
                                 [at_limits](benchmark::State& s) { receipt_of(s, at_limits, "receipt"); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const qsizetype length : {10000, 50000, 250000}) {
        const qint64 id = make_order(*w.db, w.clock);
        w.db->exec("UPDATE repairs SET issue = ? WHERE id = ?", {long_text(length), id});
        const std::string name = "ReceiptIssue/" + std::to_string(length);
        benchmark::RegisterBenchmark(name.c_str(), [id](benchmark::State& s) { receipt_of(s, id, "receipt"); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    w.db.reset();
    return 0;
}
