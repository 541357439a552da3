/*
 * Turns engine failures into one exception type whose text is a Russian sentence, where one is
 * known, a line break and the engine's own words. SQLite failures go straight through the
 * constructor with their result code. Server failures enter through from_server, which maps the
 * SQLSTATE to a SQLite code and then replaces the text the constructor built. The predicates at
 * the end let callers branch on the stored code, SQLSTATE and columns without parsing the
 * displayed message.
 */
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
    // Extended codes keep their primary code in the low byte, so the mask covers each family with
    // one case: SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR.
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

namespace {

struct StateCode {
    const char* prefix;  // an SQLSTATE or its class
    int code;
};

// The most specific prefix first.
const StateCode STATE_CODES[] = {
    {"53100", SQLITE_FULL},
    {"25006", SQLITE_READONLY},
    {"42501", SQLITE_PERM},
    {"40001", SQLITE_BUSY},
    {"40P01", SQLITE_BUSY},
    {"55P03", SQLITE_BUSY},
    {"23505", SQLITE_CONSTRAINT_UNIQUE},
    {"23503", SQLITE_CONSTRAINT_FOREIGNKEY},
    {"23502", SQLITE_CONSTRAINT_NOTNULL},
    {"23514", SQLITE_CONSTRAINT_CHECK},
    {"23", SQLITE_CONSTRAINT},
    {"08", SQLITE_CANTOPEN},
    {"28", SQLITE_AUTH},
    {"XX001", SQLITE_CORRUPT},
    {"58", SQLITE_IOERR},
};

// States whose mapped code would give a sentence about a file, or none, are told apart here first.
// 40001 maps to SQLITE_BUSY, whose sentence blames another program, while 55P03 falls through and
// does use it.
QString server_sentence(const QString& state, int code) {
    if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
        return QStringLiteral(
            "Эти же данные одновременно изменили на другом рабочем месте: действие не выполнено. Повторите его.");
    if (state.startsWith(QLatin1String("08")))
        return QStringLiteral("Нет связи с сервером базы данных: действие не выполнено.");
    if (state.startsWith(QLatin1String("28")))
        return QStringLiteral("Сервер базы данных не принял имя пользователя или пароль.");
    if (state == QLatin1String("42501")) return QStringLiteral("Нет прав на эти данные на сервере базы данных.");
    return DbError::explanation(code);
}

}  // namespace

DbError DbError::from_server(const QString& sqlstate, const QString& server_text, const QString& unique_columns) {
    int code = SQLITE_ERROR;
    // The first matching prefix wins, so 23505 becomes SQLITE_CONSTRAINT_UNIQUE, while 23P01
    // reaches the bare "23" and becomes SQLITE_CONSTRAINT. An unlisted state stays SQLITE_ERROR
    // and shows the server's text alone.
    for (const StateCode& s : STATE_CODES)
        if (sqlstate.startsWith(QLatin1String(s.prefix))) {
            code = s.code;
            break;
        }
    DbError e(code, server_text);
    const QString sentence = server_sentence(sqlstate, code);
    e.message_ = sentence.isEmpty() ? server_text : sentence + QLatin1Char('\n') + server_text;
    // std::runtime_error has no setter for its text, so the base part is assigned anew; otherwise
    // what() would keep the constructor's wording and differ from message().
    static_cast<std::runtime_error&>(e) = std::runtime_error(e.message_.toStdString());
    e.sqlstate_ = sqlstate;
    e.unique_columns_ = unique_columns;
    return e;
}

// Tests the SQLSTATE, not the code: 55P03 also maps to SQLITE_BUSY but is not retried, and neither
// is a busy SQLite file, whose SQLSTATE is empty. DB::in_transaction relies on this.
bool DbError::is_retryable() const {
    return sqlstate_ == QLatin1String("40001") || sqlstate_ == QLatin1String("40P01");
}

bool DbError::is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

bool DbError::is_unique_violation(const QString& columns) const {
    if (!sqlstate_.isEmpty()) return sqlstate_ == QLatin1String("23505") && unique_columns_ == columns;
    // The whole text is compared, so a violation over two columns does not match a question about
    // one of them.
    return is_constraint() && sqlite_text_ == QStringLiteral("UNIQUE constraint failed: ") + columns;
}

ForeignDatabaseError::ForeignDatabaseError(const QString& path)
    : DbError(SQLITE_ERROR, QStringLiteral("Файл не является базой данных Zentaro CRM: ") + path) {}
