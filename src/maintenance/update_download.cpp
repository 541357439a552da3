/*
 * Fetches over HTTP in two ways that share the redirect rule and the error texts. fetch_manifest
 * holds its caller in a nested event loop and returns a small body or throws. InstallerDownload
 * works through signals and writes a large body straight to a file, and each started transfer ends
 * in on_finished, which settles the state and then emits finished. Timeouts, cancels, refused
 * redirects and write errors all work by first recording the cause and then aborting the reply,
 * because the abort by itself does not tell why it happened.
 */
#include "maintenance/update_download.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "maintenance/updater.h"

namespace {

// Used both for a redirect refused in https_get and for one that Qt itself reports as insecure, so
// the user reads the same sentence.
const QString INSECURE_REDIRECT = QStringLiteral("Сервер перенаправил запрос на незащищённый адрес.");

// A GET that follows a redirect only when it leads to https; any other target aborts the reply
// and leaves its reason in `redirect_error`.
QNetworkReply* https_get(QNetworkAccessManager& manager, const QUrl& url, QString& redirect_error) {
    QNetworkRequest request(url);
    // Under this policy Qt holds each redirect until redirectAllowed is emitted on the reply,
    // which the handler below does only for https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ZentaroCRM"));
    QNetworkReply* reply = manager.get(request);
    // The handler keeps a reference to redirect_error, so the caller's string must live as long as
    // the reply can still be redirected.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, &redirect_error](const QUrl& target) {
        if (target.scheme() == QLatin1String("https")) {
            emit reply->redirectAllowed();
            return;
        }
        // Written before the abort, since aborting can emit finished at once and its handlers read
        // this text.
        redirect_error = INSECURE_REDIRECT;
        reply->abort();
    });
    return reply;
}

// The user's sentence for a reply that ended in an error.
QString reply_failure(QNetworkReply* reply) {
    // 0 when no HTTP answer arrived, which keeps the check for a status of 400 and above from
    // matching.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply->error()) {
        case QNetworkReply::NoError:
            // An empty text means success to both callers.
            return {};
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("Сервер обновлений отклонил соединение.");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("Сервер обновлений закрыл соединение.");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("Сервер обновлений не найден: нет подключения к сети или адрес неверен.");
        case QNetworkReply::TimeoutError:
            return QStringLiteral("Сервер обновлений не ответил вовремя.");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral(
                "Не удалось подтвердить подлинность сервера обновлений (сертификат не прошёл проверку).");
        case QNetworkReply::InsecureRedirectError:
            return INSECURE_REDIRECT;
        case QNetworkReply::TooManyRedirectsError:
            return QStringLiteral("Сервер обновлений перенаправляет запрос слишком много раз.");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            return QStringLiteral("Нет подключения к сети.");
        default:
            break;
    }
    // Reached for errors not named above. A missing page, for instance, has status 404 and is
    // reported by that number.
    if (status >= 400) return QStringLiteral("Сервер обновлений ответил кодом %1.").arg(status);
    return QStringLiteral("Ошибка сети: ") + reply->errorString();
}

}  // namespace

// Returns the complete body or throws UpdateError; a partial body is not returned. The manager,
// the timer and the reply live only for this call.
QByteArray fetch_manifest(const QUrl& url, int timeout_ms) {
    QNetworkAccessManager manager;
    QString redirect_error;
    QNetworkReply* reply = https_get(manager, url, redirect_error);
    bool timed_out = false;
    // Runs once over the whole request and is not restarted by arriving data, so a server that
    // sends slowly but steadily is stopped as well.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timed_out, reply] {
        timed_out = true;
        reply->abort();
    });
    // The body is taken as it arrives, and one longer than a manifest can be stops the download
    // instead of filling the memory; a declared length stops it before the first byte.
    QByteArray body;
    bool too_long = false;
    const auto take = [&] {
        // The abort below can emit signals that lead back here, and the last call after the loop
        // comes here too. The flag keeps the cleared body empty.
        if (too_long) return;
        // Gives 0 when no length was declared; then only the bytes that really arrive are counted.
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // Reads at most one byte past the limit, which is enough to tell too long from just
        // fitting. With the body exactly at the limit, one more byte is asked for: if it comes,
        // the body is too long, and if not, it fits. Memory use stays bounded either way.
        if (declared <= Updater::MANIFEST_MAX_BYTES) body += reply->read(Updater::MANIFEST_MAX_BYTES + 1 - body.size());
        if (declared > Updater::MANIFEST_MAX_BYTES || body.size() > Updater::MANIFEST_MAX_BYTES) {
            too_long = true;
            body.clear();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, take);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeout_ms);
    // The check runs on the window's thread: the window repaints, clicks and keys wait.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    // Picks up bytes still buffered when the reply finished, and may itself find the body too
    // long.
    take();
    // The recorded causes are asked first. Each of them aborts the reply, which would otherwise be
    // described only as a general network error.
    QString failure;
    if (too_long)
        failure = QStringLiteral(
                      "Ответ сервера обновлений длиннее %1 КБ и не может быть описанием обновления: "
                      "загрузка остановлена.")
                      .arg(Updater::MANIFEST_MAX_BYTES / 1024);
    else if (timed_out)
        failure = QStringLiteral("Сервер обновлений не ответил за %1 с.").arg(timeout_ms / 1000);
    else if (!redirect_error.isEmpty())
        failure = redirect_error;
    else
        failure = reply_failure(reply);
    // Deleted here, outside its own signals and before the throw, so both ways out free it while
    // the manager still exists.
    delete reply;
    if (!failure.isEmpty()) throw UpdateError(failure);
    return body;
}

