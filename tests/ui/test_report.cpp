// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// How a field gets its text: typed key by key, or pasted whole.
enum class Entry { Typed, Pasted };

// One sedative stands between two analgesics, so each drug page has a row 0 of its own. The CRI
// tests rely on Fentanyl being among the drugs.
const QByteArray Drugs = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"
                         "ANALGESIC\r\nFentanyl\r\n0.005\r\n0.05\r\n";

// The plain text of report/dose_rate_report.rtf as the report box shows it. A change of wording or
// blank lines in that template has to be made here too.
const QString TemplateText =
    QStringLiteral("Dose calculation\n\nPractice: ______________________________\n"
                   "Vet/nurse: ______________________________\tDate: ______________\n"
                   "Doses by body weight \u2013 check each one before giving it.\n\n");

// Above the calculation, the weight it used, when and by whom it was printed (the fixture's stamp);
// no patient was typed.
QString Patient(const QString& weight) {
    // The weight is passed as the text expected on paper, not as a number, so the caller decides
    // its decimals: 3 kg 250 g is given as 3.25.
    return "\n\nWeight:\t" + weight + " kg\nDate:\t2025-03-04 10:11\nUser:\tanna\n";
}

// The dose line is the text the screen showed; no drug selected, none typed.
const QString FirstReport = TemplateText + Patient("3.25") +
                            "\n\nType:\tANALGESIC\nName:\t(no drug selected)\n"
                            "mg/kg:\t5\nconc:\t\t50 mg/ml\nweight:\t3.25 kg\n\n\n"
                            "mg/kg * weight:\t16.25\n/concentration:\t50 mg/ml\n\n\n"
                            "Dose:\t0.32 ml\n\n";

// The lowest band in 500 ml of 0.9% NaCl for 3.25 kg.
const QString PotassiumReport =
    TemplateText + Patient("3.25") +
    "\n\nType:\tPotassium\nband:\t\t< 2 mmol/litre\npotassium:\t40 mmol\n15% KCl:\t20 ml\n"
    "bag:\t\t500 ml 0.9% NaCl\ntotal volume:\t520 ml\n"
    "concentration:\t77 mmol/l: over 60 mmol/l, for a central vein\nweight:\t3.25 kg\n\n\n"
    "drip rate not to exceed:\t21.125 ml/h (0.5 mmol/kg/h)\nMix the bag well after adding the "
    "KCl.\n\n";

// Taken from the source tree by way of __FILE__, so it does not depend on where the tests are
// built.
QString TemplateSource() {
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
           QStringLiteral("/../../report/dose_rate_report.rtf");
}

// A program that cannot start, takes over 20 seconds or exits with an error gives a text in angle
// brackets in place of its output. The caller's comparison then fails and shows the reason, with
// no check needed here.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return "<" + program + " failed: " + process.readAllStandardError() + ">";
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The first line that begins with the label counts, and the label's six characters are cut off.
// Output without one, a failed run included, gives a text that equals no expected title.
QString PdfTitle(const QString& pdf) {
    for (const QString& line : Run("pdfinfo", {pdf}).split('\n'))
        if (line.startsWith("Title:"))
            return line.mid(6).trimmed();
    return "<no title>";
}

// The page's lines as a reader sees them: spacing from tabs and layout made one space.
QStringList PdfLines(const QString& pdf) {
    QStringList lines;
    // The layout option keeps a label and its value on one line, as they stand on the page; the
    // dash sends the text to standard output.
    for (const QString& line : Run("pdftotext", {"-layout", pdf, "-"}).split('\n'))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    return lines;
}

// Puts an expected text through the same clean-up as PdfLines, so that the two can be compared
// line by line without regard to tabs and blank lines.
QStringList ReadableLines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split('\n'))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    return lines;
}

} // namespace

// Without this, Entry could not be a column of the test data nor be fetched from it.
Q_DECLARE_METATYPE(Entry)

class TestReport : public WindowTest {
    Q_OBJECT
    TForm1* form = nullptr;
    // The folder the process started in, put back at the end because init() moves into the
    // fixture's folder for every test.
    QString startDir;

