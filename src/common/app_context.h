#pragma once
#include <QString>

#include "common/clock.h"
#include "common/desktop.h"
#include "common/install_settings.h"
#include "common/prompter.h"
#include "store/db.h"
#include "store/row.h"

// What the program hands every window: the seams to the outside world.
struct AppServices {
    Prompter& prompter;
    Desktop& desktop;
    const Clock& clock;
    QString data_dir;
    InstallSettings settings;
};

// What every page gets: the database, the signed-in user and the services.
struct AppContext {
    DB& db;
    UserRecord user;
    Prompter& prompter;
    Desktop& desktop;
    const Clock& clock;
    QString data_dir;
    InstallSettings settings;

    AppContext(DB& d, UserRecord u, const AppServices& s)
        : db(d),
          user(std::move(u)),
          prompter(s.prompter),
          desktop(s.desktop),
          clock(s.clock),
          data_dir(s.data_dir),
          settings(s.settings) {}

    // The permission test for the signed-in user, asked afresh from the database.
    bool can(const QString& permission) const {
        const QByteArray k = permission.toUtf8();
        return db.has_permission(user, std::string_view(k.constData(), size_t(k.size())));
    }
    qint64 user_id() const { return user.integer(u"id"); }
    QString role() const { return user.text(u"role"); }
    bool is_admin() const { return role() == QLatin1String("admin"); }
};
