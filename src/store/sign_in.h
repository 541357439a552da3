#pragma once
#include <QString>
#include <optional>

#include "store/row.h"

class DB;
struct InstallSettings;

// Checks a login and password against the stored accounts: the login without surrounding
// blanks, letter case as stored, the password as typed, active accounts only. Returns the
// account's row.
std::optional<UserRecord> check_login(DB& db, const QString& login, const QString& password);

// The settings row by which a demo database marks itself: its known passwords are the point of
// it, so they are never asked to be replaced.
inline const QString DEMO_MARK_KEY = QStringLiteral("demo_database");
bool is_demo_database(DB& db);

// True when `password`, which has just signed an account in, is still the installation's
// built-in first-administrator password (outside a demo database): the account must get a new
// one before the main window opens.
bool must_replace_password(DB& db, const QString& password, const InstallSettings& settings);

// Gives the account a new password typed twice, by the employees page's rules (at least
// MIN_PASSWORD_LENGTH characters, both the same), and never the built-in one again. Returns the
// warning that refuses it (nothing written then), or nothing once it is stored and verified.
std::optional<QString> replace_first_password(DB& db, qint64 user_id, const QString& password, const QString& repeat,
                                              const InstallSettings& settings);
