/*
 * Checks a sign-in against the users table and handles the change of the first password.
 * check_login finds the active account and verifies the password with its stored salt and hash.
 * must_replace_password then compares the typed text with the installation's setting, and
 * replace_first_password stores a new salt and hash and reads them back.
 */
#include "store/sign_in.h"

#include "common/install_settings.h"
#include "store/db.h"
#include "store/passwords.h"

// An unknown login, an inactive account and a wrong password all give the same empty result.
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

bool is_demo_database(DB& db) {
    return db.scalar("SELECT value FROM settings WHERE key = ?", {DEMO_MARK_KEY}).toString() == QLatin1String("1");
}

// The database is asked only when the passwords are equal.
bool must_replace_password(DB& db, const QString& password, const InstallSettings& settings) {
    return password == settings.initial_admin_password && !is_demo_database(db);
}

std::optional<QString> replace_first_password(DB& db, qint64 user_id, const QString& password, const QString& repeat,
                                              const InstallSettings& settings) {
    if (password_length(password) < MIN_PASSWORD_LENGTH)
        return QStringLiteral("Пароль должен содержать минимум 6 символов.");
    if (password != repeat) return QStringLiteral("Пароли не совпадают.");
    if (password == settings.initial_admin_password)
        return QStringLiteral("Новый пароль должен отличаться от пароля первого входа.");
    // Salt and hash go into one UPDATE, because a hash can be verified only with the salt it was
    // made with.
    const auto [salt, digest] = hash_password(password);
    db.exec("UPDATE users SET password_salt = ?, password_hash = ? WHERE id = ?", {salt, digest, user_id});
    // The control check reads what was stored, as the employees page does.
    const auto stored = db.one("SELECT password_salt, password_hash FROM users WHERE id = ?", {user_id});
    bool verified = false;
    try {
        // `stored` is empty when no account has this id, which also counts as a failed check.
        verified = stored && verify_password(password, stored->text(u"password_salt"), stored->text(u"password_hash"));
    } catch (const PasswordError&) {
        verified = false;
    }
    if (!verified) return QStringLiteral("Пароль записан, но контрольная проверка не прошла.");
    return std::nullopt;
}
