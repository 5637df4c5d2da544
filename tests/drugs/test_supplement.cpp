// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/supplement.h"
#include "table.h"

#include <QTest>

// Checks the potassium amounts offered for each bag size and the wording of a concentration. Data
// rows give the inputs and expected results, which the matching test compares with what BandMmol
// and ConcentrationText return.
class TestSupplement : public QObject {
    Q_OBJECT

private slots:
    void bandsScaleWithTheBag_data() {
        QTest::addColumn<int>("bag");
        QTest::addColumn<QList<int>>("mmol");
        Row("250 ml", 250, QList<int>{20, 15, 10, 7, 5});
        Row("500 ml", 500, QList<int>{40, 30, 20, 14, 10});
        Row("1000 ml", 1000, QList<int>{80, 60, 40, 28, 20});
    }
    void bandsScaleWithTheBag() {
        QFETCH(int, bag);
        QList<int> mmol;
        // The loop follows the table's own size, so a band added or dropped there fails the
        // comparison.
        for (size_t band = 0; band < BandMmolPerLitre.size(); ++band)
            mmol << BandMmol(band, bag);
        QTEST(mmol, "mmol");
    }

    void concentrationText_data() {
        QTest::addColumn<float>("mmolPerLitre");
        QTest::addColumn<QString>("text");
        const QString over = " mmol/l: over 60 mmol/l, for a central vein";
        // 20 mmol from the 2000 mmol/l solution below is 10 ml, so a 250 ml bag then holds 20 mmol
        // in 260 ml: 76.92 mmol/l.
        Row("the lowest band", 76.9230804f, "77" + over);
        Row("under the limit", 58.2524261f, "58 mmol/l");
        Row("at the limit", 60.f, "60 mmol/l");
        // The limit is judged on the value before rounding.
        Row("rounds up to the limit", 59.6f, "60 mmol/l");
        // Just over, the digits that make it so are shown.
        Row("60.4", 60.4f, "60.4" + over);
        Row("60.04", 60.04f, "60.04" + over);
        Row("the next single above 60", 60.0000038f, "60.000004" + over);
        Row("none", 0.f, "0 mmol/l");
        Row("15% KCl alone", 2000.f, "2000" + over);
    }
    void concentrationText() {
        QFETCH(float, mmolPerLitre);
        QTEST(QString::fromStdString(ConcentrationText(mmolPerLitre)), "text");
    }
};

QTEST_GUILESS_MAIN(TestSupplement)
#include "test_supplement.moc"