    // The error is queued after the print answer because it comes up after the dialog. Tests in
    // which the error comes instead of the dialog queue it themselves and trigger the action
    // directly.
    void Print(const QString& pdf, bool failing = false) {
        fixture->AnswerPrint(pdf);
        if (failing)
            fixture->AnswerError();
        form->Print1->trigger();
    }
    // The box is empty until the first print and afterwards keeps the report of the last one,
    // which is how the tests tell that a refused or cancelled print changed nothing.
    QString Report() const { return form->RichEdit1->toPlainText(); }
    // The dose follows the fields as they are typed, so typing over an earlier calculation passes
    // through mixed values; just the state after the last field counts. The weight is the sum of
    // the two fields: 3 kg and 250 g make 3.25 kg.
    void TypeCalculation(const QString& mgPerKg, const QString& mgPerMl, const QString& kilos,
                         const QString& grams) {
        WindowFixture::Type(form->MgPerKgEdit, mgPerKg);
        WindowFixture::Type(form->MgPerMlEdit, mgPerMl);
        WindowFixture::Type(form->KilosEdit, kilos);
        WindowFixture::Type(form->GramsEdit, grams);
    }

private slots:
    void initTestCase() { startDir = QDir::currentPath(); }
    void cleanupTestCase() { QDir::setCurrent(startDir); }
    // In place of the base's: the program starts from a folder with the template in it.
    void init() {
        // The template and the current folder must be in place before the window starts, and the
        // data file must be set before Start().
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(QDir().mkpath(fixture->Path("run")));
        QVERIFY(QFile::copy(TemplateSource(), fixture->Path("run/dose_rate_report.rtf")));
        QVERIFY(QDir::setCurrent(fixture->Path("run")));
        fixture->UseDataFile(Drugs);
        form = fixture->Start();
    }

    // Qt Test runs these slots in the order declared here. One ending in _data is not a test: it
    // supplies the rows for the test of the same name.
    void printsTemplateAndLastCalculation_data();
    void printsTemplateAndLastCalculation();
    void nothingToPrintBeforeAnyDose();
    void nameOfTheDoseWithNoDrugSelected_data();
    void nameOfTheDoseWithNoDrugSelected();
    void failedCalculationPrintsNothing_data();
    void failedCalculationPrintsNothing();
    void selectedDrugWithTypedRatesIsNamed();
    void noDoseIsReportedFromThePotassiumPage();
    void printingTwiceGivesOneReport();
    void cancelledDialogChangesNothing();
    void practicesTemplateComesFirst_data();
    void practicesTemplateComesFirst();
    void missingTemplateIsToldBeforeThePrintDialog();
    void templateThatCannotPrintIsToldBeforeThePrintDialog();
    void unwritableOutputShowsErrorAndNextPrintWorks();
    void printsOnThePracticesLetterhead();
    void criPagePrintsItsOwnReport_data();
    void criPagePrintsItsOwnReport();
    void nothingToPrintOnTheCriPageWithoutAnInfusion();
    void otherPagesStillPrintTheLastDose();
};

void TestReport::printsTemplateAndLastCalculation_data() {
    QTest::addColumn<QString>("mgPerKg");
    QTest::addColumn<QString>("mgPerMl");
    QTest::addColumn<QString>("kilos");
    QTest::addColumn<QString>("grams");
    // The amount in mg is rounded to three decimals but the dose is worked out from the full
    // value. For 76 g, 0.02 * 0.076 = 0.00152 is printed as 0.002, while 0.00152 / 0.3 = 0.00507
    // gives 0.0051 ml; dividing the printed 0.002 would give 0.0067.
    QTest::addColumn<QString>("report");

    // Paper gets the dose as the screen shows it, 0.32 here; the rest with three decimals.
    QTest::newRow("5 mg/kg, 50 mg/ml, 3 kg 250 g") << "5"
                                                   << "50"
                                                   << "3"
                                                   << "250" << FirstReport;
    // 0.2 * 20 = 4 mg, and 4 / 10 = 0.4 ml: values that need no rounding, printed without trailing
    // zeros.
    QTest::newRow("0.2 mg/kg, 10 mg/ml, 20 kg")
        << "0.2"
        << "10"
        << "20"
        << "0"
        << TemplateText + Patient("20") +
               "\n\nType:\tANALGESIC\nName:\t(no drug selected)\nmg/kg:\t0.2\n"
               "conc:\t\t10 mg/ml\nweight:\t20 kg\n\n\nmg/kg * weight:\t4\n"
               "/concentration:\t10 mg/ml\n\n\nDose:\t0.4 ml\n\n";
    // Rates below a thousandth with every digit, as typed and stored.
    QTest::newRow("0.0025 mg/kg, 0.5 mg/ml, 20 kg")
        << "0.0025"
        << "0.5"
        << "20"
        << "0"
        << TemplateText + Patient("20") +
               "\n\nType:\tANALGESIC\nName:\t(no drug selected)\nmg/kg:\t0.0025\n"
               "conc:\t\t0.5 mg/ml\nweight:\t20 kg\n\n\nmg/kg * weight:\t0.05\n"
               "/concentration:\t0.5 mg/ml\n\n\nDose:\t0.1 ml\n\n";
    // Where a negative weight was printed once, a small dose: two significant digits, as shown.
    QTest::newRow("76 g of Buprenorphine")
        << "0.02"
        << "0.3"
        << "0"
        << "76"
        << TemplateText + Patient("0.076") +
               "\n\nType:\tANALGESIC\nName:\t(no drug selected)\nmg/kg:\t0.02\n"
               "conc:\t\t0.3 mg/ml\nweight:\t0.076 kg\n\n\nmg/kg * weight:\t0.002\n"
               "/concentration:\t0.3 mg/ml\n\n\nDose:\t0.0051 ml\n\n";
}

