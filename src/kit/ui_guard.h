#pragma once
#include <functional>

class Prompter;

// Every user action runs behind this guard: an unexpected failure (a database or file error)
// shows an error box with its text and ends that action; the program keeps running.
void set_guard_prompter(Prompter* prompter);
Prompter* guard_prompter();
void run_guarded(const std::function<void()>& action);

// Keeps a page in step with the data it shows: when a commit changes one of `topics`, the page
// is refreshed the next time it is shown, so a page that nobody looks at is not reloaded after
// every save. A page on screen refreshes itself after its own actions, keeping what the user
// has selected; one that asks for `at_once` (the order list, which keeps its selection) is
// refreshed right after every commit while it is on screen.
#include <QObject>
#include <QPointer>

#include "store/data_changes.h"

class QWidget;

class ChangeWatch : public QObject {
public:
    ChangeWatch(QWidget* page, DataChanges& changes, unsigned topics, std::function<void()> refresh,
                bool at_once = false);
    // Refreshes now if the page is on screen (or would be, in a window not shown yet), else
    // when it is shown next.
    void refresh_when_seen();
    bool stale() const { return stale_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> page_;
    QPointer<QWidget> holder_;  // the widget the page host shows and hides
    std::function<void()> refresh_;
    DataChanges::Subscription subscription_;
    bool stale_ = false;
};
