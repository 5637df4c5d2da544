// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/infusion.h"
#include "platform/sysutils.h"
#include "table.h"

#include <QTest>

namespace {

// A result as its field's hint shows it: every digit of the single-precision value.
QString Shown(float value) {
    // Text is compared, not floats, so a result off by one step fails: 18 ÷ 100 must read
    // 0.180000007152557.
    return QString::fromStdString(FloatToStr(value));
}

const char* const DivisionByZero = "Floating point division by zero";

} // namespace

// The functions are tested as a chain: a unit's name gives a RateUnit, which with rate and weight
// gives mg/h, and from that come both the undiluted ml/h and the ml to add to a bag.
class TestInfusion : public QObject {
    Q_OBJECT

private slots:
    void unitsByName_data() {
        QTest::addColumn<QString>("name");
        // Held as an int so that -1 can stand for a name that gives no unit.
        QTest::addColumn<int>("unit");
        Row("mcg/kg/min", "mcg/kg/min", int(RateUnit::McgPerKgPerMin));
        Row("mcg/kg/h", "mcg/kg/h", int(RateUnit::McgPerKgPerHour));
        Row("mg/kg/h", "mg/kg/h", int(RateUnit::MgPerKgPerHour));
        Row("mg/kg/min", "mg/kg/min", int(RateUnit::MgPerKgPerMin));
        // Only the names in full: a sign or a spelling read wrongly is a thousandfold error.
        Row("micro sign", "\u00b5g/kg/min", -1);
        Row("hr", "mcg/kg/hr", -1);
        Row("capitals", "MCG/KG/MIN", -1);
        Row("nothing", "", -1);
    }
    void unitsByName() {
        QFETCH(QString, name);
        const std::optional<RateUnit> unit = RateUnitNamed(name.toStdString());
        QTEST(unit ? int(*unit) : -1, "unit");
    }

    // The bag lasts bag ÷ fluid hours, and the ml to add are the mg for that time over mg/ml.
    // Units in mcg are divided by 1000 and those per minute multiplied by 60.
    void infusion_data() {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<float>("weight");
        QTest::addColumn<float>("mgPerMl");
        QTest::addColumn<float>("bag");
        QTest::addColumn<float>("fluid");
        QTest::addColumn<QString>("mgPerHour");
        QTest::addColumn<QString>("undiluted");
        QTest::addColumn<QString>("toAdd");
        // 5 × 20 = 100 mcg/h = 0.1 mg/h; 0.1 ÷ 0.05 = 2 ml/h; 0.1 × 500 ÷ 50 ÷ 0.05 = 20 ml.
        Row("fentanyl", 5.f, "mcg/kg/h", 20.f, .05f, 500.f, 50.f, "0.100000001490116", "2", "20");
        // 50 × 10 × 60 = 30000 mcg/h = 30 mg/h; 30 ÷ 20 = 1.5; 30 × 500 ÷ 25 ÷ 20 = 30.
        Row("lidocaine", 50.f, "mcg/kg/min", 10.f, 20.f, 500.f, 25.f, "30", "1.5", "30");
        // 0.6 × 30 = 18 mg/h; 18 ÷ 100 = 0.18; 18 × 1000 ÷ 60 ÷ 100 = 3.
        Row("ketamine", .6f, "mg/kg/h", 30.f, 100.f, 1000.f, 60.f, "18", "0.180000007152557", "3");
        // 0.05 × 4 × 60 = 12 mg/h; 12 ÷ 10 = 1.2; 12 × 250 ÷ 10 ÷ 10 = 30.
        Row("mg/kg/min", .05f, "mg/kg/min", 4.f, 10.f, 250.f, 10.f, "12", "1.20000004768372", "30");
        // The same 2 per kg for 10 kg in each unit: 1.2, 0.02, 20 and 1200 mg/h.
        Row("2 mcg/kg/min", 2.f, "mcg/kg/min", 10.f, 10.f, 500.f, 50.f, "1.20000004768372",
            "0.120000004768372", "1.20000004768372");
        Row("2 mcg/kg/h", 2.f, "mcg/kg/h", 10.f, 10.f, 500.f, 50.f, "0.0199999995529652",
            "0.00199999986216426", "0.0199999995529652");
        Row("2 mg/kg/h", 2.f, "mg/kg/h", 10.f, 10.f, 500.f, 50.f, "20", "2", "20");
        Row("2 mg/kg/min", 2.f, "mg/kg/min", 10.f, 10.f, 500.f, 50.f, "1200", "120", "1200");
        // The ml to add come from the mg/h as stored, 0.00975..., not from 0.0098.
        Row("stored mg/h", 3.f, "mcg/kg/h", 3.25f, .1f, 500.f, 30.f, "0.00975000020116568",
            "0.0975000038743019", "1.625");
        // 0.5 × 0.066 = 0.033 mcg/h = 3.3E-5 mg/h; ÷ 50 = 6.6E-7 ml/h; 3.3E-5 × 50 ÷ 2 ÷ 50 =
        // 1.65E-5 ml. Values this small are shown with an exponent.
        Row("small", .5f, "mcg/kg/h", .066f, 50.f, 50.f, 2.f, "3.30000002577435E-5",
            "6.60000011976081E-7", "1.65000001288718E-5");
        Row("no rate", 0.f, "mcg/kg/min", 20.f, 10.f, 500.f, 50.f, "0", "0", "0");
        Row("no weight", 5.f, "mcg/kg/min", 0.f, 10.f, 500.f, 50.f, "0", "0", "0");
        // 5 × 20 × 60 = 6000 mcg/h = 6 mg/h. A bag of 0 ml takes 0 ml and raises no error, unlike
        // a fluid rate of 0, which is divided by.
        Row("no bag", 5.f, "mcg/kg/min", 20.f, 10.f, 0.f, 50.f, "6", "0.600000023841858", "0");
        // Negative inputs are the window's to refuse; the arithmetic keeps their sign.
        Row("negative rate", -5.f, "mcg/kg/h", 20.f, .05f, 500.f, 50.f, "-0.100000001490116", "-2",
            "-20");
    }
    void infusion() {
        QFETCH(float, rate);
        QFETCH(QString, unit);
        QFETCH(float, weight);
        QFETCH(float, mgPerMl);
        QFETCH(float, bag);
        QFETCH(float, fluid);
        // Reading the optional without a check needs a name RateUnitNamed() knows, so a row added
        // above must use one of the four units in full.
        const float mgPerHour = MgPerHour(rate, *RateUnitNamed(unit.toStdString()), weight);
        QTEST(Shown(mgPerHour), "mgPerHour");
        QTEST(Shown(UndilutedRate(mgPerHour, mgPerMl)), "undiluted");
        // Both later results start from the mg/h already rounded to single precision, so the last
        // digits in the table depend on that step.
        QTEST(Shown(MlToAdd(mgPerHour, bag, fluid, mgPerMl)), "toAdd");
    }

