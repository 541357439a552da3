/*
 * Opens files and links with the desktop's default handlers and starts programs that outlive this
 * one.
 */
#pragma once
#include "common/desktop.h"

class QtDesktop : public Desktop {
public:
    bool open_path(const QString& path) override;
    bool open_url(const QString& url) override;
    bool start_detached(const QString& program, const QStringList& args) override;
    QString last_error() const override { return last_error_; }

private:
    /* Written by start_detached() alone, which clears it before each start. */
    QString last_error_;
};
