#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class QDialog;

// The answer to a question that may also be called off (Escape, or the window closed).
enum class YesNoCancel { Yes, No, Cancel };

// Every modal message, question and file picker goes through this seam. The Qt version shows
// message boxes titled APP_NAME; tests use a scripted fake that records every text.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void info(const QString& text) = 0;
    virtual void warning(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    virtual bool ask(const QString& question) = 0;                       // yes / no
    virtual YesNoCancel ask_yes_no_cancel(const QString& question) = 0;  // "Да" / "Нет" / Escape
    // A question whose "yes" destroys something: "no" is the answer Enter gives.
    virtual bool ask_default_no(const QString& question) { return ask(question); }
    virtual std::optional<QString> ask_text(const QString& prompt) = 0;  // nullopt: cancelled
    // `folder`: where the picker opens; empty: where the toolkit chooses.
    virtual QStringList pick_open_files(const QString& filters, bool many, const QString& folder = QString()) = 0;
    virtual std::optional<QString> pick_save_file(const QString& proposed, const QString& filters) = 0;
    // Runs one of the program's own modal dialogs and returns its QDialog result code.
    virtual int exec_dialog(QDialog& dialog) = 0;
};
