#pragma once
// Every conversion between numbers and text goes through here. Locale-free: Qt sets the C
// locale from the environment, so printf-family functions and QString::number would write
// "2,67" under a Russian locale and round exact ties away from zero.
#include <QString>
#include <QVariant>
#include <optional>

namespace formats {

// The largest magnitude of an amount or quantity the program accepts: two rows of it still add
// up far below the range in which a double loses the kopecks.
inline constexpr double MAX_AMOUNT = 999999999999.99;

// True for a finite value whose magnitude is at most MAX_AMOUNT.
bool within_bounds(double value);

// Amount entry rule: every "," becomes ".", then one decimal number with optional blanks
// around it. Not a number, not finite (1e999) or beyond MAX_AMOUNT -> nullopt. An empty text
// is not a number.
std::optional<double> read_amount(const QString& text);
// The same, but a blank field takes the form's default.
std::optional<double> read_amount_or(const QString& text, double empty_default);

// Whole numbers (warranty days): blanks? [+-]? digits blanks?. Empty -> nullopt.
std::optional<qint64> read_whole(const QString& text);
std::optional<qint64> read_whole_or(const QString& text, qint64 empty_default);

// The CSV import's number reader: the text trimmed, each "," read as ".", then the amount
// grammar; nan, inf and infinity (any case, optional sign) and overflow are numbers too, so
// that the caller refuses them as amounts rather than as text. `error` says why a text is not
// a number.
struct CsvNumber {
    std::optional<double> value;
    QString error;
};
CsvNumber read_csv_number(const QString& text);
// The CSV import's date reader: YYYY-MM-DD, optionally followed by one blank or "T" and
// HH:MM, HH:MM:SS or HH:MM:SS.f (1 to 6 digits), a real calendar day and time, no offset.
// Returns why the text is refused, or nothing when it is a date.
std::optional<QString> iso_date_error(const QString& text);
// A date typed in the order form: ДД.ММ.ГГГГ or ДД.ММ.ГГ with ".", "/" or "-" (the same one
// both times; day and month of one or two digits), or ГГГГ-ММ-ДД; blanks around it ignored. A
// two-digit year is 2000 + the number. Returns the ISO text YYYY-MM-DD of a real calendar day,
// or nothing.
std::optional<QString> read_form_date(const QString& text);

// Shortest round-trip text with at least one decimal: 1500 -> "1500.0", 1e16 -> "1e+16".
QString shortest(double value);
// The field display rule: null -> "", integer -> digits, real -> shortest(), text as is.
QString field_text(const QVariant& value);

// General format, at most six significant digits: 1234567 -> "1.23457e+06", 12.0 -> "12".
QString general6(double value);

// Fixed decimals, half to even on the exact binary value; optional grouping of the integer
// digits by three with a no-break space (U+00A0): "1 234 567.50".
QString fixed(double value, int decimals, bool grouped = false);
inline QString money2(double value) { return fixed(value, 2); }

// The one money rule: rounds to two decimals half to even on the binary value (2.675 -> 2.67).
// Every amount written to a money column goes through here.
double round2(double value);
// The amount in whole kopecks after round2; money is compared by these.
qint64 kopecks(double value);

// Decimal digit strings (no sign): zeros in front dropped, compared by length then text.
QString strip_leading_zeros(const QString& digits);
int compare_digit_strings(const QString& a, const QString& b);
QString increment_digit_string(const QString& digits);

}  // namespace formats
