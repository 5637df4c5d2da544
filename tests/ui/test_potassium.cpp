// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

// Two drugs, each as list, name, mg/kg and mg/ml, one value to a line with CRLF ends. Morphine's
// 0.2 and 10 give the dose of 0.4 for 20 kg (20 × 0.2 ÷ 10) that the tests of page changes
// compare, so new values here mean new figures there. The drip rates do not depend on them.
const QByteArray Drugs = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANTIBIOTIC\r\nAmoxicillin\r\n7\r\n50\r\n";

} // namespace

// Drives the window by typing and clicking and compares the bag, drip rate and hint of the
// Potassium page with fixed figures. The usual path is to start on a small drug file, type the
// weight, bring the page to the front, set the mmol by typing or by a band, and read the fields.
// The rates follow one sum: kg × 0.5 × total ml ÷ total mmol, where 2 mmol of added potassium
// bring 1 ml. QtTest runs a slot once for each row of the _data slot named after it. Where
// fixture->Seen() is compared, a message box that was not expected fails the test.
class TestPotassium : public WindowTest {
    Q_OBJECT

    TForm1* Start() {
        // The data file has to be in place before fixture->Start(), since the window it brings up
        // works from that file.
        fixture->UseDataFile(Drugs);
        return fixture->Start();
    }

    // The two fields add up to one weight: "3" and "250" are 3.25 kg. They are typed one after the
    // other, so the window passes through a weight made of the new kilos and the old grams before
    // it reaches the final one.
    static void Weigh(TForm1* form, const QString& kilos, const QString& grams) {
        WindowFixture::Type(form->KilosEdit, kilos);
        WindowFixture::Type(form->GramsEdit, grams);
    }

    // Bands count from 1 to 5, from the lowest potassium to the highest, and are turned into an
    // array index by taking off 1. A band of 0, which typedMmol uses for "none selected", would
    // read before the array and must not be passed in.
    static TRadioButton* Band(TForm1* form, int band) {
        TRadioButton* buttons[] = {form->RadioButton1, form->RadioButton2, form->RadioButton3,
                                   form->RadioButton4, form->RadioButton5};
        return buttons[band - 1];
    }

