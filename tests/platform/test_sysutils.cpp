// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sysutils.h"

#include "table.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <cstdio>

namespace {

// Checks the parsing, formatting, narrowing and division of numbers in long double, along with
// trimming and a folder test. Tables drive most of it: a _data method fills the columns that the
// method of the same name fetches row by row. Parsing and formatting share one process-wide
// decimal separator, so tests set it before the call and cleanup puts the point back. Failures are
// checked by exception type and exact message. The program also serves as its own helper, since
// main becomes a locale probe when separatorFromLocale starts it with ProbeVariable set.
QString Hex(long double value) {
    char buffer[64];
    // Hexadecimal output loses no bits, so two numbers give the same text only when they are
    // equal, and -0 differs from 0.
    std::snprintf(buffer, sizeof buffer, "%La", value);
    return QString::fromLatin1(buffer);
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// QCOMPARE on floating types is fuzzy; these must match to the last bit.
#define COMPARE_EXACT(actual, expected) QCOMPARE(Hex(actual), Hex(expected))

// Set by separatorFromLocale for the child process and looked for by main. If it were set in the
// environment of a normal run, no test would run.
const char* const ProbeVariable = "PELLARIN_SEPARATOR_PROBE";

} // namespace

class TestSysutils : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row, also after a failed one, so a comma set by one row
    // cannot leak into the next.
    void cleanup() { SetDecimalSeparator('.'); }

    void directoryExists();
    void trim_data();
    void trim();
    void strToInt_data();
    void strToInt();
    void strToIntRejects_data();
    void strToIntRejects();
    void intToStr();

    void strToFloat_data();
    void strToFloat();
    void strToFloatRejects_data();
    void strToFloatRejects();

    void formatFloat_data();
    void formatFloat();
    void formatFloatRejectsUnknownPattern();
    void plainDecimal_data();
    void plainDecimal();
    void formatSingle_data();
    void formatSingle();
    void floatToStr_data();
    void floatToStr();

    void commaSeparator();
    void separatorFromLocale_data();
    void separatorFromLocale();

    void toSingle_data();
    void toSingle();
    void toDouble_data();
    void toDouble();
    void divide_data();
    void divide();
    void divideRaises_data();
    void divideRaises();
};

void TestSysutils::directoryExists() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // Opening for writing is what creates the file, which gives a path that exists but is no
    // folder.
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(DirectoryExists(dir.filePath("folder").toStdString()));
    QVERIFY(!DirectoryExists(dir.filePath("file").toStdString()));
    QVERIFY(!DirectoryExists(dir.filePath("nothing").toStdString()));
}

void TestSysutils::trim_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    Row("header line", QByteArray("ANALGESIC\n"), QByteArray("ANALGESIC"));
    Row("inner blanks kept", QByteArray(" \t a b\r\n"), QByteArray("a b"));
    // Bytes from 0 up to the blank are cut at both ends, not just the usual white space.
    Row("control bytes", QByteArray("\x01x\x1f", 3), QByteArray("x"));
    // Without the length the array would end at its first byte and hold nothing.
    Row("nul byte", QByteArray("\0x", 2), QByteArray("x"));
    Row("only blanks", QByteArray(" \n\t "), QByteArray(""));
    Row("empty", QByteArray(""), QByteArray(""));
    // C2 A0 is a no-break space in UTF-8 and stays. Bytes from 80 up are negative where char is
    // signed, so a signed comparison with the blank would wrongly cut them.
    Row("high bytes kept", QByteArray("\xc2\xa0x\x7f"), QByteArray("\xc2\xa0x\x7f"));
}

void TestSysutils::trim() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(Trim(text.toStdString())), expected);
}

void TestSysutils::strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    Row("plain", "500", 500);
    Row("leading spaces and sign", "  -17", -17);
    Row("plus", "+20", 20);
    Row("leading zeros", "007", 7);
    Row("dollar hex", "$1F", 31);
    Row("0x hex", "0x1f", 31);
    Row("negative hex", "-$10", -16);
    Row("zero", "0", 0);
    Row("max", "2147483647", 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, and the literal would take
    // a wider type than the column's.
    Row("min", "-2147483648", (-2147483647 - 1));
    // The magnitude 80000000 is one above the largest int and is valid only with the minus sign;
    // without it the same digits are rejected.
    Row("min hex", "-$80000000", (-2147483647 - 1));
}

