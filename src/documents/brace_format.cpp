/*
 * Fills brace templates in one pass from left to right. format() copies plain text, cuts out each
 * field, asks the lookup for its value and hands value and format to format_value(). That parses
 * the format into a Spec and goes on to format_text() or format_integer(); the latter splits a
 * number into NumberParts, which layout_number() groups, signs and pads. An empty optional from
 * any step travels straight up, so one bad field voids the whole template. Text put in for a field
 * is not scanned again for braces.
 */
#include "documents/brace_format.h"

#include <QChar>
#include <QList>
#include <charconv>
#include <cmath>
#include <string>

namespace brace {
namespace {

using U32 = std::u32string;

// A width or precision this large would only build a huge text for a document line; such a
// field is treated as malformed.
constexpr int MAX_WIDTH = 1000;

// Work is done on code points, not UTF-16 units, so a character outside the basic plane counts
// once towards width and precision and is never cut in half.
U32 to_u32(const QString& s) {
    const QList<uint> ucs = s.toUcs4();
    return U32(ucs.cbegin(), ucs.cend());
}

QString from_u32(const U32& s) { return QString::fromUcs4(s.data(), qsizetype(s.size())); }

U32 ascii(const std::string& s) { return U32(s.cbegin(), s.cend()); }

bool is_align(char32_t c) { return c == U'<' || c == U'>' || c == U'^' || c == U'='; }

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A width or precision of -1 means none was given, and a zero character means the same for align,
// sign and grouping. parse_spec() puts the default into type when the format names none.
struct Spec {
    char32_t fill = U' ';
    char32_t align = 0;
    char32_t sign = 0;
    bool alternate = false;
    int width = -1;
    char32_t grouping = 0;
    int precision = -1;
    char32_t type = 0;
};

// Reads digits at `pos`; -1 when there are none, nothing when the number is too large.
std::optional<int> read_number(const U32& s, size_t& pos) {
    int value = -1;
    while (pos < s.size() && is_ascii_digit(s[pos])) {
        value = (value < 0 ? 0 : value * 10) + int(s[pos] - U'0');
        // Checked after every digit, so the value cannot overflow however long the digit run is:
        // 1000 passes, 1001 stops here.
        if (value > MAX_WIDTH) return std::nullopt;
        ++pos;
    }
    return value;
}

// [[fill]align][sign][#][0][width][grouping][.precision][type]; `number_default` tells whether
// the value aligns right (integers), which decides what the "0" flag does.
std::optional<Spec> parse_spec(const U32& s, char32_t default_type, bool number_default) {
    Spec spec;
    size_t pos = 0;
    const size_t n = s.size();
    bool fill_given = false;
    // The second character is tested first, so that an alignment sign can itself be the fill:
    // "<>5" pads with "<" on the left.
    if (n >= 2 && is_align(s[1])) {
        spec.fill = s[0];
        spec.align = s[1];
        fill_given = true;
        pos = 2;
    } else if (n >= 1 && is_align(s[0])) {
        spec.align = s[0];
        pos = 1;
    }
    if (pos < n && (s[pos] == U'+' || s[pos] == U'-' || s[pos] == U' ')) spec.sign = s[pos++];
    if (pos < n && s[pos] == U'#') {
        spec.alternate = true;
        ++pos;
    }
    // After an explicit fill the zero is no flag but the first digit of the width: "*>08" is fill
    // "*", width 8. With an alignment but no fill, as in "<05", the zero becomes the fill and the
    // alignment stays.
    if (!fill_given && pos < n && s[pos] == U'0') {
        spec.fill = U'0';
        if (!spec.align && number_default) spec.align = U'=';
        ++pos;
    }
    const auto width = read_number(s, pos);
    if (!width) return std::nullopt;
    spec.width = *width;
    if (pos < n && s[pos] == U',') {
        spec.grouping = U',';
        ++pos;
    }
    if (pos < n && s[pos] == U'_') {
        if (spec.grouping) return std::nullopt;
        spec.grouping = U'_';
        ++pos;
    }
    if (pos < n && s[pos] == U',' && spec.grouping == U'_') return std::nullopt;
    if (pos < n && s[pos] == U'.') {
        ++pos;
        const auto precision = read_number(s, pos);
        if (!precision || *precision < 0) return std::nullopt;
        spec.precision = *precision;
    }
    // At most one character may be left, and it is taken as the type even if unknown;
    // format_text() and format_integer() turn unknown types down.
    if (n - pos > 1) return std::nullopt;
    spec.type = pos < n ? s[pos] : default_type;
    // Either separator goes with decimal and real types; binary, octal and hexadecimal take "_"
    // only. Other types, among them s, c and n, cannot be grouped.
    if (spec.grouping) {
        switch (spec.type) {
            case U'd':
            case U'e':
            case U'f':
            case U'g':
            case U'E':
            case U'G':
            case U'%':
            case U'F':
                break;
            case U'b':
            case U'o':
            case U'x':
            case U'X':
                if (spec.grouping == U'_') break;
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }
    return spec;
}

U32 repeat(char32_t c, int count) { return count > 0 ? U32(size_t(count), c) : U32(); }

U32 pad(const U32& body, const Spec& spec, char32_t default_align) {
    // Without a width this is negative, so the body comes back as it is. A body longer than the
    // width is never cut.
    const int missing = spec.width - int(body.size());
    if (missing <= 0) return body;
    const char32_t align = spec.align ? spec.align : default_align;
    if (align == U'>') return repeat(spec.fill, missing) + body;
    // An odd number of fill characters puts the extra one on the right: 3 missing gives 1 before
    // and 2 after.
    if (align == U'^') return repeat(spec.fill, missing / 2) + body + repeat(spec.fill, missing - missing / 2);
    return body + repeat(spec.fill, missing);
}

std::optional<QString> format_text(const QString& value, const Spec& spec) {
    if (spec.type != U's') return std::nullopt;
    if (spec.sign || spec.alternate || spec.align == U'=' || spec.grouping) return std::nullopt;
    U32 text = to_u32(value);
    // The cut comes before the padding, so "6.3" turns "abcdef" into "abc" and three spaces.
    if (spec.precision >= 0 && int(text.size()) > spec.precision) text.resize(size_t(spec.precision));
    return from_u32(pad(text, spec, U'<'));
}

// Inserts the separator every `every` digits from the right; with `min_width`, zeros go in
// front first (and are grouped too) until the grouped text is at least that wide.
U32 group(U32 digits, char32_t separator, int every, int min_width) {
    // For 1234567 in threes, n is 7 and a separator goes in before i = 1 and i = 4, giving
    // 1,234,567.
    auto grouped = [&](const U32& d) {
        if (!separator) return d;
        U32 out;
        const size_t n = d.size();
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % size_t(every) == 0) out += separator;
            out += d[i];
        }
        return out;
    };
    U32 out = grouped(digits);
    // Zeros are added one at a time because a new digit may bring a separator with it. The result
    // can therefore pass the minimum by one: 1234 under "08," grows from 001,234 (7 wide) to
    // 0,001,234 (9 wide).
    while (int(out.size()) < min_width) {
        digits.insert(digits.begin(), U'0');
        out = grouped(digits);
    }
    return out;
}

// The number's parts: sign, prefix (0x...), the digits that group, and what follows them.
struct NumberParts {
    U32 sign, prefix, digits, rest;
};

std::optional<QString> layout_number(const NumberParts& parts, const Spec& spec, int every) {
    const int leading = int(parts.sign.size() + parts.prefix.size());
    int min_digits = 0;
    // Zero padding goes into the digits so that the zeros are grouped too; sign, prefix and rest
    // use up part of the width. 42 under "#06x" has the prefix 0x, so min_digits is 4 and the
    // result is 0x002a.
    if (spec.fill == U'0' && spec.align == U'=') min_digits = spec.width - leading - int(parts.rest.size());
    const U32 digits = group(parts.digits, spec.grouping, every, min_digits);
    const U32 number = digits + parts.rest;
    if (spec.align == U'=') {
        // Other fills go between the sign or prefix and the digits: -42 under "*=6" becomes
        // -***42. After zero padding nothing is missing any more, and repeat() returns an empty
        // text for a count of zero or less.
        const int missing = spec.width - leading - int(number.size());
        return from_u32(parts.sign + parts.prefix + repeat(spec.fill, missing) + number);
    }
    return from_u32(pad(parts.sign + parts.prefix + number, spec, U'>'));
}

U32 sign_of(bool negative, const Spec& spec) {
    if (negative) return U"-";
    if (spec.sign == U'+') return U"+";
    if (spec.sign == U' ') return U" ";
    return {};
}

std::string chars(double v, std::chars_format fmt, int precision) {
    // The size depends on MAX_WIDTH: precision is at most 1000, and a qint64 times 100 has at most
    // 21 digits before the point. Raising that limit needs a larger buffer.
    char buf[1600];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
    return std::string(buf, r.ptr);
}

// The text of a real number by type e, f, g or % (lower case; the caller raises the case).
std::string real_text(double v, char32_t type, int precision, bool alternate) {
    std::string out;
    if (type == U'e') {
        out = chars(v, std::chars_format::scientific, precision);
        // The point belongs before the exponent, so 100 under "#.0e" reads 1.e+02.
        if (alternate && precision == 0) out.insert(out.find('e'), ".");
        return out;
    }
    if (type == U'f') {
        out = chars(v, std::chars_format::fixed, precision);
        if (alternate && precision == 0) out += '.';
        return out;
    }
    // g: the exponent of the value written with precision p - 1 picks plain or scientific
    // notation; trailing zeros go unless the alternate form keeps them.
    const int p = precision == 0 ? 1 : precision;
    // The exponent is read after rounding, which can raise it: 9999999 with precision 6 becomes
    // 1.00000e+07, so exp is 7 and not 6. For 1200, exp is 3, so it is written plain with 6 - 1 -
    // 3 = 2 decimals as 1200.00 and then stripped to 1200.
    const std::string sci = chars(v, std::chars_format::scientific, p - 1);
    const int exp = std::stoi(sci.substr(sci.find('e') + 1));
    const bool plain = exp >= -4 && exp < p;
    out = plain ? chars(v, std::chars_format::fixed, p - 1 - exp) : sci;
    const size_t e = out.find('e');
    std::string mantissa = e == std::string::npos ? out : out.substr(0, e);
    const std::string exponent = e == std::string::npos ? std::string() : out.substr(e);
    // Zeros are dropped only when there is a point. Without that test, 100 with precision 3 would
    // shrink to 1.
    if (alternate) {
        if (mantissa.find('.') == std::string::npos) mantissa += '.';
    } else if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    return mantissa + exponent;
}

std::optional<QString> format_integer(qint64 value, const Spec& spec) {
    const char32_t t = spec.type;
    if (t == U'e' || t == U'E' || t == U'f' || t == U'F' || t == U'g' || t == U'G' || t == U'%') {
        // A double holds integers exactly only up to 2^53, so larger values may show other last
        // digits under the real types.
        double v = double(value);
        const char32_t lower = t == U'%' ? U'f' : char32_t(QChar::toLower(t));
        if (t == U'%') v *= 100;
        std::string text = real_text(std::fabs(v), lower, spec.precision < 0 ? 6 : spec.precision, spec.alternate);
        if (t == U'E' || t == U'G')
            for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (t == U'%') text += '%';
        // Only the leading digits may be grouped. 1234.50 splits into 1234 and .50, and a percent
        // sign or exponent stays in the second part.
        size_t digits_end = 0;
        while (digits_end < text.size() && std::isdigit(static_cast<unsigned char>(text[digits_end]))) ++digits_end;
        const NumberParts parts{
            sign_of(std::signbit(v), spec), {}, ascii(text.substr(0, digits_end)), ascii(text.substr(digits_end))};
        return layout_number(parts, spec, 3);
    }
    // From here on the types are integer ones or c, which take no precision: "{n:.2}" on an
    // integer has the default type d and is refused.
    if (spec.precision >= 0) return std::nullopt;
    if (t == U'c') {
        if (spec.sign || spec.alternate) return std::nullopt;
        if (value < 0 || value > 0x10FFFF) return std::nullopt;
        // The character goes into the rest part, so it is never grouped, yet it aligns right by
        // default as numbers do.
        return layout_number({{}, {}, {}, U32(1, char32_t(value))}, spec, 3);
    }
    int base = 10;
    U32 prefix;
    if (t == U'b')
        base = 2, prefix = U"0b";
    else if (t == U'o')
        base = 8, prefix = U"0o";
    else if (t == U'x')
        base = 16, prefix = U"0x";
    else if (t == U'X')
        base = 16, prefix = U"0X";
    else if (t != U'd' && t != U'n')
        return std::nullopt;
    if (!spec.alternate) prefix.clear();
    // Negating the lowest qint64 as a signed number would overflow. Unsigned subtraction wraps and
    // gives its magnitude, 9223372036854775808.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    char buf[80];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, base);
    std::string digits(buf, r.ptr);
    if (t == U'X')
        for (char& c : digits) c = char(std::toupper(static_cast<unsigned char>(c)));
    const NumberParts parts{sign_of(value < 0, spec), prefix, ascii(digits), {}};
    // Decimal digits group by three, the other bases by four: 0xABCDE under "_x" reads a_bcde.
    return layout_number(parts, spec, base == 10 ? 3 : 4);
}

}  // namespace

