#pragma once
// The outside world of a benchmark run: no window asks anything and nothing is opened.
// Warnings and errors are printed, so that a refused action does not pass for a fast one.
#include <QDialog>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/crm_window.h"
#include "common/app_context.h"
#include "common/desktop.h"
#include "common/install_settings.h"
#include "common/prompter.h"
#include "store/db.h"

class SilentPrompter : public Prompter {
public:
    void info(const QString&) override {}
    void warning(const QString& text) override { std::fprintf(stderr, "warning: %s\n", text.toUtf8().constData()); }
    void error(const QString& text) override { std::fprintf(stderr, "error: %s\n", text.toUtf8().constData()); }
    bool ask(const QString&) override { return false; }
    YesNoCancel ask_yes_no_cancel(const QString&) override { return YesNoCancel::Cancel; }
    std::optional<QString> ask_text(const QString&) override { return std::nullopt; }
    QStringList pick_open_files(const QString&, bool) override { return {}; }
    std::optional<QString> pick_save_file(const QString&, const QString&) override { return std::nullopt; }
    int exec_dialog(QDialog&) override { return 0; }
};

class NoDesktop : public Desktop {
public:
    bool open_path(const QString&) override { return true; }
    bool open_url(const QString&) override { return true; }
    bool start_detached(const QString&, const QStringList&) override { return true; }
};

// The main window over `db`, signed in as its seeded administrator.
inline std::unique_ptr<CRM> admin_window(DB& db, Prompter& prompter, Desktop& desktop, const Clock& clock,
                                         const QString& data_dir) {
    const auto admin = db.one("SELECT * FROM users WHERE username = 'admin'");
    const AppServices services{prompter, desktop, clock, data_dir, InstallSettings::from_build()};
    return std::make_unique<CRM>(db, *admin, services);
}
