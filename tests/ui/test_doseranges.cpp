// SPDX-License-Identifier: GPL-3.0-or-later
// The dose ranges on the screen: the file read and followed, each check of a dose, the report.
#include "ranges_fixture.h"

#include <QAccessible>
#include <QDir>
#include <QHash>
#include <QPushButton>

#include <cmath>

namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The alpha of the pixel
// is ignored.
double Luminance(QRgb pixel) {
    // Turns an sRGB channel of 0 to 255 into linear light: a straight line near black, a power
    // curve above. The weights below hold only for linear values, and they add up to 1.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) +
           0.0722 * channel(qBlue(pixel));
}

// The contrast between the commonest colour of a picture, its ground, and the pixel that stands
// out most from it.
double TextContrast(const QImage& image) {
    // Counting works because text covers far less of a label than its ground does. The strongest
    // pixel stands for the text, since the smoothed edges of letters lie between the two colours
    // and would make the contrast look weaker.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // 0 is only a start value. Where the picture has no such pixel, counts.value() gives -1, so
    // the first colour looked at takes its place.
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground, -1))
            ground = it.key();
    // 1 is the lowest ratio there is, and a picture of one colour keeps it.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double a = Luminance(it.key());
        const double b = Luminance(ground);
        // The lighter of the two goes on top, whichever is the text, so light on dark measures
        // like dark on light. Black on white gives 1.05 / 0.05 = 21.
        best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
    }
    return best;
}

// Dark grounds with white text. Roles that are not set here keep the values of a default palette,
// and setColor without a group sets the active, inactive and disabled colours alike.
QPalette DarkPalette() {
    QPalette dark;
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase})
        dark.setColor(role, QColor(53, 53, 53));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    return dark;
}

} // namespace

// Checks doses against the ranges file through the window. A test starts the form with a ranges
// file and a data file, chooses a species, and has a dose worked out for a drug by its row in the
// Analgesic list. It then compares the range, the warning, the button that shows a stopped dose,
// and the printed report. The file is also changed or removed while the form runs; such a change
// is noticed later, not at once, so those tests wait with QTRY_COMPARE.
class TestDoseRanges : public WindowTest {
    Q_OBJECT

    TForm1* Start(const QByteArray& ranges = Ranges, const QByteArray& data = Drugs) {
        // Drugs here is not the constant of the same name in test_dose.cpp, which is local to that
        // file. The ranges come first, so a test can change them and keep the usual drugs.
        return StartWithRanges(*fixture, ranges, data);
    }
    static void Species(TForm1* form, const QString& species) { TypeSpecies(form, species); }
    // Print, answering each question as given, then the print dialog where it comes.
    QString Print(TForm1* form, const QList<QMessageBox::StandardButton>& answers, bool dialog) {
        fixture->WriteFile("data/pellarin/dose_rate_report.rtf", "{\\rtf1 Report\\par}");
        // The answers are queued in the order in which the questions will come, and before the
        // trigger, because the boxes open while it is still running.
        for (const auto answer : answers)
            fixture->AnswerConfirm(answer);
        // After a Cancel no print dialog comes, so the caller passes false and no answer is left
        // waiting.
        if (dialog)
            fixture->AnswerPrint(fixture->Path("report.pdf"));
        form->Print1->trigger();
        // The text of the report, or an empty string where the printing was called off before the
        // report was made.
        return form->RichEdit1->toPlainText();
    }

private slots:
    void rangeUnderTheRates_data() {
        QTest::addColumn<QByteArray>("ranges");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("drug");
        QTest::addColumn<QString>("species");
        QTest::addColumn<QString>("shown");
        // The species' own row goes before the one for every species, and the case typed makes no
        // difference. A cat has no Morphine row of its own and falls back on the general one.
        Row("the species' own row", Ranges, Drugs, 0, "dog", DogMorphine);
        Row("typed in another case", Ranges, Drugs, 0, "DOG", DogMorphine);
        Row("the row for every species", Ranges, Drugs, 0, "cat",
            "Every species: 0.1\u20130.3 mg/kg. Watch the breathing.");
        Row("any species", Ranges, Drugs, 0, "(any)",
            "Every species: 0.1\u20130.3 mg/kg. Watch the breathing.");
        Row("no row for the species", Ranges, Drugs, 2, "rabbit", "");
        Row("never", Ranges, Drugs, 1, "cat", "Cat: never given.");
        Row("saved by a spreadsheet, quoted", Fixture("ranges/libreoffice.ranges"), Drugs, 2, "cat",
            "Cat: 0.25\u20132 mg/kg. Slowlyover 2 min");
        // The decimal commas of the file are read as numbers and shown with a point, while the
        // note is text and keeps its "0,2". The drug is row 1 of this row's own data file.
        Row("Windows-1252, comma decimals", Fixture("ranges/windows-1252.ranges"),
            Fixture("datafiles/windows-1252.dat"), 1, "chat",
            "Chat: 0.05\u20130.2 mg/kg; at most 0.25 mg/kg. Ne pas d\u00e9passer 0,2 mg/kg");
        // An empty range text is the whole result: starting without a ranges file raises no
        // message.
        Row("no ranges file", QByteArray(), Drugs, 0, "dog", "");
    }

