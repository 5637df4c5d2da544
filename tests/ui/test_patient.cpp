// SPDX-License-Identifier: GPL-3.0-or-later
// The patient on paper: the lines above the calculation, the Potassium page's report, New patient,
// the placeholders of a template, and the weight a report leaves behind.
#include "window_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// Drives the real window through typed values, clicks and menu actions, then compares the report
// text, the printed PDF, the messages and the tooltips with literal expectations. Before each data
// row a new fixture, a private working directory with a copy of the report template and a two-drug
// data file are set up, so no row sees what another typed or printed. Most tests fill in patient
// and weight, pick a drug or page, print, and read back what was added. The other tests check when
// printing is refused, what clearing the patient leaves in place, and when a leftover weight is
// marked.
const QByteArray Drugs = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";

// Resolves from this source file's own directory up to the tests directory, so a name may itself
// start with "../" to reach the repository root, as the report template's does. This relies on the
// compiler giving an absolute path in __FILE__.
QString Fixture(const QString& name) {
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../" + name;
}

// The page's lines as a reader sees them: spacing from tabs and layout made one space.
QStringList PdfLines(const QString& pdf) {
    // Needs the pdftotext tool on the PATH. If it can't start, there is no output, the list comes
    // back empty and the caller's comparison fails.
    QProcess process;
    process.start("pdftotext", {"-layout", pdf, "-"});
    process.waitForFinished(20000);
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    return lines;
}

// The report's lines after the template's, from the first empty line on.
QStringList ReportLines(const QString& report, const QString& after) {
    // The marker text must occur in the report, since the cut is made at its position plus its
    // length.
    return report.mid(report.indexOf(after) + after.size()).split('\n');
}

} // namespace

// The form pointer is set again by init for each row, so nothing may keep a form or one of its
// widgets from one row to the next.
class TestPatient : public WindowTest {
    Q_OBJECT
    TForm1* form = nullptr;
    QString startDir;

    void Print(const QString& name = "report.pdf") {
        // The dialog's answer is set up before the action is triggered, because the callers read
        // the report and the PDF straight after this returns.
        fixture->AnswerPrint(fixture->Path(name));
        form->Print1->trigger();
    }
    QString Report() const { return form->RichEdit1->toPlainText(); }
    // The lines the report adds to the sample template, which ends with an empty line.
    QStringList Added() const {
        // Tied to the closing sentence of the sample template: if that wording changes, this
        // marker must change with it. A test that swaps in another template has to read Report()
        // instead.
        return ReportLines(Report(), "check each one before giving it.\n\n");
    }
    void Weigh(const QString& kilos, const QString& grams = "0") {
        // Both fields are typed each time, so leaving out the grams resets them to 0 instead of
        // keeping an earlier value. Kilos "20" and grams "500" give 20.5 kg.
        WindowFixture::Type(form->KilosEdit, kilos);
        WindowFixture::Type(form->GramsEdit, grams);
    }

private slots:
    void initTestCase() { startDir = QDir::currentPath(); }
    // init moves the whole process into a fixture's directory, so the directory noted before the
    // first test is put back at the end.
    void cleanupTestCase() { QDir::setCurrent(startDir); }
    void init() {
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(QDir().mkpath(fixture->Path("run")));
        // The template goes into the new directory and that becomes the current one before the
        // window starts, so a test can replace the template by its bare file name without touching
        // the repository's copy.
        QVERIFY(QFile::copy(Fixture("../report/dose_rate_report.rtf"),
                            fixture->Path("run/dose_rate_report.rtf")));
        QVERIFY(QDir::setCurrent(fixture->Path("run")));
        fixture->UseDataFile(Drugs);
        form = fixture->Start();
    }