void TestReport::printsTemplateAndLastCalculation() {
    QFETCH(QString, mgPerKg);
    QFETCH(QString, mgPerMl);
    QFETCH(QString, kilos);
    QFETCH(QString, grams);
    QFETCH(QString, report);
    TypeCalculation(mgPerKg, mgPerMl, kilos, grams);

    const QString pdf = fixture->Path("report.pdf");
    Print(pdf);

    // The same report is checked twice, in the window's box and in the text read back from the
    // PDF, since the one could be right and the other not.
    QCOMPARE(Report(), report);
    QCOMPARE(PdfTitle(pdf), QStringLiteral("Calculation"));
    // The printed page ends with a line holding 1, which the text in the window does not have.
    QCOMPARE(PdfLines(pdf), ReadableLines(report) << "1");
}

void TestReport::nothingToPrintBeforeAnyDose() {
    fixture->AnswerMessage();
    form->Print1->trigger();

    QCOMPARE(fixture->Seen(),
             QStringList{"Message: Nothing to print: no dose has been worked out yet."});
    QCOMPARE(fixture->shown.first().title, "Pellarin");
    QCOMPARE(Report(), "");

    // Fields that give no dose have worked none out either.
    TypeCalculation("5", "0", "3", "250");
    fixture->AnswerMessage();
    form->Print1->trigger();
    // The second attempt brings up one more message and no print dialog.
    QCOMPARE(fixture->Seen().size(), 2);
    QCOMPARE(fixture->shown.last().kind, "Message");
}

void TestReport::nameOfTheDoseWithNoDrugSelected_data() {
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("name");
    // With no row selected, the name comes from the field for a new drug, with the blanks around
    // it removed. If nothing is left, the report says that no drug was selected.
    Row("a new drug typed", "Ketamine", "Ketamine");
    Row("blanks around it", "  Ketamine ", "Ketamine");
    Row("nothing typed", "", "(no drug selected)");
    Row("blanks only", "   ", "(no drug selected)");
}

void TestReport::nameOfTheDoseWithNoDrugSelected() {
    QFETCH(QString, typedName);
    TypeCalculation("5", "50", "3", "250");
    WindowFixture::Type(form->NewDrug, typedName);

    Print(fixture->Path("report.pdf"));

    QFETCH(QString, name);
    // Filtering and then comparing the whole list also proves that the report has exactly one name
    // line.
    const QStringList lines = Report().split('\n').filter(QRegularExpression("^Name:"));
    QCOMPARE(lines, QStringList{"Name:\t" + name});
}

