/*
 * Turns the editor's order lines into finished display strings, eight per line, so the view's data
 * calls only look up a cell and show a later edit only after set_lines has rebuilt the snapshot.
 */
#include "orders/order_lines_model.h"

#include "common/formats.h"

void OrderLinesModel::set_lines(const std::vector<EditorLine>& lines, const QMap<qint64, QString>& master_names) {
    beginResetModel();
    rows_.clear();
    const QString none = QStringLiteral("—");
    for (const EditorLine& l : lines) {
        const bool part = l.item_type == QLatin1String("part");
        QString master = none;
        // An id without a name in the map keeps the dash, just like a line with no technician.
        if (l.master_id && master_names.contains(*l.master_id)) master = master_names.value(*l.master_id);
        // The eight strings follow the order of HEADINGS and WIDTHS; a new column changes all
        // three and columnCount.
        rows_.push_back(
            {part ? QStringLiteral("Запчасть") : QStringLiteral("Услуга"), l.name, formats::general6(l.qty),
             formats::money2(l.unit_price), formats::money2(l.sum()), master,
             part ? none : formats::money2(l.master_pay),
             l.warranty_days != 0 ? formats::field_text(QVariant(l.warranty_days)) + QStringLiteral(" дн.") : none});
    }
    endResetModel();
}

QVariant OrderLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return rows_.at(size_t(index.row())).value(index.column());
}

QVariant OrderLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const HEADINGS[] = {"Тип",   "Наименование", "Кол-во",  "Цена",
                                           "Сумма", "Мастер",       "Мастеру", "Гарантия"};
    return section >= 0 && section < 8 ? QString::fromUtf8(HEADINGS[section]) : QVariant();
}
