#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// "no exception", the message of an E, or "other exception": one comparison checks both the
// kind and the text the user would read.
template <typename E> QString raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return QString::fromStdString(e.Message);
    } catch (...) {
        return QStringLiteral("other exception");
    }
    return QStringLiteral("no exception");
}

QString hex(long double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%La", value);
    return QString::fromLatin1(buffer);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// QCOMPARE on floating types is fuzzy; these must match to the last bit.
#define COMPARE_EXACT(actual, expected) QCOMPARE(hex(actual), hex(expected))

const char* const ProbeVariable = "PELLARIN_SEPARATOR_PROBE";

} // namespace

class TestSysutils : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SetDecimalSeparator('.'); }

    void directoryExists();
    void trim_data();
    void trim();
    void strToInt_data();
    void strToInt();
    void strToIntRejects_data();
    void strToIntRejects();
    void intToStr();
    void toUtf8_data();
    void toUtf8();

    void strToFloat_data();
    void strToFloat();
    void strToFloatRejects_data();
    void strToFloatRejects();

    void formatFloat_data();
    void formatFloat();
    void formatFloatRejectsUnknownPattern();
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
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(DirectoryExists(dir.filePath("folder").toStdString()));
    QVERIFY(!DirectoryExists(dir.filePath("file").toStdString()));
    QVERIFY(!DirectoryExists(dir.filePath("nothing").toStdString()));
}

void TestSysutils::trim_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("header line") << QByteArray("ANALGESIC\n") << QByteArray("ANALGESIC");
    QTest::newRow("inner blanks kept") << QByteArray(" \t a b\r\n") << QByteArray("a b");
    QTest::newRow("control bytes") << QByteArray("\x01x\x1f", 3) << QByteArray("x");
    QTest::newRow("nul byte") << QByteArray("\0x", 2) << QByteArray("x");
    QTest::newRow("only blanks") << QByteArray(" \n\t ") << QByteArray("");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("high bytes kept") << QByteArray("\xc2\xa0x\x7f") << QByteArray("\xc2\xa0x\x7f");
}

void TestSysutils::trim() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(Trim(text.toStdString())), expected);
}

void TestSysutils::toUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("Morphine") << "Morphine";
    QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\x8a")
                           << QString::fromUtf8("Caf\u00e9 \u20ac \U0001f48a");
    QTest::newRow("Windows-1252 letter") << QByteArray("Caf\xe9") << QString::fromUtf8("Caf\u00e9");
    QTest::newRow("Windows-1252 punctuation")
        << QByteArray("\x80\x85\x93x\x94\x9f")
        << QString::fromUtf8("\u20ac\u2026\u201cx\u201d\u0178");
    QTest::newRow("unassigned Windows-1252 bytes")
        << QByteArray("\x81\x8d\x8f\x90\x9d")
        << QString::fromUtf8("\u0081\u008d\u008f\u0090\u009d");
    QTest::newRow("both in one text")
        << QByteArray("\xe9t\xc3\xa9") << QString::fromUtf8("\u00e9t\u00e9");
    QTest::newRow("sequence cut short at the end")
        << QByteArray("a\xc3") << QString::fromUtf8("a\u00c3");
    QTest::newRow("overlong") << QByteArray("\xc0\xaf\xe0\x80\xaf")
                              << QString::fromUtf8("\u00c0\u00af\u00e0\u20ac\u00af");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80")
                               << QString::fromUtf8("\u00ed\u00a0\u20ac");
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80") << QString::fromUtf8("\u00f4\u0090\u20ac\u20ac");
    QTest::newRow("nul and controls kept")
        << QByteArray("a\0\x1a", 3) << QString::fromUtf8("a\0\x1a", 3);
}

void TestSysutils::toUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromUtf8(ToUtf8(bytes.toStdString())), shown);
}