void TestSysutils::strToInt() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(StrToInt(text.toStdString()), expected);
}

void TestSysutils::strToIntRejects_data() {
    QTest::addColumn<QString>("text");
    Row("empty", "");
    Row("blank", "  ");
    Row("sign only", "-");
    // Blanks are accepted before the number but not after it, unlike in StrToFloat, which takes
    // them on both sides.
    Row("trailing blank", "12 ");
    Row("tab", "\t5");
    Row("fraction", "1.5");
    Row("word", "ten");
    Row("space after sign", "- 5");
    Row("hex prefix only", "0x");
    Row("dollar only", "$");
    Row("hex digit in decimal", "1F");
    Row("above max", "2147483648");
    Row("below min", "-2147483649");
    // Must raise and not wrap round to -2147483648.
    Row("hex above max", "$80000000");
    // These 23 digits exceed 64 bits too, so a check made only after adding up the digits in a
    // wide integer would come too late.
    Row("far too long", "99999999999999999999999");
}

// The message quotes the text as given, blanks and tabs included, so nothing may be trimmed from
// it before the error is raised.
void TestSysutils::strToIntRejects() {
    QFETCH(QString, text);
    QCOMPARE(Raised<EConvertError>([&] { StrToInt(text.toStdString()); }),
             "'" + text + "' is not a valid integer value");
}

void TestSysutils::intToStr() {
    QCOMPARE(Q(IntToStr(0)), "0");
    QCOMPARE(Q(IntToStr(-520)), "-520");
    // The smallest 64-bit value has no positive counterpart, so it cannot be formatted by negating
    // it first in a signed type.
    QCOMPARE(Q(IntToStr(-9223372036854775807LL - 1)), "-9223372036854775808");
}

void TestSysutils::strToFloat_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<long double>("expected");
    Row("between spaces", "  5  ", 5.0L);
    Row("exponent", "2e1", 20.0L);
    // A separator with no digits on either side counts as zero, though an empty text or a lone
    // sign is rejected.
    Row("lone separator", ".", 0.0L);
    Row("no integer digits", ".5", 0.5L);
    Row("no fraction digits", "5.", 5.0L);
    Row("negative", "-2.5", -2.5L);
    Row("plus", "+3", 3.0L);
    Row("signed exponent", " -.5E+1 ", -5.0L);
    Row("negative exponent", "25e-2", 0.25L);
    // An exponent mark without digits is accepted and counts as exponent zero.
    Row("exponent without digits", "1e", 1.0L);
    // The sign of zero survives parsing, and the hex comparison would show its loss.
    Row("negative zero", "-0", -0.0L);
    // Values that digit-by-digit arithmetic gets wrong in the last bit.
    Row("tenth", "0.1", 0.1L);
    Row("pi", "3.14159265358979323846264338327950288", 3.14159265358979323846264338327950288L);
    Row("thirty digits", "123456789012345678901234567890", 123456789012345678901234567890.0L);
    Row("long fraction", "0.000000000000000000000000000000123456789", 1.23456789e-31L);
    Row("near max", "1.18973149535723176502e4932", 1.18973149535723176502e4932L);
    // The smallest positive extended value is about 3.6e-4951, so this text rounds to a single
    // bit.
    Row("denormal", "4e-4951", 4e-4951L);
    // Too small a number becomes zero quietly, while too large a one raises, as in the table of
    // rejected texts.
    Row("underflow", "1e-5000", 0.0L);
    // The zero digits decide, whatever the exponent. With a digit of 1 an exponent of this size is
    // an error.
    Row("zero with huge exponent", "0e99999999999999999999", 0.0L);
}

void TestSysutils::strToFloat() {
    QFETCH(QString, text);
    QFETCH(long double, expected);
    COMPARE_EXACT(StrToFloat(text.toStdString()), expected);
}

