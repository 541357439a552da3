/*
 * Serves the order table from one of two sources and switches between them inside a model reset.
 * take_rows sets rows_ and a cursor that fetchMore reads on from; show_pages sets pages_, whose
 * rows are read when a cell is drawn and held in cache_. A non-null pages_ decides which source
 * counts. For texts and text colours, data asks rows_of for the block holding the row and its
 * place there. The status table gives both the text colours and the measured widths of the status
 * column.
 */
#include "orders/order_list_model.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <QFontMetrics>
#include <QStyle>

#include "kit/style.h"

namespace {

struct ColumnInfo {
    const char* heading;
    int width;
};

// Indexed by the Column enum, so both must keep the same order. An entry left out at the end still
// compiles and leaves a null heading and width 0.
const ColumnInfo COLUMNS[OrderListModel::COLUMN_COUNT] = {
    {"Заказ", 110},  {"Дата", 100},          {"Клиент", 180}, {"Телефон", 130}, {"Тип", 130},
    {"Модель", 170}, {"Неисправность", 280}, {"Статус", 145}, {"Мастер", 150},  {"Сумма", 100},
};

struct StatusColour {
    const char* status;
    const char* colour;
};

// A status missing here gets no colour of its own and is not measured by status_text_width.
const StatusColour STATUS_COLOURS[] = {
    {"Новый", "#2563EB"},     {"Диагностика", "#7C3AED"},         {"Согласование", "#D97706"},
    {"В ремонте", "#0891B2"}, {"Ожидание запчасти", "#F59E0B"},   {"Готов", "#16A34A"},
    {"Выдан", "#15803D"},     {"Отказ / без ремонта", "#DC2626"},
};

}  // namespace

OrderListModel::OrderListModel(QObject* parent) : QAbstractTableModel(parent) {}

// A null cursor means the rows are complete: canFetchMore then answers false.
void OrderListModel::take_rows(OrderRows& rows, std::shared_ptr<OrderCursor> cursor) {
    beginResetModel();
    std::swap(rows_, rows);
    cursor_ = std::move(cursor);
    pages_.reset();
    cache_.clear();
    endResetModel();
}

// pages must not be null: its count is read right after the reset. The cache is emptied because
// its pages are known by number only, and the old list's page 0 would pass for the new one's.
void OrderListModel::show_pages(std::shared_ptr<OrderPages> pages) {
    beginResetModel();
    pages_ = std::move(pages);
    cursor_.reset();
    rows_.clear();
    cache_.clear();
    endResetModel();
    // The first page is read with the list, not later while it is drawn.
    int local = 0;
    if (pages_->count() > 0) rows_of(0, local);
}

// The reference holds only until the next call, which may reallocate cache_ or overwrite the slot.
// If PAGE were 100, row 250 would be row 50 of page 2.
const OrderRows& OrderListModel::rows_of(int row, int& local) const {
    if (!pages_) {
        local = row;
        return rows_;
    }
    const int number = row / OrderPages::PAGE;
    local = row % OrderPages::PAGE;
    for (Page& p : cache_)
        if (p.number == number) {
            // clock_ counts uses, not time; the page with the smallest value is the one replaced.
            p.used = ++clock_;
            return p.rows;
        }
    // Not held: read it, in place of the page drawn longest ago once enough are held.
    Page* slot = nullptr;
    if (int(cache_.size()) < CACHED_PAGES) {
        slot = &cache_.emplace_back();
    } else {
        slot = &*std::min_element(cache_.begin(), cache_.end(),
                                  [](const Page& a, const Page& b) { return a.used < b.used; });
        slot->rows.clear();
    }
    slot->number = number;
    slot->used = ++clock_;
    try {
        pages_->read(number * OrderPages::PAGE, OrderPages::PAGE, slot->rows);
    } catch (const std::exception&) {
        // The file is held by another program: the rows stay blank until the next reload, instead
        // of the window waiting for the file again at every cell.
        slot->rows.clear();
        // The last page may be short: with 250 orders and a PAGE of 100, page 2 gets 50 rows. One
        // row per order keeps local within range.
        const int n = std::min(OrderPages::PAGE, pages_->count() - number * OrderPages::PAGE);
        for (int i = 0; i < n; ++i) slot->rows.append(pages_->id(number * OrderPages::PAGE + i), 0, std::nullopt, {});
    }
    return slot->rows;
}

// pages_ already knows its full length, so only the cursor source grows.
bool OrderListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !pages_ && cursor_ && !cursor_->at_end();
}

void OrderListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Read into a copy first: the view must learn of the new rows in one insertion.
    OrderRows more;
    cursor_->fetch(more);
    if (more.empty()) {
        // Nothing further matched; the view asks no more.
        return;
    }
    // The last index is inclusive: with 200 rows shown and 150 fetched, rows 200 to 349 are
    // inserted. An empty fetch would put the last index below the first, hence the return above.
    beginInsertRows(QModelIndex(), rows_.size(), rows_.size() + more.size() - 1);
    rows_.append_rows(more);
    endInsertRows();
}

int OrderListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return pages_ ? pages_->count() : rows_.size();
}

int OrderListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

// row counts within rows, not within the table. Columns are numbered unlike OrderRows::Field,
// since ModelCol joins Brand and Model: Issue is column 6 but field 7.
QString OrderListModel::cell_text(const OrderRows& rows, int row, int column) {
    switch (column) {
        case Ticket:
            return rows.text(row, OrderRows::Ticket);
        case Date:
            return OrderList::date_text(rows, row);
        case Client:
            return rows.text(row, OrderRows::Client);
        case Phone:
            return rows.text(row, OrderRows::Phone);
        case Device:
            return rows.text(row, OrderRows::DeviceType);
        case ModelCol:
            return OrderList::model_text(rows, row);
        case Issue:
            return rows.text(row, OrderRows::Issue);
        case Status:
            return rows.text(row, OrderRows::Status);
        case Master:
            return rows.text(row, OrderRows::Master);
        case Cost:
            return OrderList::cost_text(rows, row);
        default:
            return {};
    }
}

QVariant OrderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole: {
            int local = 0;
            const OrderRows& rows = rows_of(row, local);
            return cell_text(rows, local, index.column());
        }
        case Qt::ForegroundRole: {
            int local = 0;
            const OrderRows& rows = rows_of(row, local);
            const QColor c = status_colour(rows.text(local, OrderRows::Status));
            return c.isValid() ? QVariant(c) : QVariant();
        }
        case Qt::BackgroundRole:
            // Uses the table row, not the local one, so the stripes run on across page borders.
            return row % 2 == 0 ? QVariant(QColor(style::STRIPE)) : QVariant();
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        // Goes round rows_of, so asking for an id does not displace a cached page.
        case ID_ROLE:
            return id_at(row);
        default:
            return {};
    }
}

QVariant OrderListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
    if (role == Qt::DisplayRole)
        return section == sort_column_
                   ? heading(section) + (sort_descending_ ? QStringLiteral(" ▼") : QStringLiteral(" ▲"))
                   : heading(section);
    // OrderListColumns::column_menu asks for this role as Qt::UserRole + 1, so the two numbers
    // must stay equal.
    if (role == PLAIN_HEADING_ROLE) return heading(section);
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void OrderListModel::set_sort_mark(int column, bool descending) {
    sort_column_ = column;
    sort_descending_ = descending;
    // All headings are announced, because the mark may leave one column and appear on another.
    emit headerDataChanged(Qt::Horizontal, 0, COLUMN_COUNT - 1);
}

QString OrderListModel::heading(int column) { return QString::fromUtf8(COLUMNS[column].heading); }

int OrderListModel::column_width(int column) { return COLUMNS[column].width; }

namespace {

// "QTableView::item { padding-left: 6px; }" of the program's style sheet.
constexpr int ITEM_PADDING = 6;

int status_text_width(const QWidget* view, bool by_word) {
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (const StatusColour& s : STATUS_COLOURS) {
        const QString status = QString::fromUtf8(s.status);
        if (!by_word) {
            widest = std::max(widest, metrics.horizontalAdvance(status));
            continue;
        }
        // Two lines: the better of the breaks between words.
        const QStringList words = status.split(QLatin1Char(' '));
        // A single word keeps its full width, as there is no cut to try. Otherwise the wider half
        // counts: for "Отказ / без ремонта", measured in characters, the cuts give 13, 11 and 11
        // against 19 unbroken, so best is 11.
        int best = metrics.horizontalAdvance(status);
        for (int cut = 1; cut < words.size(); ++cut)
            best = std::min(best, std::max(metrics.horizontalAdvance(words.mid(0, cut).join(QLatin1Char(' '))),
                                           metrics.horizontalAdvance(words.mid(cut).join(QLatin1Char(' ')))));
        widest = std::max(widest, best);
    }
    // The cell's text margins and the focus frame on both sides, and the items' left padding of
    // the program's style sheet.
    return widest + 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 2 +
           ITEM_PADDING;
}

}  // namespace

int OrderListModel::status_width(const QWidget* view) { return status_text_width(view, false); }

int OrderListModel::status_least_width(const QWidget* view) { return status_text_width(view, true); }

QColor OrderListModel::status_colour(QStringView status) {
    // Converted once and reused, as data looks up a colour at each ForegroundRole call.
    static const std::vector<std::pair<QString, QColor>> table = [] {
        std::vector<std::pair<QString, QColor>> t;
        for (const StatusColour& s : STATUS_COLOURS)
            t.emplace_back(QString::fromUtf8(s.status), QColor(QLatin1String(s.colour)));
        return t;
    }();
    for (const auto& [name, colour] : table)
        if (status == name) return colour;
    return {};
}
