#pragma once
// The update check after sign-in: the daily marker, the manifest, the offer, the installer's
// download with its progress dialog, the checksum, the start of the installer.
#include <QDialog>

#include "common/paths.h"
#include "maintenance/updater.h"

struct AppContext;
class Navigation;
class InstallerDownload;
class QLabel;
class QProgressBar;

// Shows the installer's download; "Отмена", Escape and the window's close button stop it.
// Closes itself when the download ends: accepted when the file is complete.
class UpdateDownloadDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDownloadDialog(InstallerDownload& download, const QString& version, QWidget* parent);

    void reject() override;
    QProgressBar* bar() const { return bar_; }
    QLabel* amount_label() const { return amount_; }

private:
    void show_progress(qint64 received, qint64 total);

    InstallerDownload& download_;
    QProgressBar* bar_ = nullptr;
    QLabel* amount_ = nullptr;
};

struct UpdateCheckOptions {
    QString marker = Updater::marker_path();
    // Windows starts the installer itself; elsewhere the desktop opens the file.
    OsKind os = current_os();
};

// Runs the whole check over `window`; every failure ends in the warning "Не удалось проверить
// обновления:" and the reason. After the installer has started, the window is closed.
void check_and_offer(AppContext& ctx, Navigation& window, const QString& current_version,
                     const UpdateCheckOptions& options = {});
