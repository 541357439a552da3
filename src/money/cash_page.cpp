/*
 * Shows the cash journal in a table with totals and the last shift close, and lets a user with
 * cash.edit add and delete rows or close the shift. Building the page reads no journal data;
 * showing it calls refresh_cash, which fills the labels and the model from the database. The
 * actions follow one path: check the right, change the database, then refresh everything, so the
 * page never patches single rows. A shift close also produces a document, after the close itself
 * is recorded.
 */
#include "money/cash_page.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "common/formats.h"
#include "common/row_lookup.h"
#include "documents/order_documents.h"
#include "documents/shift_close_pdf.h"
#include "kit/style.h"
#include "kit/toolbar_field_widget.h"
#include "kit/ui_guard.h"
#include "maintenance/service_settings.h"
#include "money/shift_close_dialog.h"

// The journal rows as the table shows them: date, kind, amount as stored, comment.
class CashTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The rows must change between the two reset calls, so that the view drops its old indexes.
    // The selection goes with them, so nothing is selected after a refresh.
    void set_rows(std::vector<CashEntry> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    std::optional<qint64> id_at(int row) const { return row_lookup::id_at(rows_, row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // A valid parent is a cell, and cells of a flat table have no children.
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
        const CashEntry& e = rows_[size_t(index.row())];
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
                case 0:
                    return e.entry_date;
                case 1:
                    return e.kind;
                case 2:
                    return e.amount_text();
                case 3:
                    return e.comment;
            }
        }
        if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        // Every column answers with the row's id under UserRole.
        if (role == Qt::UserRole) return e.id;
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const HEADINGS[] = {"Дата", "Тип", "Сумма", "Комментарий"};
        if (orientation != Qt::Horizontal || section < 0 || section >= 4) return {};
        // The headings are narrow strings holding Cyrillic, so they need decoding as UTF-8.
        if (role == Qt::DisplayRole) return QString::fromUtf8(HEADINGS[section]);
        if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

private:
    std::vector<CashEntry> rows_;
};

CashPage::CashPage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) { build_cash(); }

void CashPage::build_cash() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    col->setSpacing(12);

    // The right is read once, while building, and decides which buttons exist. Without it the
    // entry fields still appear, but with no button to submit them. The actions are public and
    // test the right again themselves.
    const bool can_edit = ctx_.can(QStringLiteral("cash.edit"));
    auto* bar = style::toolbar(this);
    kind_ = bar->add(new QComboBox(bar));
    kind_->addItems({CASH_INCOME, CASH_EXPENSE});
    kind_->setFixedWidth(130);
    kind_->setFixedHeight(32);
    amount_ = bar->add(style::toolbar_entry(bar, QStringLiteral("Сумма"), 140));
    comment_ = bar->add(new ToolbarFieldWidget(bar, QStringLiteral("Комментарий"), 320, 150));
    if (can_edit)
        bar->add(style::button(
            bar, QStringLiteral("Добавить"), [this] { add_cash(); }, true));
    bar->add(style::button(bar, QStringLiteral("Обновить кассу"), [this] { refresh_cash(); }));
    if (can_edit) bar->add(style::button(bar, QStringLiteral("Удалить запись"), [this] { delete_cash(); }));
    if (can_edit) bar->add(style::button(bar, QStringLiteral("Закрыть смену"), [this] { close_shift(); }));
    bar->add_stretch();
    col->addWidget(bar);

    auto* totals_row = new QHBoxLayout();
    totals_row->setSpacing(16);
    totals_ = style::plain_label(QString(), this);
    totals_->setObjectName(QStringLiteral("cashTotals"));
    totals_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    totals_row->addWidget(totals_);
    listed_ = style::plain_label(QString(), this);
    listed_->setObjectName(QStringLiteral("cashListed"));
    listed_->setStyleSheet(QStringLiteral("color: #6B7280;"));
    // Stays hidden until a refresh finds more rows in the journal than in the list.
    listed_->hide();
    totals_row->addWidget(listed_);
    totals_row->addStretch(1);
    col->addLayout(totals_row);

    auto* close_row = new QHBoxLayout();
    close_row->setSpacing(6);
    last_close_ = style::plain_label(QString(), this);
    last_close_->setObjectName(QStringLiteral("lastShiftClose"));
    last_close_->setStyleSheet(QStringLiteral("color: #394150;"));
    close_row->addWidget(last_close_);
    close_difference_ = style::plain_label(QString(), this);
    close_difference_->setObjectName(QStringLiteral("lastShiftCloseDifference"));
    close_row->addWidget(close_difference_);
    close_row->addStretch(1);
    col->addLayout(close_row);

    model_ = new CashTableModel(this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    style::setup_table(table_);
    const int widths[] = {130, 120, 140};
    // The header has sections to resize only once the model is set. The fourth column, the
    // comment, takes the remaining width.
    for (int c = 0; c < 3; ++c) table_->horizontalHeader()->resizeSection(c, widths[c]);
    table_->horizontalHeader()->setStretchLastSection(true);
    col->addWidget(table_, 1);
}

void CashPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored, and does not reload the journal.
    if (!event->spontaneous()) run_guarded([this] { refresh_cash(); });
}

void CashPage::refresh_cash() {
    CashListing listing = CashJournal::recent(ctx_.db);
    totals_->setText(listing.totals_text());
    listed_->setText(listing.listed_text());
    listed_->setVisible(!listed_->text().isEmpty());
    // The rows are moved out only after both texts are made. Earlier, listed_text() would find an
    // empty list and report 0 rows shown out of, say, 10.
    model_->set_rows(std::move(listing.rows));

    const std::optional<ShiftCloseRecord> close = ShiftClose::last(ctx_.db);
    // The comma joins this label to the difference beside it, so it is left out when there is no
    // close and the second label is hidden.
    last_close_->setText(ShiftClose::last_close_text(close) + (close ? QStringLiteral(",") : QString()));
    close_difference_->setVisible(close.has_value());
    if (close) {
        close_difference_->setText(ShiftClose::difference_text(*close));
        // Comparing in kopecks keeps a floating-point residue, as in 0.1 + 0.2 - 0.3, from
        // counting as a difference. Both branches set a style because the label is reused: red
        // would otherwise remain after a later close that balances.
        close_difference_->setStyleSheet(formats::kopecks(close->difference) != 0
                                             ? QStringLiteral("color: #C62828; font-weight: bold;")
                                             : QStringLiteral("color: #394150;"));
    }
}

std::optional<qint64> CashPage::selected_cash_id() const {
    const auto row = style::selected_row(table_);
    if (!row) return std::nullopt;
    // The view's row serves directly as the model's row because no sorting or filtering proxy
    // stands between them.
    return model_->id_at(*row);
}

void CashPage::add_cash() {
    if (!ctx_.can(QStringLiteral("cash.edit"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права изменять кассу."));
        return;
    }
    const CashAddResult r = CashJournal::add_cash(ctx_.db, ctx_.clock, ctx_.user_id(), kind_->currentText(),
                                                  amount_->text(), comment_->text());
    // After a refusal the typed text stays in the fields, so the user can correct it.
    if (!r.id) {
        ctx_.prompter.warning(r.warning);
        return;
    }
    // Only the amount and comment are emptied; the chosen kind stays for the next entry.
    amount_->clear();
    comment_->clear();
    refresh_cash();
}

void CashPage::delete_cash() {
    // The id is taken before the question is asked, so the row deleted is the one selected at the
    // click, even if the table changes meanwhile. Without a selection nothing happens, not even a
    // warning.
    const std::optional<qint64> id = selected_cash_id();
    if (!id) return;
    if (!ctx_.can(QStringLiteral("cash.edit"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права изменять кассу."));
        return;
    }
    if (!ctx_.prompter.ask_default_no(QStringLiteral("Удалить выбранную запись кассы?"))) return;
    CashJournal::delete_cash(ctx_.db, *id);
    refresh_cash();
}

void CashPage::close_shift() {
    if (!ctx_.can(QStringLiteral("cash.edit"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права изменять кассу."));
        return;
    }
    // One set of figures goes both to the dialog and to close(), so the close is made with the
    // numbers the user counted against.
    const ShiftFigures figures = ShiftClose::current(ctx_.db);
    ShiftCloseDialog dialog(figures, ServiceSettings::read_company(ctx_.db).currency, this);
    if (ctx_.prompter.exec_dialog(dialog) != QDialog::Accepted) return;
    // The dialog is a local object, so its fields can still be read after it has closed.
    const ShiftCloseResult r = ShiftClose::close(ctx_.db, ctx_.clock, ctx_.user, figures,
                                                 dialog.counted_field()->text(), dialog.comment_field()->text());
    if (!r.id) {
        ctx_.prompter.warning(r.refusal);
        return;
    }
    // Refreshing comes before the document, so the new close is on screen even when generating or
    // opening the file fails.
    refresh_cash();
    try {
        // Only a DocumentError is handled here; other exceptions pass to the caller, with the
        // close already recorded.
        const QString path = ShiftClosePdf::generate(ctx_.db, ctx_.data_dir, *r.id);
        OrderDocuments::open_file(ctx_.desktop, path, current_os());
    } catch (const DocumentError& e) {
        // The close is recorded; only its document is missing.
        ctx_.prompter.error(QStringLiteral("Не удалось открыть документ: ") + e.text());
    }
}
