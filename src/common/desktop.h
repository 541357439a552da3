#pragma once
#include <QString>
#include <QStringList>

// Hands files and addresses to the desktop. Argument lists only, never a shell command line.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool open_path(const QString& path) = 0;
    virtual bool open_url(const QString& url) = 0;
    virtual bool start_detached(const QString& program, const QStringList& args) = 0;
    // The system's text for the last call that failed; empty when it gave none.
    virtual QString last_error() const { return {}; }
};
