#pragma once
#include <QDateTime>
#include <QString>

// Every "now" and "today" of the program comes from here, so tests can fix the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// "YYYY-MM-DD HH:MM:SS", local time.
QString now_str(const Clock& clock);
// "YYYY-MM-DD", local date.
QString date_str(const Clock& clock);
