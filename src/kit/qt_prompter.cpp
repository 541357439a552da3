/*
 * Shows notices, questions and file pickers as modal Qt dialogs and turns the user's answer into a
 * plain value: a bool, an enum, an optional or a list. Each call returns only after the dialog is
 * closed, so callers can use the answer on the next line. Cancelling is an ordinary result, such
 * as an empty optional or list.
 */
#include "kit/qt_prompter.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "common/app_info.h"

namespace {
void show_box(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, APP_NAME, text, QMessageBox::Ok, QApplication::activeWindow());
    // The default format guesses from the content, so a message that holds <b> would be drawn as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
}  // namespace

void QtPrompter::info(const QString& text) { show_box(QMessageBox::Information, text); }
void QtPrompter::warning(const QString& text) { show_box(QMessageBox::Warning, text); }
void QtPrompter::error(const QString& text) { show_box(QMessageBox::Critical, text); }

namespace {

// `default_button` is the one Enter presses, so it decides the answer of a user who merely
// confirms. Anything but Yes counts as no.
bool ask_yes_no(const QString& question, QMessageBox::StandardButton default_button) {
    QMessageBox box(QMessageBox::Question, APP_NAME, question, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // The captions are set by hand, so they are Russian even when the toolkit's translation is not
    // loaded.
    box.setButtonText(QMessageBox::Yes, QStringLiteral("Да"));
    box.setButtonText(QMessageBox::No, QStringLiteral("Нет"));
    box.setDefaultButton(default_button);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

bool QtPrompter::ask(const QString& question) { return ask_yes_no(question, QMessageBox::Yes); }

bool QtPrompter::ask_default_no(const QString& question) { return ask_yes_no(question, QMessageBox::No); }

YesNoCancel QtPrompter::ask_yes_no_cancel(const QString& question) {
    QMessageBox box(QMessageBox::Question, APP_NAME, question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setButtonText(QMessageBox::Yes, QStringLiteral("Да"));
    box.setButtonText(QMessageBox::No, QStringLiteral("Нет"));
    box.setButtonText(QMessageBox::Cancel, QStringLiteral("Отмена"));
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and the window's close button call the question off, whatever the style says.
    box.setEscapeButton(QMessageBox::Cancel);
    // A result that is neither Yes nor No is taken as Cancel, so a dismissed question never counts
    // as an answer.
    switch (box.exec()) {
        case QMessageBox::Yes:
            return YesNoCancel::Yes;
        case QMessageBox::No:
            return YesNoCancel::No;
        default:
            return YesNoCancel::Cancel;
    }
}

std::optional<QString> QtPrompter::ask_text(const QString& prompt) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), APP_NAME, prompt, QLineEdit::Normal, QString(), &ok);
    // `ok` tells a confirmed empty text from a cancelled box: the first returns an empty string,
    // the second an empty optional.
    if (!ok) return std::nullopt;
    return text;
}

QStringList QtPrompter::pick_open_files(const QString& filters, bool many, const QString& folder) {
    if (many) return QFileDialog::getOpenFileNames(QApplication::activeWindow(), APP_NAME, folder, filters);
    const QString f = QFileDialog::getOpenFileName(QApplication::activeWindow(), APP_NAME, folder, filters);
    // A cancelled picker gives an empty path; it must become an empty list, not a list with one
    // empty entry.
    return f.isEmpty() ? QStringList() : QStringList{f};
}

std::optional<QString> QtPrompter::pick_save_file(const QString& proposed, const QString& filters) {
    const QString f = QFileDialog::getSaveFileName(QApplication::activeWindow(), APP_NAME, proposed, filters);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

int QtPrompter::exec_dialog(QDialog& dialog) { return dialog.exec(); }
