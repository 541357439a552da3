/*
 * Pins down how numbers, amounts and dates become text and how typed or imported text is read
 * back. Most tests run a table of inputs and expected results through one function and stream the
 * row's text, so a failure names its case. The writers are compared as exact strings, down to the
 * sign of zero. The readers return an empty value for text they refuse, and the CSV and ISO date
 * readers also give a reason. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/formats.h"

using namespace formats;

// The fewest digits that read back as the same double, with ".0" added to whole numbers. The
// exponent form starts at 1e16 and below 0.0001. 12345678901234567 lies between two doubles and is
// stored as 12345678901234568, hence the last digit 8.
TEST(Formats, ShortestKeepsOneDecimal) {
    const std::pair<double, const char*> cases[] = {
        {1500, "1500.0"},
        {0, "0.0"},
        {99.5, "99.5"},
        {0.1, "0.1"},
        {123456789, "123456789.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {12345678901234567.0, "1.2345678901234568e+16"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {-0.0, "-0.0"},
        {-1500.25, "-1500.25"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::nan(""), "nan"},
    };
    // Comparing text also covers nan, which as a number is not equal even to itself.
    for (const auto& [v, expected] : cases) EXPECT_EQ(shortest(v), QString::fromLatin1(expected)) << expected;
}

// The type held decides the form: a whole number has no point, a double goes the way of
// shortest(), and an empty value gives empty text.
TEST(Formats, FieldTextByValueKind) {
    EXPECT_EQ(field_text(QVariant()), "");
    EXPECT_EQ(field_text(QVariant(qint64(14))), "14");
    EXPECT_EQ(field_text(QVariant(1500.0)), "1500.0");
    EXPECT_EQ(field_text(QVariant(QStringLiteral("ZT-0001"))), "ZT-0001");
}

// Six significant digits with trailing zeros dropped: 100 / 3 gives 33.3333. 123456 just fits,
// while 999999.5 rounds up to 1000000, which has seven digits and so turns into 1e+06.
TEST(Formats, GeneralSixDigits) {
    const std::pair<double, const char*> cases[] = {
        {1, "1"},
        {12.0, "12"},
        {30.0, "30"},
        {2.5, "2.5"},
        {0.25, "0.25"},
        {3.5, "3.5"},
        {0.125, "0.125"},
        {1234567, "1.23457e+06"},
        {100.0 / 3, "33.3333"},
        {123456, "123456"},
        {999999.5, "1e+06"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-0.0, "-0"},
        {1.5 + 2, "3.5"},
    };
    for (const auto& [v, expected] : cases) EXPECT_EQ(general6(v), QString::fromLatin1(expected)) << expected;
}

TEST(Formats, FixedHalfToEvenOnTheBinaryValue) {
    struct Case {
        double v;
        int decimals;
        bool grouped;
        const char* expected;
    };
    const Case cases[] = {
        {0.125, 2, false, "0.12"},
        {0.375, 2, false, "0.38"},
        {2.675, 2, false, "2.67"},
        {1.005, 2, false, "1.00"},
        {-0.001, 2, false, "-0.00"},
        {2.5, 0, false, "2"},
        {3.5, 0, false, "4"},
        {0.5, 0, false, "0"},
        {-2.5, 0, false, "-2"},
        // Groups of three split by a no-break space; the decimal point stays.
        {1234567.5, 0, true, "1\u00A0234\u00A0568"},
        {12345.678, 2, true, "12\u00A0345.68"},
        {-1234.5, 2, true, "-1\u00A0234.50"},
        {999.5, 0, true, "1\u00A0000"},  // rounded first, then grouped
        {548650, 0, true, "548\u00A0650"},
        {9144.17, 2, true, "9\u00A0144.17"},
        {1250, 2, false, "1250.00"},
        {-500, 2, false, "-500.00"},
        {123, 2, true, "123.00"},
        {-123456, 0, true, "-123\u00A0456"},
        {-0.001, 2, true, "-0.00"},
        {1e11, 2, true, "100\u00A0000\u00A0000\u00A0000.00"},
    };
    // The expected text is read as UTF-8, where the no-break space takes two bytes; read as
    // Latin-1 it would become two characters.
    for (const Case& c : cases)
        EXPECT_EQ(fixed(c.v, c.decimals, c.grouped), QString::fromUtf8(c.expected)) << c.expected;
}

// Amounts in hundredths follow the same rounding: 10.125 is an exact tie and gives 1012, while
// -2.675 is stored nearer to zero and gives -267. The tiny remainder of 0.1 + 0.2 - 0.3 vanishes.
TEST(Formats, RoundTwoDecimals) {
    EXPECT_EQ(kopecks(10.125), 1012);
    EXPECT_EQ(kopecks(46.650000000000006), 4665);
    EXPECT_EQ(kopecks(0.1 + 0.2 - 0.3), 0);
    EXPECT_EQ(kopecks(-2.675), -267);
    // The bound itself is still allowed; 1e12 already lies beyond it.
    EXPECT_TRUE(within_bounds(MAX_AMOUNT));
    EXPECT_FALSE(within_bounds(1e12));
    EXPECT_FALSE(within_bounds(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(round2(2 * 1500 * 10 / 100.0), 300.0);
    EXPECT_EQ(round2(2.675), 2.67);
    EXPECT_EQ(round2(0.125), 0.12);
    EXPECT_EQ(round2(0.375), 0.38);
}

// An amount may have spaces around it, a sign, an exponent and one decimal separator, either comma
// or point. Too small a number becomes zero, as 1e-400 does, while one too large is refused.
TEST(Formats, AmountEntryRule) {
    const std::pair<const char*, double> accepted[] = {
        {"1,5", 1.5},
        {" 1.5 ", 1.5},
        {"1500,50", 1500.5},
        {"+1", 1},
        {"1e3", 1000},
        {"1.", 1},
        {".5", 0.5},
        {"-2,25", -2.25},
        {"1E-2", 0.01},
        {"1e-400", 0.0},
        {"999999999999.99", 999999999999.99},
        {"-999999999999,99", -999999999999.99},
    };
    for (const auto& [text, v] : accepted) {
        const auto r = read_amount(QString::fromUtf8(text));
        ASSERT_TRUE(r.has_value()) << text;
        EXPECT_EQ(*r, v) << text;
    }
    const auto minus_zero = read_amount(QStringLiteral("-0"));
    ASSERT_TRUE(minus_zero);
    // -0 equals 0 in a comparison, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(*minus_zero));
    EXPECT_EQ(shortest(*minus_zero), "-0.0");

    // Grouped digits are refused and not guessed at: "1,500.00" and "1.500,00" would need a rule
    // for which sign is the decimal one. Digits of other scripts are refused too. The last entry
    // is half a hundredth above the largest amount accepted earlier, so the bound holds before any
    // rounding.
    const char* refused[] = {"1 500", "1.500,00", "1,500.00", "0x10", "1_500", "１２", "١٢", "nan", "inf", "1e999", "",
                             " ", ".", "e5", "1e", "--1", "1.2.3",
                             // beyond the amount bound
                             "1e308", "1e200", "1000000000000", "-1e13", "999999999999.995"};
    for (const char* text : refused) EXPECT_FALSE(read_amount(QString::fromUtf8(text)).has_value()) << text;

    // The fallback stands in for a blank field only. Text that is no amount still gives an empty
    // result, so a typing error is not silently replaced by 7.
    EXPECT_EQ(read_amount_or(QStringLiteral("  "), 7.0), 7.0);
    EXPECT_FALSE(read_amount_or(QStringLiteral("abc"), 7.0).has_value());
}

TEST(Formats, WholeNumbers) {
    EXPECT_EQ(read_whole(QStringLiteral(" 14 ")), 14);
    EXPECT_EQ(read_whole(QStringLiteral("+14")), 14);
    EXPECT_EQ(read_whole(QStringLiteral("-3")), -3);
    // "14.0" is refused although its value is whole. The twenty nines exceed 64 bits and are
    // refused, not wrapped round.
    for (const char* text : {"14.0", "14.5", "1_4", "١٤", "", "+", "1e2", "99999999999999999999"})
        EXPECT_FALSE(read_whole(QString::fromUtf8(text)).has_value()) << text;
    EXPECT_EQ(read_whole_or(QString(), 0), 0);
}

// Digit strings are compared by value, not as text: "0010" is greater than "9", and "0009" equals
// it. Incrementing carries through the digits and does not keep the width, so "0099" becomes
// "100". Twenty nines show that the length is not bound to a 64-bit integer.
TEST(Formats, DigitStrings) {
    EXPECT_EQ(compare_digit_strings("0010", "9"), 1);
    EXPECT_EQ(compare_digit_strings("0009", "9"), 0);
    EXPECT_EQ(increment_digit_string("0099"), "100");
    EXPECT_EQ(increment_digit_string("99999999999999999999"), "100000000000000000000");
}

// This reader takes more than the amount field does: infinity and nan are values here, and 1e999
// becomes infinity where read_amount refuses it.
TEST(Formats, CsvNumberReader) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, double> numbers[] = {
        {"1500,50", 1500.5}, {"1500.50", 1500.5}, {" 99.99 ", 99.99}, {"-5", -5},    {"inf", inf},
        {"-Infinity", -inf}, {"+INF", inf},       {"1e999", inf},     {"1e-999", 0}, {"-0", -0.0},
    };
    for (const auto& [text, expected] : numbers) {
        const CsvNumber n = read_csv_number(QString::fromUtf8(text));
        ASSERT_TRUE(n.value) << text;
        EXPECT_EQ(*n.value, expected) << text;
    }
    EXPECT_TRUE(std::isnan(*read_csv_number("NaN").value));
    EXPECT_TRUE(std::signbit(*read_csv_number("-0").value));
    for (const char* text : {"1 500", "1_500", "", "0x10", "１２", "1.500,00", "nanx", "e5"}) {
        const CsvNumber n = read_csv_number(QString::fromUtf8(text));
        EXPECT_FALSE(n.value) << text;
        // The reason quotes the refused text without its outer spaces, so the user can find it in
        // the imported data.
        EXPECT_TRUE(n.error.contains(QString::fromUtf8(text).trimmed())) << n.error.toStdString();
    }
}

// An empty result means the text is a valid date. A time may follow after one space or a capital
// T; it needs hours and minutes, while seconds and a fraction of three or six digits may be added.
// Time zones are refused, and the day must exist: 2024-02-29 passes, 2025-02-30 does not.
TEST(Formats, IsoDateReader) {
    for (const char* ok :
         {"2025-03-14", "2025-03-14 09:30:05", "2025-03-14T09:30:05", "2025-03-14T09:30", "2025-03-14 09:30:05.123",
          "2025-03-14 09:30:05.123456", "2024-02-29", "2025-03-14 23:59:59"})
        EXPECT_FALSE(iso_date_error(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"2025-03-14T09", "2025-03-14T0930", "20250314", "2025-W11-5", "2025-03-14T09:30:05Z",
                            "2025-03-14T01:00:00+05:00", "2025-3-14", "14.03.2025", "2025-03", "2025-03-14x",
                            "2025-02-30", "2025-03-14T24:00:00", "2025-03-14 09:60", "2025-03-14 09:30:05.1234567",
                            "2025-03-14  09:30", "2025-03-14t09:30", "2025-03-14 09:30:05.", "", "２０２５-03-14"}) {
        const auto why = iso_date_error(QString::fromUtf8(bad));
        ASSERT_TRUE(why) << bad;
        EXPECT_FALSE(why->isEmpty());
    }
}

// The result is in year-month-day form with zeros filled in. The year may come first only with
// hyphens; otherwise the day leads, and the same separator must stand in both places. A two-digit
// year counts from 2000, so 31.12.99 becomes 2099-12-31.
TEST(Formats, DateTypedInTheOrderForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"2026-12-21", "2026-12-21"},
        {" 2026-12-21 ", "2026-12-21"},
        {"2026-1-5", "2026-01-05"},
        {"21.12.2026", "2026-12-21"},
        {"1.2.2026", "2026-02-01"},
        {"21.12.26", "2026-12-21"},
        {"01.01.00", "2000-01-01"},
        {"31.12.99", "2099-12-31"},
        {"21/12/2026", "2026-12-21"},
        {"21-12-2026", "2026-12-21"},
        {"21-12-26", "2026-12-21"},
        {"29.02.2024", "2024-02-29"},
        {"29.02.2026", nullptr},  // no such day
        {"31.04.2026", nullptr},
        {"2026-13-01", nullptr},
        {"00.01.2026", nullptr},
        {"12/21/2026", nullptr},  // month 21
        {"21.12/2026", nullptr},  // two separators
        {"21.12.026", nullptr},   // a three-digit year
        {"21.12.20265", nullptr},
        {"2026/12/21", nullptr},
        {"2026-12-21 10:30", nullptr},
        {"21 12 2026", nullptr},
        {"21..12.2026", nullptr},
        {"00.00.0000", nullptr},
        {"завтра", nullptr},
        {"21.12", nullptr},
        {"2026", nullptr},
        {"", nullptr},
        {"２１.12.2026", nullptr},
    };
    for (const auto& [typed, stored] : cases) {
        const auto r = read_form_date(QString::fromUtf8(typed));
        // A null expected text marks a row that must be refused.
        if (stored)
            EXPECT_EQ(r, std::optional<QString>(QString::fromLatin1(stored))) << typed;
        else
            EXPECT_FALSE(r) << typed << " -> " << r.value_or(QString()).toStdString();
    }
}
