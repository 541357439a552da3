#pragma once
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the update manifest: one HTTPS GET within `timeout_ms`, certificates and host names
// checked, redirects followed only to https addresses. Runs a local event loop that leaves user
// input waiting until it returns. Throws UpdateError with the reason.
QByteArray fetch_manifest(const QUrl& url, int timeout_ms);

// Downloads the installer into a file, reporting progress; finishes once, after the file is
// closed (and removed again unless the download succeeded).
class InstallerDownload : public QObject {
    Q_OBJECT
public:
    InstallerDownload(QUrl url, QString target_path, QObject* parent = nullptr);
    ~InstallerDownload() override;

    void start();
    void cancel();

    bool running() const { return running_; }
    bool succeeded() const { return succeeded_; }
    bool cancelled() const { return cancelled_; }
    // The reason of a failed download.
    QString error() const { return error_; }
    QString target_path() const { return file_.fileName(); }

signals:
    void progress(qint64 received, qint64 total);
    void finished();

private:
    void on_ready_read();
    void on_finished();

    QUrl url_;
    QFile file_;
    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer stall_;
    bool running_ = false, succeeded_ = false, cancelled_ = false, stalled_ = false;
    QString error_, redirect_error_;
};
