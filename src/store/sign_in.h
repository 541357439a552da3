#pragma once
#include <QString>
#include <optional>

#include "store/row.h"

class DB;

// Checks a login and password against the stored accounts: the login without surrounding
// blanks, letter case as stored, the password as typed, active accounts only. Returns the
// account's row.
std::optional<UserRecord> check_login(DB& db, const QString& login, const QString& password);