InstallerDownload::InstallerDownload(QUrl url, QString target_path, QObject* parent)
    : QObject(parent), url_(std::move(url)), file_(target_path), manager_(new QNetworkAccessManager(this)) {
    stall_.setSingleShot(true);
    stall_.setInterval(Updater::DOWNLOAD_STALL_MS);
    connect(&stall_, &QTimer::timeout, this, [this] {
        stalled_ = true;
        if (reply_) reply_->abort();
    });
}

// The signals are cut first, because the abort would otherwise run on_finished and emit finished
// from an object being destroyed. A file still being written is removed; a completed one stays for
// the caller.
InstallerDownload::~InstallerDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    if (running_) {
        file_.close();
        file_.remove();
    }
}

void InstallerDownload::start() {
    if (running_) return;
    // A file of that name is replaced.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = QStringLiteral("Не удалось создать файл установщика: ") + file_.errorString();
        // Emitted from the event loop, not from inside start, so a caller that opens its dialog
        // right after start still receives it. running() stays false in this case.
        QTimer::singleShot(0, this, [this] { emit finished(); });
        return;
    }
    running_ = true;
    reply_ = https_get(*manager_, url_, redirect_error_);
    connect(reply_, &QNetworkReply::readyRead, this, &InstallerDownload::on_ready_read);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Each sign of progress restarts the timer, so it limits the silence and not the whole
        // duration: a long download may go on while data keeps coming.
        stall_.start();
        emit progress(received, total);
    });
    connect(reply_, &QNetworkReply::finished, this, &InstallerDownload::on_finished);
    // Also covers the time before the first byte, including the connection.
    stall_.start();
}

// Has no effect once the download has ended, so a completed one is not marked as cancelled. The
// flag is set before the abort because on_finished reads it.
void InstallerDownload::cancel() {
    if (!running_) return;
    cancelled_ = true;
    if (reply_) reply_->abort();
}

void InstallerDownload::on_ready_read() {
    // An aborted reply is closed and can no longer be read, and this method is called once more
    // from on_finished.
    if (!reply_ || !running_ || !reply_->isOpen()) return;
    // Only the body of a successful answer is the installer.
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300) return;
    const QByteArray data = reply_->readAll();
    // Catches both a failed write, which returns -1, and a short one, as on a full disk. error_ is
    // set before the abort, so on_finished reports it instead of the abort.
    if (file_.write(data) != data.size()) {
        error_ = QStringLiteral("Не удалось записать установщик: ") + file_.errorString();
        reply_->abort();
    }
}

// The order of the checks decides what the user reads: a write error, then a stall, a refused
// redirect and last the reply's own error. After a cancel none but the write error is looked at,
// and that text is dropped too.
void InstallerDownload::on_finished() {
    stall_.stop();
    if (!running_) return;
    // Takes the last bytes before the result is judged; a write error here is seen by the next
    // line.
    on_ready_read();
    QString reason = error_;
    if (reason.isEmpty() && !cancelled_) {
        if (stalled_)
            reason = QStringLiteral("Загрузка установщика остановилась: сервер не передаёт данные.");
        else if (!redirect_error_.isEmpty())
            reason = redirect_error_;
        else
            reason = reply_failure(reply_);
    }
    if (reason.isEmpty() && !cancelled_) {
        // Written data may still sit in the buffer, so a full disk can show only now.
        if (!file_.flush()) reason = QStringLiteral("Не удалось записать установщик: ") + file_.errorString();
    }
    file_.close();
    // Closing can fail too, so the file's error is looked at once more before the download counts
    // as complete.
    if (reason.isEmpty() && !cancelled_ && file_.error() != QFileDevice::NoError)
        reason = QStringLiteral("Не удалось записать установщик: ") + file_.errorString();
    running_ = false;
    // Not deleted directly, because this code runs inside the reply's own finished signal.
    reply_->deleteLater();
    reply_.clear();
    // The file stays on disk only after a success. A cancel leaves error_ empty, so it is
    // recognised by cancelled() and not by a text.
    if (cancelled_ || !reason.isEmpty()) {
        file_.remove();
        error_ = cancelled_ ? QString() : reason;
    } else {
        succeeded_ = true;
    }
    // Comes last, because receivers ask running(), succeeded() and error() as soon as they are
    // called.
    emit finished();
}
