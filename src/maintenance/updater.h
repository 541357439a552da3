#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <stdexcept>

// A step of the update check failed; `reason` is the sentence the user reads.
class UpdateError : public std::runtime_error {
public:
    explicit UpdateError(const QString& reason) : std::runtime_error(reason.toStdString()), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

struct UpdateManifest {
    QString version;       // trimmed; empty when missing or not a string
    QString download_url;  // empty when missing or not a string
    QString sha256;        // 64 lower-case hex digits, or empty when the manifest gives none that counts
};

// The rules of the update check that need neither the network nor a window.
class Updater {
public:
    static constexpr qint64 CHECK_INTERVAL_SECONDS = 86400;
    static constexpr int MANIFEST_TIMEOUT_MS = 8000;
    // A manifest is a few hundred bytes; a longer body than this is not read on.
    static constexpr qint64 MANIFEST_MAX_BYTES = 64 * 1024;
    // The installer download fails when no data arrives for this long.
    static constexpr int DOWNLOAD_STALL_MS = 60000;

    // ".zentaro_update_check" in the user's home folder.
    static QString marker_path();
    // True while the marker is less than a day old (a marker dated in the future counts as fresh).
    static bool checked_recently(const QString& marker, const QDateTime& now);
    // Creates the marker or moves its time to `now`. Throws UpdateError.
    static void touch_marker(const QString& marker, const QDateTime& now);

    // Reads the manifest body: strict UTF-8, one JSON object. Throws UpdateError.
    static UpdateManifest parse_manifest(const QByteArray& body);
    // The numbers of a version text: pieces of ASCII digits only, zeros in front dropped.
    static QStringList version_numbers(const QString& version);
    // <0, 0, >0 as a is older than, equal to or newer than b.
    static int compare_versions(const QString& a, const QString& b);
    static bool is_newer(const QString& candidate, const QString& current) {
        return compare_versions(candidate, current) > 0;
    }
    // The manifest's checksum lower-cased and trimmed when it is exactly 64 hex digits, else empty.
    static QString normalized_checksum(const QString& text);

    // An https address or UpdateError naming `what`.
    static QUrl https_url(const QString& text, const QString& what);
    // "ZentaroCRM_" + the version with points as "_" + "_Setup.exe"; only [0-9A-Za-z_-] are kept
    // of the version, so it cannot leave the download folder or change the file's kind.
    static QString installer_file_name(const QString& version);
    // A new folder that only this user can open, left in place for the installer. Throws UpdateError.
    static QString make_download_folder();
    // Lower-case hex SHA-256 of a closed file. Throws UpdateError.
    static QString sha256_of_file(const QString& path);
};