    void rangeUnderTheRates() {
        QFETCH(QByteArray, ranges);
        QFETCH(QByteArray, data);
        QFETCH(int, drug);
        QFETCH(QString, species);
        TForm1* form = Start(ranges, data);
        Species(form, species);
        WindowFixture::ClickItem(form->AnalgesicList, drug);
        QTEST(form->RangeText->text(), "shown");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void speciesChoice() {
        TForm1* form = Start();
        // The species come from the ranges file, after "(any)", which is always offered. The
        // ferret below is not among them, so the box also has to take text that is typed.
        QCOMPARE(ItemsOf(form->SpeciesBox), (QStringList{"(any)", "cat", "dog"}));
        QCOMPARE(form->SpeciesBox->currentText(), "(any)");
        // A species typed stays through another drug and another page.
        Species(form, "ferret");
        WindowFixture::ClickItem(form->AnalgesicList, 1);
        WindowFixture::ClickTab(form->PageControl, "Sedative");
        QCOMPARE(form->SpeciesBox->currentText(), "ferret");
    }

    void badRowsAreToldOnce() {
        fixture->AnswerMessage();
        TForm1* form =
            Start(Header + "ANALGESICS\tMorphine\tdog\r\nANALGESIC\tMorphine\tdog\t0.5\t0.2\r\n"
                           "ANALGESIC\tMorphine\tcat\t0.1\r\n");
        const QString intro = "Message: Some rows of the dose ranges file " +
                              fixture->Path("drugs.ranges") + " cannot be used and are left out:\n";
        QCOMPARE(
            fixture->Seen(),
            QStringList{intro +
                        "line 2: \"ANALGESICS\" is none of the categories ANALGESIC, ANTIBIOTIC, "
                        "PREMED, SEDATIVE, STEROID, NON-STEROID\n"
                        "line 3: Lowest mg/kg (0.5) is above Highest mg/kg (0.2)"});
        // The rest is used.
        Species(form, "cat");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(form->RangeText->text(), "Cat: at least 0.1 mg/kg.");

        // Changed on disk: a row above moves the others, and only the new fault is told.
        fixture->AnswerMessage();
        fixture->WriteFile(
            "drugs.ranges",
            Header + "PREMED\tACP\tdog\tnone\r\nANALGESICS\tMorphine\tdog\r\n"
                     "ANALGESIC\tMorphine\tdog\t0.5\t0.2\r\nANALGESIC\tMorphine\tcat\t0.2\r\n");
        // Waits until the form has noticed the change on disk. The count is 2 because the message
        // of the start is still in the list.
        QTRY_COMPARE(fixture->shown.size(), 2);
        QCOMPARE(fixture->Seen().last(), intro + "line 2: Lowest mg/kg \"none\" is not a number");
        QTRY_COMPARE(form->RangeText->text(), "Cat: at least 0.2 mg/kg.");
    }

    // Doses are not checked where the file cannot be used, and the user is told so, once.
    void unusableFileIsTold_data() {
        QTest::addColumn<QByteArray>("ranges");
        QTest::addColumn<QString>("message");
        // The length of 8 is needed because the text holds zero bytes, at the first of which a
        // plain string would end. The literal is split after \xFE because the C that follows is a
        // hex digit and would be read as part of the escape.
        Row("UTF-16",
            QByteArray("\xFF\xFE"
                       "C\0a\0t\0",
                       8),
            "The dose ranges file %1 is in UTF-16, which Pellarin does not read: save it as UTF-8 "
            "text. Doses are not checked against its ranges.");
        Row("a folder", QByteArray(),
            "The dose ranges file %1 is a folder, not a file. Doses are not checked against its "
            "ranges.");
    }

    void unusableFileIsTold() {
        QFETCH(QByteArray, ranges);
        QFETCH(QString, message);
        // A null array, unlike an empty one, marks the row where no file is written, so a folder
        // can be made under the file's name. That has to be done before the form starts.
        if (ranges.isNull())
            QVERIFY(QDir().mkpath(fixture->Path("drugs.ranges")));
        fixture->AnswerMessage();
        TForm1* form = Start(ranges);
        QCOMPARE(fixture->Seen(),
                 QStringList{"Message: " + message.arg(fixture->Path("drugs.ranges"))});
        Species(form, "dog");
        // With a usable file, these 1.5 mg/kg are past the dog's limit and the dose is held back.
        // Here 1.5 × 5 / 10 = 0.75 is shown, with no range beside it.
        WorkOut(form, 0, "1.5", "5");
        QCOMPARE(TextOf(form->Dose), "0.75");
        QCOMPARE(form->RangeText->text(), "");
    }

    void fileGoneIsTold() {
        TForm1* form = Start();
        Species(form, "dog");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(form->RangeText->text(), DogMorphine);
        fixture->AnswerMessage();
        QVERIFY(QFile::remove(fixture->Path("drugs.ranges")));
        // The removal is noticed only once events are handled, so the comparison is tried again
        // until the message is there.
        QTRY_COMPARE(fixture->Seen(),
                     QStringList{"Message: The dose ranges file " + fixture->Path("drugs.ranges") +
                                 " is gone: doses are no longer checked against "
                                 "its ranges."});
        QCOMPARE(form->RangeText->text(), "");
        // The species that came from the file go with it.
        QCOMPARE(ItemsOf(form->SpeciesBox), QStringList{"(any)"});
    }

    void helpOfTheNewControls_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("context");
        Row("species", "SpeciesBox", 18);
        Row("find", "FindEdit", 3);
    }

    void helpOfTheNewControls() {
        QFETCH(QString, control);
        TForm1* form = Start();
        form->activateWindow();
        // A widget gets the keyboard focus only in an active window. Without this wait,
        // focusWidget() below could be null.
        QVERIFY(QTest::qWaitForWindowActive(form));
        fixture->Control(control)->setFocus();
        // The key goes to the widget that really has the focus, which in a box that can be typed
        // in may be its inner line edit and not the control itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(fixture->helpContexts.size(), 1);
        QTEST(fixture->helpContexts.first(), "context");
    }

    void doseChecked_data() {
        QTest::addColumn<int>("drug");
        QTest::addColumn<QString>("species");
        QTest::addColumn<QString>("mgPerKg");
        QTest::addColumn<QString>("kilos");
        QTest::addColumn<QString>("dose");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("stopped");
        // Morphine is stored with 10 mg/ml, so 0.3 × 20 / 10 is 0.6 ml.
        Row("within", 0, "dog", "0.3", "20", "0.6", "", false);
        // Outside the usual range but under the limit: the dose stays on show and only a warning
        // joins it.
        Row("above", 0, "dog", "0.6", "10", "0.6", "Above the usual dog range, 0.2\u20130.5 mg/kg",
            false);
        Row("below", 0, "dog", "0.1", "20", "0.2", "Below the usual dog range, 0.2\u20130.5 mg/kg",
            false);
        Row("above, every species", 0, "(any)", "0.4", "10", "0.4",
            "Above the usual range, 0.1\u20130.3 mg/kg", false);
        Row("a species with no row of its own", 0, "rabbit", "0.4", "10", "0.4",
            "Above the usual range, 0.1\u20130.3 mg/kg", false);
        Row("above the limit", 0, "dog", "1.5", "5", "",
            "1.5 mg/kg is above the limit of 1 mg/kg for a dog.", true);
        // 0.5 mg/kg is the top of the dog's range and still within it, but at 30 kg it comes to 15
        // mg. The most for one dose is checked apart from the rate, and it stops the dose.
        Row("above the most", 0, "dog", "0.5", "30", "",
            "A dose of 15 mg is above the most of 10 mg a dose for a dog.", true);
        Row("never", 1, "cat", "0.3", "4", "",
            "Methadone is never given to a cat in this practice's list.", true);
        // With no row to check against, the dose is shown without a warning: a missing range is
        // not a fault.
        Row("no row for the species, none for every species", 2, "rabbit", "30", "20", "30", "",
            false);
    }

    void doseChecked() {
        QFETCH(int, drug);
        QFETCH(QString, species);
        QFETCH(QString, mgPerKg);
        QFETCH(QString, kilos);
        QFETCH(QString, warning);
        QFETCH(bool, stopped);
        TForm1* form = Start();
        Species(form, species);
        WorkOut(form, drug, mgPerKg, kilos);
        QTEST(TextOf(form->Dose), "dose");
        QTEST(form->DoseWarning->text(), "warning");
        // The button is there only while a dose is held back, not for a mere warning.
        QCOMPARE(form->ShowDoseButton->isVisible(), stopped);
        if (stopped)
            QCOMPARE(form->Dose->toolTip(), "No dose: " + warning);
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // Shown past the limit for as long as nothing it was worked out from changes.
    void showTheDoseAnyway() {
        TForm1* form = Start();
        Species(form, "dog");
        WorkOut(form, 0, "1.5", "5");
        QCOMPARE(TextOf(form->Dose), "");
        WindowFixture::Click(form->ShowDoseButton);
        QCOMPARE(TextOf(form->Dose), "0.75");
        QCOMPARE(form->DoseWarning->text(),
                 "Shown past the limit: 1.5 mg/kg is above the limit of 1 mg/kg for a dog.");
        QVERIFY(!form->ShowDoseButton->isVisible());

        // A new weight takes the permission back: 1.5 × 6 / 10 = 0.9 has to be asked for again.
        WindowFixture::Type(form->KilosEdit, "6");
        QCOMPARE(TextOf(form->Dose), "");
        QVERIFY(form->ShowDoseButton->isVisible());
        WindowFixture::Click(form->ShowDoseButton);
        QCOMPARE(TextOf(form->Dose), "0.9");
        // Another species: the row for every species sets no limit.
        Species(form, "(any)");
        QCOMPARE(TextOf(form->Dose), "0.9");
        QCOMPARE(form->DoseWarning->text(), "Above the usual range, 0.1\u20130.3 mg/kg");
        // The permission given for the dog before must not come back with the species.
        Species(form, "dog");
        QCOMPARE(TextOf(form->Dose), "");
        QVERIFY(form->ShowDoseButton->isVisible());
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void reportCarriesTheRange() {
        TForm1* form = Start();
        Species(form, "dog");
        WorkOut(form, 0, "0.3", "20");
        const QString report = Print(form, {}, true);
        // A dose within its range is printed without a question, so no answers are queued. The two
        // line breaks after the dose leave a blank line before the block on the range.
        QVERIFY2(report.contains("Dose:\t0.6 ml\n\nSpecies:\tdog\nRange:\t" + DogMorphine + "\n"),
                 qPrintable(report));
        QVERIFY(!report.contains("Warning:"));
        QCOMPARE(fixture->Seen(), QStringList{"Print: "});
    }

    void printingOutsideTheRangeAsksOnce() {
        TForm1* form = Start();
        Species(form, "dog");
        WorkOut(form, 0, "0.6", "10");
        // Cancel stops before the report is made: no text, and no print dialog.
        QCOMPARE(Print(form, {QMessageBox::Cancel}, false), "");
        const QString question = "Confirm: The dose of Morphine is outside its usual range: Above "
                                 "the usual dog range, 0.2\u20130.5 mg/kg.\nPrint it all the same?";
        QCOMPARE(fixture->Seen(), QStringList{question});
        // Cancel is the default, so pressing Enter without reading does not print.
        QCOMPARE(fixture->shown.last().defaultButton, QMessageBox::Cancel);

        const QString report = Print(form, {QMessageBox::Ok}, true);
        QVERIFY2(report.contains("Dose:\t0.6 ml\n\nSpecies:\tdog\nRange:\t" + DogMorphine +
                                 "\nWarning:\tAbove the usual dog range, 0.2\u20130.5 mg/kg\n"),
                 qPrintable(report));
        // The question comes once for each printing. The answer given the first time is not
        // remembered for the second.
        QCOMPARE(fixture->Seen(), (QStringList{question, question, "Print: "}));
    }

    void printingPastTheLimit() {
        TForm1* form = Start();
        Species(form, "dog");
        WorkOut(form, 0, "1.5", "5");
        // The dose has to be shown past its limit first. The question and the warning in the
        // report then both say so, and not just that it is outside the usual range.
        WindowFixture::Click(form->ShowDoseButton);
        const QString report = Print(form, {QMessageBox::Ok}, true);
        QCOMPARE(fixture->Seen(), (QStringList{"Confirm: The dose of Morphine was shown past its "
                                               "limit: 1.5 mg/kg is above the limit of 1 mg/kg for "
                                               "a dog.\nPrint it all the same?",
                                               "Print: "}));
        QVERIFY2(report.contains("\nWarning:\tShown past the limit: 1.5 mg/kg is above the limit "
                                 "of 1 mg/kg for a dog.\n"),
                 qPrintable(report));
    }

    void warningIsLegible_data() {
        QTest::addColumn<bool>("dark");
        Row("Fusion, its own palette", false);
        Row("Fusion, a dark palette", true);
    }

    void warningIsLegible() {
        QFETCH(bool, dark);
        fixture->UseStyle("Fusion");
        // The palette belongs to the whole application, so the old one is kept to be put back.
        const QPalette before = QApplication::palette();
        if (dark)
            QApplication::setPalette(DarkPalette());
        TForm1* form = Start();
        Species(form, "dog");
        WorkOut(form, 0, "1.5", "5");
        const double contrast = TextContrast(form->DoseWarning->grab().toImage());
        // Put back before the check, because QVERIFY2 leaves the function on failure and the dark
        // palette would then stay on for later tests.
        QApplication::setPalette(before);
        // 4.5 to 1 is the lowest contrast that WCAG level AA allows for text of normal size.
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    void namedForScreenReaders_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        Row("species", "SpeciesBox", "Species");
        Row("range", "RangeText", "Dose range");
        Row("warning", "DoseWarning", "Dose warning");
        Row("button", "ShowDoseButton", "Show the dose anyway");
        Row("find", "FindEdit", "Find a drug");
    }

    // A choice's name is the text chosen: its label names it, as a label names every field.
    void namedForScreenReaders() {
        QFETCH(QString, control);
        Start();
        QAccessibleInterface* face =
            QAccessible::queryAccessibleInterface(fixture->Control(control));
        QString name = face->text(QAccessible::Name);
        if (control == "SpeciesBox") {
            // The box answers with its chosen text, so the name to compare is fetched from the
            // label that is tied to it. If there is no such label, "(any)" stays and the
            // comparison fails.
            QCOMPARE(name, "(any)");
            for (const auto& [other, relation] : face->relations(QAccessible::Label))
                name = other->text(QAccessible::Name);
        }
        QTEST(name, "name");
    }

    // After the dose it belongs to, from the window's notification, as every result is.
    void warningIsSpoken() {
        TForm1* form = Start();
        Species(form, "dog");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        WindowFixture::Type(form->KilosEdit, "10");
        QStringList heard;
        // Set only now, so that the events of choosing the species, the drug and the weight are
        // not heard.
        SetAccessibilityHook([&](QAccessibleEvent& event) {
            if (event.type() == QAccessible::ObjectShow)
                heard << event.accessibleInterface()->text(QAccessible::Description) + ": " +
                             event.accessibleInterface()->text(QAccessible::Name);
        });
        // At 10 kg and 10 mg/ml the dose in ml equals the mg/kg typed. The first 0 is heard on the
        // way to 0.6, and later the 1 on the way to 1.5; the range warning is expected only after
        // the whole 0.6.
        WindowFixture::Type(form->MgPerKgEdit, "0.6");
        // Lets everything still waiting be delivered before the next rate is typed, so that the
        // two rates stay apart in the list.
        QApplication::processEvents();
        WindowFixture::Type(form->MgPerKgEdit, "1.5");
        QApplication::processEvents();
        // The hook writes into a local list by reference, so it is taken off before that list
        // goes. This stands before the comparison because a failing QCOMPARE returns at once.
        SetAccessibilityHook(nullptr);
        QCOMPARE(heard, (QStringList{"Dose Needed: 0", "Dose Needed: 0.6",
                                     "Dose warning: Above the usual dog range, 0.2\u20130.5 mg/kg",
                                     "Dose Needed: 1",
                                     "Dose Needed: No dose: 1.5 mg/kg is above the limit of 1 "
                                     "mg/kg for a dog."}));
    }
};

QTEST_MAIN(TestDoseRanges)
#include "test_doseranges.moc"
