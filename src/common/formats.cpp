/*
 * Turns typed and imported text into numbers and dates, and numbers back into text, without
 * consulting a locale. A decimal text passes two stages: decimal_literal checks the grammar and
 * yields plain ASCII, then std::from_chars converts it, so the conversion never meets a word such
 * as "inf" or a leading plus. Refused input comes back as an empty optional or an error text
 * rather than an exception. In the other direction to_chars_text produces the digits, and shortest
 * and fixed rearrange that text. Digit strings are handled as text, so their length is not bound
 * by an integer type.
 */
#include "common/formats.h"

#include <QDate>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace formats {
namespace {

// QChar::isDigit would also accept digits of other scripts; with this range the casts to char in
// the readers lose nothing.
bool is_ascii_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Checks blanks? [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)? blanks? on the
// trimmed text and returns its ASCII form without a leading "+", or nothing.
std::optional<std::string> decimal_literal(const QString& raw) {
    // Blanks go only from the ends. One inside the number stops the scan and is refused at the
    // end, so "1 500" is not a number, nor is the grouped output of fixed().
    const QString t = raw.trimmed();
    const qsizetype n = t.size();
    qsizetype i = 0;
    std::string out;
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        // std::from_chars accepts a leading minus but no leading plus, so a plus is skipped
        // without being copied.
        if (t[i] == QLatin1Char('-')) out.push_back('-');
        ++i;
    }
    qsizetype int_digits = 0;
    while (i < n && is_ascii_digit(t[i])) {
        out.push_back(char(t[i].unicode()));
        ++i;
        ++int_digits;
    }
    qsizetype frac_digits = 0;
    if (i < n && t[i] == QLatin1Char('.')) {
        out.push_back('.');
        ++i;
        while (i < n && is_ascii_digit(t[i])) {
            out.push_back(char(t[i].unicode()));
            ++i;
            ++frac_digits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and a lone sign do
    // not.
    if (int_digits == 0 && frac_digits == 0) return std::nullopt;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        out.push_back('e');
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            out.push_back(char(t[i].unicode()));
            ++i;
        }
        qsizetype exp_digits = 0;
        while (i < n && is_ascii_digit(t[i])) {
            out.push_back(char(t[i].unicode()));
            ++i;
            ++exp_digits;
        }
        // Without this, "1e" would get through: from_chars would take the 1 and stop before the
        // "e".
        if (exp_digits == 0) return std::nullopt;
    }
    // Whatever the grammar did not consume refuses the text: "12abc" stops at "a", "1.2.3" at the
    // second point.
    if (i != n) return std::nullopt;
    return out;
}

std::optional<double> parse_literal(const std::string& s) {
    double v = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as a signed zero; overflow is refused below as not finite.
        const auto e = s.find('e');
        // from_chars gives one error code for too large and too small and leaves v unchanged, so
        // the sign of the exponent tells them apart: "1e-400" gives 0.0, "-1e-400" gives -0.0 and
        // "1e400" gives nothing.
        const bool negative_exponent = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
        if (!negative_exponent) return std::nullopt;
        return s.front() == '-' ? -0.0 : 0.0;
    }
    if (ec != std::errc() || ptr != last) return std::nullopt;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

QString to_chars_text(double v, std::chars_format fmt, std::optional<int> precision) {
    // The largest double has 309 integer digits in fixed form, so with sign and point there is
    // room for 89 decimals. The result code is not examined, so a caller asking for more needs a
    // larger buffer first.
    char buf[400];
    auto res = precision ? std::to_chars(buf, buf + sizeof buf, v, fmt, *precision)
                         : std::to_chars(buf, buf + sizeof buf, v, fmt);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString group_integer_part(const QString& text) {
    // The minus stays out of the digit count; otherwise "-123" would get a space right after its
    // sign.
    qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype end = text.indexOf(QLatin1Char('.'));
    if (end < 0) end = text.size();
    QString out = text.left(start);
    const qsizetype digits = end - start;
    // A space goes before digit k when the digits still to come are a multiple of three.
    // "1234567.50" has 7 integer digits, so spaces fall at k = 1 (6 left) and k = 4 (3 left): "1
    // 234 567.50".
    for (qsizetype k = 0; k < digits; ++k) {
        // A no-break space: a comma between groups reads as a decimal comma to the people who
        // use the program, and a group never wraps away from the rest of its number.
        if (k > 0 && (digits - k) % 3 == 0) out += QChar(0x00A0);
        out += text[start + k];
    }
    out += text.mid(end);
    return out;
}

}  // namespace

