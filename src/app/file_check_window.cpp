/*
 * Turns the result of the file check into a message over the main window. The text is built
 * separately from the callback that shows it, and the administrator's version ends in a question
 * whose "yes" leads to the settings page.
 */
#include "app/file_check_window.h"

#include "app/crm_window.h"
#include "maintenance/file_check.h"
#include "store/db.h"

QString damage_warning_text(const QString& db_path, const QString& problem, bool admin) {
    const QString found =
        QStringLiteral(
            "База данных повреждена:\n%1\n\nПроверка файла нашла ошибку: %2\n\nНовые изменения могут быть "
            "потеряны.")
            .arg(db_path, problem);
    if (admin)
        return found + QStringLiteral(
                           " Восстановите базу из последней резервной копии: «Настройки» → «Восстановить базу из "
                           ".db» (копии лежат в папке backups в папке данных).\n\nОткрыть «Настройки» сейчас?");
    return found + QStringLiteral(
                       " Сообщите администратору: базу нужно восстановить из резервной копии в разделе "
                       "«Настройки».");
}

void warn_of_damage_over(FileCheck& check, CRM& window) {
    CRM* w = &window;
    check.when_done(w, [w](const QString& problem) {
        if (problem.isEmpty() || w->closing()) return;
        AppContext& ctx = w->ctx();
        const bool admin = ctx.is_admin();
        const QString text = damage_warning_text(ctx.db.path(), problem, admin);
        if (!admin) {
            ctx.prompter.warning(text);
            return;
        }
        // The window may close while the question is open, so closing() is asked again before
        // leave_editor, which can also refuse the move.
        if (ctx.prompter.ask(text) && !w->closing() && w->leave_editor()) w->show_page(QStringLiteral("tools"));
    });
}
