#include <gtest/gtest.h>

#include <cerrno>

#include "common/system_errors.h"

// The system's texts of a full disk and of an overlong name, in the running locale as the file
// calls report them and in English, get the sentence first; any other text is left alone.
TEST(SystemErrors, SentenceFirstThenTheSystemsText) {
    const QString full = QStringLiteral("на диске нет свободного места. Освободите место на диске и повторите.");
    const QString name = QStringLiteral(
        "слишком длинное имя файла или путь к нему. Переименуйте файл покороче (или выберите папку с путём короче) "
        "и повторите.");
    const struct {
        QString system;
        QString sentence;
    } cases[] = {
        {qt_error_string(ENOSPC), full},
        {QStringLiteral("No space left on device"), full},
        {QStringLiteral("database or disk is full"), full},
        {QStringLiteral("Disk quota exceeded"), full},
        {QStringLiteral("There is not enough space on the disk."), full},
        {qt_error_string(ENAMETOOLONG), name},
        {QStringLiteral("File name too long"), name},
        {QStringLiteral("Permission denied"), QString()},
        {QStringLiteral("No such file or directory"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(system_errors::advice(c.system), c.sentence) << c.system.toStdString();
        EXPECT_EQ(system_errors::explained(c.system),
                  c.sentence.isEmpty() ? c.system : c.sentence + QLatin1Char('\n') + c.system)
            << c.system.toStdString();
    }
}