std::optional<double> read_amount(const QString& text) {
    QString t = text;
    // A comma is always a decimal mark, never a group mark: "1,5" reads as 1.5, while "1,234.50"
    // becomes "1.234.50" and is refused for its second point.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    auto lit = decimal_literal(t);
    if (!lit) return std::nullopt;
    const auto v = parse_literal(*lit);
    if (!v || !within_bounds(*v)) return std::nullopt;
    return v;
}

// Only the magnitude is compared, so negative values pass; a caller that wants none must test the
// sign itself.
bool within_bounds(double value) { return std::isfinite(value) && std::fabs(value) <= MAX_AMOUNT; }

std::optional<double> read_amount_or(const QString& text, double empty_default) {
    // Only a blank field takes the default. Malformed text still gives nothing, so a typing error
    // is not silently replaced, and the default itself is not checked against MAX_AMOUNT.
    if (text.trimmed().isEmpty()) return empty_default;
    return read_amount(text);
}

std::optional<qint64> read_whole(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    // Catches both an empty text and a lone sign.
    if (i == t.size()) return std::nullopt;
    std::string digits;
    for (; i < t.size(); ++i) {
        if (!is_ascii_digit(t[i])) return std::nullopt;
        digits.push_back(char(t[i].unicode()));
    }
    qint64 v = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The digits are read without their sign, so the largest magnitude is 9223372036854775807 and
    // the negation below cannot overflow. Longer numbers are refused here.
    if (ec != std::errc()) return std::nullopt;
    return negative ? -v : v;
}

std::optional<qint64> read_whole_or(const QString& text, qint64 empty_default) {
    if (text.trimmed().isEmpty()) return empty_default;
    return read_whole(text);
}

QString shortest(double value) {
    // Infinities and NaN have no exponent part to take apart, so they leave before the split
    // below.
    if (!std::isfinite(value)) return to_chars_text(value, std::chars_format::general, std::nullopt);
    // Shortest digits and exponent come from the scientific form: "-d.ddde+XX".
    const QString sci = to_chars_text(value, std::chars_format::scientific, std::nullopt);
    const qsizetype e = sci.indexOf(QLatin1Char('e'));
    const int exponent = sci.mid(e + 1).toInt();
    // Exponents from -4 to 15 are written out in full: 0.0001 stays "0.0001", while 0.00001 keeps
    // the scientific form "1e-05".
    if (exponent < -4 || exponent > 15) return sci;
    const bool negative = sci.startsWith(QLatin1Char('-'));
    QString digits = sci.mid(negative ? 1 : 0, e - (negative ? 1 : 0));
    digits.remove(QLatin1Char('.'));
    QString out = negative ? QStringLiteral("-") : QString();
    if (exponent >= 0) {
        const qsizetype int_len = exponent + 1;
        // With fewer digits than integer places, zeros fill the gap: 1500 is "1.5e+03", digits
        // "15", int_len 4, giving "1500.0". Otherwise the point goes inside: 1234.5 has digits
        // "12345" and splits after four.
        if (digits.size() <= int_len) {
            out += digits + QString(int_len - digits.size(), QLatin1Char('0')) + QStringLiteral(".0");
        } else {
            out += digits.left(int_len) + QLatin1Char('.') + digits.mid(int_len);
        }
    } else {
        // An exponent of -2 needs one zero after the point: 0.05 is "5e-02" and becomes "0.05".
        out += QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return out;
}

QString field_text(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    // The stored type decides, not the value: an integer 5 gives "5", a real 5 gives "5.0".
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return shortest(value.toDouble());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return QString::fromLatin1(std::to_string(value.toLongLong()).c_str());
        case QMetaType::Bool:
            // QVariant's own text for a bool would be "true" or "false".
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        default:
            return value.toString();
    }
}

QString general6(double value) { return to_chars_text(value, std::chars_format::general, 6); }

QString fixed(double value, int decimals, bool grouped) {
    // Grouping works on the rounded text, so a carry into a new digit is counted: 999.999 with two
    // decimals becomes "1000.00" and then "1 000.00".
    QString text = to_chars_text(value, std::chars_format::fixed, decimals);
    return grouped ? group_integer_part(text) : text;
}

