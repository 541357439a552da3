/*
 * Implements the Prompter interface with Qt dialogs, so code that holds a Prompter can ask the
 * user without building widgets.
 */
#pragma once
#include "common/prompter.h"

class QWidget;

// Message boxes and pickers titled APP_NAME, over the active window. Every text is plain.
class QtPrompter : public Prompter {
public:
    void info(const QString& text) override;
    void warning(const QString& text) override;
    void error(const QString& text) override;
    bool ask(const QString& question) override;
    YesNoCancel ask_yes_no_cancel(const QString& question) override;
    // Enter alone answers no here, while with ask() it answers yes.
    bool ask_default_no(const QString& question) override;
    std::optional<QString> ask_text(const QString& prompt) override;
    // Empty when the user cancels; with `many` false it holds at most one path.
    QStringList pick_open_files(const QString& filters, bool many, const QString& folder = QString()) override;
    std::optional<QString> pick_save_file(const QString& proposed, const QString& filters) override;
    int exec_dialog(QDialog& dialog) override;
};
