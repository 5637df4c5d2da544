// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/formulas.h"
#include "platform/sysutils.h"
#include "table.h"

#include <QTest>

namespace {

// A result as its field's hint shows it: every digit of the single-precision value.
QString Shown(float value) {
    // The tables compare this text rather than the floats, so a result off by a single step fails:
    // .066f reads 0.0659999996423721, not 0.066.
    return QString::fromStdString(FloatToStr(value));
}

// Compared whole with what an EMathError says, so a change of wording in the arithmetic's errors
// fails these tests too.
const char* const Overflow = "Floating point overflow";
const char* const DivisionByZero = "Floating point division by zero";

} // namespace

// Each slot ending in _data fills a table for the slot of the same name without the ending, which
// Qt Test runs once per row. QFETCH and QTEST find columns by name and type, so a column renamed
// or retyped in one slot must be changed in the other.
class TestFormulas : public QObject {
    Q_OBJECT

private slots:
    // The grams column already holds kilograms: .25 stands for 250 g, and 3 + .25 gives 3.25 with
    // no division by 1000. A negative part is added like any other, not cut off at 0.
    void weight_data() {
        QTest::addColumn<float>("kilos");
        QTest::addColumn<float>("grams");
        QTest::addColumn<QString>("shown");
        Row("kg and g", 3.f, .25f, "3.25");
        Row("g alone", 0.f, .066f, "0.0659999996423721");
        Row("negative kg", -2.f, 0.f, "-2");
        // 16777219 lies halfway between two single-precision values: it goes to the even one.
        Row("sum rounded to even", 16777216.f, 3.f, "16777220");
    }
    void weight() {
        QFETCH(float, kilos);
        QFETCH(float, grams);
        QTEST(Shown(Weight(kilos, grams)), "shown");
    }

    void weightBeyondSinglePrecision() {
        // 3e38 + 3e38 = 6e38 is above the largest single-precision value, about 3.4e38. It must
        // raise an exception and not come back as infinity.
        QCOMPARE(Raised<EMathError>([] { Weight(3e38f, 3e38f); }), Overflow);
    }

    void doseVolume_data() {
        QTest::addColumn<float>("mgPerKg");
        QTest::addColumn<float>("weight");
        QTest::addColumn<float>("mgPerMl");
        QTest::addColumn<QString>("shown");
        // The volume is mg/kg × kg ÷ mg/ml: 5 × 3.25 ÷ 50 = 0.325, whose nearest single-precision
        // value lies just below it.
        Row("single precision rounds 0.325 down", 5.f, 3.25f, 50.f, "0.324999988079071");
        Row("0.2 mg/kg", .2f, 20.f, 10.f, "0.400000005960464");
        Row("a third", 1.f, 1.f, 3.f, "0.333333343267441");
        // A product stored in single precision on the way would give 0.0325000025331974.
        Row("product kept whole", .1f, 3.25f, 10.f, "0.0324999988079071");
        Row("no dose rate", 0.f, 20.f, 10.f, "0");
        // 1 × -2 ÷ 10 = -0.2: the sign goes through the arithmetic and no error is raised.
        Row("negative weight", 1.f, -2.f, 10.f, "-0.200000002980232");
        Row("two thousandths", .02f, 1.f, 10.f, "0.00199999986216426");
        Row("grams alone", .05f, .067f, 1.f, "0.00335000013001263");
        // 0.1 × 0.001 ÷ 30 is so small that the text turns to an exponent, while the 0.002 two
        // rows up is still written in plain decimals.
        Row("millionths", .1f, .001f, 30.f, "3.33333355229115E-6");
        Row("hundred thousands", 99999.f, 1.2f, 1.f, "119998.8046875");
        // Single-precision values are 0.0625 apart here, so 999999.9375 is the last one below
        // 1000000. It must not be rounded up to a million in the text.
        Row("widest below a million", 999999.94f, 1.f, 1.f, "999999.9375");
    }
    void doseVolume() {
        QFETCH(float, mgPerKg);
        QFETCH(float, weight);
        QFETCH(float, mgPerMl);
        QTEST(Shown(DoseVolume(mgPerKg, weight, mgPerMl)), "shown");
    }

    void doseVolumeErrors_data() {
        QTest::addColumn<float>("mgPerKg");
        QTest::addColumn<float>("weight");
        QTest::addColumn<float>("mgPerMl");
        QTest::addColumn<QString>("message");
        Row("no concentration", 1.f, 20.f, 0.f, DivisionByZero);
        // 0 ÷ 0 has a message of its own, apart from a dose divided by 0.
        Row("nothing over nothing", 0.f, 20.f, 0.f, "Invalid floating point operation");
        Row("dose beyond single precision", 1e30f, 1e10f, 1.f, Overflow);
        // 1e-40 is tiny but not 0, so this is no division by zero: 1 ÷ 1e-40 = 1e40 is too large
        // for single precision.
        Row("concentration too small", 1.f, 1.f, 1e-40f, Overflow);
    }
    void doseVolumeErrors() {
        QFETCH(float, mgPerKg);
        QFETCH(float, weight);
        QFETCH(float, mgPerMl);
        QTEST(Raised<EMathError>([&] { DoseVolume(mgPerKg, weight, mgPerMl); }), "message");
    }