    void errors_data() {
        QTest::addColumn<float>("mgPerHour");
        QTest::addColumn<float>("mgPerMl");
        QTest::addColumn<float>("fluid");
        QTest::addColumn<QString>("undiluted");
        QTest::addColumn<QString>("toAdd");
        Row("no concentration", 1.f, 0.f, 50.f, DivisionByZero, DivisionByZero);
        // The undiluted rate makes no use of the fluid rate, so only the ml to add fail. "no
        // exception" is the text expected where the call goes through.
        Row("no fluid rate", 1.f, 10.f, 0.f, "no exception", DivisionByZero);
        // 0 ÷ 0 has another message than 1 ÷ 0 in the first row.
        Row("nothing over nothing", 0.f, 0.f, 50.f, "Invalid floating point operation",
            "Invalid floating point operation");
        // 1e-40 is not 0, but 1 ÷ 1e-40 = 1e40 is above the largest single-precision value, about
        // 3.4e38.
        Row("concentration too small", 1.f, 1e-40f, 50.f, "Floating point overflow",
            "Floating point overflow");
    }
    void errors() {
        QFETCH(float, mgPerHour);
        QFETCH(float, mgPerMl);
        QFETCH(float, fluid);
        QTEST(Raised<EMathError>([&] { UndilutedRate(mgPerHour, mgPerMl); }), "undiluted");
        // The bag is fixed at 500 ml, as no error in the table depends on it.
        QTEST(Raised<EMathError>([&] { MlToAdd(mgPerHour, 500.f, fluid, mgPerMl); }), "toAdd");
    }

    void mgPerHourBeyondSinglePrecision() {
        // 3e38 itself still fits in single precision. The 60 minutes of the hour take it to
        // 1.8e40, which must raise an exception and not give infinity.
        QCOMPARE(Raised<EMathError>([] { MgPerHour(3e38f, RateUnit::MgPerKgPerMin, 1.f); }),
                 "Floating point overflow");
    }
};

QTEST_GUILESS_MAIN(TestInfusion)
#include "test_infusion.moc"