void TestSysutils::strToFloatRejects_data() {
    QTest::addColumn<QString>("text");
    Row("empty", "");
    Row("blank", "   ");
    Row("leading tab", "\t5");
    Row("trailing tab", "5\t");
    Row("comma", "1,5");
    Row("grouping", "1,000.5");
    Row("space grouping", "1 000");
    Row("second separator", "1.2.3");
    Row("word", "five");
    Row("sign only", "-");
    Row("space after sign", "- 5");
    Row("exponent only", "e5");
    Row("fractional exponent", "1e5.5");
    Row("two exponents", "1e5e5");
    // The C library's strtold accepts hex, inf and nan, so leaving the syntax to it alone would
    // let this row and the two after it through.
    Row("hex", "0x10");
    Row("infinity", "inf");
    Row("nan", "nan");
    // The largest extended value is about 1.18973e4932, so this lies just outside the range.
    Row("beyond extended range", "1.2e4932");
    Row("huge exponent", "1e99999999999999999999");
}

void TestSysutils::strToFloatRejects() {
    QFETCH(QString, text);
    QCOMPARE(Raised<EConvertError>([&] { StrToFloat(text.toStdString()); }),
             "'" + text + "' is not a valid floating point value");
}

// The value is first taken to 18 significant digits and then rounded at the pattern's last place,
// halves going away from zero. Thus 0.125 gives 0.13 with two decimals. The single 0.325 is really
// 0.32499998..., so it gives 0.32. Trailing zeros are dropped, and a result that rounds to zero
// loses its minus sign. The pattern with a 0 before the point writes at least one integer digit;
// the other writes .5 for a half and nothing at all for zero. From 1e18 on, the pattern gives way
// to an exponent.
void TestSysutils::formatFloat_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("expected");
    struct Case {
        const char* name;
        long double value;
        const char* dose;
        const char* drip;
    };
    // Columns: "##0.##" and "###.###".
    const Case cases[] = {
        {"zero", 0.0L, "0", ""},
        {"negative zero", -0.0L, "0", ""},
        {"half", 0.5L, "0.5", ".5"},
        {"two", 2.0L, "2", "2"},
        {"eighth", 0.125L, "0.13", ".125"},
        {"sixteenth", 0.0625L, "0.06", ".063"},
        {"tiny", 0.0004L, "0", ""},
        {"tiny negative", -0.0004L, "0", ""},
        {"integer part kept whole", 1234.5L, "1234.5", "1234.5"},
        {"negative", -2.5L, "-2.5", "-2.5"},
        {"single 0.325", static_cast<double>(0.325f), "0.32", ".325"},
        {"rounds up to a unit", 0.9996L, "1", "1"},
        {"carry through nines", 999.9999L, "1000", "1000"},
        {"negative half rounds away", -0.0625L, "-0.06", "-.063"},
        {"just below 1e18", 999999999999999999.0L, "999999999999999999", "999999999999999999"},
        {"1e18 in general format", 1e18L, "1E18", "1E18"},
        {"negative large", -1.5e20L, "-1.5E20", "-1.5E20"},
        {"infinity", INFINITY, "INF", "INF"},
    };
    // One case yields two rows, so both patterns are tried on the same value.
    for (const Case& row : cases) {
        QTest::addRow("%s ##0.##", row.name) << "##0.##" << row.value << row.dose;
        QTest::addRow("%s ###.###", row.name) << "###.###" << row.value << row.drip;
    }
    // 1.005 is stored as 1.00499999...; its 18 digits end in a half, which goes up.
    Row("18 digits decide", "##0.##", 1.005L, "1.01");
    Row("file two", "##0.###", 2.0L, "2");
    Row("file two and a half", "##0.###", 2.5L, "2.5");
    Row("file quarter", "##0.###", 0.25L, "0.25");
    Row("file third", "##0.###", 1.0L / 3, "0.333");
    Row("file tiny", "##0.###", 0.0001L, "0");
    Row("file rounding", "##0.###", 1.23456L, "1.235");
    Row("file half of last place", "##0.###", 0.0005L, "0.001");
}