void TestSysutils::strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "500" << 500;
    QTest::newRow("leading spaces and sign") << "  -17" << -17;
    QTest::newRow("plus") << "+20" << 20;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("0x hex") << "0x1f" << 31;
    QTest::newRow("negative hex") << "-$10" << -16;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("max") << "2147483647" << 2147483647;
    QTest::newRow("min") << "-2147483648" << (-2147483647 - 1);
    QTest::newRow("min hex") << "-$80000000" << (-2147483647 - 1);
}

void TestSysutils::strToInt() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(StrToInt(text.toStdString()), expected);
}

void TestSysutils::strToIntRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  ";
    QTest::newRow("sign only") << "-";
    QTest::newRow("trailing blank") << "12 ";
    QTest::newRow("tab") << "\t5";
    QTest::newRow("fraction") << "1.5";
    QTest::newRow("word") << "ten";
    QTest::newRow("space after sign") << "- 5";
    QTest::newRow("hex prefix only") << "0x";
    QTest::newRow("dollar only") << "$";
    QTest::newRow("hex digit in decimal") << "1F";
    QTest::newRow("above max") << "2147483648";
    QTest::newRow("below min") << "-2147483649";
    QTest::newRow("hex above max") << "$80000000";
    QTest::newRow("far too long") << "99999999999999999999999";
}

void TestSysutils::strToIntRejects() {
    QFETCH(QString, text);
    QCOMPARE(raised<EConvertError>([&] { StrToInt(text.toStdString()); }),
             "'" + text + "' is not a valid integer value");
}

void TestSysutils::intToStr() {
    QCOMPARE(q(IntToStr(0)), "0");
    QCOMPARE(q(IntToStr(-520)), "-520");
    QCOMPARE(q(IntToStr(-9223372036854775807LL - 1)), "-9223372036854775808");
}

void TestSysutils::strToFloat_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<long double>("expected");
    QTest::newRow("between spaces") << "  5  " << 5.0L;
    QTest::newRow("exponent") << "2e1" << 20.0L;
    QTest::newRow("lone separator") << "." << 0.0L;
    QTest::newRow("no integer digits") << ".5" << 0.5L;
    QTest::newRow("no fraction digits") << "5." << 5.0L;
    QTest::newRow("negative") << "-2.5" << -2.5L;
    QTest::newRow("plus") << "+3" << 3.0L;
    QTest::newRow("signed exponent") << " -.5E+1 " << -5.0L;
    QTest::newRow("negative exponent") << "25e-2" << 0.25L;
    QTest::newRow("exponent without digits") << "1e" << 1.0L;
    QTest::newRow("negative zero") << "-0" << -0.0L;
    // Values that digit-by-digit arithmetic gets wrong in the last bit.
    QTest::newRow("tenth") << "0.1" << 0.1L;
    QTest::newRow("pi") << "3.14159265358979323846264338327950288"
                        << 3.14159265358979323846264338327950288L;
    QTest::newRow("thirty digits")
        << "123456789012345678901234567890" << 123456789012345678901234567890.0L;
    QTest::newRow("long fraction")
        << "0.000000000000000000000000000000123456789" << 1.23456789e-31L;
    QTest::newRow("near max") << "1.18973149535723176502e4932" << 1.18973149535723176502e4932L;
    QTest::newRow("denormal") << "4e-4951" << 4e-4951L;
    QTest::newRow("underflow") << "1e-5000" << 0.0L;
    QTest::newRow("zero with huge exponent") << "0e99999999999999999999" << 0.0L;
}

void TestSysutils::strToFloat() {
    QFETCH(QString, text);
    QFETCH(long double, expected);
    COMPARE_EXACT(StrToFloat(text.toStdString()), expected);
}

