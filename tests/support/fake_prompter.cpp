/*
 * Stands in for the user in tests: each call records what it was given, then takes the front entry
 * of its own answer queue. Questions go to messages, while the file pickers fill separate lists,
 * so texts() does not show them. A test fills the queues before it runs the code that asks.
 */
#include "fake_prompter.h"

#include <QDialog>

// Recorded before the queue is looked at, so a question without a scripted answer still shows up
// in messages.
bool FakePrompter::ask(const QString& question) {
    messages.push_back({Kind::Ask, question});
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

YesNoCancel FakePrompter::ask_yes_no_cancel(const QString& question) {
    messages.push_back({Kind::AskYesNoCancel, question});
    if (choices.empty()) return YesNoCancel::Cancel;
    const YesNoCancel a = choices.front();
    choices.pop_front();
    return a;
}

std::optional<QString> FakePrompter::ask_text(const QString& prompt) {
    messages.push_back({Kind::AskText, prompt});
    // A scripted nullopt cancels too, which lets a test put a cancel between two real answers.
    if (text_answers.empty()) return std::nullopt;
    auto a = text_answers.front();
    text_answers.pop_front();
    return a;
}

QStringList FakePrompter::pick_open_files(const QString& filters, bool, const QString& folder) {
    picker_folders << folder;
    picker_filters << filters;
    if (open_files.empty()) return {};
    auto a = open_files.front();
    open_files.pop_front();
    return a;
}

std::optional<QString> FakePrompter::pick_save_file(const QString& proposed, const QString& filters) {
    proposed_names << proposed;
    picker_filters << filters;
    if (save_files.empty()) return std::nullopt;
    auto a = save_files.front();
    save_files.pop_front();
    return a;
}

int FakePrompter::exec_dialog(QDialog& dialog) {
    ++dialogs_run;
    // The result to return unless the handler changes it, for example through accept().
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (!dialog_handlers.empty()) {
        auto handler = dialog_handlers.front();
        // Removed before it runs, so a dialog opened from inside the handler takes the next entry.
        dialog_handlers.pop_front();
        handler(dialog);
    }
    const int result = dialog.result();
    dialog.hide();
    return result;
}

QStringList FakePrompter::texts() const {
    QStringList out;
    for (const auto& m : messages) out << m.text;
    return out;
}

QStringList FakePrompter::texts(Kind kind) const {
    QStringList out;
    for (const auto& m : messages)
        if (m.kind == kind) out << m.text;
    return out;
}