    void patientAboveTheCalculation_data() {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("species");
        QTest::addColumn<QStringList>("lines");
        // The stamp is literal text, so these rows hold only while the date, time and user are
        // fixed rather than taken from the machine.
        const QStringList stamp{"Date:\t2025-03-04 10:11", "User:\tanna"};
        Row("all of it", "Rex", "J. Smith, 10442", "dog",
            QStringList{"", "", "Patient:\tRex", "Owner/record:\tJ. Smith, 10442", "Species:\tdog",
                        "Weight:\t20.5 kg"} +
                stamp);
        // Blanks around the typed values are trimmed, and the species "(any)" counts as no
        // species, so it gets no line.
        Row("blanks around it", "  Rex ", " 10442", "(any)",
            QStringList{"", "", "Patient:\tRex", "Owner/record:\t10442", "Weight:\t20.5 kg"} +
                stamp);
        // Nothing typed: as before the patient's fields, but for the weight and the stamp.
        Row("nothing typed", "", "", "(any)", QStringList{"", "", "Weight:\t20.5 kg"} + stamp);
    }
    void patientAboveTheCalculation() {
        QFETCH(QString, patient);
        QFETCH(QString, owner);
        QFETCH(QString, species);
        WindowFixture::Type(form->PatientEdit, patient);
        WindowFixture::Type(form->OwnerEdit, owner);
        WindowFixture::Type(form->SpeciesBox->lineEdit(), species);
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        Weigh("20", "500");

        Print();

        QFETCH(QStringList, lines);
        // The patient's lines differ in number from row to row, so the report is split at that
        // count: the first part is compared with the row, the rest with the calculation that is
        // the same for all rows. With 20.5 kg that is 20.5 * 0.2 = 4.1 mg, and 4.1 / 10 = 0.41 ml.
        QCOMPARE(Added().mid(0, lines.size()), lines);
        QCOMPARE(
            Added().mid(lines.size()),
            (QStringList{"", "", "Type:\tANALGESIC", "Name:\tMorphine", "mg/kg:\t0.2",
                         "conc:\t\t10 mg/ml", "weight:\t20.5 kg", "", "", "mg/kg * weight:\t4.1",
                         "/concentration:\t10 mg/ml", "", "", "Dose:\t0.41 ml", "", ""}));
    }

    // Kept across pages: the patient is the same whatever is worked out for it.
    void patientStaysOnEveryPage() {
        WindowFixture::Type(form->PatientEdit, "Rex");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QVERIFY(form->PatientEdit->isEnabled());
        WindowFixture::ClickTab(form->PageControl, "CRI");
        QCOMPARE(TextOf(form->PatientEdit), "Rex");
        WindowFixture::ClickTab(form->PageControl, "Antibiotic");
        QCOMPARE(TextOf(form->PatientEdit), "Rex");
    }

    void potassiumPagePrintsItsOwnReport_data() {
        QTest::addColumn<QString>("bag");
        QTest::addColumn<QString>("fluid");
        QTest::addColumn<QString>("mmol");
        // The figures follow from one another. In the first row 40 ml of KCl makes the bag 1040
        // ml; the printed 81 mmol/l is more than 80 / 1.04 = 76.9 because the lactated Ringer's
        // counts with 4 mmol of its own: 84 / 1.04 = 80.77. At 20 kg the limit is 10 mmol/h, and
        // 10 / 84 * 1040 = 123.81 ml/h, worked out before the concentration is rounded.
        QTest::addColumn<QStringList>("lines");
        // The README's example: the lowest band, lactated Ringer's, over 60 mmol/l.
        Row("a band", "1000 ml", "Lactated Ringer's", "",
            QStringList{
                "Type:\tPotassium", "band:\t\t< 2 mmol/litre", "potassium:\t80 mmol",
                "15% KCl:\t40 ml", "bag:\t\t1000 ml Lactated Ringer's", "total volume:\t1040 ml",
                "concentration:\t81 mmol/l: over 60 mmol/l, for a central vein", "weight:\t20 kg",
                "", "", "drip rate not to exceed:\t123.81 ml/h (0.5 mmol/kg/h)",
                "Mix the bag well after adding the KCl.", "", ""});
        // Saline adds no potassium: 13 mmol in 506.5 ml is 25.67 mmol/l, shown as 26, and 10 / 13
        // * 506.5 = 389.615 ml/h.
        Row("mmol typed", "500 ml", "0.9% NaCl", "13",
            QStringList{"Type:\tPotassium", "band:\t\ttyped", "potassium:\t13 mmol",
                        "15% KCl:\t6.5 ml", "bag:\t\t500 ml 0.9% NaCl", "total volume:\t506.5 ml",
                        "concentration:\t26 mmol/l", "weight:\t20 kg", "", "",
                        "drip rate not to exceed:\t389.615 ml/h (0.5 mmol/kg/h)",
                        "Mix the bag well after adding the KCl.", "", ""});
    }
    void potassiumPagePrintsItsOwnReport() {
        QFETCH(QString, bag);
        QFETCH(QString, fluid);
        QFETCH(QString, mmol);
        // A drug is chosen first on purpose: the expected lines hold nothing of Morphine, so the
        // open page alone decides which report is printed.
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        WindowFixture::Type(form->PatientEdit, "Rex");
        Weigh("20");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Choose(form->BagBox, bag);
        WindowFixture::Choose(form->FluidBox, fluid);
        // An empty mmol leaves the amount to the band; typing one makes the report say "typed"
        // where the band would stand.
        if (!mmol.isEmpty())
            WindowFixture::Type(form->Per500mlEdit, mmol);
        const QString pdf = fixture->Path("potassium.pdf");

        Print("potassium.pdf");

        QFETCH(QStringList, lines);
        QCOMPARE(Added(), (QStringList{"", "", "Patient:\tRex", "Weight:\t20 kg",
                                       "Date:\t2025-03-04 10:11", "User:\tanna", "", ""} +
                           lines));
        QVERIFY(PdfLines(pdf).contains("Mix the bag well after adding the KCl."));
        // The list is compared whole, so a message shown besides the print dialog would fail the
        // test.
        QCOMPARE(fixture->Seen(), QStringList{"Print: "});
    }

    // The weight is given, so the 0 mmol is the only reason left for the empty drip rate, and the
    // message has to name it. The report stays empty too: a refused print doesn't even bring in
    // the template.
    void nothingToPrintWithoutADripRate() {
        Weigh("20");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Type(form->Per500mlEdit, "0");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");

        fixture->AnswerMessage();
        form->Print1->trigger();

        QCOMPARE(fixture->Seen(), QStringList{"Message: Nothing to print: the Potassium page "
                                              "shows no drip rate (the mmol is 0)."});
        QCOMPARE(Report(), "");
    }

    void newPatientEmptiesEveryPage_data() {
        QTest::addColumn<QString>("how");
        Row("the menu", "menu");
        Row("Ctrl+N", "keys");
        Row("the button", "button");
    }
    void newPatientEmptiesEveryPage() {
        QFETCH(QString, how);
        WindowFixture::Type(form->PatientEdit, "Rex");
        WindowFixture::Type(form->OwnerEdit, "10442");
        WindowFixture::Type(form->SpeciesBox->lineEdit(), "dog");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        Weigh("20", "500");
        QCOMPARE(TextOf(form->Dose), "0.41");
        WindowFixture::ClickTab(form->PageControl, "CRI");
        WindowFixture::Type(form->CriRateEdit, "5");
        WindowFixture::Type(form->CriConcEdit, "10");
        WindowFixture::Type(form->CriFluidRateEdit, "50");
        QCOMPARE(TextOf(form->CriAddEdit), "6.15");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        // At 20.5 kg the limit is 10.25 mmol/h, and 10.25 / 80 * 1040 = 133.25 ml/h. The dose, the
        // CRI and the drip rate are each checked as filled first, so that finding them empty later
        // proves they were cleared.
        QCOMPARE(TextOf(form->mlsPerHrEdit), "133.25");

        if (how == "menu")
            form->NewPatient1->trigger();
        else if (how == "keys")
            QTest::keyClick(form->KilosEdit, Qt::Key_N, Qt::ControlModifier);
        else
            WindowFixture::Click(form->NewPatientButton);

        // Looks at fields of three pages while the Potassium page is open, so clearing must reach
        // the pages that aren't showing. A failure names the field by its object name.
        for (TEdit* field : {form->PatientEdit, form->OwnerEdit, form->KilosEdit, form->GramsEdit,
                             form->mlsPerHrEdit, form->Dose, form->CriMgPerHourEdit,
                             form->CriDrugRateEdit, form->CriAddEdit})
            QVERIFY2(TextOf(field).isEmpty(), qPrintable(field->objectName()));
        QCOMPARE(form->SpeciesBox->currentText(), "(any)");
        QCOMPARE(form->mlsPerHrEdit->toolTip(),
                 "No drip rate: no weight is typed for the new patient.");
        QCOMPARE(form->CriAddEdit->toolTip(), "No result: no weight is typed for the new patient.");
        QCOMPARE(QApplication::focusWidget(), form->PatientEdit);
        fixture->AnswerMessage();
        form->Print1->trigger();
        QCOMPARE(fixture->Seen(), QStringList{"Message: Nothing to print: the Potassium page "
                                              "shows no drip rate (no weight is typed for the new "
                                              "patient)."});

        // The drug and its rates stay for the next patient; the dose waits for a weight.
        WindowFixture::ClickTab(form->PageControl, "Analgesic");
        QCOMPARE(TextOf(form->MgPerKgEdit), "0.2");
        QCOMPARE(ItemsOf(form->AnalgesicList).at(form->AnalgesicList->ItemIndex()), "Morphine");
        fixture->AnswerMessage();
        form->NewPatient1->trigger();
        form->Print1->trigger();
        // Only the last entry is compared, as the Potassium page's message from earlier in this
        // test is still in the list.
        QCOMPARE(fixture->Seen().last(), "Message: Nothing to print: Dose Needed is empty (no "
                                         "weight is typed for the new patient).");
        QCOMPARE(form->Dose->toolTip(), "No dose: no weight is typed for the new patient.");
        // A weight alone brings the dose back from the drug that stayed chosen: 4 * 0.2 / 10 =
        // 0.08 ml.
        Weigh("4");
        QCOMPARE(TextOf(form->Dose), "0.08");
    }

