// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

const QByteArray Drugs = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANTIBIOTIC\r\nAmoxicillin\r\n7\r\n50\r\n";

const char* const DivisionByZero = "Error: Floating point division by zero.";

} // namespace

class TestPotassium : public WindowTest {
    Q_OBJECT

    TForm1* Start() {
        fixture->UseDataFile(Drugs);
        return fixture->Start();
    }

    static void Weigh(TForm1* form, const QString& kilos, const QString& grams) {
        WindowFixture::Type(form->KilosEdit, kilos);
        WindowFixture::Type(form->GramsEdit, grams);
    }

    static TRadioButton* Band(TForm1* form, int band) {
        TRadioButton* buttons[] = {form->RadioButton1, form->RadioButton2, form->RadioButton3,
                                   form->RadioButton4};
        return buttons[band - 1];
    }

private slots:
    void potassiumPageLeavesOnlyTheWeightUsable() {
        TForm1* form = Start();
        Weigh(form, "70", "0");
        WindowFixture::Type(form->MgPerKgEdit, "1");
        WindowFixture::Type(form->MgPerMlEdit, "10");
        QCOMPARE(TextOf(form->Dose), "7");

        const QStringList greyed = {
            "Label5",          "Label2",     "Label1",      "Label6",      "Label10",
            "SpeciesLabel",    "Dose",       "MgPerMlEdit", "MgPerKgEdit", "NewDrug",
            "AddToListButton", "SpeciesBox", "RangeText",   "DoseWarning", "ShowDoseButton"};
        const QStringList usable = {"KilosEdit", "GramsEdit", "Label3", "Label4"};
        QCOMPARE(size_t(greyed.size() + usable.size()), form->DrugPanel->Controls().size());

        WindowFixture::ClickTab(form->PageControl, "Potassium");
        for (const QString& name : greyed)
            QVERIFY2(!form->DrugPanel->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
        for (const QString& name : usable)
            QVERIFY2(form->DrugPanel->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");
        QCOMPARE(form->mlsPerHrEdit->toolTip(), "455");
        // Greyed fields keep what they showed.
        QCOMPARE(TextOf(form->MgPerKgEdit), "1");
        QCOMPARE(TextOf(form->MgPerMlEdit), "10");
        QCOMPARE(TextOf(form->Dose), "7");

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
        QCOMPARE(TextOf(form->mlsPerHrEdit), "458.25");
        QCOMPARE(TextOf(form->Dose), "0.4");
        QCOMPARE(form->Dose->toolTip(), "0.400000005960464");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void bringingDrugPageToFront_data() {
        QTest::addColumn<bool>("selectMorphine");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("mgPerKg");
        QTest::addColumn<QString>("mgPerMl");
        QTest::addColumn<QString>("dose");
        // Typed over the rates before: 1 mg/kg and 4 mg/ml, which show 5 for 20 kg.
        Row("selection re-read after Potassium", true, QStringList{"Potassium", "Analgesic"}, "0.2",
            "10", "0.4");
        Row("selection re-read after a drug page", true, QStringList{"Antibiotic", "Analgesic"},
            "0.2", "10", "0.4");
        Row("no selection after Potassium", false, QStringList{"Potassium", "Analgesic"}, "0", "0",
            "");
        Row("no selection after a drug page", false, QStringList{"Antibiotic"}, "0", "0", "");
        Row("other page's selection not used", true, QStringList{"Antibiotic"}, "0", "0", "");
    }
    void bringingDrugPageToFront() {
        QFETCH(bool, selectMorphine);
        QFETCH(QStringList, tabs);
        TForm1* form = Start();
        WindowFixture::Type(form->KilosEdit, "20");
        if (selectMorphine)
            WindowFixture::ClickItem(form->AnalgesicList, 0);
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
        QTest::addColumn<QString>("hint");
        Row("70 kg, band 1", "70", "0", 1, "455", "455");
        Row("70 kg, band 2", "70", "0", 2, "600.833", "600.833312988281");
        Row("70 kg, band 3", "70", "0", 3, "892.5", "892.5");
        Row("70 kg, band 4", "70", "0", 4, "1267.5", "1267.5");
        Row("5 kg, band 1", "5", "0", 1, "32.5", "32.5");
        Row("5 kg, band 2", "5", "0", 2, "42.917", "42.9166679382324");
        Row("5 kg, band 3", "5", "0", 3, "63.75", "63.75");
        Row("5 kg, band 4", "5", "0", 4, "90.536", "90.5357131958008");
        Row("3 kg 250 g", "3", "250", 1, "21.125", "21.125");
        // Below 1 ml an hour the leading zero stays; a rate of 0 is written 0.
        Row("66 g", "0", "66", 1, "0.429", "0.428999990224838");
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
        for (const char* style : {"Fusion", "Windows"}) {
            const QByteArray name = QByteArray(style) + ": ";
            Row(name + "hundred thousands", style, "479", "500", "119994.875");
            Row(name + "just below a million", style, "3996", "0", "999999");
            Row(name + "below 1 ml an hour", style, "0", "1", "0.25");
        }
    }
    // 1 mmol in the bag, so that the rates run high.
    void rateIsShownWhole() {
        QFETCH(QString, style);
        QFETCH(QString, kilos);
        QFETCH(QString, grams);
        fixture->UseStyle(style);
        TForm1* form = Start();
        Weigh(form, kilos, grams);
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Type(form->Per500mlEdit, "1");
        QTEST(TextOf(form->mlsPerHrEdit), "rate");
        QTEST(VisibleText(form->mlsPerHrEdit), "rate");
    }

    void rateIsReadOnlyButCopies() {
        TForm1* form = Start();
        Weigh(form, "70", "0");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");
        form->mlsPerHrEdit->setFocus();
        QTest::keyClick(form->mlsPerHrEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form->mlsPerHrEdit, "9");
        QTest::keyClick(form->mlsPerHrEdit, Qt::Key_Delete);
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");
        QTest::keyClick(form->mlsPerHrEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->mlsPerHrEdit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), "455");
    }

    void gramsAloneFollowBandClick_data() {
        QTest::addColumn<QString>("grams");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("hint");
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
        QTest::addColumn<int>("band");
        // The bag made up as the page says, run at the rate it says: at most 0.5 mmol/kg/h.
        Row("25 mmol", "70", "0", "25", "717.5", "717.5", "12.5", "Total volume 512.5 ml", 0);
        Row("25 mmol, 800 g", "0", "800", "25", "8.2", "8.19999980926514", "12.5",
            "Total volume 512.5 ml", 0);
        Row("a band's mmol shows its band", "70", "0", "30", "600.833", "600.833312988281", "15",
            "Total volume 515 ml", 2);
        // No bag can be made up from these, nor a rate worked out.
        Row("negative", "70", "0", "-10", "", "", "", "", 0);
        Row("word", "70", "0", "abc", "", "", "", "", 0);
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
        for (int b = 1; b <= 4; ++b)
            QVERIFY2(Band(form, b)->isChecked() == (b == band), qPrintable(QString::number(b)));
        QCOMPARE(TextOf(form->Per500mlEdit), mmol);
        QCOMPARE(TextOf(form->KilosEdit), kilos);
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void mmolThatBreaksTheRateResetsWeight_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("messages");
        const QStringList overflow = {"Error: Floating point overflow."};
        Row("0 typed", "0", "0", "", QStringList{DivisionByZero});
        Row("field emptied", "", "0", "0", QStringList{DivisionByZero});
        Row("mmol beyond single precision", "1e39", "1e39", "", overflow);
        // Worked out again for 0 kg, the rate is 0 and fits.
        Row("rate beyond single precision", "1e-40", "1e-40", "", QStringList{});
    }
    // Only the recalculation started by the reset of KilosEdit can report the error.
    void mmolThatBreaksTheRateResetsWeight() {
        QFETCH(QString, typed);
        QFETCH(QStringList, messages);
        TForm1* form = Start();
        Weigh(form, "70", "0");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "455");

        for (int i = 0; i < messages.size(); ++i)
            fixture->AnswerError();
        WindowFixture::Type(form->Per500mlEdit, typed);
        QTEST(TextOf(form->Per500mlEdit), "shownText");
        QTEST(form->Per500mlEdit->selectedText(), "selected");
        QCOMPARE(TextOf(form->KilosEdit), "0");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        QCOMPARE(form->mlsPerHrEdit->toolTip(), "");
        QCOMPARE(fixture->Seen(), messages);
        for (const Shown& shown : fixture->shown)
            QCOMPARE(shown.title, "Pellarin");
    }

    // Where the rate cannot be worked out, none is shown, and the error box says why.
    void zeroMmolReportedAtEachRecalculation() {
        TForm1* form = Start();
        Weigh(form, "0", "500");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "3.25");
        // The kg that the failed rate resets to 0 were 0 already: no recalculation, no box.
        WindowFixture::Type(form->Per500mlEdit, "0");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        QCOMPARE(form->mlsPerHrEdit->toolTip(), "");
        QCOMPARE(fixture->Seen(), QStringList{});

        // Each keystroke is a new weight.
        fixture->AnswerError();
        fixture->AnswerError();
        WindowFixture::Type(form->KilosEdit, "12");
        QCOMPARE(fixture->Seen(), (QStringList{DivisionByZero, DivisionByZero}));
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");

        WindowFixture::ClickTab(form->PageControl, "Analgesic");
        QCOMPARE(fixture->shown.size(), 2);
        fixture->AnswerError();
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(fixture->Seen(), (QStringList{DivisionByZero, DivisionByZero, DivisionByZero}));
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        QCOMPARE(form->mlsPerHrEdit->toolTip(), "");
        QCOMPARE(TextOf(form->KilosEdit), "12");
    }

    // A rate that was shown goes when the weight beside it gives none.
    void rateGoesWhenWeightBreaksIt_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("messages");
        Row("word for kg", "KilosEdit", "abc", QStringList{});
        Row("word for g", "GramsEdit", "abc", QStringList{});
        Row("negative kg", "KilosEdit", "-70", QStringList{});
        Row("negative g", "GramsEdit", "-50", QStringList{});
        Row("kg beyond single precision", "KilosEdit", "1e39",
            QStringList{"Error: Floating point overflow."});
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
        WindowFixture::Type(fixture->Control<TEdit>(field), text);
        QCOMPARE(TextOf(fixture->Control<TEdit>(field)), text);
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");
        QCOMPARE(form->mlsPerHrEdit->toolTip(), "");
        QCOMPARE(fixture->Seen(), messages);
    }

    void bands_data() {
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("mmol");
        QTest::addColumn<QString>("solution");
        QTest::addColumn<QString>("total");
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
        WindowFixture::Click(Band(form, band));
        QVERIFY(Band(form, band)->isChecked());
        QTEST(TextOf(form->Per500mlEdit), "mmol");
        QTEST(TextOf(form->solutionEdit), "solution");
        QTEST(form->TotVolText->text(), "total");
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