// Rounds by writing the text and reading it back, so the result agrees with what fixed(value, 2)
// shows. Multiplying by 100 would add an error of its own: 2.675 * 100 gives exactly 267.5 and
// would round up to 2.68.
double round2(double value) {
    if (!std::isfinite(value)) return value;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    double out = 0;
    std::from_chars(buf, res.ptr, out);
    return out;
}

// llround removes the error of the multiplication: 1.15 * 100 is slightly below 115, and
// truncation would lose a kopeck. The value must be finite; within MAX_AMOUNT the result fits
// qint64 easily.
qint64 kopecks(double value) { return std::llround(round2(value) * 100.0); }

QString strip_leading_zeros(const QString& digits) {
    // The scan stops before the last character, so "000" gives "0" and an empty text stays empty.
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == QLatin1Char('0')) ++i;
    return digits.mid(i);
}

int compare_digit_strings(const QString& a, const QString& b) {
    const QString x = strip_leading_zeros(a), y = strip_leading_zeros(b);
    // Without leading zeros the longer string is the larger number, and at equal length character
    // order is numeric order: "0099" against "100" compares 2 digits with 3 and gives -1. An empty
    // string sorts before "0".
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

QString increment_digit_string(const QString& digits) {
    // An empty string counts as 0 and gives "1". Padding is not restored, so "0041" becomes "42";
    // a caller that needs a fixed width pads the result.
    QString s = strip_leading_zeros(digits.isEmpty() ? QStringLiteral("0") : digits);
    qsizetype i = s.size() - 1;
    while (i >= 0) {
        if (s[i] == QLatin1Char('9')) {
            s[i] = QLatin1Char('0');
            --i;
        } else {
            s[i] = QChar(s[i].unicode() + 1);
            return s;
        }
    }
    // Reached only when each digit was a 9 and has turned to 0: "99" is now "00" and becomes
    // "100".
    return QLatin1Char('1') + s;
}

// Unlike read_amount, this does not apply MAX_AMOUNT; the value comes back however large, and the
// caller tests it with within_bounds. Exactly one of value and error is filled.
CsvNumber read_csv_number(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto lit = decimal_literal(t);
    if (!lit) {
        // nan, inf and infinity read as numbers only to be refused as amounts by the caller.
        QString word = t.toLower();
        const bool negative = word.startsWith(QLatin1Char('-'));
        // One sign at most is removed, so "+-inf" matches no word and is reported as text.
        if (negative || word.startsWith(QLatin1Char('+'))) word.remove(0, 1);
        if (word == QLatin1String("nan")) return {std::numeric_limits<double>::quiet_NaN(), {}};
        if (word == QLatin1String("inf") || word == QLatin1String("infinity")) {
            const double inf = std::numeric_limits<double>::infinity();
            return {negative ? -inf : inf, {}};
        }
        return {std::nullopt, QStringLiteral("«%1» не является числом").arg(text.trimmed())};
    }
    double v = 0;
    const char* first = lit->data();
    const char* last = first + lit->size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // The same split by exponent sign as in parse_literal, but overflow becomes an infinity
    // instead of nothing: "-1e999" gives minus infinity, "1e-999" gives 0.0.
    if (ec == std::errc::result_out_of_range) {
        const auto e = lit->find('e');
        const bool tiny = e != std::string::npos && e + 1 < lit->size() && (*lit)[e + 1] == '-';
        const bool minus = lit->front() == '-';
        if (tiny) return {minus ? -0.0 : 0.0, {}};
        const double inf = std::numeric_limits<double>::infinity();
        return {minus ? -inf : inf, {}};
    }
    if (ec != std::errc() || ptr != last)
        return {std::nullopt, QStringLiteral("«%1» не является числом").arg(text.trimmed())};
    return {v, {}};
}

namespace {

// Reads exactly `count` ASCII digits at `pos`.
std::optional<int> fixed_digits(const QString& t, qsizetype pos, int count) {
    // This length test lets iso_date_error ask for fixed positions in a text of any length.
    if (pos + count > t.size()) return std::nullopt;
    int v = 0;
    for (int k = 0; k < count; ++k) {
        const QChar c = t[pos + k];
        if (!is_ascii_digit(c)) return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

}  // namespace

std::optional<QString> iso_date_error(const QString& text) {
    const auto form = [&text] {
        return QStringLiteral("дата «%1» не в виде ГГГГ-ММ-ДД или ГГГГ-ММ-ДД ЧЧ:ММ:СС").arg(text);
    };
    const auto year = fixed_digits(text, 0, 4);
    const auto month = fixed_digits(text, 5, 2);
    const auto day = fixed_digits(text, 8, 2);
    // The order matters: a day read from positions 8 and 9 proves that the text has ten
    // characters, so indexes 4 and 7 exist. The text is not trimmed, so a leading blank is refused
    // here.
    if (!year || !month || !day || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')) return form();
    // A well-formed date that does not exist, such as 2023-02-30, gets its own message.
    if (!QDate::isValid(*year, *month, *day)) return QStringLiteral("в календаре нет дня «%1»").arg(text.left(10));
    if (text.size() == 10) return std::nullopt;
    if (text[10] != QLatin1Char(' ') && text[10] != QLatin1Char('T')) return form();
    const auto hour = fixed_digits(text, 11, 2);
    const auto minute = fixed_digits(text, 14, 2);
    // A minute read from positions 14 and 15 likewise proves that index 13 exists.
    if (!hour || !minute || text.size() < 16 || text[13] != QLatin1Char(':')) return form();
    int second = 0;
    qsizetype end = 16;
    if (text.size() > 16) {
        const auto sec = fixed_digits(text, 17, 2);
        if (text[16] != QLatin1Char(':') || !sec) return form();
        second = *sec;
        end = 19;
        if (text.size() > 19) {
            // An offset is refused by form: a "Z" right after the seconds fails here, one after a
            // fraction fails the test that the digits reach the end.
            if (text[19] != QLatin1Char('.')) return form();
            qsizetype k = 20;
            while (k < text.size() && is_ascii_digit(text[k])) ++k;
            const qsizetype digits = k - 20;
            if (digits < 1 || digits > 6 || k != text.size()) return form();
            end = k;
        }
    }
    if (end != text.size()) return form();
    // Ranges are checked after the form, so "25:00" is reported as an impossible time and "25:0"
    // as a wrong form. A leap second, 60, is refused.
    if (*hour > 23 || *minute > 59 || second > 59)
        return QStringLiteral("в сутках нет времени «%1»").arg(text.mid(11, end - 11));
    return std::nullopt;
}

std::optional<QString> read_form_date(const QString& text) {
    const QString t = text.trimmed();
    // Three runs of ASCII digits with one separator character between them.
    int parts[3] = {0, 0, 0};
    qsizetype lengths[3] = {0, 0, 0};
    QChar separators[2];
    qsizetype i = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (i >= t.size()) return std::nullopt;
            separators[k - 1] = t[i++];
        }
        const qsizetype start = i;
        // The limit of four digits keeps the sum small. A fifth digit is then taken for a
        // separator or left over at the end, and the tests below refuse it.
        while (i < t.size() && is_ascii_digit(t[i]) && i - start < 4)
            parts[k] = parts[k] * 10 + (t[i++].unicode() - '0');
        lengths[k] = i - start;
        if (lengths[k] == 0) return std::nullopt;
    }
    if (i != t.size() || separators[0] != separators[1]) return std::nullopt;
    int year = 0, month = 0, day = 0;
    // A four-digit first part means year first, and only with "-"; "2024.01.05" takes the other
    // branch and fails on the length of its first part.
    if (lengths[0] == 4 && separators[0] == QLatin1Char('-')) {
        if (lengths[1] > 2 || lengths[2] > 2) return std::nullopt;
        year = parts[0], month = parts[1], day = parts[2];
    } else {
        const QChar sep = separators[0];
        if (sep != QLatin1Char('.') && sep != QLatin1Char('/') && sep != QLatin1Char('-')) return std::nullopt;
        // The number of typed digits picks the century, not the value: "5.3.24" is 2024-03-05,
        // while "5.3.0024" is the year 24. A three-digit year is refused.
        if (lengths[0] > 2 || lengths[1] > 2 || (lengths[2] != 2 && lengths[2] != 4)) return std::nullopt;
        day = parts[0], month = parts[1], year = lengths[2] == 2 ? 2000 + parts[2] : parts[2];
    }
    if (year < 1 || !QDate::isValid(year, month, day)) return std::nullopt;
    const auto two = [](int v) { return QString(QLatin1Char(char('0' + v / 10))) + QLatin1Char(char('0' + v % 10)); };
    // Zero padding gives each part a fixed width, so the returned texts sort in date order.
    return QString::fromLatin1(std::to_string(year).c_str()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
           two(month) + QLatin1Char('-') + two(day);
}

}  // namespace formats