void TestSysutils::formatFloat() {
    QFETCH(QString, pattern);
    QFETCH(long double, value);
    QFETCH(QString, expected);
    QCOMPARE(Q(FormatFloat(pattern.toStdString(), value)), expected);
}

// A pattern outside the supported set raises an error instead of being formatted approximately.
// Grouping is refused, and so is a # after a 0 in the integer part.
void TestSysutils::formatFloatRejectsUnknownPattern() {
    QCOMPARE(Raised<Exception>([] { FormatFloat("#,##0.00", 1); }),
             "'#,##0.00' is not a valid number pattern");
    QCOMPARE(Raised<Exception>([] { FormatFloat("#0#.#", 1); }),
             "'#0#.#' is not a valid number pattern");
}

// The result keeps the digits that were typed and moves only the separator, so no precision is
// lost to a floating type: 25e-4 becomes 0.0025, and 0.123456789 keeps its nine decimals. Text
// that is no number, or whose written-out form is too long, gives an empty string and not an
// exception.
void TestSysutils::plainDecimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    Row("as it is", "0.0025", ".", "0.0025");
    Row("an exponent written out", "25e-4", ".", "0.0025");
    Row("a large exponent", "1.5E3", ".", "1500");
    Row("blanks and a plus sign", "  +1.23456 ", ".", "1.23456");
    Row("negative", "-0.5", ".", "-0.5");
    Row("leading and trailing zeros", "007.5000", ".", "7.5");
    Row("a lone separator", ".", ".", "0");
    Row("negative zero", "-0.00", ".", "0");
    Row("a separator at the end", "5.", ".", "5");
    Row("a separator first", ".5", ".", "0.5");
    Row("more digits than single precision holds", "0.123456789", ".", "0.123456789");
    Row("comma", "0,0025", ",", "0,0025");
    Row("the other separator", "0,5", ".", "");
    Row("no number", "abc", ".", "");
    Row("longer than allowed", "1e-30", ".", "");
    // 1e-17 takes two characters for "0." and 17 decimals, which is exactly the 19 that the test
    // allows; 1e-30 would take 32.
    Row("as long as allowed", "1e-17", ".", "0.00000000000000001");
}

void TestSysutils::plainDecimal() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    // The separator must be in place before the call, as it governs both the reading of the text
    // and the writing of the result.
    SetDecimalSeparator(separator.at(0).toLatin1());
    QTEST(Q(PlainDecimal(text.toStdString(), 19)), "expected");
}

void TestSysutils::formatSingle_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    // What the pattern writes where that reads back as the value, byte for byte.
    Row("half", 0.5f, ".", "0.5");
    Row("ten", 10.0f, ".", "10");
    Row("two and a half", 2.5f, ".", "2.5");
    Row("0.333 typed", 0.333f, ".", "0.333");
    Row("zero", 0.0f, ".", "0");
    Row("negative zero", -0.0f, ".", "0");
    Row("a whole number beyond 2^24", 16777216.0f, ".", "16777216");
    // Else the fewest decimals that read back as the value typed.
    Row("0.0025", 0.0025f, ".", "0.0025");
    Row("0.0075", 0.0075f, ".", "0.0075");
    Row("1.23456", 1.23456f, ".", "1.23456");
    Row("0.12345", 0.12345f, ".", "0.12345");
    Row("0.0004", 0.0004f, ".", "0.0004");
    Row("negative", -0.0025f, ".", "-0.0025");
    Row("comma", 0.0025f, ",", "0,0025");
    // The pattern would give 0.333, which reads back as another single. Seven decimals are still
    // not enough; the eighth settles it.
    Row("a third", 1.0f / 3, ".", "0.33333334");
    // Never an exponent, however large or small.
    Row("1e30", 1e30f, ".", "1000000015047466219876688855040");
    // The value is really about 1.4e-45, but a lone 1 in the 45th decimal is enough to read back
    // as it.
    Row("smallest single", 1e-45f, ".", "0.000000000000000000000000000000000000000000001");
}