void TestReport::failedCalculationPrintsNothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("text");
    // The error boxes that come up while the text goes in, before any printing. In most rows there
    // are none, as the reason is shown in the tooltip instead.
    QTest::addColumn<QStringList>("errors");
    // The reason in words, expected both in the tooltip of the empty dose and in the message on
    // printing.
    QTest::addColumn<QString>("why");

    Row("word for mg/kg", "MgPerKgEdit", Entry::Typed, "five", QStringList{},
        "five is not a number");
    Row("word for mg/ml", "MgPerMlEdit", Entry::Typed, "fifty", QStringList{},
        "fifty is not a number");
    Row("word for kg", "KilosEdit", Entry::Typed, "x", QStringList{}, "x is not a number");
    // Typed on a machine with a decimal point, it passes through 3 kg, a dose.
    Row("a decimal comma for kg", "KilosEdit", Entry::Typed, "3,2", QStringList{},
        "3,2 is not a number: this machine writes 3.2");
    // The dose is divided by the concentration, so 0 has its own reason instead of a result.
    Row("mg/ml 0", "MgPerMlEdit", Entry::Typed, "0", QStringList{}, "the concentration is 0");
    Row("negative kg", "KilosEdit", Entry::Typed, "-2", QStringList{}, "a negative weight");
    // Pasted whole: typed, it would pass through 1 and 1e3, which are doses.
    Row("kg beyond single precision", "KilosEdit", Entry::Pasted, "1e39",
        QStringList{"Error: Floating point overflow."}, "a number too large");
}

// The screen shows no dose for the fields as they stand, and paper shows none either: it says
// why, and no printer is asked for.
void TestReport::failedCalculationPrintsNothing() {
    QFETCH(QString, field);
    QFETCH(Entry, entry);
    QFETCH(QString, text);
    QFETCH(QStringList, errors);
    QFETCH(QString, why);
    // A complete calculation comes first, so a dose of 0.32 ml has been worked out and just one
    // field is then spoilt. Printing that older dose is the mistake this test guards against.
    TypeCalculation("5", "50", "3", "250");
    // Queued before the text goes in, because the error box opens during the paste itself. A
    // single-precision number ends near 3.4e38, so 1e39 overflows.
    for (int i = 0; i < errors.size(); ++i)
        fixture->AnswerError();
    // Found by its object name, so the names in the data rows must match those in the form.
    auto* edit = form->findChild<TEdit*>(field);
    if (entry == Entry::Pasted) {
        QGuiApplication::clipboard()->setText(text);
        edit->setFocus();
        // Everything is selected first, so that the paste replaces the old value in one step
        // instead of being added to it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        WindowFixture::Type(edit, text);
    }
    QCOMPARE(TextOf(form->Dose), "");
    QCOMPARE(form->Dose->toolTip(), "No dose: " + why + ".");
    QCOMPARE(fixture->Seen(), errors);

    fixture->AnswerMessage();
    form->Print1->trigger();

    // The errors seen so far and one message: no print dialog stands in the list.
    QCOMPARE(fixture->Seen(),
             errors +
                 QStringList{"Message: Nothing to print: Dose Needed is empty (" + why + ")."});
    QCOMPARE(Report(), "");
    QVERIFY(!QFile::exists(fixture->Path("report.pdf")));
}

void TestReport::selectedDrugWithTypedRatesIsNamed() {
    WindowFixture::ClickTab(form->PageControl, "Sedative");
    WindowFixture::ClickItem(form->SedativeList, 0);
    WindowFixture::Type(form->KilosEdit, "10");
    // Typed after the click on the drug, which fills in both of its rates. Diazepam's 0.5 mg/kg is
    // replaced here and its 5 mg/ml stays, so the dose is 0.25 * 10 / 5 = 0.5 ml.
    WindowFixture::Type(form->MgPerKgEdit, "0.25");
    QCOMPARE(TextOf(form->Dose), QStringLiteral("0.5"));

    Print(fixture->Path("report.pdf"));

    // Changing a rate by hand does not drop the name or the type of the drug that is still
    // selected.
    QCOMPARE(Report(), TemplateText + Patient("10") +
                           "\n\nType:\tSEDATIVE\nName:\tDiazepam\nmg/kg:\t0.25\n"
                           "conc:\t\t5 mg/ml\nweight:\t10 kg\n\n\nmg/kg * weight:\t2.5\n"
                           "/concentration:\t5 mg/ml\n\n\nDose:\t0.5 ml\n\n");
}

