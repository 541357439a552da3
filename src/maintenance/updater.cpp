/*
 * Gathers the parts of the update check that work without network or window: a marker file whose
 * modification time spaces checks out, reading of the manifest, comparison of versions, and the
 * address, file name, folder and hash of the installer. The methods are static and share no state
 * except files on disk. parse_manifest only trims the version and address it passes on, so
 * https_url has to judge the address before it is used. Failed steps throw UpdateError with a
 * sentence for the user, while manifest fields that are missing or malformed come back as empty
 * strings.
 */
#include "maintenance/updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

// An empty piece is refused too, so "1..2" yields two numbers and no empty one.
bool ascii_digits(QStringView piece) {
    if (piece.isEmpty()) return false;
    for (const QChar c : piece)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Digit strings compare by length, then text: no piece is too long to compare.
int compare_numbers(const QString& a, const QString& b) {
    // Length decides correctly only because version_numbers has dropped leading zeros: "10" beats
    // "9", but an unstripped "09" would beat "9" as well.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

QString json_text(const QJsonObject& o, const char* key) {
    // A missing key gives an undefined value, which is no string either, so both cases end as
    // empty text; a bare number such as 5 is not converted.
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

}  // namespace

QString Updater::marker_path() { return QDir(QDir::homePath()).filePath(QStringLiteral(".zentaro_update_check")); }

bool Updater::checked_recently(const QString& marker, const QDateTime& now) {
    QFile f(marker);
    // With no marker or no readable time the answer is false, so doubt leads to a check and not to
    // a skipped one.
    if (!f.exists()) return false;
    const QDateTime mtime = f.fileTime(QFileDevice::FileModificationTime);
    if (!mtime.isValid()) return false;
    // At 86399 seconds the marker still counts as recent, at 86400 it no longer does.
    return mtime.secsTo(now) < CHECK_INTERVAL_SECONDS;
}

void Updater::touch_marker(const QString& marker, const QDateTime& now) {
    QFile f(marker);
    // Append creates a missing marker and leaves the contents of an existing one alone;
    // setFileTime needs the file open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw UpdateError(QStringLiteral("Не удалось записать отметку проверки %1: %2")
                              .arg(QDir::toNativeSeparators(marker), f.errorString()));
    // Opening without writing does not move the time of an existing marker, so it is set
    // explicitly, to the caller's `now`.
    if (!f.setFileTime(now, QFileDevice::FileModificationTime))
        throw UpdateError(QStringLiteral("Не удалось записать отметку проверки %1: %2")
                              .arg(QDir::toNativeSeparators(marker), f.errorString()));
}

UpdateManifest Updater::parse_manifest(const QByteArray& body) {
    const QString not_json = QStringLiteral("Ответ сервера обновлений не является описанием обновления (JSON).");
    // The JSON reader would pass over a byte-order mark and mend broken UTF-8; the manifest
    // is plain UTF-8 and neither is allowed.
    if (body.startsWith("\xEF\xBB\xBF")) throw UpdateError(not_json);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8(body);
    // The decoder replaces broken sequences and carries on, so the error flag has to be asked
    // after decoding.
    if (utf8.hasError()) throw UpdateError(QStringLiteral("Ответ сервера обновлений не в кодировке UTF-8."));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(decoded.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw UpdateError(not_json);
    if (!doc.isObject()) throw UpdateError(QStringLiteral("Описание обновления на сервере не является объектом JSON."));
    const QJsonObject o = doc.object();
    // An object without these keys is still accepted: {} gives three empty strings, which the
    // caller must test for.
    return UpdateManifest{json_text(o, "version").trimmed(), json_text(o, "download_url").trimmed(),
                          normalized_checksum(json_text(o, "sha256"))};
}

QStringList Updater::version_numbers(const QString& version) {
    QStringList out;
    for (const QStringView piece : QStringView(version).trimmed().split(QLatin1Char('.'))) {
        // A piece with any other character is skipped whole, not cut down: "1.2b.3" gives 1 and 3.
        if (!ascii_digits(piece)) continue;
        // Stops one character before the end, so "007" becomes "7" and "000" keeps a single "0".
        qsizetype zeros = 0;
        while (zeros + 1 < piece.size() && piece[zeros] == QLatin1Char('0')) ++zeros;
        out << piece.mid(zeros).toString();
    }
    return out;
}

int Updater::compare_versions(const QString& a, const QString& b) {
    const QStringList x = version_numbers(a), y = version_numbers(b);
    // The first differing piece decides: 1.10 is newer than 1.9, whatever follows.
    for (qsizetype i = 0; i < x.size() && i < y.size(); ++i)
        if (const int c = compare_numbers(x[i], y[i])) return c < 0 ? -1 : 1;
    // With equal shared pieces the longer list is newer, so 1.2 is older than 1.2.0. A text
    // without numbers is older than any with one.
    if (x.size() == y.size()) return 0;
    return x.size() < y.size() ? -1 : 1;
}

QString Updater::normalized_checksum(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.size() != 64) return {};
    for (const QChar c : t)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return {};
    return t;
}

QUrl Updater::https_url(const QString& text, const QString& what) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw UpdateError(what + QStringLiteral(" должен быть защищённым адресом https://, а не «") + text +
                          QStringLiteral("»."));
    return url;
}

QString Updater::installer_file_name(const QString& version) {
    QString dotted = version;
    // Points must be replaced before the filter, which would drop them and run the numbers
    // together. 2.10.3 gives 2_10_3, and "../x" shrinks to "__x".
    dotted.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString safe;
    for (const QChar c : std::as_const(dotted))
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_') || c == QLatin1Char('-'))
            safe += c;
    return QStringLiteral("ZentaroCRM_") + safe + QStringLiteral("_Setup.exe");
}

QString Updater::make_download_folder() {
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("ZentaroCRM-update-XXXXXX")));
    if (!dir.isValid())
        throw UpdateError(QStringLiteral("Не удалось создать временную папку для установщика: ") + dir.errorString());
    // Without this the destructor would delete the folder on return and the path would lead
    // nowhere. Removing it is now up to the caller.
    dir.setAutoRemove(false);
    return dir.path();
}

QString Updater::sha256_of_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UpdateError(QStringLiteral("Не удалось прочитать установщик: ") + f.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) throw UpdateError(QStringLiteral("Не удалось прочитать установщик: ") + f.errorString());
    // toHex writes lower case, the form normalized_checksum returns, so the two compare directly.
    return QString::fromLatin1(hash.result().toHex());
}
