/*
 * Derives and checks password digests. Both hash_password and verify_password decode the hex salt
 * to bytes and pass them to derive, so equal passwords and salts give equal hex text.
 */
#include "store/passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>

namespace {

int hex_value(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

bool is_blank(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

// The 32 output bytes become 64 lower-case hex digits. The iteration count is not part of the
// result, so changing PBKDF2_ITERATIONS would make digests stored earlier fail to verify.
QString derive(const QString& password, const QByteArray& salt) {
    const QByteArray pw = password.toUtf8();
    unsigned char out[32];
    const auto* salt_ptr = reinterpret_cast<const unsigned char*>(salt.isEmpty() ? "" : salt.constData());
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), salt_ptr, int(salt.size()), PBKDF2_ITERATIONS, EVP_sha256(),
                          int(sizeof out), out) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

}  // namespace

// "0A ff" gives the bytes 10 and 255. Blanks may stand between pairs but not inside one: "0 A"
// throws, as does a lone last digit. Empty text gives an empty salt.
QByteArray decode_salt(const QString& salt_hex) {
    // QByteArray::fromHex skips invalid characters silently, so the text is checked here.
    QByteArray out;
    qsizetype i = 0;
    const qsizetype n = salt_hex.size();
    while (i < n) {
        if (is_blank(salt_hex[i])) {
            ++i;
            continue;
        }
        if (i + 1 >= n) throw PasswordError("non-hexadecimal number found in fromhex() arg");
        const int hi = hex_value(salt_hex[i]), lo = hex_value(salt_hex[i + 1]);
        if (hi < 0 || lo < 0) throw PasswordError("non-hexadecimal number found in fromhex() arg");
        out.append(char(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::pair<QString, QString> hash_password(const QString& password, const std::optional<QString>& salt_hex) {
    QString salt_text;
    QByteArray salt;
    if (salt_hex) {
        salt_text = *salt_hex;
        salt = decode_salt(salt_text);
    } else {
        salt.resize(16);
        // A failed draw must stop here, or the password would be hashed with a salt that is not
        // random.
        if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
            throw std::runtime_error("no secure random bytes available");
        salt_text = QString::fromLatin1(salt.toHex());
    }
    return {salt_text, derive(password, salt)};
}

bool verify_password(const QString& password, const QString& salt_hex, const QString& digest_hex) {
    const QString computed = derive(password, decode_salt(salt_hex));
    const QByteArray a = computed.toUtf8(), b = digest_hex.toUtf8();
    // CRYPTO_memcmp takes a single length for both buffers, so unequal sizes must be turned away
    // first. The hex texts themselves are compared, so a stored digest in upper-case letters would
    // not match.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
