#pragma once
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>
#include <utility>

// The stored salt was not valid hex text.
class PasswordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int PBKDF2_ITERATIONS = 200000;
// The shortest password an account may be given, in characters as typed.
constexpr int MIN_PASSWORD_LENGTH = 6;

// Passwords are counted in characters as typed, not in UTF-16 units.
inline qsizetype password_length(const QString& password) { return password.toUcs4().size(); }

// PBKDF2-HMAC-SHA256 over the UTF-8 password. Without a salt a new 16-byte one is drawn from
// a secure source. Returns (salt hex, digest hex), both lower case.
std::pair<QString, QString> hash_password(const QString& password, const std::optional<QString>& salt_hex = {});
// Compares in constant time. Throws PasswordError when the stored salt is not hex.
bool verify_password(const QString& password, const QString& salt_hex, const QString& digest_hex);
// Hex digits in either case, pairs optionally separated by blanks; anything else throws.
QByteArray decode_salt(const QString& salt_hex);