void TestSysutils::formatSingle() {
    QFETCH(float, value);
    QFETCH(QString, separator);
    SetDecimalSeparator(separator.at(0).toLatin1());
    const std::string text = FormatSingle("##0.###", value);
    QTEST(Q(text), "expected");
    // Whatever the text looks like, reading it must restore the value. Plain equality is used
    // because negative zero is written as 0 and reads back without its sign, which the exact
    // comparison would reject.
    QVERIFY(ToSingle(ToDouble(StrToFloat(text))) == value);
}

void TestSysutils::floatToStr_data() {
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("expected");
    Row("zero", 0.0L, "0");
    Row("negative zero", -0.0L, "0");
    Row("integer", 2.0L, "2");
    Row("negative", -1234.5L, "-1234.5");
    Row("fifteen digits", 1.23456789012345678L, "1.23456789012346");
    Row("smallest fixed", 0.0001L, "0.0001");
    // Lies below the fixed range as given, but its 16 nines become 0.0001 at 15 digits, so it is
    // written in fixed form.
    Row("rounds into fixed", 0.00009999999999999999L, "0.0001");
    Row("below fixed", 0.00005L, "5E-5");
    Row("negative scientific", -1.25e-7L, "-1.25E-7");
    Row("largest fixed", 999999999999999.0L, "999999999999999");
    // The opposite case: rounding to 15 digits carries this to 1e15, which is outside the fixed
    // range.
    Row("rounds out of fixed", 999999999999999.5L, "1E15");
    Row("1e15", 1e15L, "1E15");
    Row("1.5e20", 1.5e20L, "1.5E20");
    Row("three digit exponent", 1e300L, "1E300");
    Row("extended exponent", 2.5e-4000L, "2.5E-4000");
    // Widening a single does not restore the decimal that was typed, and 15 digits are enough to
    // show the difference.
    Row("single 0.4", static_cast<long double>(0.4f), "0.400000005960464");
    Row("single dose 0.325", static_cast<long double>(ToSingle(5 * 3.25L / 50)),
        "0.324999988079071");
    Row("single third", static_cast<long double>(1.0f / 3), "0.333333343267441");
    Row("single 600.8333", static_cast<long double>(600.8333f), "600.833312988281");
    Row("infinity", static_cast<long double>(INFINITY), "INF");
    Row("negative infinity", -static_cast<long double>(INFINITY), "-INF");
    Row("nan", static_cast<long double>(NAN), "NAN");
}

void TestSysutils::floatToStr() {
    QFETCH(long double, value);
    QFETCH(QString, expected);
    QCOMPARE(Q(FloatToStr(value)), expected);
}

// The separator acts on reading and on writing alike. Once the comma is set, the point is no
// longer accepted as a second choice and 1.5 is an error.
void TestSysutils::commaSeparator() {
    // Holds only while no earlier test leaves its own separator behind, which cleanup sees to.
    QCOMPARE(DecimalSeparator(), '.');
    SetDecimalSeparator(',');
    QCOMPARE(DecimalSeparator(), ',');
    COMPARE_EXACT(StrToFloat("1,5"), 1.5L);
    COMPARE_EXACT(StrToFloat(","), 0.0L);
    QCOMPARE(Raised<EConvertError>([] { StrToFloat("1.5"); }),
             "'1.5' is not a valid floating point value");
    QCOMPARE(Q(FormatFloat("##0.##", 0.5L)), "0,5");
    QCOMPARE(Q(FormatFloat("###.###", 0.0625L)), ",063");
    QCOMPARE(Q(FloatToStr(0.4f)), "0,400000005960464");
    QCOMPARE(Q(FloatToStr(1.5e20L)), "1,5E20");
}

void TestSysutils::separatorFromLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("expected");
    Row("German", "de_DE.UTF-8", QByteArray(","));
    Row("English", "en_GB.UTF-8", QByteArray("."));
    Row("C", "C", QByteArray("."));
    // U+066B is one character but not one plain byte.
    Row("Arabic", "ar_EG.UTF-8", QByteArray("."));
}

// The system locale is read once per process, so each case asks a fresh copy of this program.
void TestSysutils::separatorFromLocale() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, expected);
    // Starts from the caller's environment so that the child keeps the settings it may need to
    // load and run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The caller's own locale settings are dropped, so that the LC_ALL of the case decides the
    // number format.
    environment.remove("LC_NUMERIC");
    environment.remove("LANG");
    environment.insert("LC_ALL", locale);
    // Only the variable's presence matters to main, not its value.
    environment.insert(ProbeVariable, "1");
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), {});
    // Waits at most ten seconds; a child that could not be started fails here as well.
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);
    // The whole output is compared, so the child must write the one separator byte and nothing
    // else, not even a line end.
    QCOMPARE(probe.readAllStandardOutput(), expected);
}

void TestSysutils::toSingle_data() {
    QTest::addColumn<long double>("value");
    QTest::addColumn<float>("expected");
    QTest::addColumn<QString>("error");
    // Midway between the largest single, 0x1.fffffep127, and 2^128. Rounding to even sends a tie
    // up to 2^128, which a single cannot hold, so this is the smallest value that overflows.
    const long double halfwayAboveMax = 0x1.ffffffp127L;
    Row("dose", 5 * 3.25L / 50, 0x1.4cccccp-2f, "no exception");
    Row("tenth", 0.1L, 0.1f, "no exception");
    Row("negative", -2.5L, -2.5f, "no exception");
    Row("max", 0x1.fffffep127L, 0x1.fffffep127f, "no exception");
    // Near 2^127 neighbouring extended values lie 2^64 apart, so this is the last one before the
    // halfway point, and it still rounds down to the largest single.
    Row("just below halfway rounds to max", halfwayAboveMax - 0x1p64L, 0x1.fffffep127f,
        "no exception");
    Row("halfway above max", halfwayAboveMax, 0.0f, "Floating point overflow");
    Row("typed 1e39", 1e39L, 0.0f, "Floating point overflow");
    Row("negative 1e39", -1e39L, 0.0f, "Floating point overflow");
    Row("extended only", 1e4000L, 0.0f, "Floating point overflow");
    // An infinite input counts as overflow too and is not passed on as an infinite single.
    Row("infinity", static_cast<long double>(INFINITY), 0.0f, "Floating point overflow");
    // A value below the normal range of a single keeps its bits where they still fit; only what is
    // smaller still, such as 1e-50, becomes zero, without an error.
    Row("denormal", 0x1p-140L, 0x1p-140f, "no exception");
    Row("underflow", 1e-50L, 0.0f, "no exception");
}

void TestSysutils::toSingle() {
    QFETCH(long double, value);
    QFETCH(float, expected);
    QFETCH(QString, error);
    float result = 0;
    // When ToSingle raises, the assignment never happens and result keeps its 0, which is why the
    // overflow rows expect 0. The text "no exception" stands for a call that returned.
    QCOMPARE(Raised<EOverflow>([&] { result = ToSingle(value); }), error);
    COMPARE_EXACT(result, expected);
}

void TestSysutils::toDouble_data() {
    QTest::addColumn<long double>("value");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("error");
    // The same boundary for double: midway between its largest value and 2^1024, where the tie
    // goes up and overflows.
    const long double halfwayAboveMax = 0x1.fffffffffffff8p1023L;
    Row("tenth", 0.1L, 0.1, "no exception");
    Row("single widened", static_cast<long double>(0.4f), static_cast<double>(0.4f),
        "no exception");
    Row("max", 0x1.fffffffffffffp1023L, 0x1.fffffffffffffp1023, "no exception");
    // At this size extended values lie 2^960 apart, so this is the nearest one below the halfway
    // point.
    Row("just below halfway rounds to max", halfwayAboveMax - 0x1p960L, 0x1.fffffffffffffp1023,
        "no exception");
    Row("halfway above max", halfwayAboveMax, 0.0, "Floating point overflow");
    Row("1e309", 1e309L, 0.0, "Floating point overflow");
    Row("negative 1e309", -1e309L, 0.0, "Floating point overflow");
    Row("denormal", 0x1p-1070L, 0x1p-1070, "no exception");
    Row("underflow", 1e-400L, 0.0, "no exception");
}

void TestSysutils::toDouble() {
    QFETCH(long double, value);
    QFETCH(double, expected);
    QFETCH(QString, error);
    double result = 0;
    QCOMPARE(Raised<EOverflow>([&] { result = ToDouble(value); }), error);
    COMPARE_EXACT(result, expected);
}

// The quotient is compared as text of 15 digits, so a difference in the last bits does not show
// here.
void TestSysutils::divide_data() {
    QTest::addColumn<long double>("dividend");
    QTest::addColumn<long double>("divisor");
    QTest::addColumn<QString>("expected");
    Row("dose", 16.25L, 50.0L, "0.325");
    Row("negative", -3.0L, 2.0L, "-1.5");
    Row("zero dividend", 0.0L, 4.0L, "0");
    // The largest double is about 1.8e308, so a quotient that passed through double on the way
    // would be lost.
    Row("beyond double stays extended", 1e300L, 1e-300L, "1E600");
    // The true quotient, 1e-8000, is too small even for extended precision and becomes zero
    // without an exception.
    Row("underflow is quiet", 1e-4000L, 1e4000L, "0");
}

void TestSysutils::divide() {
    QFETCH(long double, dividend);
    QFETCH(long double, divisor);
    QFETCH(QString, expected);
    QCOMPARE(Q(FloatToStr(Divide(dividend, divisor))), expected);
}

// Invalid operands have their own error, apart from division by zero: zero by zero is invalid,
// while 5 by zero is a zero division. Infinite and NaN operands raise as well, although IEEE
// arithmetic would return a result for them.
void TestSysutils::divideRaises_data() {
    QTest::addColumn<long double>("dividend");
    QTest::addColumn<long double>("divisor");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const long double inf = INFINITY;
    Row("by zero", 5.0L, 0.0L, "EZeroDivide", "Floating point division by zero");
    Row("negative by negative zero", -5.0L, -0.0L, "EZeroDivide",
        "Floating point division by zero");
    Row("zero by zero", 0.0L, 0.0L, "EInvalidOp", "Invalid floating point operation");
    Row("infinite dividend", inf, 2.0L, "EInvalidOp", "Invalid floating point operation");
    Row("infinite divisor", 2.0L, -inf, "EInvalidOp", "Invalid floating point operation");
    Row("nan", 2.0L, static_cast<long double>(NAN), "EInvalidOp",
        "Invalid floating point operation");
    // Both operands are finite, but the quotient 1e8000 is beyond the extended range.
    Row("beyond extended", 1e4000L, 1e-4000L, "EOverflow", "Floating point overflow");
}

void TestSysutils::divideRaises() {
    QFETCH(long double, dividend);
    QFETCH(long double, divisor);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const auto action = [&] { Divide(dividend, divisor); };
    // The exception type is a template argument and cannot come from the table, so the name in
    // kind selects the branch. A kind other than the first two is checked as EOverflow.
    if (kind == "EZeroDivide")
        QCOMPARE(Raised<EZeroDivide>(action), message);
    else if (kind == "EInvalidOp")
        QCOMPARE(Raised<EInvalidOp>(action), message);
    else
        QCOMPARE(Raised<EOverflow>(action), message);
}

// Written by hand, not by a Qt macro, because the probe has to branch off before Qt Test starts.
// Qt Test reports on standard output, and separatorFromLocale expects a single byte there.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(ProbeVariable)) {
        // Loads the separator from the environment that the parent prepared. The ordinary tests
        // never call this, so their results do not depend on the machine's locale.
        LoadDecimalSeparatorFromLocale();
        std::fputc(DecimalSeparator(), stdout);
        return 0;
    }
    // Needed for the tests that start a process and ask for the path of this program.
    QCoreApplication app(argc, argv);
    TestSysutils test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_sysutils.moc"
