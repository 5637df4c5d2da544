// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QToolTip>

namespace {

// The Antibiotic record comes first so that a look-up by name alone would find it; the
// second Analgesic Morphine must never be used.
const QByteArray Drugs = "ANTIBIOTIC\r\nMorphine\r\n3\r\n6\r\n"
                         "ANALGESIC\r\nMorphine\r\n 0.2 \r\n\t10 \r\n"
                         "ANALGESIC\r\nMorphine\r\n0.5\r\n5\r\n"
                         "ANALGESIC\r\nKetamine\r\n1\r\n0\r\n";

} // namespace

// Works the dose calculation through the window itself: a test starts the form on a data file,
// types into the number fields or clicks a drug, then reads back the Dose field, its tooltip and
// the messages the fixture saw. A slot ending in _data fills a table, and Qt Test runs the slot of
// the same name once for each of its rows, where QTEST compares with the column named. A message
// that is expected has its answer queued before the step that brings it up.
class TestDose : public WindowTest {
    Q_OBJECT

    // The stock holds Morphine twice as an analgesic, which the start tells first.
    TForm1* Start(const QByteArray& data = Drugs) {
        // The file has to be there before the form starts, because the start already reads it and
        // tells the duplicates in it.
        fixture->UseDataFile(data);
        // Only the default data is known to raise the duplicates message. A test that passes other
        // data gets the form back at once, with whatever the start showed still in Seen().
        if (data != Drugs)
            return fixture->Start();
        fixture->AnswerMessage();
        TForm1* form = fixture->Start();
        // QCOMPARE cannot be used here: on failure it returns without a value, and this function
        // has to return a form. qFatal ends the whole test program instead.
        if (fixture->Seen() != QStringList{"Message: The data file " + fixture->Path("drugs.dat") +
                                           " holds some drugs more than once in one list: "
                                           "Morphine twice in the Analgesic list. Each row shows "
                                           "the rates of its own record. Tidy the file so that "
                                           "each drug is in it once."})
            qFatal("the start did not tell the duplicates: %s",
                   qPrintable(fixture->Seen().join('\n')));
        // Forgets the start's own message, so that a test can compare Seen() with just what its
        // own steps bring up, often an empty list.
        fixture->shown.clear();
        return form;
    }

