// The update manifest and the version order: the reader either refuses a body with its own
// error or returns fields that hold what they promise, and versions compare as a total order.
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

#include "maintenance/updater.h"

namespace {

bool lower_hex64(const QString& s) {
    if (s.size() != 64) return false;
    for (const QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

bool safe_file_name(const QString& s) {
    for (const QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-') &&
            c != QLatin1Char('.'))
            return false;
    return s.startsWith(QLatin1String("ZentaroCRM_")) && s.endsWith(QLatin1String("_Setup.exe"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const UpdateManifest m = Updater::parse_manifest(body);
        if (!m.sha256.isEmpty() && !lower_hex64(m.sha256)) std::abort();
        if (m.version != m.version.trimmed()) std::abort();
        if (!safe_file_name(Updater::installer_file_name(m.version))) std::abort();
        try {
            const QUrl url = Updater::https_url(m.download_url, QStringLiteral("Адрес"));
            if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) std::abort();
        } catch (const UpdateError& e) {
            if (e.reason().isEmpty()) std::abort();
        }
    } catch (const UpdateError& e) {
        if (e.reason().isEmpty()) std::abort();
    }

    // The same bytes as three version texts split at line feeds.
    const QList<QByteArray> parts = body.split('\n');
    const QString a = QString::fromUtf8(parts.value(0)), b = QString::fromUtf8(parts.value(1)),
                  c = QString::fromUtf8(parts.value(2));
    if (!safe_file_name(Updater::installer_file_name(a))) std::abort();
    const int ab = Updater::compare_versions(a, b), ba = Updater::compare_versions(b, a);
    if (Updater::compare_versions(a, a) != 0 || ab != -ba) std::abort();
    const int bc = Updater::compare_versions(b, c), ac = Updater::compare_versions(a, c);
    if (ab <= 0 && bc <= 0 && ac > 0) std::abort();
    if (ab >= 0 && bc >= 0 && ac < 0) std::abort();
    return 0;
}