void TestSysutils::strToFloatRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    QTest::newRow("leading tab") << "\t5";
    QTest::newRow("trailing tab") << "5\t";
    QTest::newRow("comma") << "1,5";
    QTest::newRow("grouping") << "1,000.5";
    QTest::newRow("space grouping") << "1 000";
    QTest::newRow("second separator") << "1.2.3";
    QTest::newRow("word") << "five";
    QTest::newRow("sign only") << "-";
    QTest::newRow("space after sign") << "- 5";
    QTest::newRow("exponent only") << "e5";
    QTest::newRow("fractional exponent") << "1e5.5";
    QTest::newRow("two exponents") << "1e5e5";
    QTest::newRow("hex") << "0x10";
    QTest::newRow("infinity") << "inf";
    QTest::newRow("nan") << "nan";
    QTest::newRow("beyond extended range") << "1.2e4932";
    QTest::newRow("huge exponent") << "1e99999999999999999999";
}

void TestSysutils::strToFloatRejects() {
    QFETCH(QString, text);
    QCOMPARE(raised<EConvertError>([&] { StrToFloat(text.toStdString()); }),
             "'" + text + "' is not a valid floating point value");
}

void TestSysutils::formatFloat_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("expected");
    struct Row {
        const char* name;
        long double value;
        const char* dose;
        const char* drip;
    };
    // Columns: "##0.##" and "###.###".
    const Row rows[] = {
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
    for (const Row& row : rows) {
        QTest::addRow("%s ##0.##", row.name) << "##0.##" << row.value << row.dose;
        QTest::addRow("%s ###.###", row.name) << "###.###" << row.value << row.drip;
    }
    // 1.005 is stored as 1.00499999...; its 18 digits end in a half, which goes up.
    QTest::newRow("18 digits decide") << "##0.##" << 1.005L << "1.01";
    QTest::newRow("file two") << "##0.###" << 2.0L << "2";
    QTest::newRow("file two and a half") << "##0.###" << 2.5L << "2.5";
    QTest::newRow("file quarter") << "##0.###" << 0.25L << "0.25";
    QTest::newRow("file third") << "##0.###" << 1.0L / 3 << "0.333";
    QTest::newRow("file tiny") << "##0.###" << 0.0001L << "0";
    QTest::newRow("file rounding") << "##0.###" << 1.23456L << "1.235";
    QTest::newRow("file half of last place") << "##0.###" << 0.0005L << "0.001";
}

void TestSysutils::formatFloat() {
    QFETCH(QString, pattern);
    QFETCH(long double, value);
    QFETCH(QString, expected);
    QCOMPARE(q(FormatFloat(pattern.toStdString(), value)), expected);
}

void TestSysutils::formatFloatRejectsUnknownPattern() {
    QCOMPARE(raised<Exception>([] { FormatFloat("#,##0.00", 1); }),
             "'#,##0.00' is not a valid number pattern");
    QCOMPARE(raised<Exception>([] { FormatFloat("#0#.#", 1); }),
             "'#0#.#' is not a valid number pattern");
}

void TestSysutils::floatToStr_data() {
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0L << "0";
    QTest::newRow("negative zero") << -0.0L << "0";
    QTest::newRow("integer") << 2.0L << "2";
    QTest::newRow("negative") << -1234.5L << "-1234.5";
    QTest::newRow("fifteen digits") << 1.23456789012345678L << "1.23456789012346";
    QTest::newRow("smallest fixed") << 0.0001L << "0.0001";
    QTest::newRow("rounds into fixed") << 0.00009999999999999999L << "0.0001";
    QTest::newRow("below fixed") << 0.00005L << "5E-5";
    QTest::newRow("negative scientific") << -1.25e-7L << "-1.25E-7";
    QTest::newRow("largest fixed") << 999999999999999.0L << "999999999999999";
    QTest::newRow("rounds out of fixed") << 999999999999999.5L << "1E15";
    QTest::newRow("1e15") << 1e15L << "1E15";
    QTest::newRow("1.5e20") << 1.5e20L << "1.5E20";
    QTest::newRow("three digit exponent") << 1e300L << "1E300";
    QTest::newRow("extended exponent") << 2.5e-4000L << "2.5E-4000";
    QTest::newRow("single 0.4") << static_cast<long double>(0.4f) << "0.400000005960464";
    QTest::newRow("single dose 0.325")
        << static_cast<long double>(ToSingle(5 * 3.25L / 50)) << "0.324999988079071";
    QTest::newRow("single third") << static_cast<long double>(1.0f / 3) << "0.333333343267441";
    QTest::newRow("single 600.8333") << static_cast<long double>(600.8333f) << "600.833312988281";
    QTest::newRow("infinity") << static_cast<long double>(INFINITY) << "INF";
    QTest::newRow("negative infinity") << -static_cast<long double>(INFINITY) << "-INF";
    QTest::newRow("nan") << static_cast<long double>(NAN) << "NAN";
}

void TestSysutils::floatToStr() {
    QFETCH(long double, value);
    QFETCH(QString, expected);
    QCOMPARE(q(FloatToStr(value)), expected);
}

void TestSysutils::commaSeparator() {
    QCOMPARE(DecimalSeparator(), '.');
    SetDecimalSeparator(',');
    QCOMPARE(DecimalSeparator(), ',');
    COMPARE_EXACT(StrToFloat("1,5"), 1.5L);
    COMPARE_EXACT(StrToFloat(","), 0.0L);
    QCOMPARE(raised<EConvertError>([] { StrToFloat("1.5"); }),
             "'1.5' is not a valid floating point value");
    QCOMPARE(q(FormatFloat("##0.##", 0.5L)), "0,5");
    QCOMPARE(q(FormatFloat("###.###", 0.0625L)), ",063");
    QCOMPARE(q(FloatToStr(0.4f)), "0,400000005960464");
    QCOMPARE(q(FloatToStr(1.5e20L)), "1,5E20");
}

void TestSysutils::separatorFromLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("German") << "de_DE.UTF-8" << QByteArray(",");
    QTest::newRow("English") << "en_GB.UTF-8" << QByteArray(".");
    QTest::newRow("C") << "C" << QByteArray(".");
    // U+066B is one character but not one plain byte.
    QTest::newRow("Arabic") << "ar_EG.UTF-8" << QByteArray(".");
}

// The system locale is read once per process, so each case asks a fresh copy of this program.
void TestSysutils::separatorFromLocale() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, expected);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LC_NUMERIC");
    environment.remove("LANG");
    environment.insert("LC_ALL", locale);
    environment.insert(ProbeVariable, "1");
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(probe.readAllStandardOutput(), expected);
}

void TestSysutils::toSingle_data() {
    QTest::addColumn<long double>("value");
    QTest::addColumn<float>("expected");
    QTest::addColumn<QString>("error");
    const long double halfwayAboveMax = 0x1.ffffffp127L;
    QTest::newRow("dose") << 5 * 3.25L / 50 << 0x1.4cccccp-2f << "no exception";
    QTest::newRow("tenth") << 0.1L << 0.1f << "no exception";
    QTest::newRow("negative") << -2.5L << -2.5f << "no exception";
    QTest::newRow("max") << 0x1.fffffep127L << 0x1.fffffep127f << "no exception";
    QTest::newRow("just below halfway rounds to max")
        << halfwayAboveMax - 0x1p64L << 0x1.fffffep127f << "no exception";
    QTest::newRow("halfway above max") << halfwayAboveMax << 0.0f << "Floating point overflow";
    QTest::newRow("typed 1e39") << 1e39L << 0.0f << "Floating point overflow";
    QTest::newRow("negative 1e39") << -1e39L << 0.0f << "Floating point overflow";
    QTest::newRow("extended only") << 1e4000L << 0.0f << "Floating point overflow";
    QTest::newRow("infinity") << static_cast<long double>(INFINITY) << 0.0f
                              << "Floating point overflow";
    QTest::newRow("denormal") << 0x1p-140L << 0x1p-140f << "no exception";
    QTest::newRow("underflow") << 1e-50L << 0.0f << "no exception";
}

void TestSysutils::toSingle() {
    QFETCH(long double, value);
    QFETCH(float, expected);
    QFETCH(QString, error);
    float result = 0;
    QCOMPARE(raised<EOverflow>([&] { result = ToSingle(value); }), error);
    COMPARE_EXACT(result, expected);
}

void TestSysutils::toDouble_data() {
    QTest::addColumn<long double>("value");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("error");
    const long double halfwayAboveMax = 0x1.fffffffffffff8p1023L;
    QTest::newRow("tenth") << 0.1L << 0.1 << "no exception";
    QTest::newRow("single widened")
        << static_cast<long double>(0.4f) << static_cast<double>(0.4f) << "no exception";
    QTest::newRow("max") << 0x1.fffffffffffffp1023L << 0x1.fffffffffffffp1023 << "no exception";
    QTest::newRow("just below halfway rounds to max")
        << halfwayAboveMax - 0x1p960L << 0x1.fffffffffffffp1023 << "no exception";
    QTest::newRow("halfway above max") << halfwayAboveMax << 0.0 << "Floating point overflow";
    QTest::newRow("1e309") << 1e309L << 0.0 << "Floating point overflow";
    QTest::newRow("negative 1e309") << -1e309L << 0.0 << "Floating point overflow";
    QTest::newRow("denormal") << 0x1p-1070L << 0x1p-1070 << "no exception";
    QTest::newRow("underflow") << 1e-400L << 0.0 << "no exception";
}

void TestSysutils::toDouble() {
    QFETCH(long double, value);
    QFETCH(double, expected);
    QFETCH(QString, error);
    double result = 0;
    QCOMPARE(raised<EOverflow>([&] { result = ToDouble(value); }), error);
    COMPARE_EXACT(result, expected);
}

void TestSysutils::divide_data() {
    QTest::addColumn<long double>("dividend");
    QTest::addColumn<long double>("divisor");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dose") << 16.25L << 50.0L << "0.325";
    QTest::newRow("negative") << -3.0L << 2.0L << "-1.5";
    QTest::newRow("zero dividend") << 0.0L << 4.0L << "0";
    QTest::newRow("beyond double stays extended") << 1e300L << 1e-300L << "1E600";
    QTest::newRow("underflow is quiet") << 1e-4000L << 1e4000L << "0";
}

void TestSysutils::divide() {
    QFETCH(long double, dividend);
    QFETCH(long double, divisor);
    QFETCH(QString, expected);
    QCOMPARE(q(FloatToStr(Divide(dividend, divisor))), expected);
}

void TestSysutils::divideRaises_data() {
    QTest::addColumn<long double>("dividend");
    QTest::addColumn<long double>("divisor");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const long double inf = INFINITY;
    QTest::newRow("by zero") << 5.0L << 0.0L << "EZeroDivide"
                             << "Floating point division by zero";
    QTest::newRow("negative by negative zero") << -5.0L << -0.0L << "EZeroDivide"
                                               << "Floating point division by zero";
    QTest::newRow("zero by zero") << 0.0L << 0.0L << "EInvalidOp"
                                  << "Invalid floating point operation";
    QTest::newRow("infinite dividend") << inf << 2.0L << "EInvalidOp"
                                       << "Invalid floating point operation";
    QTest::newRow("infinite divisor") << 2.0L << -inf << "EInvalidOp"
                                      << "Invalid floating point operation";
    QTest::newRow("nan") << 2.0L << static_cast<long double>(NAN) << "EInvalidOp"
                         << "Invalid floating point operation";
    QTest::newRow("beyond extended") << 1e4000L << 1e-4000L << "EOverflow"
                                     << "Floating point overflow";
}

void TestSysutils::divideRaises() {
    QFETCH(long double, dividend);
    QFETCH(long double, divisor);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const auto action = [&] { Divide(dividend, divisor); };
    if (kind == "EZeroDivide")
        QCOMPARE(raised<EZeroDivide>(action), message);
    else if (kind == "EInvalidOp")
        QCOMPARE(raised<EInvalidOp>(action), message);
    else
        QCOMPARE(raised<EOverflow>(action), message);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(ProbeVariable)) {
        LoadDecimalSeparatorFromLocale();
        std::fputc(DecimalSeparator(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestSysutils test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_sysutils.moc"
