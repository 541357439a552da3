/*
 * Shows the files of the current order in a table and lets the user add more or open one. The
 * table is rebuilt from the order's records by refresh_media(), which attach_media() calls once
 * its loop over the picked files ends. Opening works from the table's selection back to a record
 * id, and from that to a path. The constructor loads nothing, so rows appear only after a refresh.
 */
#include "orders/order_media_widget.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "common/app_context.h"
#include "documents/order_documents.h"
#include "documents/order_pdf.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "orders/order_media.h"
#include "reference/reference_table_model.h"

namespace {
// One width per header, in header order. They add up to 960, and the 420 at index 1 belongs to the
// column that yields.
constexpr int WIDTHS[4] = {180, 420, 180, 180};
}

OrderMediaWidget::OrderMediaWidget(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("mediaPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("mediaTable"));
    model_ = new ReferenceTableModel(
        {QStringLiteral("Тип"), QStringLiteral("Файл"), QStringLiteral("Комментарий"), QStringLiteral("Добавлен")},
        table_);
    table_->setModel(model_);
    style::setup_table(table_);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The file name gives way, so the four columns fit the panel without a sideways scroll.
    style::fit_columns(table_, QList<int>(std::begin(WIDTHS), std::end(WIDTHS)), 1);
    // The height is the header's hint plus 154 and does not follow the number of files.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + 4 * 38 + 2);
    col->addWidget(table_);
    connect(table_, &QTableView::doubleClicked, this, [this] { run_guarded([this] { open_media(); }); });
}

void OrderMediaWidget::refresh_media() {
    std::vector<ReferenceTableModel::Line> lines;
    // Without a saved order the lines stay empty, and setting them still clears the rows of the
    // order shown before.
    if (const auto id = current_order()) {
        const OrderMedia media(ctx_.db, ctx_.clock, ctx_.data_dir);
        for (const MediaEntry& m : media.list(*id))
            lines.push_back({m.id, {OrderMedia::type_label(m.media_type), m.file_name, m.comment, m.created_at}, {}});
    }
    model_->set_lines(std::move(lines));
}

void OrderMediaWidget::attach_media() {
    // The id is read once, so every picked file goes to the same order.
    const auto id = current_order();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Сначала сохраните ремонт."));
        return;
    }
    if (!ctx_.can(QStringLiteral("repairs.edit"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права изменять ремонт."));
        return;
    }
    const QStringList files = ctx_.prompter.pick_open_files(OrderMedia::FILTERS, true);
    OrderMedia media(ctx_.db, ctx_.clock, ctx_.data_dir);
    int added = 0;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        QString stored;
        try {
            stored = media.copy_into_order(*id, file);
        } catch (const MediaCopyError& e) {
            ctx_.prompter.error(QStringLiteral("Не удалось добавить %1: %2").arg(name, e.text()));
            continue;
        }
        // No answer counts as an empty comment: the file is still added.
        const QString comment =
            ctx_.prompter.ask_text(QStringLiteral("Комментарий к файлу «%1»:").arg(name)).value_or(QString());
        try {
            media.add_record(*id, stored, name, comment);
        } catch (const std::exception& e) {
            // No record, no copy: the folder holds only files the order lists.
            QFile::remove(stored);
            ctx_.prompter.error(QStringLiteral("Не удалось добавить %1: %2").arg(name, QString::fromUtf8(e.what())));
            continue;
        }
        ++added;
    }
    // Runs after partial failures too: three files picked with one failing show two new rows and
    // report 2. A cancelled pick reports nothing.
    refresh_media();
    if (!files.isEmpty()) ctx_.prompter.info(QStringLiteral("Добавлено файлов: %1").arg(added));
}

void OrderMediaWidget::open_media() {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    // Of several selected rows the topmost one opens.
    const int row = std::min_element(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
                        return a.row() < b.row();
                    })->row();
    const auto id = current_order();
    const std::optional<qint64> media_id = model_->id_at(row);
    // A missing order, a row without an id and a file without an openable path all end in the same
    // warning.
    const std::optional<QString> path =
        id && media_id ? OrderMedia(ctx_.db, ctx_.clock, ctx_.data_dir).openable_path(*media_id, *id) : std::nullopt;
    if (!path) {
        ctx_.prompter.warning(QStringLiteral("Файл не найден по сохранённому пути."));
        return;
    }
    try {
        OrderDocuments::open_file(ctx_.desktop, *path, os);
    } catch (const DocumentError& e) {
        ctx_.prompter.error(e.text());
    }
}
