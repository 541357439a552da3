/*
 * Looks up a row's values by column name with a linear, case-sensitive scan; a missing name reads
 * as an invalid QVariant.
 */
#include "store/row.h"

int Row::index_of(QStringView name) const {
    if (!columns_) return -1;
    for (int i = 0; i < columns_->size(); ++i)
        if (columns_->at(i) == name) return i;
    return -1;
}

QVariant Row::operator[](QStringView name) const {
    const int i = index_of(name);
    return i < 0 ? QVariant() : values_.at(i);
}

// If two columns share a name, the later value stays in the map, while index_of finds the first.
QVariantMap Row::to_map() const {
    QVariantMap m;
    for (int i = 0; i < size(); ++i) m.insert(columns_->at(i), values_.at(i));
    return m;
}
