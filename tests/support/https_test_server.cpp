/*
 * Runs a small HTTPS server inside the test process with a certificate made on the spot. OpenSSL
 * builds and signs the certificate, and PEM text carries it and its key over to Qt. The server
 * looks up each request's path in answers_, writes the stored answer and closes the connection. A
 * client accepts the certificate while a TrustedCertificate holds it in the process-wide default
 * SSL configuration. All of it needs a running event loop.
 */
#include "https_test_server.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace {

QByteArray bio_text(BIO* bio) {
    BUF_MEM* mem = nullptr;
    BIO_get_mem_ptr(bio, &mem);
    // Copies the bytes, since the buffer still belongs to the BIO and goes with it.
    return QByteArray(mem->data, qsizetype(mem->length));
}

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

}  // namespace

TestCertificate TestCertificate::make(const QString& host, bool with_ip) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key");
    std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
    check(x509 != nullptr, "x509");
    // Version numbers count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x509.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    // Starts an hour in the past, so the certificate is already valid at the first handshake.
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 86400);
    X509_set_pubkey(x509.get(), key.get());
    const QByteArray cn = host.toUtf8();
    X509_NAME* name = X509_get_subject_name(x509.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1,
                               -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate requires.
    X509_set_issuer_name(x509.get(), name);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x509.get(), x509.get(), nullptr, nullptr, 0);
    const QByteArray san = "DNS:" + cn + (with_ip ? ",IP:127.0.0.1" : "");
    for (const auto& [nid, value] : {std::pair<int, QByteArray>{NID_subject_alt_name, san},
                                     {NID_basic_constraints, "critical,CA:TRUE"},
                                     {NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
        check(ext != nullptr, "extension");
        // Adds a copy, so the local extension must still be freed.
        X509_add_ext(x509.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signed last, because the signature covers everything set above. Success returns the
    // signature's length, hence the test for more than zero.
    check(X509_sign(x509.get(), key.get(), EVP_sha256()) > 0, "sign");

    std::unique_ptr<BIO, decltype(&BIO_free)> cert_bio(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> key_bio(BIO_new(BIO_s_mem()), BIO_free);
    check(PEM_write_bio_X509(cert_bio.get(), x509.get()) == 1, "cert pem");
    check(PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key pem");
    TestCertificate out{QSslCertificate(bio_text(cert_bio.get()), QSsl::Pem),
                        QSslKey(bio_text(key_bio.get()), QSsl::Ec, QSsl::Pem)};
    // Qt's constructors do not throw on unreadable PEM but leave a null object.
    check(!out.certificate.isNull() && !out.key.isNull(), "qt import");
    return out;
}

HttpsTestServer::HttpsTestServer(const TestCertificate& cert) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert.certificate);
    conf.setPrivateKey(cert.key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);  // no client certificates
    server_.setSslConfiguration(conf);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) serve(static_cast<QSslSocket*>(s));
    });
    // Port 0 lets the system choose a free port, which port() then reports.
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("test server: cannot listen");
}

HttpsTestServer::~HttpsTestServer() { server_.close(); }

void HttpsTestServer::redirect(const QString& path, const QString& location, int status) {
    answer(path, Answer{status, {}, {{"Location", location.toUtf8()}}});
}

QString HttpsTestServer::url(const QString& path, const QString& host) const {
    // The path needs its leading slash. It is filled in last, so an escape such as %20 in it is
    // not taken for a placeholder.
    return QStringLiteral("https://%1:%2%3").arg(host).arg(port()).arg(path);
}

void HttpsTestServer::serve(QSslSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // A request can arrive in pieces; nothing is answered before the blank line that ends its
        // headers.
        if (!buffer->contains("\r\n\r\n")) return;
        const QList<QByteArray> request_line = buffer->left(buffer->indexOf("\r\n")).split(' ');
        buffer->clear();
        // "GET /a?x=1 HTTP/1.1" gives "/a?x=1": the query is part of the key an answer must be
        // stored under.
        const QString path = request_line.size() > 1 ? QString::fromUtf8(request_line[1]) : QString();
        requests << path;
        const Answer a = answers_.value(path, Answer{404, "not found", {}});
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        if (!a.without_length) out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        for (const auto& [k, v] : a.headers) out += k + ": " + v + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (a.trickle <= 0) {
            socket->write(out + a.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(out);
        // A child of the socket, so a client that hangs up early ends the timer too.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, a] {
            // A body of 10 bytes with trickle 4 goes out as 4, 4 and 2 bytes; the third tick
            // brings sent to 12 and closes the connection.
            socket->write(a.body.mid(*sent, a.trickle));
            *sent += a.trickle;
            if (*sent >= a.body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(50);
    });
}

TrustedCertificate::TrustedCertificate(const QSslCertificate& cert)
    : saved_(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration conf = saved_;
    conf.addCaCertificate(cert);
    QSslConfiguration::setDefaultConfiguration(conf);
}

// Puts back the whole saved configuration, so nested objects must end in reverse order of
// creation.
TrustedCertificate::~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }
