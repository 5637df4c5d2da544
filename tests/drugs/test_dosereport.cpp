// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/dosereport.h"
#include "table.h"

#include <QStringList>
#include <QTest>

// Checks, line by line, the text of the dose, infusion and potassium reports and of the patient
// heading put before a report. Each slot ending in _data fills a table with an input and the lines
// expected of it, and Qt Test then runs the slot of the same name once for each row. That slot
// fetches the input, makes the lines and compares the whole list, so a missing, added or reordered
// line fails as well. The metatype declarations let the report structs travel through the table's
// QVariant cells, and have to stand outside any namespace, before the columns that use them.
Q_DECLARE_METATYPE(DoseReport)
Q_DECLARE_METATYPE(InfusionReport)
Q_DECLARE_METATYPE(SupplementReport)
Q_DECLARE_METATYPE(PatientReport)

namespace {

// Converts to the type of the expected column, since QTEST needs both sides alike; for string
// lists Qt then names the first index that differs.
QStringList Shown(const std::vector<std::string>& lines) {
    QStringList shown;
    for (const std::string& line : lines)
        shown << QString::fromStdString(line);
    return shown;
}

} // namespace

class TestDoseReport : public QObject {
    Q_OBJECT

private slots:
    // The numbers are the mg/kg rate, the concentration and the weight; the texts after them are
    // the dose, the rate and the concentration. Only the product is worked out from the numbers: 5
    // * 3.25 gives 16.25, while the dose is printed just as its text has it. An entry "\n" is a
    // line feed of its own, and the empty string at the end is part of the expected list.
    void lines_data() {
        QTest::addColumn<DoseReport>("dose");
        QTest::addColumn<QStringList>("lines");
        // The dose as the screen showed it; the rest with three decimals at most, the weight
        // and the concentration with their units.
        Row("no drug named", DoseReport{"ANALGESIC", "", 5.f, 50.f, 3.25f, "0.32", "5", "50"},
            QStringList{"\n", "Type:\tANALGESIC", "Name:\t(no drug selected)", "mg/kg:\t5",
                        "conc:\t\t50 mg/ml", "weight:\t3.25 kg", "\n", "mg/kg * weight:\t16.25",
                        "/concentration:\t50 mg/ml", "\n", "Dose:\t0.32 ml", ""});
        // 0.25 * 10 gives the 2.5 expected here, and 2.5 / 5 the dose of 0.5. The zero before the
        // point must be printed in each.
        Row("a drug, leading zeros",
            DoseReport{"SEDATIVE", "Diazepam", .25f, 5.f, 10.f, "0.5", "0.25", "5"},
            QStringList{"\n", "Type:\tSEDATIVE", "Name:\tDiazepam", "mg/kg:\t0.25",
                        "conc:\t\t5 mg/ml", "weight:\t10 kg", "\n", "mg/kg * weight:\t2.5",
                        "/concentration:\t5 mg/ml", "\n", "Dose:\t0.5 ml", ""});
        // Two significant digits of the dose, though three decimals of the rest.
        Row("a small dose",
            DoseReport{"ANALGESIC", "Buprenorphine", .02f, .3f, .076f, "0.0051", "0.02", "0.3"},
            QStringList{"\n", "Type:\tANALGESIC", "Name:\tBuprenorphine", "mg/kg:\t0.02",
                        "conc:\t\t0.3 mg/ml", "weight:\t0.076 kg", "\n", "mg/kg * weight:\t0.002",
                        "/concentration:\t0.3 mg/ml", "\n", "Dose:\t0.0051 ml", ""});
        // Rates with every digit they were typed with: "##0.###" would print mg/kg as 0.
        Row("a rate below a thousandth",
            DoseReport{"SEDATIVE", "Dexmedetomidine", .0004f, .5f, 20.f, "0.016", "0.0004", "0.5"},
            QStringList{"\n", "Type:\tSEDATIVE", "Name:\tDexmedetomidine", "mg/kg:\t0.0004",
                        "conc:\t\t0.5 mg/ml", "weight:\t20 kg", "\n", "mg/kg * weight:\t0.008",
                        "/concentration:\t0.5 mg/ml", "\n", "Dose:\t0.016 ml", ""});
        // Where no texts were kept, each rate with the decimals it needs to read back.
        Row("no texts: the decimals each rate needs",
            DoseReport{"ANALGESIC", "Methadone", 1.23456f, 0.0075f, 1.f, "164.61", "", ""},
            QStringList{"\n", "Type:\tANALGESIC", "Name:\tMethadone", "mg/kg:\t1.23456",
                        "conc:\t\t0.0075 mg/ml", "weight:\t1 kg", "\n", "mg/kg * weight:\t1.235",
                        "/concentration:\t0.0075 mg/ml", "\n", "Dose:\t164.61 ml", ""});
        // A float keeps only about seven to nine significant digits, so the nine decimals expected
        // can be relied on only if the text is printed, not the number. The product still comes
        // from the number: 1.23456789 is cut to three decimals, rounded, as 1.235.
        Row("more digits than single precision holds, as typed",
            DoseReport{"ANALGESIC", "Methadone", 0.123456789f, 10.f, 10.f, "0.12", "0.123456789",
                       "10"},
            QStringList{"\n", "Type:\tANALGESIC", "Name:\tMethadone", "mg/kg:\t0.123456789",
                        "conc:\t\t10 mg/ml", "weight:\t10 kg", "\n", "mg/kg * weight:\t1.235",
                        "/concentration:\t10 mg/ml", "\n", "Dose:\t0.12 ml", ""});
    }
    // The type of dose picks the ReportLines overload; the infusion and supplement slots do the
    // same with their own structs.
    void lines() {
        QFETCH(DoseReport, dose);
        QStringList shown;
        for (const std::string& line : ReportLines(dose))
            shown << QString::fromStdString(line);
        QTEST(shown, "lines");
    }

    // The weight is the only number in this struct; the other values are texts the report must
    // repeat unchanged. They agree with each other all the same: 5 mcg/kg/h * 20.25 kg is 0.10125
    // mg/h, at 0.05 mg/ml that is 2.025 ml/h, and a 500 ml bag at 50 ml/h lasts 10 hours, which
    // takes 20.25 ml.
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
        // Very small values must come through without exponents or lost digits. 0.0005 * 0.066 is
        // 0.000033 mg/h, or 0.00033 ml/h at 0.1 mg/ml; over the bag's 25 hours that is 0.00825 ml,
        // shown as 0.0083. An empty name reads "(no drug named)" here, not "(no drug selected)" as
        // in the dose report.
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

    void supplementLines_data() {
        QTest::addColumn<SupplementReport>("supplement");
        QTest::addColumn<QStringList>("lines");
        // 14 mmol in 507 ml is 27.6 mmol/l, shown as 28. At 0.5 mmol/kg/h a 20 kg patient may get
        // 10 mmol/h, and 10 / 14 * 507 gives the 362.14 ml/h.
        Row("a band, a peripheral vein",
            SupplementReport{"3 - 3.5 mmol/l", "14", "7", "500 ml 0.9% NaCl", "507", "28 mmol/l",
                             false, 20.f, "362.14"},
            QStringList{"\n", "Type:\tPotassium", "band:\t\t3 - 3.5 mmol/l", "potassium:\t14 mmol",
                        "15% KCl:\t7 ml", "bag:\t\t500 ml 0.9% NaCl", "total volume:\t507 ml",
                        "concentration:\t28 mmol/l", "weight:\t20 kg", "\n",
                        "drip rate not to exceed:\t362.14 ml/h (0.5 mmol/kg/h)",
                        "Mix the bag well after adding the KCl.", ""});
        // The figures count the 4 mmol that a litre of Lactated Ringer's holds itself: 84 mmol in
        // 1040 ml is 81 mmol/l, and 0.375 / 84 * 1040 is 4.643 ml/h. The flag set to true adds no
        // line of its own; the warning is part of the concentration text.
        Row("typed, over the limit",
            SupplementReport{"typed", "80", "40", "1000 ml Lactated Ringer's", "1040",
                             "81 mmol/l: over 60 mmol/l, for a central vein", true, 0.75f, "4.643"},
            QStringList{
                "\n", "Type:\tPotassium", "band:\t\ttyped", "potassium:\t80 mmol",
                "15% KCl:\t40 ml", "bag:\t\t1000 ml Lactated Ringer's", "total volume:\t1040 ml",
                "concentration:\t81 mmol/l: over 60 mmol/l, for a central vein", "weight:\t0.75 kg",
                "\n", "drip rate not to exceed:\t4.643 ml/h (0.5 mmol/kg/h)",
                "Mix the bag well after adding the KCl.", ""});
    }
    void supplementLines() {
        QFETCH(SupplementReport, supplement);
        QTEST(Shown(ReportLines(supplement)), "lines");
    }

    // An empty name, owner, species or user leaves out its whole line, label included, so the
    // heading's length changes from row to row.
    void patientLines_data() {
        QTest::addColumn<PatientReport>("patient");
        QTest::addColumn<QStringList>("lines");
        // A short report to put the heading before. It must stay equal to the list patientLines()
        // passes in, or every row fails.
        const QStringList calculation = {"\n", "Type:\tCRI", ""};
        Row("all typed",
            PatientReport{"Rex", "J. Smith, 10442", "dog", 3.25f, "2025-03-04 10:11", "anna"},
            QStringList{"\n", "Patient:\tRex", "Owner/record:\tJ. Smith, 10442", "Species:\tdog",
                        "Weight:\t3.25 kg", "Date:\t2025-03-04 10:11", "User:\tanna"} +
                calculation);
        // The weight used is always there, as is when the sheet was made.
        Row("nothing typed", PatientReport{"", "", "", 0.076f, "2025-03-04 10:11", "anna"},
            QStringList{"\n", "Weight:\t0.076 kg", "Date:\t2025-03-04 10:11", "User:\tanna"} +
                calculation);
        // With no user the date is the last line of the heading, and the report follows directly.
        // A whole weight is printed without decimals, 4 and not 4.000.
        Row("no user known", PatientReport{"Tibbles", "", "cat", 4.f, "2025-03-04 10:11", ""},
            QStringList{"\n", "Patient:\tTibbles", "Species:\tcat", "Weight:\t4 kg",
                        "Date:\t2025-03-04 10:11"} +
                calculation);
    }
    // The heading opens with its own "\n" and the report keeps the one it had, so both are
    // expected.
    void patientLines() {
        QFETCH(PatientReport, patient);
        QTEST(Shown(WithPatient(patient, {"\n", "Type:\tCRI", ""})), "lines");
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestDoseReport)
#include "test_dosereport.moc"