// Choosing another data file there clears the greyed rates, which works out a dose of 0 ml on
// the way. It is no drug page's dose, and the dose worked out before is no longer on screen: the
// Potassium page prints its own report, which holds no dose. (Before it had one, Print there said
// that Dose Needed was empty.)
void TestReport::noDoseIsReportedFromThePotassiumPage() {
    TypeCalculation("5", "50", "3", "250");
    WindowFixture::ClickTab(form->PageControl, "Potassium");
    // An empty file is a valid data file with no drugs in it, so opening it brings up no error.
    fixture->WriteFile("other.dat", "");
    fixture->AnswerOpenFile(fixture->Path("other.dat"));
    form->DataFile1->trigger();
    QCOMPARE(TextOf(form->Dose), "");

    Print(fixture->Path("potassium.pdf"));

    // The weight survives the change of file. 0.5 mmol/kg/h * 3.25 kg = 1.625 mmol/h, and at 40
    // mmol in 520 ml that is 21.125 ml/h.
    QCOMPARE(Report(), PotassiumReport);
    // The colon matters, because the template's own heading begins with the word Dose.
    QVERIFY(!Report().contains("Dose:"));
}

void TestReport::printingTwiceGivesOneReport() {
    TypeCalculation("5", "50", "3", "250");
    Print(fixture->Path("first.pdf"));
    const QString second = fixture->Path("second.pdf");
    Print(second);

    // The second print replaces the report in the box; had it been appended, the text would be
    // there twice.
    QCOMPARE(Report(), FirstReport);
    QCOMPARE(PdfLines(second), ReadableLines(FirstReport) << "1");
}

void TestReport::cancelledDialogChangesNothing() {
    TypeCalculation("5", "50", "3", "250");
    const QString pdf = fixture->Path("report.pdf");
    Print(pdf);
    // The first PDF is removed so that a file found at the end could have come just from the
    // cancelled print.
    QVERIFY(QFile::remove(pdf));
    // Different values, so that a report rebuilt before the dialog was answered would no longer
    // equal the first one.
    TypeCalculation("0.2", "10", "20", "0");

    Print("");

    QCOMPARE(fixture->shown.last().kind, QStringLiteral("Print"));
    QCOMPARE(Report(), FirstReport);
    QVERIFY(!QFile::exists(pdf));
}

void TestReport::practicesTemplateComesFirst_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("report");

    Row("in the current folder", QStringList{"run"}, QString("Template in run"));
    Row("in the user's data folder", QStringList{"data/pellarin"},
        QString("Template in data/pellarin"));
    // The practice's folders are written in the order listed here, data folder first, yet the one
    // in the current folder is used. The choice follows the place, not the age of the file.
    Row("in both", QStringList{"data/pellarin", "run"}, QString("Template in run"));
}

void TestReport::practicesTemplateComesFirst() {
    QFETCH(QStringList, folders);
    QFETCH(QString, report);
    // A relative name is enough, as init() made run the current folder. The standard template has
    // to go, or it would be found first in the row that puts one in the data folder alone.
    QVERIFY(QFile::remove("dose_rate_report.rtf"));
    for (const QString& folder : folders) {
        QVERIFY(QDir().mkpath(fixture->Path(folder)));
        // Each template names its own folder, so the first line of the report tells which one was
        // used.
        fixture->WriteFile(folder + "/dose_rate_report.rtf",
                           "{\\rtf1 Template in " + folder.toUtf8() + "\\par}");
    }
    TypeCalculation("5", "50", "3", "250");

    Print(fixture->Path("report.pdf"));

    QCOMPARE(Report().section('\n', 0, 0), report);
}

void TestReport::missingTemplateIsToldBeforeThePrintDialog() {
    TypeCalculation("5", "50", "3", "250");
    Print(fixture->Path("first.pdf"));
    QVERIFY(QFile::remove("dose_rate_report.rtf"));
    // A new calculation after the first print: the report box must keep the old one even though
    // there is something new to print.
    TypeCalculation("0.2", "10", "20", "0");

    fixture->AnswerError();
    form->Print1->trigger();

    // The one print dialog is that of the first print. The places are the current folder, the
    // user's data folder and the share folder of the build, in the order in which they are
    // searched.
    QCOMPARE(fixture->Seen(),
             QStringList(
                 {"Print: ", "Error: Cannot open file dose_rate_report.rtf. It was looked for in "
                             "these places, in this order:\n" +
                                 fixture->Path("run/dose_rate_report.rtf\n") +
                                 fixture->Path("data/pellarin/dose_rate_report.rtf\n") +
                                 PELLARIN_BUILD_DIR "/share/pellarin/dose_rate_report.rtf\n"
                                                    "Nothing was printed."}));
    QCOMPARE(fixture->shown.last().title, QStringLiteral("Pellarin"));
    // Nothing happened beyond the message: the last report is still the one printed.
    QCOMPARE(Report(), FirstReport);
}

