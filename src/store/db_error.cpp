#include "store/db_error.h"

#include <sqlite3.h>

namespace {
QString user_text(int code, const QString& sqlite_text) {
    const QString sentence = DbError::explanation(code);
    return sentence.isEmpty() ? sqlite_text : sentence + QLatin1Char('\n') + sqlite_text;
}
}  // namespace

DbError::DbError(int code, const QString& sqlite_text)
    : std::runtime_error(user_text(code, sqlite_text).toStdString()),
      code_(code),
      sqlite_text_(sqlite_text),
      message_(user_text(code, sqlite_text)) {}

QString DbError::explanation(int code) {
    switch (code & 0xff) {
        case SQLITE_FULL:
            return QStringLiteral("На диске нет места: изменения не сохранены. Освободите место и повторите.");
        case SQLITE_READONLY:
            return QStringLiteral(
                "База данных открыта только для чтения: изменения не сохранены. Проверьте права на папку данных и "
                "файл базы.");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral(
                "База данных занята другой программой (например, копированием): изменения не сохранены. Повторите "
                "позже.");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral(
                "Файл базы данных повреждён. Восстановите его из резервной копии (раздел «Настройки»).");
        case SQLITE_IOERR:
            return QStringLiteral("Ошибка чтения или записи файла базы данных: изменения не сохранены.");
        case SQLITE_CANTOPEN:
            return QStringLiteral(
                "Не удалось открыть файл базы данных или его журнал. Проверьте права на папку данных.");
        default:
            return QString();
    }
}

bool DbError::is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

bool DbError::is_unique_violation(const QString& columns) const {
    return is_constraint() && sqlite_text_ == QStringLiteral("UNIQUE constraint failed: ") + columns;
}

ForeignDatabaseError::ForeignDatabaseError(const QString& path)
    : DbError(SQLITE_ERROR, QStringLiteral("Файл не является базой данных Zentaro CRM: ") + path) {}
