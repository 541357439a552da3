#include "store/sign_in.h"

#include "store/db.h"
#include "store/passwords.h"

std::optional<UserRecord> check_login(DB& db, const QString& login, const QString& password) {
    auto user = db.one("SELECT * FROM users WHERE username = ? AND active = 1", {login.trimmed()});
    if (!user) return std::nullopt;
    try {
        if (verify_password(password, user->text(u"password_salt"), user->text(u"password_hash"))) return user;
    } catch (const PasswordError&) {
        // A damaged salt refuses the sign-in like a wrong password.
    }
    return std::nullopt;
}