    // A weight a report left is marked when another drug's dose is worked out from it, until the
    // weight is typed again or New patient comes.
    void weightOfTheLastPatientIsMarked_data() {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("hint");
        // The tooltip holds the unrounded dose, and its digits show the rate kept in single
        // precision: 0.2 becomes 0.200000002980232, times 20 / 10 is 0.400000005960464. The
        // visible field shows 0.4.
        Row("the same drug again", "same", "0.400000005960464");
        Row("another drug", "other", "0.600000023841858 (weight of the last patient?)");
        Row("the weight typed again", "weighed", "0.600000023841858");
        Row("New patient", "new", "0.600000023841858");
    }
    void weightOfTheLastPatientIsMarked() {
        QFETCH(QString, after);
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        Weigh("20");
        QCOMPARE(form->Dose->toolTip(), "0.400000005960464");
        Print();
        // Typing 21 and then 20 ends on the very weight that was printed, so the mark must go
        // because the weight was typed, not because its value differs.
        if (after == "weighed")
            Weigh("21", "0");
        if (after == "weighed")
            Weigh("20", "0");
        if (after == "new") {
            form->NewPatient1->trigger();
            Weigh("20", "0");
        }
        WindowFixture::ClickItem(form->AnalgesicList, after == "same" ? 0 : 1);
        QTEST(form->Dose->toolTip(), "hint");
        QCOMPARE(TextOf(form->Dose), after == "same" ? "0.4" : "0.6");
    }

    // A template that says where: {report} holds the lines, the placeholders the patient's values,
    // the page header too; saved by LibreOffice, one of them in two runs of formatting.
    void templatePlacesTheReport() {
        // QFile::copy doesn't overwrite, so the old template is removed first. The window is
        // already running by now, so the test also needs the template to be read when printing,
        // not at start.
        QVERIFY(QFile::remove("dose_rate_report.rtf"));
        QVERIFY(QFile::copy(Fixture("fixtures/rtf/placeholders.rtf"), "dose_rate_report.rtf"));
        WindowFixture::Type(form->PatientEdit, "Rex");
        WindowFixture::Type(form->OwnerEdit, "J. Smith");
        WindowFixture::Type(form->SpeciesBox->lineEdit(), "dog");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        Weigh("20");
        const QString pdf = fixture->Path("report.pdf");

        Print();

        // Here the whole text is compared, since the lines now stand in the middle of the
        // template: "Checked by" must still follow the dose.
        QCOMPARE(Report().split('\n'), (QStringList{"Dose calculation for Rex",
                                                    "Owner or record: J. Smith; species: dog",
                                                    "",
                                                    "",
                                                    "Patient:\tRex",
                                                    "Owner/record:\tJ. Smith",
                                                    "Species:\tdog",
                                                    "Weight:\t20 kg",
                                                    "Date:\t2025-03-04 10:11",
                                                    "User:\tanna",
                                                    "",
                                                    "",
                                                    "Type:\tANALGESIC",
                                                    "Name:\tMorphine",
                                                    "mg/kg:\t0.2",
                                                    "conc:\t\t10 mg/ml",
                                                    "weight:\t20 kg",
                                                    "",
                                                    "",
                                                    "mg/kg * weight:\t4",
                                                    "/concentration:\t10 mg/ml",
                                                    "",
                                                    "",
                                                    "Dose:\t0.4 ml",
                                                    "",
                                                    "Checked by: ______________________",
                                                    ""}));
        // The page header's line and the closing "1" are found only in the PDF, not in the
        // report's text above. Empty lines are gone and tabs have become spaces because PdfLines
        // drops them.
        QCOMPARE(PdfLines(pdf),
                 (QStringList{"Harbour Vets, printed 2025-03-04 10:11", "Dose calculation for Rex",
                              "Owner or record: J. Smith; species: dog", "Patient: Rex",
                              "Owner/record: J. Smith", "Species: dog", "Weight: 20 kg",
                              "Date: 2025-03-04 10:11", "User: anna", "Type: ANALGESIC",
                              "Name: Morphine", "mg/kg: 0.2", "conc: 10 mg/ml", "weight: 20 kg",
                              "mg/kg * weight: 4", "/concentration: 10 mg/ml", "Dose: 0.4 ml",
                              "Checked by: ______________________", "1"}));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included after it.
QTEST_MAIN(TestPatient)
#include "test_patient.moc"
