/*
 * Turns one recorded close of the till into a PDF in the documents folder. The record, the
 * settings and the folder are dealt with first; then write_pdf_file gets a callback that lays the
 * page out from top to bottom through a PdfFlow. Stored texts pass through plain before they join
 * the markup, so that a "<" in a name is printed and not read as a tag. The figures are printed as
 * recorded, and no sums are worked out here.
 */
#include "documents/shift_close_pdf.h"

#include <QDir>

#include "common/formats.h"
#include "documents/document_files.h"
#include "documents/document_templates.h"
#include "documents/pdf_file.h"
#include "documents/pdf_markup.h"
#include "money/shift_close.h"
#include "store/db.h"

namespace {

using namespace pdf_markup;

// The bold tags go around the number after it is formatted, and the cell stays a markup cell so
// that they are read as tags. Only the cell's own copy of BODY is aligned to the right.
PdfCell amount_cell(double value, bool strong = false) {
    PdfCell c = PdfCell::text(strong ? bold(formats::money2(value)) : formats::money2(value), BODY);
    c.style.align = Qt::AlignRight;
    return c;
}

}  // namespace

QString ShiftClosePdf::file_name(qint64 close_id) { return QStringLiteral("shift_close_%1.pdf").arg(close_id); }

QString ShiftClosePdf::generate(DB& db, const QString& data_dir, qint64 close_id, const QVector<FontFiles>& fonts) {
    const std::optional<ShiftCloseRecord> found = ShiftClose::read(db, close_id);
    if (!found) throw DocumentError(QStringLiteral("закрытие смены не найдено"));
    // r and f refer into found, and the callback below captures them by reference, so found has to
    // outlive the call of write_pdf_file.
    const ShiftCloseRecord& r = *found;
    const ShiftFigures& f = r.figures;
    const SettingsMap settings = DocumentTemplates::read_settings(db);
    const QString currency = settings.value(QStringLiteral("service_currency"), QStringLiteral("₽"));
    const QString dir = document_files::documents_dir(data_dir);
    // mkpath also succeeds when the folder already exists, so false means that it could not be
    // made.
    if (!QDir().mkpath(dir)) throw DocumentError(QStringLiteral("не удалось создать папку ") + dir);
    const QString path = QDir(dir).filePath(file_name(close_id));

    write_pdf_file(
        path, QPageSize(QPageSize::A4), QStringLiteral("Закрытие смены %1").arg(close_id), OrderPdf::_pdf_fonts(fonts),
        PdfFlow::Margins{}, [&](PdfFlow& flow) {
            flow.paragraph(
                bold(plain(settings.value(QStringLiteral("service_name"), QStringLiteral("Zentaro Service")))) +
                    QStringLiteral("<br/>Адрес: ") + plain(settings.value(QStringLiteral("service_address"))),
                BODY);
            flow.gap(10);
            flow.paragraph(bold(QStringLiteral("Закрытие смены")), TITLE, 10);
            // An empty previous time stands for a close with none before it; the shift then counts
            // from the start of the journal.
            const QString since = f.previous_closed_at.isEmpty()
                                      ? QStringLiteral("с начала журнала")
                                      : QStringLiteral("с ") + ShiftClose::shown_time(f.previous_closed_at);
            flow.paragraph(QStringLiteral("Закрытие № ") + bold(QString::number(r.id)) + QStringLiteral(" от ") +
                               plain(ShiftClose::shown_time(r.closed_at)) + QStringLiteral(", смена ") + plain(since) +
                               QStringLiteral("<br/>Закрыл: ") + plain(r.closed_by) +
                               QStringLiteral("<br/>Записей кассы за смену: ") + QString::number(f.rows),
                           BODY);
            flow.gap(12);

            PdfTable t;
            // 460 points together, less than the 523 that A4 leaves between the default margins,
            // so the table is centred.
            t.widths = {330, 130};
            // The label is used as markup without escaping, which suits the fixed labels below; a
            // stored text would need plain first.
            const auto row = [&](const QString& label, double value, bool strong = false) {
                t.rows.append({cell(strong ? bold(label) : label), amount_cell(value, strong)});
            };
            t.rows.append({cell(bold(QStringLiteral("По журналу кассы"))),
                           cell(bold(QStringLiteral("Сумма, ") + plain(currency)))});
            t.rows.back()[1].style.align = Qt::AlignRight;
            row(QStringLiteral("В кассе на начало смены (пересчитано при прошлом закрытии)"), f.opening);
            row(QStringLiteral("Наличные"), f.cash);
            row(QStringLiteral("Без способа оплаты (ручные записи, выплаты)"), f.unmarked);
            // Expected, counted and difference come from the record itself, not from the rows
            // above.
            row(QStringLiteral("Ожидается наличных в кассе"), r.expected, true);
            row(QStringLiteral("Пересчитано наличных"), r.counted, true);
            row(QStringLiteral("Расхождение"), r.difference, true);
            row(QStringLiteral("Карта"), f.card);
            row(QStringLiteral("СБП"), f.sbp);
            row(QStringLiteral("Банковский перевод"), f.transfer);
            row(QStringLiteral("Смешанная оплата"), f.mixed);
            // Has to follow the last row: a cell appended later would keep the default 3 points
            // above and below.
            t.pad_all(6, 6, 4, 4);
            t.rows[0][0].background = t.rows[0][1].background = QColor(QStringLiteral("#EEF0F5"));
            // row_to is inclusive, so the 11 rows give a grid from 0 to 10.
            t.grids = {{0, int(t.rows.size()) - 1, 0.35, GRID_GREY}};
            flow.table(t);
            flow.gap(8);
            flow.paragraph(QStringLiteral("Карта, СБП, перевод и смешанная оплата в кассе не лежат: их "
                                          "сверяют с выпиской банка и терминала."),
                           TextStyle{8, 11, Qt::AlignLeft});
            flow.gap(10);
            flow.paragraph(
                QStringLiteral("Комментарий: ") + (r.comment.isEmpty() ? QStringLiteral("—") : plain(r.comment)), BODY);
            flow.gap(24);
            flow.paragraph(QStringLiteral("Кассу сдал: __________________ / ") + plain(r.closed_by) +
                               QStringLiteral("<br/><br/>Кассу принял: __________________"),
                           BODY);
        });
    return path;
}
