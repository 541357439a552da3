/*
 * Recognises a failure by its message, because no error code reaches these functions. explained()
 * asks advice() for a sentence and puts the untouched system text after it. advice() trims the
 * text and tries the known failures in order, so the first match decides the answer.
 */
#include "common/system_errors.h"

#include <QtGlobal>
#include <cerrno>

namespace {

// The texts of one failure: the platform's own in the running locale and its English one.
bool is_failure(const QString& text, std::initializer_list<int> codes, std::initializer_list<const char*> english) {
    // A platform text must match whole, since it is compared with the complete message for that
    // code. The English phrases may stand anywhere in the text and in any letter case, so a
    // message that wraps one in other words still matches.
    for (const int code : codes)
        if (text == qt_error_string(code)) return true;
    for (const char* e : english)
        if (text.contains(QLatin1String(e), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

namespace system_errors {

QString advice(const QString& system_text) {
    const QString text = system_text.trimmed();
    if (text.isEmpty()) return {};
    if (is_failure(text,
                   {ENOSPC,
#ifdef EDQUOT
                    EDQUOT
#endif
                   },
                   {"No space left on device", "database or disk is full", "Disk quota exceeded",
                    "not enough space on the disk"}))
        return QStringLiteral("на диске нет свободного места. Освободите место на диске и повторите.");
    if (is_failure(text, {ENAMETOOLONG}, {"File name too long", "filename or extension is too long"}))
        return QStringLiteral(
            "слишком длинное имя файла или путь к нему. Переименуйте файл покороче (или выберите папку с путём "
            "короче) и повторите.");
    return {};
}

QString explained(const QString& system_text) {
    const QString sentence = advice(system_text);
    return sentence.isEmpty() ? system_text : sentence + QLatin1Char('\n') + system_text;
}

}  // namespace system_errors
