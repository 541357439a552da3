#pragma once
// The two look-ups every table model of stored rows needs: the id of a shown row and the row
// that shows an id. `Rows` is a sequence of records with an `id` member.
#include <QtGlobal>
#include <optional>

namespace row_lookup {

template <class Rows>
std::optional<qint64> id_at(const Rows& rows, int row) {
    if (row < 0 || row >= int(rows.size())) return std::nullopt;
    return rows[size_t(row)].id;
}

// -1 when no row shows the id.
template <class Rows>
int row_of(const Rows& rows, qint64 id) {
    for (size_t i = 0; i < size_t(rows.size()); ++i)
        if (rows[i].id == id) return int(i);
    return -1;
}

}  // namespace row_lookup