    // 70 kg on the Potassium page, the bag and the fluid chosen, then the band.
    TForm1* MakeUp(const QString& bag, const QString& fluid, int band) {
        // The band comes last, when the bag is already known, because the mmol of a band depends
        // on the bag: band 1 is 20 mmol in 250 ml but 80 mmol in 1000 ml. Band 1 is already
        // selected when its click comes.
        TForm1* form = Start();
        Weigh(form, "70", "0");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Choose(form->BagBox, bag);
        WindowFixture::Choose(form->FluidBox, fluid);
        WindowFixture::Click(Band(form, band));
        return form;
    }

private slots:
    void potassiumPageLeavesOnlyTheWeightUsable() {
        TForm1* form = Start();
        Weigh(form, "70", "0");
        // Puts a dose of 7 (70 × 1 ÷ 10) on show before the page changes, so that a greyed field
        // that kept its text can be told from one that was emptied.
        WindowFixture::Type(form->MgPerKgEdit, "1");
        WindowFixture::Type(form->MgPerMlEdit, "10");
        QCOMPARE(TextOf(form->Dose), "7");

        const QStringList greyed = {
            "Label5",          "Label2",     "Label1",      "Label6",      "Label10",
            "SpeciesLabel",    "Dose",       "MgPerMlEdit", "MgPerKgEdit", "NewDrug",
            "AddToListButton", "SpeciesBox", "RangeText",   "DoseWarning", "ShowDoseButton"};
        const QStringList usable = {"KilosEdit", "GramsEdit", "Label3", "Label4"};
        // The two lists together, 15 and 4 names, must account for the whole panel. A control
        // added to DrugPanel fails here until it is put in one of the lists, so its state on the
        // Potassium page cannot go unchecked. The cast gives both sides the same type, which
        // QCOMPARE needs.
        QCOMPARE(size_t(greyed.size() + usable.size()), form->DrugPanel->Controls().size());

        WindowFixture::ClickTab(form->PageControl, "Potassium");
        for (const QString& name : greyed)
            QVERIFY2(!form->DrugPanel->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
        for (const QString& name : usable)
            QVERIFY2(form->DrugPanel->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
        // No mmol has been typed: the rate comes from the band selected at the start, 40 mmol in
        // 520 ml, so 70 × 0.5 × 520 ÷ 40 = 455.
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");
        QCOMPARE(form->mlsPerHrEdit->toolTip(), "455");
        // Greyed fields keep what they showed.
        QCOMPARE(TextOf(form->MgPerKgEdit), "1");
        QCOMPARE(TextOf(form->MgPerMlEdit), "10");
        QCOMPARE(TextOf(form->Dose), "7");

        // Going back to a drug page enables the whole panel again. The kept texts are read before
        // this click, because a drug page coming to the front sets the mg/kg and mg/ml anew, as
        // bringingDrugPageToFront shows.
        WindowFixture::ClickTab(form->PageControl, "Sedative");
        for (const QString& name : greyed + usable)
            QVERIFY2(form->DrugPanel->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void weightOnPotassiumPageChangesOnlyDripRate() {
        TForm1* form = Start();
        WindowFixture::Type(form->KilosEdit, "20");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(TextOf(form->Dose), "0.4");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "130");

        WindowFixture::Type(form->KilosEdit, "70");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");
        WindowFixture::Type(form->GramsEdit, "500");
        // At 13 ml for each mmol (520 ÷ 40), 70.5 kg gives 70.5 × 0.5 × 13 = 458.25, so kilos and
        // grams both count.
        QCOMPARE(TextOf(form->mlsPerHrEdit), "458.25");
        // The dose is still the one for 20 kg; worked out again for 70.5 kg it would be 1.41. The
        // hint shows the single-precision number nearest to 0.4 in 15 digits, where the field
        // shows it rounded.
        QCOMPARE(TextOf(form->Dose), "0.4");
        QCOMPARE(form->Dose->toolTip(), "0.400000005960464");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void bringingDrugPageToFront_data() {
        QTest::addColumn<bool>("selectMorphine");
        // The tabs are clicked in this order, and the fields are compared with the last one in
        // front.
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("mgPerKg");
        QTest::addColumn<QString>("mgPerMl");
        QTest::addColumn<QString>("dose");
        // Typed over the rates before: 1 mg/kg and 4 mg/ml, which show 5 for 20 kg.
        Row("selection re-read after Potassium", true, QStringList{"Potassium", "Analgesic"}, "0.2",
            "10", "0.4");
        Row("selection re-read after a drug page", true, QStringList{"Antibiotic", "Analgesic"},
            "0.2", "10", "0.4");
        // With no drug selected in the list in front, both rates go to 0 and the dose goes blank;
        // the typed 1 and 4 do not survive the change of page.
        Row("no selection after Potassium", false, QStringList{"Potassium", "Analgesic"}, "0", "0",
            "");
        Row("no selection after a drug page", false, QStringList{"Antibiotic"}, "0", "0", "");
        // Morphine stays selected on the Analgesic page while the Antibiotic page is in front. Its
        // 0.2 and 10 must not turn up there, since the drug would then come from a list that is
        // out of sight.
        Row("other page's selection not used", true, QStringList{"Antibiotic"}, "0", "0", "");
    }
    void bringingDrugPageToFront() {
        QFETCH(bool, selectMorphine);
        QFETCH(QStringList, tabs);
        TForm1* form = Start();
        WindowFixture::Type(form->KilosEdit, "20");
        if (selectMorphine)
            WindowFixture::ClickItem(form->AnalgesicList, 0);
        // These rates differ from Morphine's in both fields, and their dose of 5 (20 × 1 ÷ 4)
        // differs from its 0.4. A field that was left alone can therefore not pass for one that
        // was read again.
        WindowFixture::Type(form->MgPerKgEdit, "1");
        WindowFixture::Type(form->MgPerMlEdit, "4");
        QCOMPARE(TextOf(form->Dose), "5");

        for (const QString& tab : tabs)
            WindowFixture::ClickTab(form->PageControl, tab);
        QTEST(TextOf(form->MgPerKgEdit), "mgPerKg");
        QTEST(TextOf(form->MgPerMlEdit), "mgPerMl");
        QTEST(TextOf(form->Dose), "dose");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void dripRate_data() {
        QTest::addColumn<QString>("kilos");
        QTest::addColumn<QString>("grams");
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("rate");
        // The hint holds the rate in full single precision, the field the same rate to three
        // decimals at most. For band 2 at 70 kg, 35 × 515 ÷ 30 is 600.8333..., shown as 600.833
        // with 600.833312988281 in the hint.
        QTest::addColumn<QString>("hint");
        Row("70 kg, band 1", "70", "0", 1, "455", "455");
        Row("70 kg, band 2", "70", "0", 2, "600.833", "600.833312988281");
        Row("70 kg, band 3", "70", "0", 3, "892.5", "892.5");
        Row("70 kg, band 4", "70", "0", 4, "1267.5", "1267.5");
        Row("5 kg, band 1", "5", "0", 1, "32.5", "32.5");
        Row("5 kg, band 2", "5", "0", 2, "42.917", "42.9166679382324");
        Row("5 kg, band 3", "5", "0", 3, "63.75", "63.75");
        Row("5 kg, band 4", "5", "0", 4, "90.536", "90.5357131958008");
        // Kilos and grams are joined before the sum: 3.25 × 0.5 × 13 = 21.125.
        Row("3 kg 250 g", "3", "250", 1, "21.125", "21.125");
        // Below 1 ml an hour the leading zero stays; a rate of 0 is written 0.
        Row("66 g", "0", "66", 1, "0.429", "0.428999990224838");
        // A weight of 0 is a valid input with the rate 0. That is not the same as a blank field,
        // which means that no rate could be worked out.
        Row("no weight", "0", "0", 1, "0", "0");
    }
    void dripRate() {
        QFETCH(QString, kilos);
        QFETCH(QString, grams);
        QFETCH(int, band);
        TForm1* form = Start();
        Weigh(form, kilos, grams);
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Click(Band(form, band));
        QVERIFY(Band(form, band)->isChecked());
        QTEST(TextOf(form->mlsPerHrEdit), "rate");
        QTEST(form->mlsPerHrEdit->toolTip(), "hint");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void rateIsShownWhole_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("kilos");
        QTest::addColumn<QString>("grams");
        QTest::addColumn<QString>("rate");
        // The rows are run in both styles, as a style has a say in how much of a field is left for
        // its text.
        for (const char* style : {"Fusion", "Windows"}) {
            const QByteArray name = QByteArray(style) + ": ";
            Row(name + "hundred thousands", style, "479", "500", "119994.875");
            // 1 mmol makes 500.5 ml, which is 250.25 ml/h for each kg: 3996 × 250.25 = 999999, six
            // digits with no exponent. In the next row 1 g gives 0.25025, which three decimals cut
            // to 0.25.
            Row(name + "just below a million", style, "3996", "0", "999999");
            Row(name + "below 1 ml an hour", style, "0", "1", "0.25");
        }
    }
    // 1 mmol in the bag, so that the rates run high.
    void rateIsShownWhole() {
        QFETCH(QString, style);
        QFETCH(QString, kilos);
        QFETCH(QString, grams);
        // The style is chosen before Start(), so that the window is built and laid out in it.
        fixture->UseStyle(style);
        TForm1* form = Start();
        Weigh(form, kilos, grams);
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Type(form->Per500mlEdit, "1");
        QTEST(TextOf(form->mlsPerHrEdit), "rate");
        // The text of the field can be right while part of it lies outside the visible area, so
        // what can be seen is compared as well as what is stored.
        QTEST(VisibleText(form->mlsPerHrEdit), "rate");
    }

    void rateIsReadOnlyButCopies() {
        TForm1* form = Start();
        Weigh(form, "70", "0");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");
        form->mlsPerHrEdit->setFocus();
        // Selecting the whole text first makes this a hard test: in a field that could be edited,
        // the 9 would replace the rate and Delete would then empty it.
        QTest::keyClick(form->mlsPerHrEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form->mlsPerHrEdit, "9");
        QTest::keyClick(form->mlsPerHrEdit, Qt::Key_Delete);
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");
        // The text is selected again, because Ctrl+C copies the selection and the keys before may
        // have changed it.
        QTest::keyClick(form->mlsPerHrEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->mlsPerHrEdit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), "455");
    }

    void gramsAloneFollowBandClick_data() {
        QTest::addColumn<QString>("grams");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("hint");
        // With 0 in the kilos field the grams still count: 0.5 × 0.5 × 13 = 3.25 for band 1, then
        // 0.5 × 0.5 × 515 ÷ 30 = 4.292 for band 2. A rate taken from the kilos alone would be 0
        // both times.
        Row("500 g", "500", "3.25", "4.292", "4.29166650772095");
        Row("800 g", "800", "5.2", "6.867", "6.86666679382324");
    }
    // A patient under 1 kg: the rate follows the band from the whole weight.
    void gramsAloneFollowBandClick() {
        QFETCH(QString, grams);
        TForm1* form = Start();
        Weigh(form, "0", grams);
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QTEST(TextOf(form->mlsPerHrEdit), "before");
        WindowFixture::Click(form->RadioButton2);
        QCOMPARE(TextOf(form->Per500mlEdit), "30");
        QTEST(TextOf(form->mlsPerHrEdit), "rate");
        QTEST(form->mlsPerHrEdit->toolTip(), "hint");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void typedMmol_data() {
        QTest::addColumn<QString>("kilos");
        QTest::addColumn<QString>("grams");
        QTest::addColumn<QString>("mmol");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("solution");
        QTest::addColumn<QString>("total");
        // The band whose button should be checked after the typing, or 0 where none of the first
        // four should be.
        QTest::addColumn<int>("band");
        // The bag made up as the page says, run at the rate it says: at most 0.5 mmol/kg/h.
        Row("25 mmol", "70", "0", "25", "717.5", "717.5", "12.5", "Total volume 512.5 ml", 0);
        Row("25 mmol, 800 g", "0", "800", "25", "8.2", "8.19999980926514", "12.5",
            "Total volume 512.5 ml", 0);
        Row("a band's mmol shows its band", "70", "0", "30", "600.833", "600.833312988281", "15",
            "Total volume 515 ml", 2);
        // No bag can be made up from these, nor a rate worked out.
        Row("negative", "70", "0", "-10", "", "No drip rate: a negative mmol.", "", "", 0);
        // The hint repeats the word as typed, so the reason can be matched to the field. Solution
        // and total go blank together with the rate, leaving no figures of the earlier 40 mmol
        // beside an entry that cannot be used.
        Row("word", "70", "0", "abc", "", "No drip rate: abc is not a number.", "", "", 0);
    }
    void typedMmol() {
        QFETCH(QString, kilos);
        QFETCH(QString, grams);
        QFETCH(QString, mmol);
        QFETCH(int, band);
        TForm1* form = Start();
        Weigh(form, kilos, grams);
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Type(form->Per500mlEdit, mmol);
        QTEST(TextOf(form->mlsPerHrEdit), "rate");
        QTEST(form->mlsPerHrEdit->toolTip(), "hint");
        QTEST(TextOf(form->solutionEdit), "solution");
        QTEST(form->TotVolText->text(), "total");
        // Checks the buttons both ways: the matching one is on and the others are off. 30 mmol in
        // 500 ml turns band 2 on, while 25 lies between two bands and leaves all four off.
        for (int b = 1; b <= 4; ++b)
            QVERIFY2(Band(form, b)->isChecked() == (b == band), qPrintable(QString::number(b)));
        // The typed mmol and the weight must stand as they were entered; the recalculation does
        // not write over them in these cases.
        QCOMPARE(TextOf(form->Per500mlEdit), mmol);
        QCOMPARE(TextOf(form->KilosEdit), kilos);
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void mmolThatGivesNoRate_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("kilos");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QStringList>("messages");
        const QStringList overflow = {"Error: Floating point overflow."};
        // No potassium, no rate: the weight stays as typed, and nothing is divided by 0.
        Row("0 typed", "0", "0", "", "70", "No drip rate: the mmol is 0.", QStringList{});
        // An emptied field is filled with a 0, and that 0 is selected, so the next key replaces
        // it. Without the selection, typing 25 would leave the 0 in the text.
        Row("field emptied", "", "0", "0", "70", "No drip rate: the mmol is 0.", QStringList{});
        // Only the recalculation started by the reset of KilosEdit can report the error.
        Row("mmol beyond single precision", "1e39", "1e39", "", "0",
            "No drip rate: a number too large.", overflow);
        // Worked out again for 0 kg, the rate is 0 and fits.
        Row("rate beyond single precision", "1e-40", "1e-40", "", "0",
            "No drip rate: a number too large.", QStringList{});
    }
    void mmolThatGivesNoRate() {
        QFETCH(QString, typed);
        QFETCH(QStringList, messages);
        TForm1* form = Start();
        Weigh(form, "70", "0");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");

        // One answer is lined up for each expected box before the typing, because the box comes up
        // while Type() is still at work.
        for (int i = 0; i < messages.size(); ++i)
            fixture->AnswerError();
        WindowFixture::Type(form->Per500mlEdit, typed);
        QTEST(TextOf(form->Per500mlEdit), "shownText");
        QTEST(form->Per500mlEdit->selectedText(), "selected");
        // Tells two kinds of failure apart: an mmol of 0 leaves the 70 kg alone, while a number
        // too large sets KilosEdit to 0. For 1e-40 it is the rate that is too large: 35 × 500 ÷
        // 1e-40 is about 1.75e44, and single precision ends near 3.4e38.
        QTEST(TextOf(form->KilosEdit), "kilos");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        QTEST(form->mlsPerHrEdit->toolTip(), "hint");
        QCOMPARE(fixture->Seen(), messages);
        for (const Shown& shown : fixture->shown)
            QCOMPARE(shown.title, "Pellarin");
    }

    // The mmol erased to be typed again: the rate follows the weight as typed, all of it.
    void mmolErasedAndRetyped() {
        TForm1* form = Start();
        Weigh(form, "3", "200");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "20.8");
        WindowFixture::Type(form->Per500mlEdit, "");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        // The keys go straight to the field, relying on the selected 0 left by the emptying. The
        // final rate is 3.2 × 0.5 × 512.5 ÷ 25 = 32.8; had the 200 g been lost on the way, it
        // would be 30.75.
        QTest::keyClicks(form->Per500mlEdit, "25");
        QCOMPARE(TextOf(form->Per500mlEdit), "25");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "32.8");
        QCOMPARE((QStringList{TextOf(form->KilosEdit), TextOf(form->GramsEdit)}),
                 (QStringList{"3", "200"}));
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // With no potassium in the bag no rate is shown, whatever weight is typed, and no box
    // interrupts the typing.
    void zeroMmolGivesNoRateAtEachRecalculation() {
        TForm1* form = Start();
        Weigh(form, "0", "500");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "3.25");
        WindowFixture::Type(form->Per500mlEdit, "0");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        QCOMPARE(form->mlsPerHrEdit->toolTip(), "No drip rate: the mmol is 0.");

        // The mmol is still 0 when the weight changes, so this recalculation starts from the
        // weight field. The page change after it starts one more, and neither may bring back a
        // rate or reset the 12 kg.
        WindowFixture::Type(form->KilosEdit, "12");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        WindowFixture::ClickTab(form->PageControl, "Analgesic");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        QCOMPARE(form->mlsPerHrEdit->toolTip(), "No drip rate: the mmol is 0.");
        QCOMPARE(TextOf(form->KilosEdit), "12");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // A rate that was shown goes when the weight beside it gives none.
    void rateGoesWhenWeightBreaksIt_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("hint");
        Row("word for kg", "KilosEdit", "abc", QStringList{}, "No drip rate: abc is not a number.");
        Row("word for g", "GramsEdit", "abc", QStringList{}, "No drip rate: abc is not a number.");
        Row("negative kg", "KilosEdit", "-70", QStringList{}, "No drip rate: a negative weight.");
        // The fields are judged one by one: 70 kg less 50 g would still be a positive weight, yet
        // the negative grams are refused.
        Row("negative g", "GramsEdit", "-50", QStringList{}, "No drip rate: a negative weight.");
        // Here the number too large is in the weight field itself. It stays as typed, unlike in
        // mmolThatGivesNoRate, where an mmol too large sets the kilos to 0.
        Row("kg beyond single precision", "KilosEdit", "1e39",
            QStringList{"Error: Floating point overflow."}, "No drip rate: a number too large.");
    }
    void rateGoesWhenWeightBreaksIt() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, messages);
        TForm1* form = Start();
        Weigh(form, "70", "0");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");

        for (int i = 0; i < messages.size(); ++i)
            fixture->AnswerError();
        // The row gives the field by its object name, so one test body serves both weight fields.
        WindowFixture::Type(fixture->Control<TEdit>(field), text);
        QCOMPARE(TextOf(fixture->Control<TEdit>(field)), text);
        // The 455 shown a moment ago must be gone, or it would pass for the rate of the weight now
        // in the field.
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        QTEST(form->mlsPerHrEdit->toolTip(), "hint");
        QCOMPARE(fixture->Seen(), messages);
    }

    void bands_data() {
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("mmol");
        QTest::addColumn<QString>("solution");
        QTest::addColumn<QString>("total");
        // The ml are half the mmol, and they add to the 500 ml of the bag: 40 mmol is 20 ml, 520
        // in all.
        Row("below 2", 1, "40", "20", "Total volume 520 ml");
        Row("2 to 2.5", 2, "30", "15", "Total volume 515 ml");
        Row("2.5 to 3", 3, "20", "10", "Total volume 510 ml");
        Row("3 to 3.5", 4, "14", "7", "Total volume 507 ml");
    }
    void bands() {
        QFETCH(int, band);
        TForm1* form = Start();
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        // Band 1 is selected at start; come to each band from another one.
        WindowFixture::Click(Band(form, band % 4 + 1));
        // The click before went to band % 4 + 1, so band 1 is reached from 2 and band 4 from 1.
        // Band 1 would otherwise pass on the values that were there at the start.
        WindowFixture::Click(Band(form, band));
        QVERIFY(Band(form, band)->isChecked());
        QTEST(TextOf(form->Per500mlEdit), "mmol");
        QTEST(TextOf(form->solutionEdit), "solution");
        QTEST(form->TotVolText->text(), "total");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void choicesAtFirstShow() {
        TForm1* form = Start();
        const auto items = [](const TComboBox* box) {
            QStringList all;
            for (int i = 0; i < box->Count(); ++i)
                all << QString::fromStdString(box->Item(i));
            return all;
        };
        QCOMPARE(items(form->BagBox), (QStringList{"250 ml", "500 ml", "1000 ml"}));
        QCOMPARE(form->BagBox->currentText(), "500 ml");
        QCOMPARE(items(form->FluidBox), (QStringList{"0.9% NaCl", "Lactated Ringer's", "Hartmann's",
                                                     "Balanced solution"}));
        QCOMPARE(form->FluidBox->currentText(), "0.9% NaCl");
        // The fifth band is checked by its label here, as bands() covers the first four.
        QCOMPARE(form->RadioButton5->text(), "3.5 - 5 mmol/l");
        // The lowest band's bag holds 40 mmol in 520 ml.
        QCOMPARE(form->PotassiumText->text(), "77 mmol/l: over 60 mmol/l, for a central vein");
    }

    void bandsInEachBag_data() {
        QTest::addColumn<QString>("bag");
        QTest::addColumn<int>("band");
        QTest::addColumn<QStringList>("shown");
        // The bands are per litre (80, 60, 40, 28, 20 mmol/l), so the bag's mmol/l and the rate
        // for 70 kg are the same in every bag: 70 × 0.5 × 520 ÷ 40 = 455 for the lowest band.
        const char* const concentrations[] = {"77 mmol/l: over 60 mmol/l, for a central vein",
                                              "58 mmol/l", "39 mmol/l", "28 mmol/l", "20 mmol/l"};
        const char* const rates[] = {"455", "600.833", "892.5", "1267.5", "1767.5"};
        // The three lists of a bag run in band order and are read with the same index as
        // concentrations and rates, so a value moved in one list has to move in the others.
        const struct {
            const char* bag;
            QStringList mmol, ml, totals;
        } bags[] = {{"250 ml",
                     {"20", "15", "10", "7", "5"},
                     {"10", "7.5", "5", "3.5", "2.5"},
                     {"260", "257.5", "255", "253.5", "252.5"}},
                    {"500 ml",
                     {"40", "30", "20", "14", "10"},
                     {"20", "15", "10", "7", "5"},
                     {"520", "515", "510", "507", "505"}},
                    {"1000 ml",
                     {"80", "60", "40", "28", "20"},
                     {"40", "30", "20", "14", "10"},
                     {"1040", "1030", "1020", "1014", "1010"}}};
        for (const auto& bag : bags)
            for (int band = 1; band <= 5; ++band) {
                const int i = band - 1;
                // The order of this list, mmol, ml, total, concentration and rate, must be the
                // order in which bandsInEachBag gathers the fields, because the two lists are
                // compared as a whole.
                Row(qPrintable(QString("%1, band %2").arg(bag.bag).arg(band)), bag.bag, band,
                    QStringList{bag.mmol[i], bag.ml[i], "Total volume " + bag.totals[i] + " ml",
                                concentrations[i], rates[i]});
            }
    }
    void bandsInEachBag() {
        QFETCH(QString, bag);
        QFETCH(int, band);
        TForm1* form = MakeUp(bag, "0.9% NaCl", band);
        QVERIFY(Band(form, band)->isChecked());
        QTEST((QStringList{TextOf(form->Per500mlEdit), TextOf(form->solutionEdit),
                           form->TotVolText->text(), form->PotassiumText->text(),
                           TextOf(form->mlsPerHrEdit)}),
              "shown");
        // chopped(3) takes the " ml" off the bag's name: "250 ml" becomes "Per 250ml 0.9% NaCl".
        QCOMPARE(form->GroupBox1->title(), "Per " + bag.chopped(3) + "ml 0.9% NaCl");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void fluidsInEachBag_data() {
        QTest::addColumn<QString>("fluid");
        QTest::addColumn<QString>("bag");
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("concentration");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("hint");
        // In 500 ml of lactated Ringer's, 2 mmol of its own beside the 40 added: 42 in 520 ml.
        const char* const fluids[] = {"Lactated Ringer's", "Hartmann's", "Balanced solution"};
        for (const char* bag : {"250 ml", "500 ml", "1000 ml"}) {
            const QByteArray ringers = QByteArray(bag) + ", Lactated Ringer's";
            // 42 mmol in 520 ml is 80.8 mmol/l, shown as 81, and the rate is 35 × 520 ÷ 42 =
            // 433.333. The fluid's share grows with the bag as the band's does, so these figures
            // hold for the three sizes.
            Row(ringers + ", band 1", fluids[0], bag, 1,
                "81 mmol/l: over 60 mmol/l, for a central vein", "433.333", "433.333343505859");
            // The fluid's potassium takes the second band over the limit.
            Row(ringers + ", band 2", fluids[0], bag, 2,
                "62 mmol/l: over 60 mmol/l, for a central vein", "563.281", "563.28125");
            Row(ringers + ", band 5", fluids[0], bag, 5, "24 mmol/l", "1472.917",
                "1472.91662597656");
            // Both fluids share their figures, which fit 2.5 mmol of their own in 500 ml. Band 2
            // then has 32.5 mmol in 515 ml: 63 mmol/l and 35 × 515 ÷ 32.5 = 554.615.
            for (const char* fluid : {fluids[1], fluids[2]}) {
                const QByteArray name = QByteArray(bag) + ", " + fluid;
                Row(name + ", band 2", fluid, bag, 2,
                    "63 mmol/l: over 60 mmol/l, for a central vein", "554.615", "554.615356445313");
                Row(name + ", band 5", fluid, bag, 5, "25 mmol/l", "1414", "1414");
            }
        }
    }
    void fluidsInEachBag() {
        QFETCH(QString, fluid);
        QFETCH(QString, bag);
        QFETCH(int, band);
        TForm1* form = MakeUp(bag, fluid, band);
        QTEST(form->PotassiumText->text(), "concentration");
        QTEST(TextOf(form->mlsPerHrEdit), "rate");
        QTEST(form->mlsPerHrEdit->toolTip(), "hint");
        QCOMPARE(form->GroupBox1->title(), "Per " + bag.chopped(3) + "ml " + fluid);
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // A band chosen keeps its place in another bag; mmol typed stay as typed.
    void anotherBag() {
        TForm1* form = MakeUp("500 ml", "0.9% NaCl", 3);
        WindowFixture::Choose(form->BagBox, "1000 ml");
        QVERIFY(form->RadioButton3->isChecked());
        // Band 3 stays selected, and its mmol doubles from 20 to 40 with the bag. The rate stays
        // 892.5, because ml and mmol grow alike.
        QCOMPARE(TextOf(form->Per500mlEdit), "40");
        QCOMPARE(form->TotVolText->text(), "Total volume 1020 ml");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "892.5");

        WindowFixture::Type(form->Per500mlEdit, "25");
        // Typed mmol are not scaled to the new bag: 25 mmol now sit in 262.5 ml, so the rate is 35
        // × 262.5 ÷ 25 = 367.5.
        WindowFixture::Choose(form->BagBox, "250 ml");
        QCOMPARE(TextOf(form->Per500mlEdit), "25");
        QCOMPARE(form->TotVolText->text(), "Total volume 262.5 ml");
        QCOMPARE(form->PotassiumText->text(), "95 mmol/l: over 60 mmol/l, for a central vein");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "367.5");
        for (int b = 1; b <= 5; ++b)
            QVERIFY(!Band(form, b)->isChecked());
        // 20 mmol in this bag are the lowest band's.
        WindowFixture::Type(form->Per500mlEdit, "20");
        // The same 20 mmol would be band 3 in 500 ml and band 5 in 1000 ml, so the match has to
        // use the bag chosen last.
        QVERIFY(form->RadioButton1->isChecked());
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // The fluid's own potassium gives a ceiling where no KCl is added.
    void noKclInAFluidWithPotassium() {
        TForm1* form = MakeUp("500 ml", "Lactated Ringer's", 1);
        WindowFixture::Type(form->Per500mlEdit, "0");
        QCOMPARE(form->PotassiumText->text(), "4 mmol/l");
        // The 2 mmol in the plain 500 ml are the divisor: 35 × 500 ÷ 2 = 8750. With 0.9% NaCl the
        // same 0 gives no rate, as the total mmol is then 0.
        QCOMPARE(TextOf(form->mlsPerHrEdit), "8750");
        QCOMPARE(TextOf(form->KilosEdit), "70");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void bandClickAfterTypedMmol_data() {
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("mmol");
        QTest::addColumn<QString>("solution");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("rate");
        // Typed away from, the band shows unselected; a click on it brings its values back.
        Row("band typed away from", 1, "40", "20", "Total volume 520 ml", "455");
        Row("another band writes its mmol", 3, "20", "10", "Total volume 510 ml", "892.5");
    }
    void bandClickAfterTypedMmol() {
        QFETCH(int, band);
        TForm1* form = Start();
        Weigh(form, "70", "0");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Type(form->Per500mlEdit, "25");
        // The 25 mmol typed before match no band, so the click on band 1 must write its 40 again
        // even though it was the band selected at the start.
        WindowFixture::Click(Band(form, band));
        QVERIFY(Band(form, band)->isChecked());
        QTEST(TextOf(form->Per500mlEdit), "mmol");
        QTEST(TextOf(form->solutionEdit), "solution");
        QTEST(form->TotVolText->text(), "total");
        QTEST(TextOf(form->mlsPerHrEdit), "rate");
        QCOMPARE(fixture->Seen(), QStringList{});
    }
};

QTEST_MAIN(TestPotassium)
#include "test_potassium.moc"
