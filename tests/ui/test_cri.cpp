// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QTest>

namespace {

// Types into the CRI page of the window and checks its three results: mg/h, undiluted ml/h and ml
// to add to the bag, both as shown and as their hints. The tests start the window on the records
// below, four lines to a drug with the concentration in ml terms last, then set the weight, bring
// the page to the front and fill its fields. Later tests change the data file under the running
// window, or point it to another one, and check what becomes of the chosen drug. Expected messages
// are answered in advance, and what the fixture has seen is compared afterwards.
const QByteArray Drugs = "ANALGESIC\r\nFentanyl\r\n0.005\r\n0.05\r\n"
                         "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "PREMED\r\nKetamine\r\n5\r\n100\r\n"
                         "SEDATIVE\r\nKetamine\r\n2\r\n50\r\n"
                         "ANTIBIOTIC\r\nLidocaine\r\n1\r\n20\r\n";

// What the page shows of its results: text and hint of each.
QStringList Results(TForm1* form) {
    // Text and hint alternate, so a result takes two places: mg/h at 0 and 1, undiluted ml/h at 2
    // and 3, ml to add at 4 and 5. Expected lists must keep this order, and mid(2) drops the mg/h
    // pair.
    QStringList shown;
    for (TEdit* result : {form->CriMgPerHourEdit, form->CriDrugRateEdit, form->CriAddEdit})
        shown << TextOf(result) << result->toolTip();
    return shown;
}

} // namespace

// Qt Test runs the private slots as tests, feeding a slot from the rows of its _data twin where
// there is one. Start, Weigh and Fill stay outside that section so that they are not run as tests
// themselves.
class TestCri : public WindowTest {
    Q_OBJECT

    TForm1* Start() {
        // The file is in place before the window starts, so the lists and the drug box can hold
        // the five drugs from the outset.
        fixture->UseDataFile(Drugs);
        return fixture->Start();
    }

    // The weight is kilos plus grams: 3 and 250 make 3.25 kg, 0 and 66 make 0.066 kg. Both fields
    // are typed, so a test with whole kilos passes "0" for the grams.
    static void Weigh(TForm1* form, const QString& kilos, const QString& grams) {
        WindowFixture::Type(form->KilosEdit, kilos);
        WindowFixture::Type(form->GramsEdit, grams);
    }

