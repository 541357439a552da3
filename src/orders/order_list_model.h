#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QWidget>
#include <memory>

#include "orders/order_list.h"
#include "orders/order_pages.h"

// The table of the order list: ten columns, text in the colour of the status, every other
// row striped starting with the first. Its rows come either from a list of known length whose
// rows are read a page at a time as they are drawn (a few pages kept), or, while the search
// copy is still being read after sign-in, from a cursor read on as the view scrolls down.
class OrderListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Ticket, Date, Client, Phone, Device, ModelCol, Issue, Status, Master, Cost, COLUMN_COUNT };
    static constexpr int ID_ROLE = Qt::UserRole;
    // The heading's plain text, without the mark of the sort (for the heading's menu).
    static constexpr int PLAIN_HEADING_ROLE = Qt::UserRole + 1;

    explicit OrderListModel(QObject* parent = nullptr);

    // Shows these rows; `rows` gets the previous ones, whose buffers the next reload reuses.
    // With a cursor, further rows are read from it as the view scrolls down to them.
    void take_rows(OrderRows& rows, std::shared_ptr<OrderCursor> cursor = nullptr);

    // Shows every order of `pages`; only the pages drawn are read.
    void show_pages(std::shared_ptr<OrderPages> pages);
    const OrderPages* pages() const { return pages_.get(); }
    // How many pages of rows are held at most.
    static constexpr int CACHED_PAGES = 12;
    int cached_pages() const { return int(cache_.size()); }

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    qint64 id_at(int row) const { return pages_ ? pages_->id(row) : rows_.id(row); }
    int row_of(qint64 id) const { return pages_ ? pages_->row_of(id) : rows_.index_of(id); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The heading of the sorted column ends in "▲" (ascending) or "▼"; -1: none marked. The
    // header's own sort indicator would widen every heading by its room.
    void set_sort_mark(int column, bool descending);

    static QString heading(int column);
    static int column_width(int column);
    // The width at which the longest status is drawn whole on one line in the view's font, and
    // the least at which every status is drawn whole on two lines.
    static int status_width(const QWidget* view);
    static int status_least_width(const QWidget* view);
    // The colour of a status, or an invalid colour for a status outside the list.
    static QColor status_colour(QStringView status);

private:
    struct Page {
        int number = -1;
        quint64 used = 0;
        OrderRows rows;
    };
    // The rows holding a table row and its place among them.
    const OrderRows& rows_of(int row, int& local) const;
    static QString cell_text(const OrderRows& rows, int row, int column);
    OrderRows rows_;
    std::shared_ptr<OrderCursor> cursor_;
    std::shared_ptr<OrderPages> pages_;
    mutable std::vector<Page> cache_;
    mutable quint64 clock_ = 0;
    int sort_column_ = -1;
    bool sort_descending_ = false;
};
