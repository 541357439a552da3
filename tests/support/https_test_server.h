#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QStringList>
#include <QUrl>

// A self-signed certificate made for the test run (EC P-256, one day valid).
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    // `host` becomes the subject's name and a DNS name; with `with_ip` 127.0.0.1 is an address of it too.
    static TestCertificate make(const QString& host = QStringLiteral("localhost"), bool with_ip = true);
};

// An HTTPS server on 127.0.0.1 in the test's own thread: it answers while the code under test
// runs its event loop. Each path has a fixed answer; every request is recorded.
class HttpsTestServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // When set, the body goes out in pieces of this size, one every 50 ms.
        qsizetype trickle = 0;
        // When set, no Content-Length goes out: the body ends where the connection closes.
        bool without_length = false;
    };

    explicit HttpsTestServer(const TestCertificate& cert = TestCertificate::make());
    ~HttpsTestServer();

    void answer(const QString& path, Answer a) { answers_.insert(path, std::move(a)); }
    void answer(const QString& path, int status, const QByteArray& body) { answer(path, Answer{status, body, {}}); }
    void redirect(const QString& path, const QString& location, int status = 302);

    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    // The paths asked for, in order.
    QStringList requests;

private:
    void serve(QSslSocket* socket);

    QSslServer server_;
    QMap<QString, Answer> answers_;
};

// Trusts a certificate for as long as it lives, in this process only.
class TrustedCertificate {
public:
    explicit TrustedCertificate(const QSslCertificate& cert);
    ~TrustedCertificate();

private:
    QSslConfiguration saved_;
};