// The value's kind sets the defaults: text is type s, an integer type d. It also decides what a
// leading zero does: under "05" the text "42" becomes 42000, the integer 42 becomes 00042.
std::optional<QString> format_value(const Value& value, const QString& spec_text) {
    const U32 s = to_u32(spec_text);
    if (const auto* text = std::get_if<QString>(&value)) {
        const auto spec = parse_spec(s, U's', false);
        if (!spec) return std::nullopt;
        return format_text(*text, *spec);
    }
    const auto spec = parse_spec(s, U'd', true);
    if (!spec) return std::nullopt;
    return format_integer(std::get<qint64>(value), *spec);
}

std::optional<QString> format(const QString& tmpl, const Lookup& lookup) {
    const U32 s = to_u32(tmpl);
    const size_t n = s.size();
    U32 out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const char32_t c = s[i];
        // A closing brace that ends a field is consumed below, so one met here must be doubled. In
        // "{a}}}" the first closes the field and the other two give one literal brace.
        if (c == U'}') {
            if (i + 1 < n && s[i + 1] == U'}') {
                out += U'}';
                i += 2;
                continue;
            }
            return std::nullopt;
        }
        if (c != U'{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && s[i + 1] == U'{') {
            out += U'{';
            i += 2;
            continue;
        }
        // The field runs to the brace that closes it, counting braces nested inside.
        size_t j = i + 1;
        int depth = 1;
        for (; j < n; ++j) {
            if (s[j] == U'{')
                ++depth;
            else if (s[j] == U'}' && --depth == 0)
                break;
        }
        if (j >= n) return std::nullopt;
        const U32 field = s.substr(i + 1, j - i - 1);
        i = j + 1;
        if (field.find_first_of(U"{}") != U32::npos) return std::nullopt;  // nested field
        // npos is the largest size_t, so min() yields the earlier mark, or npos when there is
        // neither. A "!" after the colon belongs to the format, as the fill in "{n:!>5}".
        const size_t name_end = std::min(field.find(U':'), field.find(U'!'));
        const U32 name = field.substr(0, name_end);
        if (name_end != U32::npos && field[name_end] == U'!') return std::nullopt;  // conversion
        if (name.empty() || name.find_first_of(U".[") != U32::npos) return std::nullopt;
        bool positional = true;
        // Only a name made wholly of digits counts as positional; "{0a}" is looked up like any
        // other name.
        for (const char32_t ch : name) positional = positional && QChar::isDigit(ch);
        if (positional) return std::nullopt;
        const QString name_text = from_u32(name);
        const std::optional<Value> known = lookup(name_text);
        const Value v = known ? *known : Value(QLatin1Char('{') + name_text + QLatin1Char('}'));
        const auto formatted =
            format_value(v, name_end == U32::npos ? QString() : from_u32(field.substr(name_end + 1)));
        if (!formatted) return std::nullopt;
        out += to_u32(*formatted);
    }
    return from_u32(out);
}

}  // namespace brace