    // The page's fields in their order, the unit chosen after the rate.
    static void Fill(TForm1* form, const QStringList& fields) {
        // Five fields are needed, in this order. The results are worked out along the way, so the
        // order shows in the announcements: the rate is first taken in the unit the box still
        // holds, mcg/kg/min on a fresh page.
        WindowFixture::Type(form->CriRateEdit, fields[0]);
        WindowFixture::Choose(form->CriUnitBox, fields[1]);
        WindowFixture::Type(form->CriConcEdit, fields[2]);
        WindowFixture::Type(form->CriBagEdit, fields[3]);
        WindowFixture::Type(form->CriFluidRateEdit, fields[4]);
    }

private slots:
    void pageAtFirstShow() {
        TForm1* form = Start();
        WindowFixture::ClickTab(form->PageControl, "CRI");
        QCOMPARE(form->CriTab->Caption(), "CRI");
        QStringList units;
        for (int i = 0; i < form->CriUnitBox->Count(); ++i)
            units << QString::fromStdString(form->CriUnitBox->Item(i));
        QCOMPARE(units, (QStringList{"mcg/kg/min", "mcg/kg/h", "mg/kg/h", "mg/kg/min"}));
        QCOMPARE(form->CriUnitBox->currentText(), "mcg/kg/min");
        QCOMPARE(form->CriDrugBox->currentText(), "");
        QCOMPARE((QStringList{TextOf(form->CriRateEdit), TextOf(form->CriConcEdit),
                              TextOf(form->CriBagEdit), TextOf(form->CriFluidRateEdit)}),
                 (QStringList{"0", "0", "500", "0"}));
        // Concentration and fluid rate are both 0 here, and the ml to add would need both. The
        // hint names the concentration, so that one is looked at first. The mg/h needs neither and
        // stands as 0.
        const QString noConcentration = "No result: the concentration is 0.";
        QCOMPARE(Results(form), (QStringList{"0", "0", "", noConcentration, "", noConcentration}));
        QCOMPARE(form->findChild<TLabel*>("CriVolumeNote")->Caption(),
                 "The drug's own volume is not taken out of the bag.");
        for (TEdit* result : {form->CriMgPerHourEdit, form->CriDrugRateEdit, form->CriAddEdit})
            QVERIFY(result->isReadOnly());
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // The shown text is rounded while the hint carries 15 digits of a single-precision value,
    // hence 0.100000001490116 for 0.1. The hint can tell apart what rounding hides: for 3.25 kg
    // the full 0.00975 mg/h gives 1.625 ml and the rounded 0.0098 would give 1.633, yet both show
    // as 1.63.
    void infusion_data() {
        QTest::addColumn<QString>("kilos");
        QTest::addColumn<QString>("grams");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("results");
        const auto sum = [](const char* text) { return QString::fromUtf8(text); };
        // 5 mcg/kg/h × 20 kg is 100 mcg/h, or 0.1 mg/h; at 0.05 mg/ml that is 2 ml/h. The bag
        // lasts 500 ÷ 50 = 10 hours, so 20 ml go into it.
        Row("5 mcg/kg/h, 20 kg", "20", "0", QStringList{"5", "mcg/kg/h", "0.05", "500", "50"},
            QStringList{"0.1", "0.100000001490116", "2", "2", "20",
                        sum("0.100000001490116 mg/h × 500 ml ÷ 50 ml/h ÷ 0.05 mg/ml = 20 ml")});
        // A unit per minute brings in a factor of 60: 50 × 10 kg × 60 is 30000 mcg/h, or 30 mg/h.
        // At 20 mg/ml that is 1.5 ml/h, and over the bag's 20 hours 30 ml.
        Row("50 mcg/kg/min, 10 kg", "10", "0", QStringList{"50", "mcg/kg/min", "20", "500", "25"},
            QStringList{"30", "30", "1.5", "1.5", "30",
                        sum("30 mg/h × 500 ml ÷ 25 ml/h ÷ 20 mg/ml = 30 ml")});
        Row("0.6 mg/kg/h, 30 kg", "30", "0", QStringList{"0.6", "mg/kg/h", "100", "1000", "60"},
            QStringList{"18", "18", "0.18", "0.180000007152557", "3",
                        sum("18 mg/h × 1000 ml ÷ 60 ml/h ÷ 100 mg/ml = 3 ml")});
        // Milligrams per minute need the 60 but no division by 1000: 0.05 × 4 kg × 60 = 12 mg/h.
        Row("0.05 mg/kg/min, 4 kg", "4", "0", QStringList{"0.05", "mg/kg/min", "10", "250", "10"},
            QStringList{"12", "12", "1.2", "1.20000004768372", "30",
                        sum("12 mg/h × 250 ml ÷ 10 ml/h ÷ 10 mg/ml = 30 ml")});
        Row("2 mcg/kg/h, 10 kg", "10", "0", QStringList{"2", "mcg/kg/h", "10", "500", "50"},
            QStringList{
                "0.02", "0.0199999995529652", "0.002", "0.00199999986216426", "0.02",
                sum("0.0199999995529652 mg/h × 500 ml ÷ 50 ml/h ÷ 10 mg/ml = 0.0199999995529652 "
                    "ml")});
        // The ml to add come from all the mg/h, 0.00975..., not from the 0.0098 shown.
        Row("3 kg 250 g", "3", "250", QStringList{"3", "mcg/kg/h", "0.1", "500", "30"},
            QStringList{"0.0098", "0.00975000020116568", "0.098", "0.0975000038743019", "1.63",
                        sum("0.00975000020116568 mg/h × 500 ml ÷ 30 ml/h ÷ 0.1 mg/ml = 1.625 ml")});
        // Small results keep two significant digits, and none is 0.
        Row("66 g", "0", "66", QStringList{"0.5", "mcg/kg/h", "50", "50", "2"},
            QStringList{"0.000033", "3.30000002577435E-5", "0.00000066", "6.60000011976081E-7",
                        "0.000017",
                        sum("3.30000002577435E-5 mg/h × 50 ml ÷ 2 ml/h ÷ 50 mg/ml = "
                            "1.65000001288718E-5 ml")});
        // A rate, weight or bag of 0 is a valid input that yields 0. The concentration and the
        // fluid rate are divisors, so a 0 there leaves a result blank with a reason instead.
        Row("no rate", "20", "0", QStringList{"0", "mcg/kg/min", "10", "500", "50"},
            QStringList{"0", "0", "0", "0", "0",
                        sum("0 mg/h × 500 ml ÷ 50 ml/h ÷ 10 mg/ml = 0 ml")});
        Row("no weight", "0", "0", QStringList{"5", "mcg/kg/min", "10", "500", "50"},
            QStringList{"0", "0", "0", "0", "0",
                        sum("0 mg/h × 500 ml ÷ 50 ml/h ÷ 10 mg/ml = 0 ml")});
        // The bag enters the last result alone: 5 mcg/kg/min × 20 kg × 60 is still 6 mg/h, and at
        // 10 mg/ml still 0.6 ml/h.
        Row("no bag", "20", "0", QStringList{"5", "mcg/kg/min", "10", "0", "50"},
            QStringList{"6", "6", "0.6", "0.600000023841858", "0",
                        sum("6 mg/h × 0 ml ÷ 50 ml/h ÷ 10 mg/ml = 0 ml")});
        // Each result needs only its own fields.
        const QString noConcentration = "No result: the concentration is 0.";
        // Both ml results divide by the concentration and go blank together, while the mg/h
        // stands. In the next row the fluid rate is missing, which blanks the ml to add alone.
        Row("no concentration", "20", "0", QStringList{"5", "mcg/kg/h", "0", "500", "50"},
            QStringList{"0.1", "0.100000001490116", "", noConcentration, "", noConcentration});
        Row("no fluid rate", "20", "0", QStringList{"5", "mcg/kg/h", "0.05", "500", "0"},
            QStringList{"0.1", "0.100000001490116", "2", "2", "",
                        "No result: the fluid rate is 0."});
        // For a bad rate or weight, or too large an mg/h: the other two results are worked out
        // from the mg/h, so the three go blank with the same reason.
        const auto none = [](const QString& why) {
            const QString hint = "No result: " + why + ".";
            return QStringList{"", hint, "", hint, "", hint};
        };
        Row("negative rate", "20", "0", QStringList{"-5", "mcg/kg/h", "0.05", "500", "50"},
            none("the rate is negative"));
        Row("negative weight", "-20", "0", QStringList{"5", "mcg/kg/h", "0.05", "500", "50"},
            none("the weight is negative"));
        Row("negative concentration", "20", "0", QStringList{"5", "mcg/kg/h", "-0.05", "500", "50"},
            QStringList{"0.1", "0.100000001490116", "", "No result: the concentration is negative.",
                        "", "No result: the concentration is negative."});
        // Unlike a bag of 0, which gives 0 ml, a negative bag is refused. The results before it do
        // not use the bag and stay.
        Row("negative bag", "20", "0", QStringList{"5", "mcg/kg/h", "0.05", "-500", "50"},
            QStringList{"0.1", "0.100000001490116", "2", "2", "",
                        "No result: the bag is negative."});
        Row("negative fluid rate", "20", "0", QStringList{"5", "mcg/kg/h", "0.05", "500", "-50"},
            QStringList{"0.1", "0.100000001490116", "2", "2", "",
                        "No result: the fluid rate is negative."});
        Row("word for the rate", "20", "0", QStringList{"five", "mcg/kg/h", "0.05", "500", "50"},
            none("the rate is not a number"));
        // The 20 kilos are readable, but the weight is taken as a whole: one unreadable part
        // refuses it rather than counting as 0 grams.
        Row("word for the grams", "20", "x", QStringList{"5", "mcg/kg/h", "0.05", "500", "50"},
            none("the weight is not a number"));
        Row("word for the concentration", "20", "0",
            QStringList{"5", "mcg/kg/h", "strong", "500", "50"},
            QStringList{"0.1", "0.100000001490116", "",
                        "No result: the concentration is not a number.", "",
                        "No result: the concentration is not a number."});
        // 1e39 lies above the largest single-precision number, about 3.4e38, so the rate itself is
        // refused. In the next row 3e38 still fits, but × 100 kg × 60 it makes 1.8e42 mg/h, and
        // the reason given is the result.
        Row("rate beyond single precision", "20", "0",
            QStringList{"1e39", "mcg/kg/h", "0.05", "500", "50"}, none("the rate is too large"));
        Row("mg/h beyond single precision", "100", "0",
            QStringList{"3e38", "mg/kg/min", "0.05", "500", "50"}, none("the result is too large"));
    }
    void infusion() {
        QFETCH(QString, kilos);
        QFETCH(QString, grams);
        QFETCH(QStringList, fields);
        TForm1* form = Start();
        Weigh(form, kilos, grams);
        WindowFixture::ClickTab(form->PageControl, "CRI");
        Fill(form, fields);
        QTEST(Results(form), "results");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // The weight fields serve the page, as on the Potassium page; the drug fields keep theirs.
    void weightIsSharedWithThePage() {
        TForm1* form = Start();
        Weigh(form, "20", "0");
        // Item 1 is Morphine, the second analgesic: 20 kg × 0.2 ÷ 10 = 0.4. Fentanyl at item 0
        // would give 2, so the value also shows that the right drug was clicked.
        WindowFixture::ClickItem(form->AnalgesicList, 1);
        QCOMPARE(TextOf(form->Dose), "0.4");
        WindowFixture::ClickTab(form->PageControl, "CRI");
        const QStringList usable = {"KilosEdit", "GramsEdit", "Label3", "Label4"};
        // The panel hands out its controls as TControl, while the enabled state and the object
        // name are read through QWidget. The loop therefore relies on the controls in the panel
        // being widgets as well, since the cast gives null for one that is not.
        for (TControl* control : form->DrugPanel->Controls()) {
            auto* widget = dynamic_cast<QWidget*>(control);
            QCOMPARE(widget->isEnabled(), usable.contains(widget->objectName()));
        }
        Fill(form, {"5", "mcg/kg/h", "0.05", "500", "50"});
        QCOMPARE(TextOf(form->CriMgPerHourEdit), "0.1");

        // Twice the weight doubles the results of the page in front: 0.2 mg/h, 4 ml/h undiluted
        // and 40 ml over ten hours. The dose keeps 0.4, the value for 20 kg, until its own page is
        // shown again and works out 0.8.
        WindowFixture::Type(form->KilosEdit, "40");
        QCOMPARE(TextOf(form->CriMgPerHourEdit), "0.2");
        QCOMPARE(TextOf(form->CriAddEdit), "40");
        QCOMPARE(TextOf(form->Dose), "0.4");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "");

        // The other pages work out their own from the same weight when they come to the front.
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        QCOMPARE(TextOf(form->mlsPerHrEdit), "260");
        WindowFixture::ClickTab(form->PageControl, "Analgesic");
        QCOMPARE(TextOf(form->Dose), "0.8");
        for (TControl* control : form->DrugPanel->Controls())
            QVERIFY(dynamic_cast<QWidget*>(control)->isEnabled());
        // The same rule the other way round: with the Analgesic page in front, the CRI page keeps
        // 0.2 from 40 kg. Coming to the front it works out 5 × 10 kg = 0.05 mg/h, and from that 10
        // ml.
        WindowFixture::Type(form->KilosEdit, "10");
        QCOMPARE(TextOf(form->CriMgPerHourEdit), "0.2");
        WindowFixture::ClickTab(form->PageControl, "CRI");
        QCOMPARE(TextOf(form->CriMgPerHourEdit), "0.05");
        QCOMPARE(TextOf(form->CriAddEdit), "10");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // The box goes list by list, not in file order: Lidocaine is the last record in the file but
    // comes before both Ketamines. The list's title is added just to the name that occurs twice,
    // and that longer text is what a test must choose.
    void drugsOfEveryList() {
        TForm1* form = Start();
        WindowFixture::ClickTab(form->PageControl, "CRI");
        QStringList items;
        for (int i = 0; i < form->CriDrugBox->Count(); ++i)
            items << QString::fromStdString(form->CriDrugBox->Item(i));
        // A name in two lists is two drugs, each with its list's concentration.
        QCOMPARE(items, (QStringList{"Fentanyl", "Morphine", "Lidocaine",
                                     "Ketamine (Premed/GA Mixes)", "Ketamine (Sedative)"}));
    }

    // The undiluted rate is 0.1 mg/h divided by the drug's own concentration, for example 0.1 ÷ 20
    // = 0.005 ml/h for Lidocaine. The two Ketamine rows would give equal values if the box went by
    // the name alone.
    void chosenDrugFillsItsConcentration_data() {
        QTest::addColumn<QString>("drug");
        QTest::addColumn<QString>("concentration");
        QTest::addColumn<QString>("undiluted");
        // 0.1 mg/h of each.
        Row("fentanyl", "Fentanyl", "0.05", "2");
        Row("from another list", "Lidocaine", "20", "0.005");
        Row("ketamine as a premed", "Ketamine (Premed/GA Mixes)", "100", "0.001");
        Row("ketamine as a sedative", "Ketamine (Sedative)", "50", "0.002");
    }
    void chosenDrugFillsItsConcentration() {
        QFETCH(QString, drug);
        TForm1* form = Start();
        Weigh(form, "20", "0");
        WindowFixture::ClickTab(form->PageControl, "CRI");
        // The 7 matches no drug's concentration, so a choice that failed to fill the field would
        // be noticed.
        Fill(form, {"5", "mcg/kg/h", "7", "500", "50"});
        WindowFixture::Choose(form->CriDrugBox, drug);
        QTEST(TextOf(form->CriConcEdit), "concentration");
        QCOMPARE(form->CriDrugBox->currentText(), drug);
        QTEST(TextOf(form->CriDrugRateEdit), "undiluted");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // A name that is in none of the lists has no record to take a concentration from, so the typed
    // 0.5 must survive. 1 mcg/kg/h × 20 kg is 0.02 mg/h, and ÷ 0.5 gives 0.04 ml/h.
    void typedNameKeepsTheConcentration() {
        TForm1* form = Start();
        Weigh(form, "20", "0");
        WindowFixture::ClickTab(form->PageControl, "CRI");
        Fill(form, {"1", "mcg/kg/h", "0.5", "500", "50"});
        WindowFixture::Type(form->CriDrugBox, "Dexmedetomidine");
        QCOMPARE(form->CriDrugBox->currentText(), "Dexmedetomidine");
        QCOMPARE(TextOf(form->CriConcEdit), "0.5");
        QCOMPARE(TextOf(form->CriDrugRateEdit), "0.04");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // As the box completes a name typed, the drug it names is chosen.
    void typingAListedNameChoosesIt() {
        TForm1* form = Start();
        WindowFixture::ClickTab(form->PageControl, "CRI");
        WindowFixture::Type(form->CriDrugBox, "Lid");
        QCOMPARE(form->CriDrugBox->currentText(), "Lidocaine");
        QCOMPARE(TextOf(form->CriConcEdit), "20");
    }

    // The chosen drug's record can no longer be read: no concentration and no result stand.
    void unreadableDrugIsTold() {
        TForm1* form = Start();
        Weigh(form, "20", "0");
        WindowFixture::ClickTab(form->PageControl, "CRI");
        Fill(form, {"5", "mcg/kg/h", "7", "500", "50"});
        // The Fentanyl record now ends after its name, while the box was filled from the complete
        // file and can still offer it.
        fixture->WriteFile("drugs.dat", "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                        "ANALGESIC\r\nFentanyl\r\n");
        // The answer is set up before the choice, because the message comes up while the choice is
        // being made.
        fixture->AnswerMessage();
        WindowFixture::Choose(form->CriDrugBox, "Fentanyl");
        QCOMPARE(fixture->Seen(), QStringList{"Message: The record of Fentanyl in " +
                                              fixture->Path("drugs.dat") + " is incomplete."});
        QCOMPARE(TextOf(form->CriConcEdit), "");
        // Here the mg/h goes blank too, although it does not depend on the concentration. A
        // concentration of 0 or a mistyped one leaves it standing; a chosen drug that cannot be
        // read does not.
        const QString hint = "No result: the concentration of Fentanyl cannot be read.";
        QCOMPARE(Results(form), (QStringList{"", hint, "", hint, "", hint}));
    }

    // Another copy adds a drug while the page is shown: it is there to choose.
    void listsThatChangeAreFollowed() {
        // No listed name begins with "Dex" when it is typed, so the box has nothing to complete it
        // with. The added Dexmedetomidine would fit, yet the refilled box must leave the
        // half-typed text as it is.
        TForm1* form = Start();
        WindowFixture::ClickTab(form->PageControl, "CRI");
        WindowFixture::Type(form->CriDrugBox, "Dex");
        fixture->WriteFile("drugs.dat", Drugs + "SEDATIVE\r\nDexmedetomidine\r\n0.01\r\n0.5\r\n");
        // The window notices the change of the file some time later, so the count is polled while
        // events are processed. Five drugs become six, the new one last at index 5, as the
        // sedatives come last.
        QTRY_COMPARE(form->CriDrugBox->Count(), 6);
        QCOMPARE(form->CriDrugBox->Item(5), std::string("Dexmedetomidine"));
        QCOMPARE(form->CriDrugBox->currentText(), "Dex");
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // The concentration taken from a drug's record follows it when another copy changes the file,
    // unless it was typed over; a drug gone takes its concentration and results with it.
    void concentrationFollowsTheFile_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("concentration");
        QTest::addColumn<QStringList>("results");
        // 5 mcg/kg/h × 20 kg stays 0.1 mg/h in these rows. At the new 0.1 mg/ml that is 1 ml/h and
        // 10 ml for ten hours; at the typed 0.02 it is 5 ml/h and 50 ml. An empty message means
        // that none may appear.
        Row("changed", "", QByteArray("ANALGESIC\r\nFentanyl\r\n0.005\r\n0.1\r\n"),
            "Message: The stored concentration of Fentanyl was changed in the data file %1: the "
            "CRI page now shows 0.1 mg/ml.",
            "0.1", QStringList{"0.1", "1", "10"});
        Row("deleted", "", QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"),
            "Message: Fentanyl is no longer in the data file %1.", "", QStringList{"", "", ""});
        Row("typed over", "0.02", QByteArray("ANALGESIC\r\nFentanyl\r\n0.005\r\n0.1\r\n"), "",
            "0.02", QStringList{"0.1", "5", "50"});
    }
    void concentrationFollowsTheFile() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        TForm1* form = Start();
        Weigh(form, "20", "0");
        WindowFixture::ClickTab(form->PageControl, "CRI");
        Fill(form, {"5", "mcg/kg/h", "7", "500", "50"});
        WindowFixture::Choose(form->CriDrugBox, "Fentanyl");
        // Typing has to come after the choice: the choice fills in 0.05, and it is the later
        // typing over it that keeps the field from following the file.
        if (!typed.isEmpty())
            WindowFixture::Type(form->CriConcEdit, typed);
        if (!message.isEmpty())
            fixture->AnswerMessage();
        fixture->WriteFile("drugs.dat", file);
        // The files of the rows hold one drug, so a count of 1 tells that the new content has been
        // taken in. Comparing before that would look at the old state.
        QTRY_COMPARE(form->CriDrugBox->Count(), 1);
        QCOMPARE(fixture->Seen(), message.isEmpty()
                                      ? QStringList{}
                                      : QStringList{message.arg(fixture->Path("drugs.dat"))});
        QTEST(TextOf(form->CriConcEdit), "concentration");
        QTEST((QStringList{TextOf(form->CriMgPerHourEdit), TextOf(form->CriDrugRateEdit),
                           TextOf(form->CriAddEdit)}),
              "results");
    }

    // Another data file chosen: the drug and the concentration were of the other one.
    void anotherDataFileForgetsTheDrug() {
        TForm1* form = Start();
        Weigh(form, "20", "0");
        WindowFixture::ClickTab(form->PageControl, "CRI");
        Fill(form, {"5", "mcg/kg/h", "7", "500", "50"});
        WindowFixture::Choose(form->CriDrugBox, "Fentanyl");
        // The other file has a Fentanyl too, at 0.1 mg/ml. Even so the name must not carry over:
        // the box is emptied and the concentration is not filled from the record of the same name.
        fixture->WriteFile("other.dat", "ANALGESIC\r\nFentanyl\r\n0.005\r\n0.1\r\n");
        fixture->AnswerOpenFile(fixture->Path("other.dat"));
        form->DataFile1->trigger();
        QCOMPARE(form->CriDrugBox->currentText(), "");
        QCOMPARE(TextOf(form->CriConcEdit), "");
        const QString gone = "No result: the concentration of Fentanyl cannot be read.";
        // The hint still names Fentanyl although the box is empty by now. The mg/h pair is left
        // out of this comparison.
        QCOMPARE(Results(form).mid(2), (QStringList{"", gone, "", gone}));
    }

    // Each new result is told to a screen reader, as the dose is.
    void newResultsAreAnnounced() {
        TForm1* form = Start();
        Weigh(form, "20", "0");
        WindowFixture::ClickTab(form->PageControl, "CRI");
        QStringList heard, spoken;
        // The hook goes in after the weight and the change of page, so that what is collected
        // comes from filling the fields. It gathers two kinds of event: value changes of the
        // edits, and the showing of an object whose description and name make up the spoken text.
        SetAccessibilityHook([&](QAccessibleEvent& event) {
            if (event.type() == QAccessible::ValueChanged)
                heard << event.object()->objectName() + " " +
                             static_cast<QAccessibleValueChangeEvent&>(event).value().toString();
            if (event.type() == QAccessible::ObjectShow)
                spoken << event.accessibleInterface()->text(QAccessible::Description) + ": " +
                              event.accessibleInterface()->text(QAccessible::Name);
        });
        Fill(form, {"5", "mcg/kg/h", "0.05", "500", "50"});
        // The hook holds references to heard and spoken, so it is taken off before they go out of
        // scope. This must come before the comparisons, since a failed QCOMPARE returns from the
        // test at once.
        SetAccessibilityHook(nullptr);
        // Spoken from the window's notification, as a screen reader hears the dose.
        QCOMPARE(spoken, (QStringList{"mg/h: 6", "mg/h: 0.1", "Undiluted ml/h: 2",
                                      "Add to bag ml: No result: the fluid rate is 0.",
                                      "Add to bag ml: 200", "Add to bag ml: 20"}));
        // Values on the way may be heard as well, so just the last one for an edit is compared
        // with its final result. last() needs a list that is not empty: at least one event per
        // edit must have come.
        QCOMPARE(heard.filter("CriMgPerHourEdit").last(), "CriMgPerHourEdit 0.1");
        QCOMPARE(heard.filter("CriDrugRateEdit").last(), "CriDrugRateEdit 2");
        QCOMPARE(heard.filter("CriAddEdit").last(), "CriAddEdit 20");
    }
};

QTEST_MAIN(TestCri)
#include "test_cri.moc"
