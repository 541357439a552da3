/*
 * Checks for a newer version, offers it, downloads the installer behind a modal dialog, compares
 * its checksum, starts it and closes the window. run_check goes through these steps in order: it
 * returns quietly when there is nothing to do or the user declines, and throws when a step fails.
 * check_and_offer turns those exceptions into a warning. The download object owns the transfer and
 * its outcome, while the dialog only shows its signals and passes on a cancel.
 */
#include "maintenance/update_dialog.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "common/app_info.h"
#include "documents/order_documents.h"
#include "documents/order_pdf.h"
#include "kit/navigation.h"
#include "kit/style.h"
#include "maintenance/update_download.h"

namespace {

// Counts 1024 * 1024 bytes as one megabyte and keeps one decimal: 1572864 bytes give "1.5".
QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); }

// Returns at once when the download has already ended, since its signal would not come again and
// the loop would never quit. Otherwise it waits in a nested loop that still handles network events
// but holds back clicks and keys.
void wait_until_finished(InstallerDownload& download) {
    if (!download.running()) return;
    QEventLoop loop;
    QObject::connect(&download, &InstallerDownload::finished, &loop, &QEventLoop::quit);
    if (download.running()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The installer's folder goes with a download that did not lead to a start.
struct FolderCleanup {
    QString folder;
    bool keep = false;
    // The check for an empty name matters: QDir takes an empty path as the current directory, and
    // that would then be removed with everything in it.
    ~FolderCleanup() {
        if (!keep && !folder.isEmpty()) QDir(folder).removeRecursively();
    }
};

void run_check(AppContext& ctx, Navigation& window, const QString& current_version, const UpdateCheckOptions& options) {
    // A build without an update service has no address: nothing to check.
    if (ctx.settings.update_manifest.trimmed().isEmpty()) return;
    const QDateTime now = ctx.clock.now();
    if (Updater::checked_recently(options.marker, now)) return;
    // Set before the server is asked: a failed check counts as today's check too.
    Updater::touch_marker(options.marker, now);

    const QUrl manifest_url = Updater::https_url(ctx.settings.update_manifest, QStringLiteral("Адрес обновлений"));
    // Waits for the answer in a nested event loop, so other events of the window are handled
    // meanwhile. An UpdateError from here ends the check.
    const UpdateManifest manifest = Updater::parse_manifest(fetch_manifest(manifest_url, Updater::MANIFEST_TIMEOUT_MS));
    // The window may have been closed while the server was asked: nothing is offered then.
    if (window.closing()) return;
    if (manifest.version.isEmpty() || manifest.download_url.isEmpty() ||
        !Updater::is_newer(manifest.version, current_version))
        return;
    if (!ctx.prompter.ask(QStringLiteral("Доступна новая версия ") + manifest.version +
                          QStringLiteral(". Обновить сейчас?")))
        return;
    // The update ends by closing the window: unsaved changes of the order card are asked about
    // as closing the window asks, before anything is downloaded. "Нет" keeps the form and stops.
    if (!window.may_leave_editor()) return;
    // Without a checksum the file could not be compared after the download, so the check stops
    // before anything is fetched.
    if (manifest.sha256.isEmpty())
        throw UpdateError(
            QStringLiteral("Установщик нельзя проверить: в описании обновления нет контрольной суммы SHA-256. "
                           "Ничего не загружено."));
    const QUrl download_url = Updater::https_url(manifest.download_url, QStringLiteral("Адрес установщика"));

    // Declared outside the block below, so the folder is removed only after the download object is
    // gone and has closed its file. Windows does not delete a file that is still open.
    FolderCleanup cleanup{Updater::make_download_folder()};
    const QString path = QDir(cleanup.folder).filePath(Updater::installer_file_name(manifest.version));
    {
        InstallerDownload download(download_url, path);
        // Holds a reference to the download and is declared after it, so it is destroyed first.
        UpdateDownloadDialog dialog(download, manifest.version, window.host_window());
        // Started after the dialog has connected to the signals, so that it cannot miss the end of
        // the download.
        download.start();
        ctx.prompter.exec_dialog(dialog);
        // Does nothing after a finished download. If the dialog ended while the transfer was still
        // running, this stops it, and the wait lets it settle before its result is read.
        download.cancel();
        wait_until_finished(download);
        if (!download.succeeded()) {
            // The user's own cancel ends the check without a warning; other failures carry the
            // download's reason.
            if (download.cancelled()) return;
            throw UpdateError(download.error());
        }
    }
    if (window.closing()) return;
    // The file is closed: what is hashed is what starts.
    if (Updater::sha256_of_file(path) != manifest.sha256)
        throw UpdateError(QStringLiteral("Контрольная сумма установщика не совпала."));
    if (options.os == OsKind::Windows) {
        if (!ctx.desktop.start_detached(path, {})) {
            const QString reason = ctx.desktop.last_error();
            throw UpdateError(QStringLiteral("Не удалось запустить установщик ") + QDir::toNativeSeparators(path) +
                              (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason));
        }
    } else {
        try {
            // A failure to open is rethrown as an UpdateError, so that the warning speaks of the
            // installer.
            OrderDocuments::open_file(ctx.desktop, path, options.os);
        } catch (const DocumentError& e) {
            throw UpdateError(QStringLiteral("Не удалось открыть установщик: ") + e.text());
        }
    }
    // Reached only once the installer was handed over. It needs its file in this folder, while
    // each earlier return or throw leaves keep false and the folder is removed.
    cleanup.keep = true;
    window.close_window();
}

}  // namespace

UpdateDownloadDialog::UpdateDownloadDialog(InstallerDownload& download, const QString& version, QWidget* parent)
    : QDialog(parent), download_(download) {
    setWindowTitle(APP_NAME);
    setModal(true);
    setFixedSize(420, 150);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(10);
    auto* title = style::plain_label(QStringLiteral("Загрузка обновления ") + version + QStringLiteral("…"), this);
    title->setFont(style::font(12, true));
    col->addWidget(title);
    bar_ = new QProgressBar(this);
    // An empty range makes the bar show a busy state until show_progress learns the total.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(14);
    col->addWidget(bar_);
    amount_ = style::plain_label(QStringLiteral("Соединение с сервером…"), this);
    amount_->setStyleSheet(QStringLiteral("color: #6B7280;"));
    col->addWidget(amount_);
    col->addStretch(1);
    auto* cancel = style::button(this, QStringLiteral("Отмена"), [this] { reject(); });
    col->addWidget(cancel, 0, Qt::AlignRight);

    connect(&download_, &InstallerDownload::progress, this, &UpdateDownloadDialog::show_progress);
    // The download has already set its result when this signal arrives. QDialog::reject is named
    // directly to close the dialog without going through the override below.
    connect(&download_, &InstallerDownload::finished, this, [this] {
        if (download_.succeeded())
            accept();
        else
            QDialog::reject();
    });
}

void UpdateDownloadDialog::reject() {
    // Stopping the download closes the dialog through `finished`.
    if (download_.running())
        download_.cancel();
    else
        QDialog::reject();
}

void UpdateDownloadDialog::show_progress(qint64 received, qint64 total) {
    if (total > 0) {
        bar_->setRange(0, 1000);
        // Thousandths of the total, whatever its size: 5242880 of 20971520 bytes give 250. The
        // product is computed in 64 bits, as an int would overflow after about 2 MB.
        bar_->setValue(int(received * 1000 / total));
        amount_->setText(megabytes(received) + QStringLiteral(" из ") + megabytes(total) + QStringLiteral(" МБ"));
    } else {
        // The total is not positive when the server declares no length, so only the received
        // amount can be shown.
        bar_->setRange(0, 0);
        amount_->setText(megabytes(received) + QStringLiteral(" МБ"));
    }
}

// UpdateError is caught first so that its own reason() is shown. Showing the warning may throw as
// well; the inner handlers swallow that, so a failed message does not disturb the caller.
void check_and_offer(AppContext& ctx, Navigation& window, const QString& current_version,
                     const UpdateCheckOptions& options) {
    try {
        run_check(ctx, window, current_version, options);
    } catch (const UpdateError& e) {
        try {
            ctx.prompter.warning(QStringLiteral("Не удалось проверить обновления:\n") + e.reason());
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            ctx.prompter.warning(QStringLiteral("Не удалось проверить обновления:\n") + QString::fromUtf8(e.what()));
        } catch (...) {
        }
    }
}