// 400 page-size pictures would hold the window for minutes: the template is refused, naming why,
// and nobody chooses a printer for it.
void TestReport::templateThatCannotPrintIsToldBeforeThePrintDialog() {
    TypeCalculation("5", "50", "3", "250");
    Print(fixture->Path("first.pdf"));
    QFile logo(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../fixtures/rtf/logo.png");
    QVERIFY(logo.open(QIODevice::ReadOnly));
    // The size is given in twips, 1440 to the inch, so each picture is about 7.6 by 9.7 inches.
    // RTF carries the PNG as hexadecimal text.
    const QByteArray picture =
        "{\\pict\\pngblip\\picwgoal11000\\pichgoal14000 " + logo.readAll().toHex() + "}\\par ";
    // 400 copies are well over the limit of 100 that the message names.
    fixture->WriteFile("run/dose_rate_report.rtf", "{\\rtf1 " + picture.repeated(400) + "}");

    fixture->AnswerError();
    form->Print1->trigger();

    QCOMPARE(
        fixture->Seen(),
        QStringList({"Print: ", "Error: The template " + fixture->Path("run/dose_rate_report.rtf") +
                                    " cannot be printed: it holds 400 pictures, and 100 is "
                                    "the most Pellarin prints."}));
    QCOMPARE(Report(), FirstReport);
}

void TestReport::unwritableOutputShowsErrorAndNextPrintWorks() {
    TypeCalculation("5", "50", "3", "250");
    // The folder does not exist, so the file cannot be created, whatever the user's rights are.
    const QString unwritable = fixture->Path("no such folder/report.pdf");

    Print(unwritable, true);

    QCOMPARE(fixture->shown.last().text, "Cannot print to file " + unwritable + ".");
    // The report is put together before the output is opened, so it stands in the box even though
    // nothing reached the file.
    QCOMPARE(Report(), FirstReport);

    const QString pdf = fixture->Path("report.pdf");
    Print(pdf);
    // The failure leaves nothing behind that would stop or spoil the next print to a good path.
    QCOMPARE(PdfLines(pdf), ReadableLines(FirstReport) << "1");
}

// A letterhead saved by a word processor: name and logo in the page header, address in the
// footer; the report's lines come between them.
void TestReport::printsOnThePracticesLetterhead() {
    // QFile::copy does not overwrite, so the standard template has to be removed before the
    // letterhead takes its name.
    QVERIFY(QFile::remove("dose_rate_report.rtf"));
    QVERIFY(QFile::copy(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                            "/../fixtures/rtf/letterhead.rtf",
                        "dose_rate_report.rtf"));
    TypeCalculation("5", "50", "3", "250");
    const QString pdf = fixture->Path("report.pdf");

    Print(pdf);

    // The order shows the layout: the header's name first, then the report, then the footer's
    // address. This page has no line with 1 at its end, unlike those from the standard template.
    QCOMPARE(PdfLines(pdf),
             QStringList({"Riverside Veterinary Practice", "Dose calculation", "Weight: 3.25 kg",
                          "Date: 2025-03-04 10:11", "User: anna", "Type: ANALGESIC",
                          "Name: (no drug selected)", "mg/kg: 5", "conc: 50 mg/ml",
                          "weight: 3.25 kg", "mg/kg * weight: 16.25", "/concentration: 50 mg/ml",
                          "Dose: 0.32 ml", "12 Mill Lane, Dunmore \u00b7 Telephone 01632 960123"}));
    // The text comparison cannot see the logo, so the pictures in the PDF are counted: one,
    // neither lost nor drawn twice.
    QCOMPARE(Run("pdfimages", {"-list", pdf}).count(" image "), 1);
}

void TestReport::criPagePrintsItsOwnReport_data() {
    QTest::addColumn<QString>("drug");
    QTest::addColumn<QString>("name");
    // The three rows cover a name chosen from the box, one typed that is not in it, and an empty
    // field, for which the report says so in words.
    Row("a drug of the lists", "Fentanyl", "Fentanyl");
    Row("a name typed", "Remifentanil", "Remifentanil");
    Row("no name", "", "(no drug named)");
}

// Every value with its unit, as the page showed it; a dose worked out before is not printed.
void TestReport::criPagePrintsItsOwnReport() {
    QFETCH(QString, drug);
    QFETCH(QString, name);
    // This gives a drug page dose that must not reach the CRI report, and also the weight of 20.5
    // kg that the CRI page works with.
    TypeCalculation("5", "50", "20", "500");
    WindowFixture::ClickTab(form->PageControl, "CRI");
    WindowFixture::Type(form->CriRateEdit, "5");
    WindowFixture::Choose(form->CriUnitBox, "mcg/kg/h");
    WindowFixture::Type(form->CriConcEdit, "0.05");
    WindowFixture::Type(form->CriFluidRateEdit, "50");
    // A listed name is chosen from the box and any other is typed, so both ways of naming the drug
    // are tried.
    if (drug.isEmpty())
        WindowFixture::Type(form->CriDrugBox, "");
    else if (form->CriDrugBox->findText(drug) >= 0)
        WindowFixture::Choose(form->CriDrugBox, drug);
    else
        WindowFixture::Type(form->CriDrugBox, drug);
    const QString pdf = fixture->Path("report.pdf");

    Print(pdf);

    // 5 mcg/kg/h * 20.5 kg is 0.1025 mg/h, printed as 0.1. The volumes come from the unrounded
    // rate: 0.1025 / 0.05 = 2.05 ml/h, and 20.5 ml for the 10 hours that 500 ml lasts at 50 ml/h.
    // From the printed 0.1 they would be 2 and 20.
    const QString report =
        TemplateText + Patient("20.5") + "\n\nType:\tCRI\nName:\t" + name +
        "\nrate:\t5 mcg/kg/h\nweight:\t20.5 kg\nconc:\t\t0.05 mg/ml\nbag:\t\t500 ml\n"
        "fluid rate:\t50 ml/h\n\n\nmg per hour:\t0.1 mg/h\nundiluted:\t2.05 ml/h\n"
        "add to bag:\t20.5 ml\nThe drug's own volume is not taken out of the bag.\n\n";
    QCOMPARE(Report(), report);
    QCOMPARE(PdfLines(pdf), ReadableLines(report) << "1");
    QCOMPARE(fixture->Seen(), QStringList{"Print: "});
}

// What the page shows is what would be printed: with no result, nothing is.
void TestReport::nothingToPrintOnTheCriPageWithoutAnInfusion() {
    TypeCalculation("5", "50", "3", "250");
    WindowFixture::ClickTab(form->PageControl, "CRI");
    // The fluid rate is left out. Without it there is no telling how long the bag lasts, and so no
    // amount to add.
    WindowFixture::Type(form->CriRateEdit, "5");
    WindowFixture::Type(form->CriConcEdit, "10");
    QCOMPARE(TextOf(form->CriAddEdit), "");

    fixture->AnswerMessage();
    form->Print1->trigger();

    // The dose typed at the start is not printed in its place: the page that is open decides what
    // Print means.
    QCOMPARE(fixture->Seen(), QStringList{"Message: Nothing to print: the CRI page shows no "
                                          "infusion worked out."});
    QCOMPARE(Report(), "");
}

// The Potassium page prints its own report where it printed the last dose before it had one; the
// drug pages still print the last dose.
void TestReport::otherPagesStillPrintTheLastDose() {
    TypeCalculation("5", "50", "3", "250");
    WindowFixture::ClickTab(form->PageControl, "CRI");
    WindowFixture::Type(form->CriRateEdit, "5");
    WindowFixture::Type(form->CriConcEdit, "10");
    WindowFixture::Type(form->CriFluidRateEdit, "50");
    // The unit is left as the page has it, and 0.98 is what mcg/kg/min gives: 5 * 3.25 * 60 = 975
    // mcg/h, or 0.0975 ml/h at 10 mg/ml, so 0.975 ml for 10 hours.
    QCOMPARE(TextOf(form->CriAddEdit), "0.98");
    WindowFixture::ClickTab(form->PageControl, "Potassium");
    Print(fixture->Path("potassium.pdf"));
    // Neither the dose nor the infusion just worked out appears here, though both have results.
    QCOMPARE(Report(), PotassiumReport);

    WindowFixture::ClickTab(form->PageControl, "Analgesic");
    TypeCalculation("5", "50", "3", "250");
    Print(fixture->Path("dose.pdf"));
    // The potassium report in the box has been replaced by the dose report, with nothing of it
    // left over.
    QCOMPARE(Report(), FirstReport);
}

QTEST_MAIN(TestReport)
#include "test_report.moc"
