/*
 * Turns one stored order into a PDF on disk: an A4 receipt, act, handover or warranty, or a small
 * device label. Both generators read the order, get a file path from path_for(), which adds the
 * order id when tickets would clash, and hand write_pdf() a callback that lays out the content on
 * a PdfFlow. The flow moves down the page, so the order of the add_* calls is the order on paper.
 * Those helpers share one OrderDocument, filled before the file is opened, and the total answered
 * by the lines table is passed on to the closing text.
 */
#include "documents/order_pdf.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>

#include "common/formats.h"
#include "documents/default_templates.h"
#include "documents/document_files.h"
#include "documents/document_templates.h"
#include "documents/pdf_file.h"
#include "documents/pdf_markup.h"
#include "orders/order_lines.h"
#include "orders/order_reader.h"
#include "orders/warranty.h"
#include "store/db.h"

namespace {

using namespace pdf_markup;

QString or_dash(const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; }

// A plain cell skips the markup parser and never wraps, and the flow then takes 1.2 times the font
// size as its leading, 12 points here. A number wider than its column therefore runs out to the
// left instead of breaking into two lines.
PdfCell number_cell(const QString& text) {
    PdfCell c = PdfCell::text(text, TextStyle{10, 12, Qt::AlignRight});
    c.plain = true;
    return c;
}

// The family registered from a font file, registered once per run; empty when it cannot be.
QString register_font(const QString& path) {
    // Failures are remembered too, as an empty family, so a file that would not register is not
    // tried again until the next run.
    static QHash<QString, QString> families;
    const auto it = families.constFind(path);
    if (it != families.cend()) return it.value();
    QString family;
    const int id = QFontDatabase::addApplicationFont(path);
    // addApplicationFont() answers -1 on failure; value(0) gives an empty string should the file
    // register but name no family.
    if (id >= 0) family = QFontDatabase::applicationFontFamilies(id).value(0);
    families.insert(path, family);
    return family;
}

// A LIKE pattern that every ticket whose safe form is `safe` matches, leading dots taken off:
// "_" (any one character) where the safe form has "_" or a letter outside ASCII (LIKE folds the
// case of ASCII letters only), and for k and s, which the Kelvin sign and the long s fold to;
// the other characters as they are.
QString like_pattern(const QString& safe) {
    QString out;
    // Goes by code points, not UTF-16 units, so that a character outside the basic plane becomes
    // one "_" and not two.
    for (const char32_t c : safe.toUcs4()) {
        // For example "SK-12" becomes "__-12": wider than the ticket itself, which is fine because
        // needs_order_id() makes the real decision on the rows that come back.
        const bool any = c == U'_' || c > 0x7F || c == U'k' || c == U'K' || c == U's' || c == U'S';
        out += any ? QStringLiteral("_") : QString::fromUcs4(&c, 1);
    }
    return out;
}

// The other orders whose documents could take this order's file names, narrowed in SQL so that
// years of orders are not all read: the tickets that match the safe ticket as a LIKE pattern
// (without the "_" put in front of a device name or an empty ticket, and with any end after a
// ticket cut at 80), and the order whose id the safe ticket ends with.
std::vector<std::pair<qint64, QString>> name_rivals(DB& db, qint64 repair_id, const QString& ticket) {
    const QString safe = document_files::safe_ticket(ticket);
    // A ticket near the length limit may have lost its end, so any ending has to match; shorter
    // ones must match to their last character.
    const QString tail = safe.size() >= 79 ? QStringLiteral("%") : QString();
    const QString pattern = like_pattern(safe) + tail;
    // The leading "_" may be an addition that the stored ticket lacks, so the pattern is also
    // tried without it. For "_CON" the two patterns are "_" followed by the pattern of "CON", and
    // the pattern of "CON" alone.
    const QString unprefixed = safe.startsWith(QLatin1Char('_')) ? like_pattern(safe.mid(1)) + tail : pattern;
    // Eighteen digits at most keep the number within qint64. A safe ticket "A-5_42" gives 42,
    // since order 42 with the ticket "A-5" could get that same name once its id is added.
    const QRegularExpressionMatch id_end = QRegularExpression(QStringLiteral("_(\\d{1,18})$")).match(safe);
    const qint64 id_in_name = id_end.hasMatch() ? id_end.captured(1).toLongLong() : 0;
    std::vector<std::pair<qint64, QString>> out;
    // The order itself is left out by its id, otherwise it would count as its own rival. Leading
    // dots are trimmed on the SQL side to agree with the safe form.
    for (const Row& r : db.all("SELECT id, ticket_no FROM repairs WHERE id <> ? AND (ltrim(ticket_no, '.') LIKE ? "
                               "OR ltrim(ticket_no, '.') LIKE ? OR id = ?)",
                               {repair_id, pattern, unprefixed, id_in_name}))
        out.emplace_back(r.integer(u"id"), r.text(u"ticket_no"));
    return out;
}

// The document's path inside `documents`, the folder made when missing; with the order id in
// the name when another stored order's ticket would give the same file.
QString path_for(DB& db, const QString& data_dir, qint64 repair_id, const QString& ticket, const QString& kind) {
    const QString dir = document_files::documents_dir(data_dir);
    // mkpath() also succeeds when the folder is already there, so a failure here means that it
    // could not be made.
    if (!QDir().mkpath(dir)) throw DocumentError(QStringLiteral("не удалось создать папку ") + dir);
    // Decided on each call from the tickets stored at that moment, so the name of one order's
    // document can change after another order with a clashing ticket is added.
    const bool with_id = document_files::needs_order_id(repair_id, ticket, name_rivals(db, repair_id, ticket));
    try {
        // An id of 0 asks for the name without an id.
        return document_files::document_path(data_dir, ticket, kind, with_id ? repair_id : 0);
    } catch (const std::exception& e) {
        // Callers are promised DocumentError, so other exceptions from building the path are
        // turned into one with the same text.
        throw DocumentError(QString::fromStdString(e.what()));
    }
}

// A warranty repair's receipt says so, with the order whose warranty it is done under.
void warranty_repair_line(DB& db, PdfFlow& flow, qint64 repair_id) {
    // No origin means that this is an ordinary repair, and the receipt gets no line at all.
    const std::optional<WarrantyOrigin> origin = Warranty::origin_of(db, repair_id);
    if (!origin) return;
    QString text = Warranty::note_for(origin->original_ticket);
    // The end date is an extra: when the original order's row is gone, or no last day can be
    // worked out from it, the note stands without a date.
    if (const auto original =
            db.one("SELECT status, issued_at, warranty_days FROM repairs WHERE id = ?", {origin->original_id}))
        if (const auto last = Warranty::last_day(*original))
            text += QStringLiteral(", гарантия до ") + Warranty::date_text(*last);
    flow.paragraph(bold(plain(text)), BODY);
}

}  // namespace

