// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/dosereport.h"
#include "table.h"

#include <QStringList>
#include <QTest>

Q_DECLARE_METATYPE(DoseReport)
Q_DECLARE_METATYPE(InfusionReport)

class TestDoseReport : public QObject {
    Q_OBJECT

private slots:
    void lines_data() {
        QTest::addColumn<DoseReport>("dose");
        QTest::addColumn<QStringList>("lines");
        // The dose as the screen showed it; the rest with three decimals at most.
        Row("no drug named", DoseReport{"ANALGESIC", "", 5.f, 50.f, 3.25f, "0.32", "5", "50"},
            QStringList{"\n", "Type:\tANALGESIC", "Name:\t(no drug selected)", "mg/kg:\t5",
                        "conc:\t\t50", "weight:\t3.25", "\n", "mg/kg * weight:\t16.25",
                        "/concentration:\t50", "\n", "Dose:\t0.32 ml", ""});
        Row("a drug, leading zeros",
            DoseReport{"SEDATIVE", "Diazepam", .25f, 5.f, 10.f, "0.5", "0.25", "5"},
            QStringList{"\n", "Type:\tSEDATIVE", "Name:\tDiazepam", "mg/kg:\t0.25", "conc:\t\t5",
                        "weight:\t10", "\n", "mg/kg * weight:\t2.5", "/concentration:\t5", "\n",
                        "Dose:\t0.5 ml", ""});
        // Two significant digits of the dose, though three decimals of the rest.
        Row("a small dose",
            DoseReport{"ANALGESIC", "Buprenorphine", .02f, .3f, .076f, "0.0051", "0.02", "0.3"},
            QStringList{"\n", "Type:\tANALGESIC", "Name:\tBuprenorphine", "mg/kg:\t0.02",
                        "conc:\t\t0.3", "weight:\t0.076", "\n", "mg/kg * weight:\t0.002",
                        "/concentration:\t0.3", "\n", "Dose:\t0.0051 ml", ""});
        // Rates with every digit they were typed with: "##0.###" would print mg/kg as 0.
        Row("a rate below a thousandth",
            DoseReport{"SEDATIVE", "Dexmedetomidine", .0004f, .5f, 20.f, "0.016", "0.0004", "0.5"},
            QStringList{"\n", "Type:\tSEDATIVE", "Name:\tDexmedetomidine", "mg/kg:\t0.0004",
                        "conc:\t\t0.5", "weight:\t20", "\n", "mg/kg * weight:\t0.008",
                        "/concentration:\t0.5", "\n", "Dose:\t0.016 ml", ""});
        // Where no texts were kept, each rate with the decimals it needs to read back.
        Row("no texts: the decimals each rate needs",
            DoseReport{"ANALGESIC", "Methadone", 1.23456f, 0.0075f, 1.f, "164.61", "", ""},
            QStringList{"\n", "Type:\tANALGESIC", "Name:\tMethadone", "mg/kg:\t1.23456",
                        "conc:\t\t0.0075", "weight:\t1", "\n", "mg/kg * weight:\t1.235",
                        "/concentration:\t0.0075", "\n", "Dose:\t164.61 ml", ""});
        Row("more digits than single precision holds, as typed",
            DoseReport{"ANALGESIC", "Methadone", 0.123456789f, 10.f, 10.f, "0.12", "0.123456789",
                       "10"},
            QStringList{"\n", "Type:\tANALGESIC", "Name:\tMethadone", "mg/kg:\t0.123456789",
                        "conc:\t\t10", "weight:\t10", "\n", "mg/kg * weight:\t1.235",
                        "/concentration:\t10", "\n", "Dose:\t0.12 ml", ""});
    }
    void lines() {
        QFETCH(DoseReport, dose);
        QStringList shown;
        for (const std::string& line : ReportLines(dose))
            shown << QString::fromStdString(line);
        QTEST(shown, "lines");
    }

    void infusionLines_data() {
        QTest::addColumn<InfusionReport>("infusion");
        QTest::addColumn<QStringList>("lines");
        // Every value as the page showed it, with its unit; the weight with three decimals.
        Row("a drug of the lists",
            InfusionReport{"Fentanyl", "5", "mcg/kg/h", 20.25f, "0.05", "500", "50", "0.1", "2.03",
                           "20.25"},
            QStringList{"\n", "Type:\tCRI", "Name:\tFentanyl", "rate:\t5 mcg/kg/h",
                        "weight:\t20.25 kg", "conc:\t\t0.05 mg/ml", "bag:\t\t500 ml",
                        "fluid rate:\t50 ml/h", "\n", "mg per hour:\t0.1 mg/h",
                        "undiluted:\t2.03 ml/h", "add to bag:\t20.25 ml",
                        "The drug's own volume is not taken out of the bag.", ""});
        Row("no name, a small patient",
            InfusionReport{"", "0.0005", "mg/kg/h", .066f, "0.1", "50", "2", "0.000033", "0.00033",
                           "0.0083"},
            QStringList{"\n", "Type:\tCRI", "Name:\t(no drug named)", "rate:\t0.0005 mg/kg/h",
                        "weight:\t0.066 kg", "conc:\t\t0.1 mg/ml", "bag:\t\t50 ml",
                        "fluid rate:\t2 ml/h", "\n", "mg per hour:\t0.000033 mg/h",
                        "undiluted:\t0.00033 ml/h", "add to bag:\t0.0083 ml",
                        "The drug's own volume is not taken out of the bag.", ""});
    }
    void infusionLines() {
        QFETCH(InfusionReport, infusion);
        QStringList shown;
        for (const std::string& line : ReportLines(infusion))
            shown << QString::fromStdString(line);
        QTEST(shown, "lines");
    }
};

QTEST_GUILESS_MAIN(TestDoseReport)
#include "test_dosereport.moc"
