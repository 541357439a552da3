#pragma once
#include <QString>

// The login the login window proposes: the last one signed in on this computer, kept in a
// private file of the data folder ("last_login"), not in the database, which other computers
// may share.
namespace last_login {

inline constexpr int MAX_LENGTH = 64;

// The login last signed in, or "admin" before the first sign-in (or when the file cannot be
// read or holds nothing usable).
QString proposed(const QString& data_dir);
// Remembers the login; a failure to write is not an error (the next start proposes the older one).
void remember(const QString& data_dir, const QString& login);

}  // namespace last_login