    // The rate is kg × 0.5 × (bag + mmol ÷ 2) ÷ mmol, as the KCl adds half a millilitre per mmol
    // to the bag. For band 1 at 70 kg that is 35 × 520 ÷ 40 = 455.
    void dripRate_data() {
        QTest::addColumn<int>("bagSize");
        QTest::addColumn<float>("mmol");
        QTest::addColumn<float>("weight");
        QTest::addColumn<QString>("shown");
        Row("70 kg, band 1", 500, 40.f, 70.f, "455");
        Row("70 kg, band 2", 500, 30.f, 70.f, "600.833312988281");
        Row("70 kg, band 3", 500, 20.f, 70.f, "892.5");
        Row("70 kg, band 4", 500, 14.f, 70.f, "1267.5");
        Row("5 kg, band 1", 500, 40.f, 5.f, "32.5");
        Row("5 kg, band 2", 500, 30.f, 5.f, "42.9166679382324");
        Row("5 kg, band 3", 500, 20.f, 5.f, "63.75");
        Row("5 kg, band 4", 500, 14.f, 5.f, "90.5357131958008");
        Row("3 kg 250 g", 500, 40.f, 3.25f, "21.125");
        Row("66 g", 500, 40.f, .066f, "0.428999990224838");
        Row("500 g, band 2", 500, 30.f, .5f, "4.29166650772095");
        Row("no weight", 500, 40.f, 0.f, "0");
        Row("25 mmol", 500, 25.f, 70.f, "717.5");
        // The negative amount also shrinks the volume: 35 × (500 - 5) ÷ -10 = -1732.5.
        Row("negative mmol", 500, -10.f, 70.f, "-1732.5");
        Row("1 mmol", 500, 1.f, 479.5f, "119994.875");
        // The bag's volume with its KCl, 500.05, is stored in single precision first:
        // worked out in one go the rate would be 12501.25.
        Row("volume stored first", 500, .1f, 5.f, "12501.2490234375");
        // Twice the bag with twice the KCl of band 3 gives the same rate: 35 × 1020 ÷ 40 = 35 ×
        // 510 ÷ 20 = 892.5.
        Row("another bag", 1000, 40.f, 70.f, "892.5");
    }
    void dripRate() {
        QFETCH(int, bagSize);
        QFETCH(float, mmol);
        QFETCH(float, weight);
        // Fluid 0 brings no potassium of its own, so these rows divide by the added mmol alone.
        QTEST(Shown(DripRate(bagSize, mmol, weight, 0)), "shown");
    }

    // The fluid's potassium is counted on the bag's size without the KCl's volume, and is added to
    // the mmol in both results. The concentration is mmol per litre of the whole: (40 + 2) ÷ 0.52
    // = 80.77.
    void dripRateWithTheFluidsPotassium_data() {
        QTest::addColumn<int>("bagSize");
        QTest::addColumn<float>("mmol");
        QTest::addColumn<int>("fluid");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("concentration");
        // 40 mmol added and 2 of lactated Ringer's in 520 ml: 70 kg × 0.5 × 520 ÷ 42.
        Row("lowest band, Ringer's", 500, 40.f, 4, "433.333343505859", "80.7692337036133");
        Row("lowest band, NaCl", 500, 40.f, 0, "455", "76.9230804443359");
        Row("band 2, Ringer's", 500, 30.f, 4, "563.28125", "62.1359214782715");
        // 5 mmol added and 1.25 of Hartmann's in 252.5 ml.
        Row("small bag, Hartmann's", 250, 5.f, 5, "1414", "24.7524757385254");
        // 80 mmol added and 5 of the fluid's own in 1040 ml: 35 × 1040 ÷ 85 = 428.24 and 85 ÷ 1.04
        // = 81.73.
        Row("large bag, balanced", 1000, 80.f, 5, "428.235290527344", "81.7307662963867");
        // The fluid's own potassium gives a rate where no KCl is added.
        Row("no KCl, Ringer's", 1000, 0.f, 4, "8750", "4");
        Row("typed mmol", 500, 25.f, 5, "652.272705078125", "53.6585350036621");
    }
    void dripRateWithTheFluidsPotassium() {
        QFETCH(int, bagSize);
        QFETCH(float, mmol);
        QFETCH(int, fluid);
        QTEST(Shown(DripRate(bagSize, mmol, 70.f, fluid)), "rate");
        QTEST(Shown(BagConcentration(bagSize, mmol, fluid)), "concentration");
    }

    void dripRateErrors_data() {
        QTest::addColumn<float>("mmol");
        QTest::addColumn<QString>("message");
        // With fluid 0 and no KCl there is no potassium at all to divide by, unlike the same 0
        // mmol in a Ringer's bag, which gives a rate.
        Row("no mmol", 0.f, DivisionByZero);
        Row("rate beyond single precision", 1e-40f, Overflow);
    }
    void dripRateErrors() {
        QFETCH(float, mmol);
        QTEST(Raised<EMathError>([&] { DripRate(500, mmol, 70.f, 0); }), "message");
    }

    void resultText_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        // From 0.1 up, two decimals at most, with closing zeros dropped: 20 and not 20.00, 1234.5
        // and not 1234.50.
        Row("two decimals", .324999988f, "0.32");
        Row("whole", 20.f, "20");
        Row("hundreds", 1234.5f, "1234.5");
        Row("zero", 0.f, "0");
        // Below 0.1 two significant digits, however small: never 0 for what is not 0.
        Row("hundredths", .0975000039f, "0.098");
        Row("thousandths", .00510000018f, "0.0051");
        // Written out in full, as a reader of the result is never to meet an exponent, even at
        // 1e-30.
        Row("millionths", 6.60000012e-7f, "0.00000066");
        Row("tiny", 1e-30f, "0.000000000000000000000000000001");
        // The limit of 0.1 goes by size without the sign. Two significant digits would be -0.050,
        // and the closing zero is dropped.
        Row("negative", -.05f, "-0.05");
    }
    void resultText() {
        QFETCH(float, value);
        QTEST(QString::fromStdString(ResultText(value)), "text");
    }
};

QTEST_GUILESS_MAIN(TestFormulas)
#include "test_formulas.moc"
