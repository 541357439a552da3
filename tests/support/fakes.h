/*
 * Replaces the clock and the desktop with objects a test controls: time moves only through set()
 * and advance(), and desktop requests are stored instead of carried out.
 */
#pragma once
#include <QDateTime>
#include <QStringList>
#include <vector>

#include "common/clock.h"
#include "common/desktop.h"

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime t = QDateTime(QDate(2026, 12, 20), QTime(10, 30, 0))) : t_(std::move(t)) {}
    QDateTime now() const override { return t_; }
    void set(QDateTime t) { t_ = std::move(t); }
    // From the default start, advance(90) gives 10:31:30; a negative number goes back.
    void advance(qint64 seconds) { t_ = t_.addSecs(seconds); }

private:
    QDateTime t_;
};

// Records what the program hands to the desktop.
class FakeDesktop : public Desktop {
public:
    // Reports success like the other two calls, so the calling code never sees a failed launch.
    bool open_path(const QString& path) override {
        opened_paths << path;
        return true;
    }
    bool open_url(const QString& url) override {
        opened_urls << url;
        return true;
    }
    bool start_detached(const QString& program, const QStringList& args) override {
        started.push_back({program, args});
        return true;
    }
    QStringList opened_paths, opened_urls;
    std::vector<std::pair<QString, QStringList>> started;
};
