/*
 * Turns exceptions from actions into error boxes, and holds back page refreshes until the page can
 * be seen. A matching commit marks a ChangeWatch stale or, with at_once, goes through
 * refresh_when_seen; a stale watch refreshes when its holder is next shown. Both paths use
 * run_guarded.
 */
#include "kit/ui_guard.h"

#include <QEvent>
#include <QString>
#include <QWidget>
#include <exception>

#include "common/prompter.h"

namespace {
Prompter* g_prompter = nullptr;
}

void set_guard_prompter(Prompter* prompter) { g_prompter = prompter; }
Prompter* guard_prompter() { return g_prompter; }

void run_guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // Without a prompter the exception still ends here, with no box.
        if (g_prompter) g_prompter->error(QString::fromUtf8(e.what()));
    } catch (...) {
        if (g_prompter) g_prompter->error(QStringLiteral("Неизвестная ошибка."));
    }
}

ChangeWatch::ChangeWatch(QWidget* page, DataChanges& changes, unsigned topics, std::function<void()> refresh,
                         bool at_once)
    : QObject(page), page_(page), refresh_(std::move(refresh)) {
    // Pages sit in a frame of the page host; the host shows and hides that frame.
    holder_ = page->parentWidget() && !page->parentWidget()->isWindow() ? page->parentWidget() : page;
    holder_->installEventFilter(this);
    subscription_ = changes.subscribe([this, topics, at_once](const ChangeSet& c) {
        if (!(c.topics & topics)) return;
        if (at_once)
            refresh_when_seen();
        else
            stale_ = true;
    });
}

void ChangeWatch::refresh_when_seen() {
    if (!page_) return;
    if (page_->isVisibleTo(page_->window())) {
        // Cleared before the refresh runs, so a commit made during it can mark the page stale
        // again.
        stale_ = false;
        run_guarded(refresh_);
    } else {
        stale_ = true;
    }
}

bool ChangeWatch::eventFilter(QObject* watched, QEvent* event) {
    // Only a stale page reloads, so showing it repeatedly costs nothing.
    if (watched == holder_ && stale_ && (event->type() == QEvent::Show || event->type() == QEvent::ShowToParent)) {
        stale_ = false;
        run_guarded(refresh_);
    }
    return QObject::eventFilter(watched, event);
}