    // The parameters are all strings, so a swapped pair compiles: the rates come first and the
    // weight last, as in the tables, while the typing below goes the other way round. The dose is
    // worked out anew as fields change, so only the value after the last field counts.
    static void Fill(TForm1* form, const QString& mgPerKg, const QString& mgPerMl,
                     const QString& kilos, const QString& grams) {
        WindowFixture::Type(form->KilosEdit, kilos);
        WindowFixture::Type(form->GramsEdit, grams);
        WindowFixture::Type(form->MgPerKgEdit, mgPerKg);
        WindowFixture::Type(form->MgPerMlEdit, mgPerMl);
    }

private slots:
    // The expected dose is mg/kg × (kg + g / 1000) / mg/ml, rounded for the field. The hint is the
    // same result in single precision before that rounding, written with up to 15 significant
    // digits, which is why it shows 0.400000005960464 for 0.4.
    void typedInputsGiveDose_data() {
        QTest::addColumn<QString>("mgPerKg");
        QTest::addColumn<QString>("mgPerMl");
        QTest::addColumn<QString>("kilos");
        QTest::addColumn<QString>("grams");
        QTest::addColumn<QString>("dose");
        QTest::addColumn<QString>("hint");
        // 5 × 3.25 / 50 is 0.325, but the nearest single is 0.32499998..., just under the half, so
        // two decimals give 0.32 and not 0.33.
        Row("single precision rounds 0.325 down", "5", "50", "3", "250", "0.32",
            "0.324999988079071");
        Row("0.2 mg/kg", "0.2", "10", "20", "0", "0.4", "0.400000005960464");
        Row("a third", "1", "3", "1", "0", "0.33", "0.333333343267441");
        // A dose rate of 0 is a real answer, a dose of 0. It differs from a concentration of 0,
        // which leaves the field empty.
        Row("no dose rate", "0", "10", "20", "0", "0", "0");
        Row("blanks around a number", " 5 ", "50", "3", "250", "0.32", "0.324999988079071");
        // The exponent form is taken as a number: 2e1 is 20 kg, and 1 × 20 / 10 is 2.
        Row("exponent", "1", "10", "2e1", "0", "2", "2");
        // A separator with no digits counts as 0 g, so the 5 kg stand alone: 1 × 5 / 10 is 0.5.
        Row("lone separator", "1", "10", "5", ".", "0.5", "0.5");
        // A negative weight is no patient: no dose, and no hint of one.
        Row("negative weight", "1", "10", "-2", "0", "", "No dose: a negative weight.");
        // The sum, 1 kg less 50 g, is still a positive 0.95 kg. The row holds that the sign of
        // each field is checked, not that of the sum.
        Row("negative grams", "1", "10", "1", "-50", "", "No dose: a negative weight.");
        // Below 0.1 ml, two significant digits: two decimals could be out by half the dose.
        Row("two thousandths", "0.02", "10", "1", "0", "0.002", "0.00199999986216426");
        Row("half a hundredth from below", "0.05", "10", "1", "0", "0.005", "0.00499999988824129");
        // This row and the next pin rounding at the half. 0.05 × 0.067 is 0.00335, whose single
        // lies just above it and goes up to 0.0034. In the next, 0.01 × 0.335 / 10 is 0.000335,
        // whose single lies just below and goes down to 0.00033.
        Row("second digit rounded up", "0.05", "1", "0", "67", "0.0034", "0.00335000013001263");
        Row("second digit kept", "0.01", "10", "0", "335", "0.00033", "0.000334999989718199");
        Row("negative and small", "0.04", "10", "-1", "0", "", "No dose: a negative weight.");
        // 0.1 × 0.001 / 30 is about 0.0000033. The field writes it out in plain decimals, while
        // the hint goes over to an exponent.
        Row("millionths", "0.1", "30", "0", "1", "0.0000033", "3.33333355229115E-6");
        Row("76 g of Buprenorphine", "0.02", "0.3", "0", "76", "0.0051", "0.0050666662864387");
        Row("223 g of Buprenorphine", "0.02", "0.3", "0", "223", "0.015", "0.0148666659370065");
        Row("a fortieth", "0.251", "10", "1", "0", "0.025", "0.0250999983400106");
        Row("below a hundredth", "0.067", "10", "1", "0", "0.0067", "0.00670000026002526");
        // The two sides of the 0.1 ml boundary: 0.0951 keeps two significant digits and shows
        // 0.095, while the 0.24 of the next row is above it and keeps two decimals.
        Row("just below 0.1", "0.0951", "1", "1", "0", "0.095", "0.095100000500679");
        Row("tenths keep two decimals", "2.4", "10", "1", "0", "0.24", "0.240000009536743");
        // A 1.5 kg rabbit typed in grams alone: every digit counts.
        Row("1500 g", "1", "10", "0", "1500", "0.15", "0.150000005960464");
        // The most grams the field takes: 1 × 99.999 / 100 is 0.99999, which two decimals round to
        // 1.00, shown without its zeros as 1.
        Row("99999 g", "1", "100", "0", "99999", "1", "0.999989986419678");
    }
    void typedInputsGiveDose() {
        QFETCH(QString, mgPerKg);
        QFETCH(QString, mgPerMl);
        QFETCH(QString, kilos);
        QFETCH(QString, grams);
        TForm1* form = Start();
        Fill(form, mgPerKg, mgPerMl, kilos, grams);
        QTEST(TextOf(form->Dose), "dose");
        QTEST(form->Dose->toolTip(), "hint");
        // Working out the dose must not rewrite what was typed: "2e1" stays "2e1" and does not
        // become 20.
        QCOMPARE(TextOf(form->KilosEdit), kilos);
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // A sixth digit is refused where the user sees it, not dropped without a word.
    void gramsBeyondFiveDigitsAreRefused() {
        TForm1* form = Start();
        // The dose tells whether the sixth digit got through: 99999 g show 1, while 999999 g would
        // show 10.
        Fill(form, "1", "100", "0", "99999");
        QCOMPARE(TextOf(form->Dose), "1");
        // A single key press adds to the text in the field, where WindowFixture::Type would
        // replace it.
        QTest::keyClick(form->GramsEdit, Qt::Key_9);
        QCOMPARE(TextOf(form->GramsEdit), "99999");
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), "At most 99999 g: a heavier weight goes in kg.");
        // The tooltip belongs to the whole application, so it is hidden here lest a later test
        // find it still showing.
        QToolTip::hideText();
        QCOMPARE(TextOf(form->Dose), "1");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // The hint quotes the text as typed. The comma row also expects advice on the decimal
    // separator, so it holds only where the test runs with "." as that separator.
    void textThatIsNotANumberEmptiesDose_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        Row("word in mg/kg", "MgPerKgEdit", "abc", "No dose: abc is not a number.");
        Row("word in mg/ml", "MgPerMlEdit", "abc", "No dose: abc is not a number.");
        Row("word in kg", "KilosEdit", "abc", "No dose: abc is not a number.");
        Row("word in g", "GramsEdit", "abc", "No dose: abc is not a number.");
        // A number is typed on the way to these: 1 kg, then 1.5 mg/kg.
        Row("comma as separator", "KilosEdit", "1,5",
            "No dose: 1,5 is not a number: this machine writes 1.5.");
        Row("second separator", "MgPerKgEdit", "1.5.2", "No dose: 1.5.2 is not a number.");
    }
    // The hint of the dose before goes with it, and says why there is none.
    void textThatIsNotANumberEmptiesDose() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        TForm1* form = Start();
        // A dose has to be on show first, or an empty field afterwards would prove nothing.
        Fill(form, "5", "50", "3", "250");
        QCOMPARE(TextOf(form->Dose), "0.32");

        WindowFixture::Type(fixture->Control<TEdit>(field), text);
        QCOMPARE(TextOf(form->Dose), "");
        QTEST(form->Dose->toolTip(), "hint");
        // The text that was refused stays in its field for the user to correct, and the reason is
        // given in the hint alone, with no message box.
        QCOMPARE(TextOf(fixture->Control<TEdit>(field)), text);
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void emptiedFieldBecomesSelectedZero_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("dose");
        QTest::addColumn<QString>("hint");
        // 5 mg/kg, 50 mg/ml, 3 kg 500 g show 0.35 before the field is emptied.
        Row("concentration: no dose", "MgPerMlEdit", "", "No dose: the concentration is 0.");
        // What is left once the field counts as 0: no dose rate gives 0, the 500 g alone give 5 ×
        // 0.5 / 50 = 0.05, and the 3 kg alone give 5 × 3 / 50 = 0.3.
        Row("dose rate", "MgPerKgEdit", "0", "0");
        Row("kg: grams alone", "KilosEdit", "0.05", "0.0500000007450581");
        Row("g: kg alone", "GramsEdit", "0.3", "0.300000011920929");
    }
    void emptiedFieldBecomesSelectedZero() {
        QFETCH(QString, field);
        TForm1* form = Start();
        Fill(form, "5", "50", "3", "500");
        QCOMPARE(TextOf(form->Dose), "0.35");

        TEdit* edit = fixture->Control<TEdit>(field);
        WindowFixture::Type(edit, "");
        QCOMPARE(TextOf(edit), "0");
        // The 0 has to be selected so that the next digit typed replaces it. Otherwise a 5 would
        // join it as 05 or 50.
        QCOMPARE(edit->selectedText(), "0");
        QTEST(TextOf(form->Dose), "dose");
        QTEST(form->Dose->toolTip(), "hint");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void zeroOrNegativeShowsNoDose_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("hint");
        Row("concentration 0", "MgPerMlEdit", "0", "", "No dose: the concentration is 0.");
        // A lone "-" would empty Dose on the way, so the sign goes in front of a typed number.
        Row("negative concentration", "MgPerMlEdit", "5", "-",
            "No dose: a negative concentration.");
        Row("negative dose rate", "MgPerKgEdit", "5", "-", "No dose: a negative dose rate.");
        Row("negative kg", "KilosEdit", "3", "-", "No dose: a negative weight.");
        // 3 kg less 25 g is a positive weight, and still no dose is shown: one negative field is
        // enough.
        Row("negative g", "GramsEdit", "25", "-", "No dose: a negative weight.");
    }
    void zeroOrNegativeShowsNoDose() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, prefix);
        TForm1* form = Start();
        Fill(form, "5", "50", "3", "250");
        QCOMPARE(TextOf(form->Dose), "0.32");

        TEdit* edit = fixture->Control<TEdit>(field);
        WindowFixture::Type(edit, typed);
        // Home puts the cursor before the digits, so the sign turns 5 into -5 in one key press and
        // the field holds a number throughout.
        if (!prefix.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Home);
            QTest::keyClicks(edit, prefix);
        }
        // Checks that the keys reached the field as meant, before the dose is judged by them.
        QCOMPARE(TextOf(edit), prefix + typed);
        QCOMPARE(TextOf(form->Dose), "");
        QTEST(form->Dose->toolTip(), "hint");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void magnitudeBeyondSinglePrecisionIsReported_data() {
        QTest::addColumn<QString>("field");
        Row("mg/kg", "MgPerKgEdit");
        Row("mg/ml", "MgPerMlEdit");
        Row("kg", "KilosEdit");
    }
    // The dose that "1e3" gave on the way to "1e39" does not stay beside it.
    void magnitudeBeyondSinglePrecisionIsReported() {
        QFETCH(QString, field);
        TForm1* form = Start();
        // 1 × 10 / 10 shows 1, so a dose left standing beside the number that is too large would
        // be seen.
        Fill(form, "1", "10", "10", "0");
        QCOMPARE(TextOf(form->Dose), "1");

        fixture->AnswerError();
        // The largest single is about 3.4e38, so 1e39 cannot be held. On the way there, "1e" is no
        // number and "1e3" is a good one, and neither may raise the error: exactly one is
        // expected, at the last digit.
        WindowFixture::Type(fixture->Control<TEdit>(field), "1e39");
        QCOMPARE(fixture->Seen(), QStringList{"Error: Floating point overflow."});
        QCOMPARE(fixture->shown.first().title, "Pellarin");
        QCOMPARE(TextOf(fixture->Control<TEdit>(field)), "1e39");
        QCOMPARE(TextOf(form->Dose), "");
        QCOMPARE(form->Dose->toolTip(), "No dose: a number too large.");
    }

    // "row" counts within the list on the page, not within the file: the Antibiotic Morphine
    // stands first in the file, yet row 0 of the Analgesic list is the first Analgesic record.
    void clickShowsStoredRates_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mgPerKg");
        QTest::addColumn<QString>("mgPerMl");
        QTest::addColumn<QString>("dose");
        QTest::addColumn<QString>("hint");
        // At the 20 kg typed before the click, the rows give 0.2 × 20 / 10 = 0.4, 0.5 × 20 / 5 = 2
        // and 3 × 20 / 6 = 10. The stored " 0.2 " and "\t10 " have to lose their blanks on the way
        // into the fields.
        Row("values trimmed, other category skipped", "Analgesic", "AnalgesicList", 0, "Morphine",
            "0.2", "10", "0.4", "0.400000005960464");
        // Its second row is its second record, not the first one again.
        Row("drug stored twice: the second row", "Analgesic", "AnalgesicList", 1, "Morphine", "0.5",
            "5", "2", "2");
        Row("same name under another category", "Antibiotic", "AntibioticList", 0, "Morphine", "3",
            "6", "10", "10");
        // The typed 1 mg/kg and 4 mg/ml show 5 before; a stored 0 mg/ml gives no dose.
        Row("stored concentration 0", "Analgesic", "AnalgesicList", 2, "Ketamine", "1", "0", "",
            "No dose: the concentration is 0.");
    }
    void clickShowsStoredRates() {
        QFETCH(QString, tab);
        QFETCH(QString, list);
        QFETCH(int, row);
        TForm1* form = Start();
        if (tab != "Analgesic")
            WindowFixture::ClickTab(form->PageControl, tab);
        // 1 × 20 / 4 shows 5, which is the result of no row in the table, so a dose left over from
        // before the click cannot pass.
        Fill(form, "1", "4", "20", "0");
        QCOMPARE(TextOf(form->Dose), "5");

        auto* drugs = form->findChild<TListBox*>(list);
        // value() gives an empty string for a row that is not there, so a list that is too short
        // fails the comparison and does not stop the program.
        QTEST(ItemsOf(drugs).value(row), "name");
        WindowFixture::ClickItem(drugs, row);
        QTEST(TextOf(form->MgPerKgEdit), "mgPerKg");
        QTEST(TextOf(form->MgPerMlEdit), "mgPerMl");
        QTEST(TextOf(form->Dose), "dose");
        QTEST(form->Dose->toolTip(), "hint");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // Both stored rates are shown before the dose is worked out from them, so a rate too large
    // for single precision is told once, not once for each field.
    void storedRateTooLargeIsToldOnce() {
        TForm1* form = Start("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                             "ANALGESIC\r\nHuge\r\n1e39\r\n20\r\n");
        WindowFixture::Type(form->KilosEdit, "20");
        // The good record goes first, to put a dose on show that the bad one then has to take
        // away.
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(TextOf(form->Dose), "0.4");
        // One answer is queued for one error. A second box for the same click would also show up
        // in the comparison of Seen().
        fixture->AnswerError();
        WindowFixture::ClickItem(form->AnalgesicList, 1);
        QCOMPARE(fixture->Seen(), QStringList{"Error: Floating point overflow."});
        QCOMPARE(TextOf(form->MgPerKgEdit), "1e39");
        QCOMPARE(TextOf(form->MgPerMlEdit), "20");
        QCOMPARE(TextOf(form->Dose), "");
        QCOMPARE(form->Dose->toolTip(), "No dose: a number too large.");
    }

    void recordThatIsCutOrNotFound_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("mgPerKg");
        QTest::addColumn<QString>("mgPerMl");
        QTest::addColumn<QString>("dose");
        QTest::addColumn<QString>("message");
        // 8 letters and 70 make 78 bytes, the longest name whose record is still read. One more
        // byte makes 79, and that record counts as incomplete.
        const QByteArray name78 = "Morphine" + QByteArray(70, 'x');
        const QByteArray name79 = name78 + "y";
        // Typed before the click: 3 mg/kg, 6 mg/ml, 2 kg, which show 1. A record that cannot
        // be read leaves no rates of another drug behind: all three are emptied, and it is said.
        const QString incomplete = "Message: The record of %1 in %2 is incomplete.";
        Row("cut after the name", QByteArray("ANALGESIC\r\nMorphine\r\n"), "", "", "",
            incomplete.arg("Morphine"));
        Row("cut after mg/kg", QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n"), "", "", "",
            incomplete.arg("Morphine"));
        // An add that a power cut broke off: 25 may be the start of 250.
        Row("cut inside the last value line", QByteArray("ANALGESIC\r\nZappend\r\n12.5\r\n25"), "",
            "", "", incomplete.arg("Zappend"));
        // The carriage return alone does not end the line: the value 250 looks whole, but the
        // record counts only once the line feed is there too.
        Row("cut before the line feed of the last value line",
            QByteArray("ANALGESIC\r\nZappend\r\n12.5\r\n250\r"), "", "", "",
            incomplete.arg("Zappend"));
        Row("name stored with blanks", QByteArray("ANALGESIC\r\n  Morphine \t\r\n0.2\r\n10\r\n"),
            "0.2", "10", "0.04", QString());
        // The click must give the 0.2 and 10 of the last record, not the 1 that stands under the
        // earlier Morphine line.
        Row("a header line read as a name before the record",
            QByteArray("STEROID\r\nPrednisolone\r\nANALGESIC\r\nANALGESIC\r\nMorphine\r\n1\r\n"
                       "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"),
            "0.2", "10", "0.04", QString());
        Row("name of 78 bytes", "ANALGESIC\r\n" + name78 + "\r\n0.2\r\n10\r\n", "0.2", "10", "0.04",
            QString());
        Row("name of 79 bytes: no whole record", "ANALGESIC\r\n" + name79 + "\r\n0.2\r\n10\r\n", "",
            "", "", incomplete.arg(QString::fromLatin1(name79)));
    }
    void recordThatIsCutOrNotFound() {
        QFETCH(QByteArray, data);
        TForm1* form = Start(data);
        Fill(form, "3", "6", "2", "0");
        QCOMPARE(TextOf(form->Dose), "1");

        // The row has filled %1 with the drug's name and left %2, which the comparison at the end
        // fills with the path of the data file.
        QFETCH(QString, message);
        if (!message.isEmpty())
            fixture->AnswerMessage();
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QTEST(TextOf(form->MgPerKgEdit), "mgPerKg");
        QTEST(TextOf(form->MgPerMlEdit), "mgPerMl");
        QTEST(TextOf(form->Dose), "dose");
        // Looking up a drug must leave the file as it was, byte for byte, a broken record
        // included.
        QCOMPARE(fixture->ReadFile("drugs.dat"), data);
        QCOMPARE(fixture->Seen(), message.isEmpty()
                                      ? QStringList{}
                                      : QStringList{message.arg(fixture->Path("drugs.dat"))});
    }

    void dataFileChangedAfterStart_data() {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("mgPerKg");
        QTest::addColumn<QString>("mgPerMl");
        QTest::addColumn<QString>("dose");
        Row("made read-only: still read", false, "0.2", "10", "0.04");
        Row("deleted: no rates, said", true, "", "", "");
    }
    // The list is filled at the start, but the rates are read from the file at the click. So a
    // drug can still be clicked after its file is gone, and the failure comes up only then.
    void dataFileChangedAfterStart() {
        QFETCH(bool, remove);
        const QByteArray data = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";
        TForm1* form = Start(data);
        Fill(form, "3", "6", "2", "0");
        const QString path = fixture->Path("drugs.dat");
        if (remove)
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

        if (remove)
            fixture->AnswerMessage();
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QTEST(TextOf(form->MgPerKgEdit), "mgPerKg");
        QTEST(TextOf(form->MgPerMlEdit), "mgPerMl");
        QTEST(TextOf(form->Dose), "dose");
        // "<missing>" is what ReadFile gives for a file that is not there: the failed look-up must
        // not create a new one.
        QCOMPARE(fixture->ReadFile("drugs.dat"), remove ? QByteArray("<missing>") : data);
        QCOMPARE(fixture->Seen(),
                 remove ? QStringList{"Message: The rates of Morphine cannot be read: could not "
                                      "open " +
                                      path + ": No such file or directory."}
                        : QStringList{});
    }

    void doseIsShownWhole_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("mgPerKg");
        QTest::addColumn<QString>("mgPerMl");
        QTest::addColumn<QString>("kilos");
        QTest::addColumn<QString>("grams");
        QTest::addColumn<QString>("dose");
        for (const char* style : {"Fusion", "Windows"}) {
            const QByteArray name = QByteArray(style) + ": ";
            // The style goes into the row's name so that the rows of the two passes can be told
            // apart. Here 1210 × 20 / 3 is 8066.666..., shown as 8066.67.
            Row(name + "thousands", style, "1210", "3", "20", "0", "8066.67");
            Row(name + "hundred thousands", style, "99999", "1", "1", "200", "119998.8");
            // The largest single below a million is 999999.9375, which two decimals show as
            // 999999.94.
            Row(name + "widest below a million", style, "999999.94", "1", "1", "0", "999999.94");
            // A negative dose is not shown at all.
            Row(name + "negative", style, "-99999.99", "1", "1", "0", "");
            Row(name + "millionths", style, "0.1", "30", "0", "1", "0.0000033");
        }
    }
    // The leading digits of a dose never scroll out of sight: 8066.67 must not read 066.67.
    void doseIsShownWhole() {
        QFETCH(QString, style);
        QFETCH(QString, mgPerKg);
        QFETCH(QString, mgPerMl);
        QFETCH(QString, kilos);
        QFETCH(QString, grams);
        // The style is set before the form exists, so the Dose field is built and laid out with
        // it.
        fixture->UseStyle(style);
        TForm1* form = Start();
        Fill(form, mgPerKg, mgPerMl, kilos, grams);
        QTEST(TextOf(form->Dose), "dose");
        // The line above compares the text the field holds, this one the part that can be seen. A
        // field scrolled to its end would pass the first and fail here.
        QTEST(VisibleText(form->Dose), "dose");
    }

    // What the report prints is what the field shows: it cannot be typed over.
    void doseIsReadOnlyButCopies() {
        TForm1* form = Start();
        Fill(form, "0.2", "10", "20", "0");
        QCOMPARE(TextOf(form->Dose), "0.4");
        form->Dose->setFocus();
        // Everything is selected first, so in a field that could be edited the 4 would replace the
        // dose and Backspace would then empty it.
        QTest::keyClick(form->Dose, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form->Dose, "4");
        QTest::keyClick(form->Dose, Qt::Key_Backspace);
        QCOMPARE(TextOf(form->Dose), "0.4");
        // Read-only must still allow the text to be selected and copied. The selection is made
        // afresh because the keys above may have changed it.
        QTest::keyClick(form->Dose, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(form->Dose->selectedText(), "0.4");
        QTest::keyClick(form->Dose, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), "0.4");
    }

    // Away from every item as on one: no drug is selected, and none of its rates stay.
    void doubleClickAwayFromItemsClearsToo() {
        TForm1* form = Start();
        WindowFixture::Type(form->KilosEdit, "20");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(TextOf(form->Dose), "0.4");
        // A point 3 pixels above the lower edge of the list. The check that follows makes sure
        // that no item lies there, since otherwise this would only repeat the double click on an
        // item.
        const QPoint below(5, form->AnalgesicList->viewport()->height() - 3);
        QVERIFY(!form->AnalgesicList->indexAt(below).isValid());
        QTest::mouseDClick(form->AnalgesicList->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(form->AnalgesicList->ItemIndex(), -1);
        // The parentheses keep the commas inside the braces from being taken as separators between
        // the macro's arguments.
        QCOMPARE(
            (QStringList{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)}),
            (QStringList{"0", "0", ""}));
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void doubleClickClearsSelectionAndRates() {
        TForm1* form = Start();
        WindowFixture::Type(form->KilosEdit, "20");
        // A double click begins with a click, which may bring in the stored rates. What counts is
        // the state once the whole gesture is over: nothing selected and both rates 0.
        WindowFixture::DoubleClickItem(form->AnalgesicList, 0);
        QCOMPARE(form->AnalgesicList->selectionModel()->selectedIndexes().size(), 0);
        QCOMPARE(TextOf(form->MgPerKgEdit), "0");
        QCOMPARE(TextOf(form->MgPerMlEdit), "0");
        // The dose of 0 that 0 mg/kg with the stored 10 mg/ml gives on the way goes with 0 mg/ml.
        QCOMPARE(TextOf(form->Dose), "");
        QCOMPARE(form->Dose->toolTip(), "No dose: the concentration is 0.");
        // Clearing acts on the window alone: the record of the drug stays in the file.
        QCOMPARE(fixture->ReadFile("drugs.dat"), Drugs);

        // Rates typed now are a plain calculation, no drug involved.
        Fill(form, "1", "4", "20", "0");
        QCOMPARE(TextOf(form->Dose), "5");
        QCOMPARE(fixture->Seen(), QStringList{});
    }
};

// The class with Q_OBJECT is declared in this .cpp file, so its moc output is included below.
// Without it the program does not link.
QTEST_MAIN(TestDose)
#include "test_dose.moc"
