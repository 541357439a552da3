#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <vector>

// A read-only table of text rows read a batch at a time: the first batch when it is shown and
// the next ones as the view is scrolled to its end, so years of rows cost no more to show than
// a month of them.
class PagedTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows read at a time: many more than a table shows.
    static constexpr qint64 BATCH = 200;

    // The next rows, at least `at_least` of them unless the source ends; an empty batch ends it.
    using NextRows = std::function<std::vector<QStringList>(qint64 at_least)>;
    // Whether the source has no more rows.
    using AtEnd = std::function<bool()>;

    explicit PagedTableModel(QStringList headings, QObject* parent = nullptr);

    // Shows the rows of a new source, its first batch at once; no rows without one.
    void show(NextRows next = {}, AtEnd at_end = {});

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QStringList headings_;
    NextRows next_;
    AtEnd at_end_;
    std::vector<QStringList> rows_;
};
