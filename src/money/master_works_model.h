#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <memory>
#include <vector>

#include "money/masters_pay.h"

// "Что сделал мастер": one technician's works of the period, newest first. The first days are
// read when the technician is chosen and the older ones as the table is scrolled to its end, so
// years of works cost no more to show than a month of them.
class MasterWorksModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Works read at a time: many more than the table shows.
    static constexpr qint64 BATCH = 200;

    explicit MasterWorksModel(QObject* parent = nullptr);

    // Shows these works, the first of them at once; none without a source.
    void show(std::unique_ptr<MasterWorks> works);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    std::unique_ptr<MasterWorks> works_;
    std::vector<QStringList> rows_;
};
