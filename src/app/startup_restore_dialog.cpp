/*
 * Opens the database at the start and, when the file is reported damaged, lets the user put a
 * backup copy in its place. open_for_start clears leftovers, sets a hot journal aside, then opens
 * the file; if that reports damage, offer_copy shows the dialog, asks once more, restores and
 * opens again. Both share one OpenedDatabase, which offer_copy overwrites, and the Offer it
 * returns decides which messages are still due. A null result means there is no database to start
 * with.
 */
#include "app/startup_restore_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/startup.h"
#include "common/app_info.h"
#include "common/clock.h"
#include "common/prompter.h"
#include "kit/style.h"
#include "maintenance/data_import.h"
#include "store/db.h"

StartupRestoreDialog::StartupRestoreDialog(const QString& problem, const std::vector<startup_recovery::Choice>& copies,
                                           QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(APP_NAME);
    setModal(true);
    setMinimumSize(620, 420);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 14, 18, 14);
    col->setSpacing(10);
    auto* text = style::plain_label(problem, this);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(text);
    col->addWidget(style::plain_label(
        QStringLiteral(
            "Резервные копии в папке backups, новые сверху. Выберите копию, чтобы восстановить базу из неё:"),
        this));

    list_ = new QListWidget(this);
    for (const startup_recovery::Choice& c : copies) {
        const QString name = QFileInfo(c.path).fileName();
        auto* item =
            new QListWidgetItem(c.problem.isEmpty() ? name + QStringLiteral(" — проверена")
                                                    : name + QStringLiteral(" — не прошла проверку: ") + c.problem,
                                list_);
        // The visible text holds just the file name and the check's outcome, so the full path
        // travels with the item for chosen() to return.
        item->setData(Qt::UserRole, c.path);
        item->setToolTip(c.path);
        // A copy that would be refused cannot be chosen.
        if (!c.problem.isEmpty()) item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    }
    // Preselects the first copy that may be chosen: if row 0 failed its check and row 1 passed,
    // row 1 becomes current. If none passed, no row is set here.
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->flags() & Qt::ItemIsSelectable) {
            list_->setCurrentRow(i);
            break;
        }
    col->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* restore = style::button(
        this, QStringLiteral("Восстановить из копии"), [this] { accept(); }, true);
    // Set by hand because the preselection above ran before the signal was connected; later
    // changes of row arrive through currentRowChanged.
    restore->setEnabled(!chosen().isEmpty());
    connect(list_, &QListWidget::currentRowChanged, restore,
            [this, restore] { restore->setEnabled(!chosen().isEmpty()); });
    buttons->addWidget(restore);
    buttons->addWidget(style::button(this, QStringLiteral("Не восстанавливать"), [this] { reject(); }));
    col->addLayout(buttons);
}

// Being the current row does not prove that an item may be selected, so its flags are tested too.
// The restore button and offer_copy both take an empty path as "nothing usable".
QString StartupRestoreDialog::chosen() const {
    const QListWidgetItem* item = list_->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsSelectable)) return {};
    return item->data(Qt::UserRole).toString();
}

namespace {

// NoCopies adds a sentence to the final error, Declined ends the start without another message,
// and Tried carries on with the reopened result.
enum class Offer { NoCopies, Declined, Tried };

// Offers the copies in place of a damaged file; a copy was put in place, or its restore failed
// and said why, when the answer is Tried.
Offer offer_copy(const QString& data_dir, const QString& db_path, const QString& problem,
                 const InstallSettings& settings, const Clock& clock, Prompter& prompter, OpenedDatabase& opened) {
    const std::vector<startup_recovery::Choice> copies = startup_recovery::list_copies(data_dir);
    if (copies.empty()) return Offer::NoCopies;
    StartupRestoreDialog dialog(problem, copies);
    if (prompter.exec_dialog(dialog) != QDialog::Accepted || dialog.chosen().isEmpty()) return Offer::Declined;
    const QString chosen = dialog.chosen();
    // Nothing on disk has been touched up to this question, so a refusal here leaves the damaged
    // file where it was.
    if (!prompter.ask_default_no(
            QStringLiteral("Повреждённая база будет заменена копией:\n%1\n\nПовреждённый файл сохраним в "
                           "папке backups. После восстановления потребуется вход с логином и паролем из "
                           "копии. Продолжить?")
                .arg(chosen)))
        return Offer::Declined;
    opened.db.reset();  // the damaged file is closed before it is moved away
    try {
        const QString damaged = startup_recovery::restore_at_start(data_dir, db_path, chosen, settings, clock);
        prompter.info(
            QStringLiteral("База восстановлена из копии:\n%1\n\nПовреждённый файл сохранён:\n%2").arg(chosen, damaged));
    } catch (const TransferError& e) {
        prompter.error(QStringLiteral("Восстановление не выполнено: ") + e.text());
    }
    // Runs after a failed restore as well: the whole result, its damaged flag included, is
    // replaced by what opening db_path gives now, so the caller never acts on the state from
    // before the attempt.
    opened = open_database(db_path, settings, clock);
    return Offer::Tried;
}

}  // namespace

std::unique_ptr<DB> open_for_start(const QString& data_dir, const QString& db_path, const InstallSettings& settings,
                                   const Clock& clock, Prompter& prompter) {
    startup_recovery::remove_leftovers(data_dir);
    QString notice;
    try {
        if (const auto aside = startup_recovery::set_aside_hot_journal(data_dir, db_path, clock.now()))
            notice = startup_recovery::set_aside_notice(*aside);
    } catch (const TransferError& e) {
        // Opened now, the file would take the journal in with no copy of either kept.
        prompter.error(QStringLiteral("Рядом с файлом базы лежит журнал незавершённой записи, а сохранить их копии "
                                      "перед открытием не удалось. База не открыта, чтобы ничего не потерять.\n\n") +
                       e.text());
        return nullptr;
    }
    OpenedDatabase opened = open_database(db_path, settings, clock);
    // Captures notice by reference, so clearing notice later also changes what this returns from
    // then on.
    const auto with_notice = [&](const QString& text) { return notice.isEmpty() ? text : notice + "\n\n" + text; };
    Offer offer = Offer::NoCopies;
    // Offered once per start: if the file opened after a restore is damaged again, the code below
    // reports its error and does not show the copies a second time.
    if (opened.damaged) {
        offer = offer_copy(data_dir, db_path, with_notice(opened.db ? opened.warning : opened.error), settings, clock,
                           prompter, opened);
        // The copies were offered with the reason: it is not said a second time.
        if (offer == Offer::Declined) return opened.db ? std::move(opened.db) : nullptr;
        // The dialog text already carried the notice, so it is dropped from the messages below.
        if (offer == Offer::Tried) notice.clear();
    }
    if (!opened.db) {
        // The extra sentence needs both conditions: NoCopies is also the initial value, and it
        // stays so when the file was not damaged and backups were never looked at.
        const QString none = offer == Offer::NoCopies && opened.damaged
                                 ? QStringLiteral(
                                       "\n\nВ папке backups нет резервных копий, из которых можно "
                                       "восстановить базу.")
                                 : QString();
        prompter.error(with_notice(opened.error) + none);
        return nullptr;
    }
    // At most one message on success: the notice alone, the warning alone, or both joined with the
    // notice first.
    if (!opened.warning.isEmpty() || !notice.isEmpty())
        prompter.warning(opened.warning.isEmpty() ? notice : with_notice(opened.warning));
    // The move must be written out: db is a member of a local object, not a local itself, and a
    // unique_ptr cannot be copied.
    return std::move(opened.db);
}
