#pragma once
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "common/prompter.h"

// Records every text the user would see and plays back scripted answers.
class FakePrompter : public Prompter {
public:
    enum class Kind { Info, Warning, Error, Ask, AskYesNoCancel, AskText };
    struct Message {
        Kind kind;
        QString text;
    };

    void info(const QString& text) override { messages.push_back({Kind::Info, text}); }
    void warning(const QString& text) override { messages.push_back({Kind::Warning, text}); }
    void error(const QString& text) override { messages.push_back({Kind::Error, text}); }
    bool ask(const QString& question) override;
    YesNoCancel ask_yes_no_cancel(const QString& question) override;
    // Recorded and answered as ask(); the question also goes to `default_no_questions`.
    bool ask_default_no(const QString& question) override {
        default_no_questions << question;
        return ask(question);
    }
    QStringList default_no_questions;
    std::optional<QString> ask_text(const QString& prompt) override;
    QStringList pick_open_files(const QString& filters, bool many, const QString& folder = QString()) override;
    std::optional<QString> pick_save_file(const QString& proposed, const QString& filters) override;
    // Shows the dialog without blocking, runs the next scripted handler on it and returns
    // the dialog's result. Without a handler the dialog is rejected.
    int exec_dialog(QDialog& dialog) override;

    // Answers, used in order; an empty queue answers "no" / cancels.
    std::deque<bool> answers;
    std::deque<YesNoCancel> choices;  // an empty queue calls the question off
    std::deque<std::optional<QString>> text_answers;
    std::deque<QStringList> open_files;
    std::deque<std::optional<QString>> save_files;
    std::deque<std::function<void(QDialog&)>> dialog_handlers;

    // What the pickers were offered: the file types, and the proposed name of a save picker.
    QStringList picker_filters;
    QStringList proposed_names;
    QStringList picker_folders;  // where each open picker opened

    std::vector<Message> messages;
    QStringList texts() const;
    QStringList texts(Kind kind) const;
    QString last() const { return messages.empty() ? QString() : messages.back().text; }
    int dialogs_run = 0;
    void clear() { messages.clear(); }
};