// The order matters, because _pdf_fonts() takes the first pair that works.
QVector<FontFiles> OrderPdf::default_font_files() {
    return {{QStringLiteral("C:/Windows/Fonts/arial.ttf"), QStringLiteral("C:/Windows/Fonts/arialbd.ttf")},
            {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
             QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")}};
}

// Only a reference to the database is kept, so it must outlive this object.
OrderPdf::OrderPdf(DB& db, QString data_dir, QVector<FontFiles> fonts)
    : db_(db), data_dir_(std::move(data_dir)), fonts_(std::move(fonts)) {}

// Looks at the pairs in order and builds both faces from the same pair, so regular and bold text
// match in shape. A pair with a file that exists but does not register is passed over whole, even
// when its other file is good.
PdfFonts OrderPdf::_pdf_fonts(const QVector<FontFiles>& files) {
    for (const FontFiles& pair : files) {
        if (!QFile::exists(pair.regular)) continue;
        const QString regular = register_font(pair.regular);
        if (regular.isEmpty()) continue;
        PdfFonts fonts;
        fonts.regular = QFont(regular);
        // The regular and bold files of one typeface can register under the same family name, so
        // the weight set here and below is what tells the two faces apart.
        fonts.regular.setWeight(QFont::Normal);
        fonts.regular_name = QStringLiteral("ZTRegular");
        fonts.bold_name = QStringLiteral("ZTBold");
        if (QFile::exists(pair.bold)) {
            const QString bold_family = register_font(pair.bold);
            if (bold_family.isEmpty()) continue;
            fonts.bold = QFont(bold_family);
            fonts.bold.setWeight(QFont::Bold);
        } else {
            fonts.bold = fonts.regular;  // the regular face serves for bold too
        }
        return fonts;
    }
    // Reached when no pair could be used. The family is asked for by name only, with no file
    // registered for it.
    PdfFonts fonts;
    fonts.regular = QFont(QStringLiteral("Helvetica"));
    fonts.bold = QFont(QStringLiteral("Helvetica"));
    fonts.bold.setWeight(QFont::Bold);
    fonts.regular_name = QStringLiteral("Helvetica");
    fonts.bold_name = QStringLiteral("Helvetica-Bold");
    return fonts;
}

// The comparison is exact and minds the case, so "Receipt" becomes "act", as does an empty string.
// Later code can then compare kinds without meeting an unknown one.
QString OrderPdf::normal_kind(const QString& kind) {
    for (const char* k : {"receipt", "handover", "warranty"})
        if (kind == QLatin1String(k)) return kind;
    return QStringLiteral("act");
}

QString OrderPdf::title_of(const QString& kind) {
    // Normalised here as well, because this is a public method and may be given a raw kind.
    const QString k = normal_kind(kind);
    if (k == QLatin1String("receipt")) return QStringLiteral("КВИТАНЦИЯ О ПРИЁМЕ УСТРОЙСТВА");
    if (k == QLatin1String("handover")) return QStringLiteral("АКТ ПРИЁМА-ПЕРЕДАЧИ");
    if (k == QLatin1String("warranty")) return QStringLiteral("ГАРАНТИЙНЫЙ ТАЛОН");
    return QStringLiteral("АКТ ВЫПОЛНЕННЫХ РАБОТ");
}

QString OrderPdf::qr_text(const QString& ticket, qint64 repair_id) {
    return QStringLiteral("Zentaro CRM | Order %1 | ID %2").arg(ticket).arg(repair_id);
}

namespace {

// What one document of an order is made from.
struct OrderDocument {
    // Already passed through normal_kind(), so the sections may treat "not a receipt" as one of
    // the other three.
    QString kind;  // receipt, act, handover or warranty
    qint64 repair_id = 0;
    Row order;
    std::vector<EditorLine> lines;
    SettingsMap settings;
    QString currency, ticket, device;

    // `missing` stands in only for a key that is absent; a setting stored as an empty string stays
    // empty.
    QString setting(const char* key, const QString& missing = {}) const {
        return settings.value(QString::fromLatin1(key), missing);
    }
};

// 1. Company lines and the QR code.
void add_company_header(PdfFlow& flow, const OrderDocument& d) {
    PdfTable header;
    // Widths here and in the other tables are in points. The flow centres a table that is narrower
    // than the text area.
    header.widths = {420, 103};
    // Each stored value goes through plain() first and is joined to the tags afterwards; the other
    // way round the tags themselves would be treated as text.
    const QString company =
        bold(plain(d.setting("service_name", QStringLiteral("Zentaro Service")))) + QStringLiteral("<br/>") +
        plain(d.setting("service_legal_form")) + QStringLiteral("<br/>Адрес: ") + plain(d.setting("service_address")) +
        QStringLiteral("<br/>Телефон: ") + plain(d.setting("service_phone")) + QStringLiteral("<br/>ИНН: ") +
        plain(d.setting("service_inn")) + QStringLiteral("<br/>ОГРН: ") + plain(d.setting("service_ogrn"));
    PdfCell qr;
    qr.qr = true;
    qr.qr_size = 90;
    // For a QR cell `markup` is the text to encode, taken as it is, so plain() must not be
    // applied: entities would end up inside the code.
    qr.markup = OrderPdf::qr_text(d.ticket, d.repair_id);
    qr.style.align = Qt::AlignRight;
    header.rows = {{cell(company), qr}};
    // Without side padding the company text starts at the table's left edge and the code ends at
    // its right edge.
    for (PdfCell& c : header.rows[0]) c.pad_left = c.pad_right = 0;
    flow.table(header);
}

// 2, 3. Title and the order line.
void add_title(PdfFlow& flow, const OrderDocument& d) {
    flow.gap(10);
    flow.paragraph(bold(plain(OrderPdf::title_of(d.kind))), TITLE, 10);
    // The first ten characters are the date part of a time such as "2024-03-05 14:20".
    flow.paragraph(QStringLiteral("Заказ № ") + bold(plain(d.ticket)) + QStringLiteral(" от ") +
                       plain(d.order.text(u"received_at").left(10)),
                   BODY);
}

// 4. The information table.
void add_information(PdfFlow& flow, const OrderDocument& d) {
    const Row& o = d.order;
    flow.gap(8);
    PdfTable info;
    info.widths = {105, 140, 105, 140};
    info.rows = {
        {cell(bold(QStringLiteral("Клиент"))), cell(plain(o.text(u"c_name"))), cell(bold(QStringLiteral("Телефон"))),
         cell(plain(o.text(u"c_phone")))},
        {cell(bold(QStringLiteral("Устройство"))), cell(plain(d.device)), cell(bold(QStringLiteral("IMEI / S/N"))),
         cell(plain(o.text(u"imei") + QLatin1Char(' ') + o.text(u"serial_no")))},
        {cell(bold(QStringLiteral("Неисправность"))), cell(plain(o.text(u"issue"))),
         cell(bold(QStringLiteral("Состояние"))), cell(plain(or_dash(o.text(u"appearance"))))},
        {cell(QStringLiteral("Диагностика")), cell(plain(or_dash(o.text(u"diagnostics")))),
         cell(QStringLiteral("Выполнено")), cell(plain(or_dash(o.text(u"work_done"))))},
    };
    // A receipt is given at intake, so the warranty term and the paid sum are printed on the other
    // kinds only.
    if (d.kind != QLatin1String("receipt"))
        info.rows.append({cell(QStringLiteral("Гарантия")),
                          cell(plain(QString::number(o.integer(u"warranty_days")) + QStringLiteral(" дней"))),
                          cell(QStringLiteral("Оплачено")),
                          cell(plain(formats::money2(o.real(u"final_cost")) + QLatin1Char(' ') + d.currency))});
    // Padding is set on the cells that exist at this moment, so this must follow the optional row
    // above.
    info.pad_all(6, 6, 6, 6);
    // Columns 0 and 2 hold the labels; a row with fewer than three cells would break this loop.
    for (auto& row : info.rows) {
        row[0].background = QColor(QStringLiteral("#F3F5F8"));
        row[2].background = QColor(QStringLiteral("#F3F5F8"));
    }
    // Grid rows are counted from 0 with the last one included: 0 to 3 on a receipt, 0 to 4 on the
    // other kinds.
    info.grids = {{0, int(info.rows.size()) - 1, 0.35, GRID_GREY}};
    flow.table(info);
}

// 5 of a receipt: the condition and the conditions.
void add_receipt_conditions(PdfFlow& flow, const OrderDocument& d) {
    const Row& o = d.order;
    flow.paragraph(QStringLiteral("Внешнее состояние: ") + plain(or_dash(o.text(u"appearance"))), BODY);
    // Tested with contains() and not by emptiness, so a template that was stored empty is not
    // replaced by the default one.
    const QString tmpl = d.settings.contains(QStringLiteral("receipt_template"))
                             ? d.settings.value(QStringLiteral("receipt_template"))
                             : DEFAULT_RECEIPT_TEMPLATE;
    // The sum given to the template is the estimate, unlike in the closing text of the other
    // kinds, which gets the total of the lines table.
    const QString text = DocumentTemplates::render_document_template(tmpl, o, d.settings, o.real(u"estimated_cost"));
    if (!text.isEmpty()) flow.paragraph(text, SMALL);
}

// 5 of the other documents: the lines with their sums. Answers the total the closing text names.
double add_lines_table(PdfFlow& flow, const OrderDocument& d) {
    const Row& o = d.order;
    PdfTable t;
    t.widths = {200, 70, 55, 75, 90};
    // The heading row is drawn again on every page the table runs on to.
    t.repeat_rows = 1;
    t.rows.append({cell(bold(QStringLiteral("Наименование"))), cell(bold(QStringLiteral("Тип"))),
                   cell(bold(QStringLiteral("Кол-во")), TextStyle{10, 14, Qt::AlignRight}),
                   cell(bold(QStringLiteral("Цена")), TextStyle{10, 14, Qt::AlignRight}),
                   cell(bold(QStringLiteral("Сумма")), TextStyle{10, 14, Qt::AlignRight})});
    // With a discount the lines add up to the cost before it; the discount and the final cost
    // stand on rows of their own, and the closing text names the final cost.
    const double final_cost = o.real(u"final_cost");
    const double discount = o.real(u"discount");
    // Less than half of the smallest printed unit would show as a discount of 0.00, so it counts
    // as none.
    const bool discounted = discount >= 0.005;
    double total = 0;
    // An order without lines still gets one row, for the whole work. With a final cost of 900 and
    // a discount of 100 the row shows 1000, and the sums below read 1000, 100 and 900.
    if (d.lines.empty()) {
        const double gross = discounted ? formats::round2(final_cost + discount) : final_cost;
        const QString work = o.text(u"work_done");
        t.rows.append({cell(plain(work.isEmpty() ? QStringLiteral("Работы по заказу") : work)),
                       cell(QStringLiteral("Работа")), number_cell(QStringLiteral("1")),
                       number_cell(formats::money2(gross)), number_cell(formats::money2(gross))});
        total = gross;
    } else {
        for (const EditorLine& l : d.lines)
            t.rows.append(
                {cell(plain(l.name)),
                 cell(l.item_type == QLatin1String("service") ? QStringLiteral("Работа") : QStringLiteral("Запчасть")),
                 number_cell(formats::general6(l.qty)), number_cell(formats::money2(l.unit_price)),
                 number_cell(formats::money2(l.sum()))});
        // Without a discount this sum of the lines, and not the order's final cost, is what gets
        // printed as the total and returned.
        total = OrderLines::total(d.lines);
    }
    // Taken before the sum rows are added, so that the grid ends at the last line and the sums
    // stand below it without borders. With two lines it is 2.
    const int last_line = int(t.rows.size()) - 1;
    const auto sum_row = [&](const QString& label, double amount, bool strong) {
        const QString money = plain(formats::money2(amount) + QLatin1Char(' ') + d.currency);
        if (!discounted) {
            t.rows.append({cell({}), cell({}), cell({}), cell(bold(label), TextStyle{10, 14, Qt::AlignRight}),
                           cell(bold(money), TextStyle{10, 14, Qt::AlignRight})});
            return;
        }
        // The longer labels of a discounted order take the empty columns to their left.
        PdfCell name = cell(strong ? bold(label) : label, TextStyle{10, 14, Qt::AlignRight});
        // The label covers the first four columns, 200 + 70 + 55 + 75 = 400 points, and the money
        // keeps the last one.
        name.span = 4;
        t.rows.append({name, cell(strong ? bold(money) : money, TextStyle{10, 14, Qt::AlignRight})});
    };
    if (discounted) {
        sum_row(QStringLiteral("Стоимость до скидки:"), total, false);
        sum_row(QStringLiteral("Скидка:"), discount, false);
        // From here on `total` is the cost after the discount, both for the last row and for the
        // caller.
        total = final_cost;
    }
    sum_row(QStringLiteral("Итого:"), total, true);
    // Comes after the last row is added, since rows appended later would keep their default
    // padding.
    t.pad_all(6, 6, 5, 5);
    for (PdfCell& c : t.rows[0]) c.background = QColor(QStringLiteral("#EEF0F5"));
    t.grids = {{0, last_line, 0.35, GRID_GREY}};
    flow.table(t);
    return total;
}

// The closing text under the lines, naming `total`.
void add_closing_text(PdfFlow& flow, const OrderDocument& d, double total) {
    QString tmpl;
    if (d.kind == QLatin1String("act"))
        tmpl = d.settings.contains(QStringLiteral("act_template")) ? d.settings.value(QStringLiteral("act_template"))
                                                                   : DEFAULT_ACT_TEMPLATE;
    else if (d.kind == QLatin1String("warranty"))
        tmpl = WARRANTY_TEMPLATE;
    else
        tmpl = HANDOVER_TEMPLATE;
    const QString text = DocumentTemplates::render_document_template(tmpl, d.order, d.settings, total);
    // An empty text leaves out its gap too, so no blank band remains above the signatures.
    if (!text.isEmpty()) {
        flow.gap(12);
        flow.paragraph(text, BODY);
    }
}

// 6. Signatures.
void add_signatures(PdfFlow& flow, const OrderDocument& d) {
    flow.gap(24);
    PdfTable sign;
    // One row of two equal columns, with no grid, so only the underscores show as lines.
    sign.widths = {260, 260};
    sign.rows = {{cell(QStringLiteral("Клиент: __________________ / ") + plain(d.order.text(u"c_name"))),
                  cell(QStringLiteral("Сервис: __________________"))}};
    flow.table(sign);
}

// 7. The service's stub of the receipt.
void add_receipt_stub(PdfFlow& flow, const OrderDocument& d) {
    const Row& o = d.order;
    flow.gap(14);
    // The rule marks where the stub begins. Its own 4 points come on top of the gap, which makes
    // 18 above it, and 8 follow below.
    flow.dashed_rule(1, QColor(QStringLiteral("#777777")), 3, 4, 8);
    PdfTable stub;
    stub.widths = {125, 395};
    PdfCell head = cell(bold(QStringLiteral("КОРЕШОК КВИТАНЦИИ СЕРВИСА")), SMALL);
    // One cell across both columns; the first row therefore has a single cell, and code that walks
    // the rows must not expect two.
    head.span = 2;
    const auto row = [&](const QString& label, const QString& value) {
        return QVector<PdfCell>{cell(bold(label), SMALL), cell(plain(value), SMALL)};
    };
    stub.rows = {
        {head},
        row(QStringLiteral("Заказ"), d.ticket + QStringLiteral(" от ") + o.text(u"received_at").left(10)),
        row(QStringLiteral("Клиент / телефон"), o.text(u"c_name") + QStringLiteral(" / ") + o.text(u"c_phone")),
        row(QStringLiteral("Устройство"), d.device),
        row(QStringLiteral("Неисправность"), o.text(u"issue")),
        row(QStringLiteral("S/N / состояние"),
            or_dash(o.text(u"serial_no")) + QStringLiteral(" / ") + or_dash(o.text(u"appearance"))),
    };
    stub.pad_all(7, 7, 5, 5);
    stub.rows[0][0].background = QColor(QStringLiteral("#EAF4FB"));
    stub.grids = {{0, int(stub.rows.size()) - 1, 0.45, QColor(QStringLiteral("#A9C7D9"))}};
    flow.table(stub);
}

}  // namespace

QString OrderPdf::generate_repair_pdf(qint64 repair_id, const QString& requested_kind) {
    OrderDocument d;
    // Done before anything else, because the file name, the title and the choice of sections all
    // depend on the kind.
    d.kind = normal_kind(requested_kind);
    d.repair_id = repair_id;
    const std::optional<Row> found = OrderReader::read_order(db_, repair_id);
    if (!found) throw DocumentError(QStringLiteral("заказ не найден"));
    d.order = *found;
    // Lines and settings are read once, before painting, so that all sections show the same state
    // of the order.
    d.lines = OrderLines::load_editor_items(db_, repair_id);
    d.settings = DocumentTemplates::read_settings(db_);
    d.currency = d.setting("service_currency", QStringLiteral("₽"));
    d.ticket = d.order.text(u"ticket_no");
    d.device = DocumentTemplates::device_text(d.order);

    // Comes before write_pdf() because it also makes the folder the file is written into.
    const QString path = path_for(db_, data_dir_, repair_id, d.ticket, d.kind);
    // The callback runs inside write_pdf(), so capturing the locals by reference holds. If it
    // throws, the new file is not committed and the earlier document stays.
    write_pdf(path, QPageSize(QPageSize::A4), title_of(d.kind) + QLatin1Char(' ') + d.ticket, [&](PdfFlow& flow) {
        add_company_header(flow, d);
        add_title(flow, d);
        if (d.kind == QLatin1String("receipt")) warranty_repair_line(db_, flow, repair_id);
        add_information(flow, d);
        flow.gap(12);
        if (d.kind == QLatin1String("receipt")) {
            add_receipt_conditions(flow, d);
        } else {
            // The table has to come first: it works out the total that the closing text names.
            const double total = add_lines_table(flow, d);
            add_closing_text(flow, d, total);
        }
        add_signatures(flow, d);
        if (d.kind == QLatin1String("receipt")) add_receipt_stub(flow, d);
    });
    return path;
}

// Used above its definition, which a template allows within one source file; a call from another
// file would find no body to instantiate.
template <class Paint>
void OrderPdf::write_pdf(const QString& path, const QPageSize& size, const QString& title, Paint paint) {
    PdfFlow::Margins margins;
    // Anything that is not A4, here the label, gets narrow margins in place of the defaults.
    if (size.id() != QPageSize::A4) margins = {6, 6, 5, 5};
    write_pdf_file(path, size, title, _pdf_fonts(fonts_), margins, paint);
}

QString OrderPdf::generate_label_pdf(qint64 repair_id) {
    const std::optional<Row> found = OrderReader::read_order(db_, repair_id);
    if (!found) throw DocumentError(QStringLiteral("заказ не найден"));
    const Row& o = *found;
    const QString ticket = o.text(u"ticket_no");
    const QString path = path_for(db_, data_dir_, repair_id, ticket, QStringLiteral("label"));
    // Long names are cut so that the label stays one page.
    const auto cut = [](const QString& text) {
        return text.size() > 48 ? text.left(47).trimmed() + QStringLiteral("…") : text;
    };
    // The page size is a custom one, which is how write_pdf() knows to use the narrow margins.
    write_pdf(path, QPageSize(QSizeF(58, 40), QPageSize::Millimeter, QStringLiteral("58 x 40 mm")),
              QStringLiteral("Наклейка ") + ticket, [&](PdfFlow& flow) {
                  PdfTable t;
                  // The first column is 2 points wider than the 72-point code; the details take
                  // whatever width is left.
                  t.widths = {74, flow.text_width() - 74};
                  PdfCell head = cell(bold(plain(cut(ticket))), TextStyle{16, 19, Qt::AlignLeft});
                  head.span = 2;
                  PdfCell qr;
                  qr.qr = true;
                  qr.qr_size = 72;
                  // Holds the full ticket, even when the printed one is cut.
                  qr.markup = qr_text(ticket, repair_id);
                  const QString details = bold(plain(cut(o.text(u"c_name")))) + QStringLiteral("<br/>") +
                                          plain(cut(DocumentTemplates::device_text(o).simplified())) +
                                          QStringLiteral("<br/>Принят:\u00A0") + plain(o.text(u"received_at").left(10));
                  t.rows = {{head}, {qr, cell(details, TextStyle{7, 8.5, Qt::AlignLeft})}};
                  t.pad_all(0, 0, 0, 0);
                  // These override the zero padding set just above, so they must come after it.
                  t.rows[1][1].pad_left = 3;
                  t.rows[1][1].pad_top = 4;
                  flow.table(t);
              });
    return path;
}
