#pragma once
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

// One result row, readable by column name and by position.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> columns, QVariantList values)
        : columns_(std::move(columns)), values_(std::move(values)) {}

    int size() const { return int(values_.size()); }
    const QVariant& at(int i) const { return values_.at(i); }
    int index_of(QStringView name) const;
    bool has(QStringView name) const { return index_of(name) >= 0; }
    // A missing column reads as null.
    QVariant operator[](QStringView name) const;
    QString text(QStringView name) const { return (*this)[name].toString(); }
    double real(QStringView name) const { return (*this)[name].toDouble(); }
    qint64 integer(QStringView name) const { return (*this)[name].toLongLong(); }
    bool is_null(QStringView name) const { return (*this)[name].isNull(); }
    QStringList columns() const { return columns_ ? *columns_ : QStringList(); }
    QVariantMap to_map() const;
    bool empty() const { return values_.isEmpty(); }

private:
    std::shared_ptr<const QStringList> columns_;
    QVariantList values_;
};

// The signed-in user: the whole `users` row of the account.
using UserRecord = Row;
