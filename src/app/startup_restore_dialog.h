#pragma once
// The start's way back from a database file that cannot be opened or is damaged: the copies of
// the backups folder, newest first, each with the outcome of its check; the chosen one is put in
// the file's place after a question.
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "common/install_settings.h"
#include "maintenance/startup_recovery.h"

class Clock;
class DB;
class Prompter;
class QListWidget;

class StartupRestoreDialog : public QDialog {
public:
    StartupRestoreDialog(const QString& problem, const std::vector<startup_recovery::Choice>& copies,
                         QWidget* parent = nullptr);
    // The chosen copy's path, or empty.
    QString chosen() const;
    QListWidget* list() const { return list_; }

private:
    QListWidget* list_ = nullptr;
};

// Opens the database for the start: a hot journal beside the file is set aside first, and a file
// that cannot be opened or is damaged is offered a copy in its place. Returns null when the start
// must stop; every reason has been shown through `prompter`.
std::unique_ptr<DB> open_for_start(const QString& data_dir, const QString& db_path, const InstallSettings& settings,
                                   const Clock& clock, Prompter& prompter);
