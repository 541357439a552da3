/*
 * Runs an action and passes the text of an escaping exception to the registered prompter; with
 * none registered, the exception is dropped.
 */
#include "shell/ui_guard.h"

#include <QString>
#include <exception>

#include "common/prompter.h"

namespace {
// Not owned, so it must outlive its registration.
Prompter* g_prompter = nullptr;
}

void set_guard_prompter(Prompter* prompter) { g_prompter = prompter; }
Prompter* guard_prompter() { return g_prompter; }

void run_guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        if (g_prompter) g_prompter->error(QString::fromUtf8(e.what()));
    } catch (...) {
        if (g_prompter) g_prompter->error(QStringLiteral("Неизвестная ошибка."));
    }
}
