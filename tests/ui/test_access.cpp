// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QTest>

namespace {

// The antibiotic lies between the two analgesics, so row 1 of the Analgesic list is the third
// record of the file: a delete that went by row number would take the wrong one. At 20 kg Morphine
// gives 0.2 * 20 / 10 = 0.4 and Methadone 0.3 * 20 / 10 = 0.6, the doses the tests below expect.
const QByteArray Stock = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";

const QString DeleteQuestion = "Confirm: Delete Methadone from the Analgesic list?";

// What a screen reader hears of a control.
QAccessibleInterface* Accessible(QObject* object) {
    // Qt owns the interface, so callers must not delete it. A missing one ends the whole run,
    // which lets every caller use the result without a check.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (!face)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return face;
}

// The context-menu key comes to the focused control as a context-menu request from the
// keyboard; the windowing system sends it, not a key event.
void PressMenuKey(QWidget* focused) {
    // The event carries the same point twice, in the widget's and in the screen's coordinates.
    // sendEvent returns only after the widget has handled it, so the event can live on the stack
    // and the caller can check the outcome at once.
    const QPoint middle = focused->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, middle, focused->mapToGlobal(middle));
    QApplication::sendEvent(focused, &request);
}

// The key names come from the data rows. Any name but the first two presses Delete, so a further
// key needs a branch of its own here.
void PressKey(QWidget* focused, const QString& key) {
    if (key == "menu key")
        PressMenuKey(focused);
    else if (key == "Shift+F10")
        QTest::keyClick(focused, Qt::Key_F10, Qt::ShiftModifier);
    else
        QTest::keyClick(focused, Qt::Key_Delete);
}

} // namespace

// The private slots are the tests. One whose name ends in _data fills a table, and the slot of the
// same name without it runs once for each row. Start and FocusRound are no slots, so Qt Test does
// not run them by themselves. Each test starts its own window on Stock, and answers to dialogs are
// queued before the key that brings the dialog up.
class TestAccess : public WindowTest {
    Q_OBJECT

    TForm1* Start() {
        // The data file has to be in place before the window starts, for the lists are expected to
        // hold its drugs from the beginning.
        fixture->UseDataFile(Stock);
        TForm1* form = fixture->Start();
        // Without an active window QApplication::focusWidget() is null, and the tests send keys to
        // it and compare it.
        form->activateWindow();
        // QVERIFY returns without a value, so it cannot be used in a function that returns a
        // pointer; qFatal ends the run instead.
        if (!QTest::qWaitForWindowActive(form))
            qFatal("the window never became active");
        return form;
    }

    // The controls that Tab visits from the first on, once round.
    static QStringList FocusRound(QWidget* first) {
        // The starting control needs the focus itself, since each Tab is sent to the control that
        // has it and the next one is read from the application.
        first->setFocus();
        QStringList names;
        // The round ends when the focus is back at the first control, which is then not named
        // twice. The limit of 20 stops a round that never comes back; the longest one expected, on
        // the CRI page, has 16 names.
        for (QWidget* focus = first; names.size() < 20;) {
            names << focus->objectName();
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            if (focus == first)
                break;
        }
        return names;
    }

private slots:
    void menuByKeyboard_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("helpContexts");
        QTest::addColumn<QStringList>("shown");
        // The contexts that help is asked for, in order: the Help item asks for 0, while F1 in the
        // kg field asks for 10. An empty list means that no help may come up.
        const QList<int> help{0};
        const QList<int> noHelp;
        const QStringList print{"Print: "};
        Row("Ctrl+P prints", QStringList{"Ctrl+P"}, noHelp, print);
        Row("F1 stays the field's help", QStringList{"F1"}, QList<int>{10}, QStringList{});
        Row("Alt+H", QStringList{"Alt+H"}, help, QStringList{});
        Row("Alt+P", QStringList{"Alt+P"}, noHelp, print);
        // Alt alone lights Help, so Return there asks for help; in the next row Right first moves
        // on to Print.
        Row("Alt, Enter", QStringList{"Alt", "Return"}, help, QStringList{});
        Row("Alt, Right, Enter", QStringList{"Alt", "Right", "Return"}, noHelp, print);
        Row("Alt, Escape", QStringList{"Alt", "Esc"}, noHelp, QStringList{});
        Row("F10, Space", QStringList{"F10", "Space"}, help, QStringList{});
        Row("F10, Right, Enter", QStringList{"F10", "Right", "Return"}, noHelp, print);
        // The second F10 leaves the menu again without choosing anything.
        Row("F10, F10", QStringList{"F10", "F10"}, noHelp, QStringList{});
    }
    // The keyboard comes back to the field it left.
    void menuByKeyboard() {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, shown);
        // Print looks for its template before it asks for a printer.
        fixture->WriteFile("data/pellarin/dose_rate_report.rtf", "{\\rtf1 Report\\par}");
        TForm1* form = Start();
        // A dose to print.
        WindowFixture::Type(form->MgPerKgEdit, "5");
        // With the 3 kg below this makes a dose of 5 * 3 / 50 = 0.3.
        WindowFixture::Type(form->MgPerMlEdit, "50");
        WindowFixture::Type(form->KilosEdit, "3");
        // This is the field whose help F1 must show, and the one that must have the focus again
        // once the keys are done.
        form->KilosEdit->setFocus();
        // One answer for each print dialog the row expects, queued now because the dialog comes up
        // while a key is being handled.
        for (int i = 0; i < shown.size(); ++i)
            fixture->AnswerPrint("");
        for (const QString& key : keys) {
            // Alt by itself is a modifier and makes no key sequence, so its combination is built
            // by hand. Any other name gives the first combination of its sequence: "Alt+H" becomes
            // the key H with the Alt modifier.
            const QKeyCombination press =
                key == "Alt" ? QKeyCombination(Qt::Key_Alt) : QKeySequence::fromString(key)[0];
            // The addresses are compared, not the texts: in the row "F10, F10" both strings are
            // equal, but only the first press enters the menu.
            const bool entersMenu = key == "Alt" || (key == "F10" && &key == &keys.first());
            // Each key goes to whatever has the focus by then: the kg field at first, the menu bar
            // once Alt or F10 has moved there.
            QTest::keyClick(QApplication::focusWidget(), press.key(), press.keyboardModifiers());
            if (entersMenu) {
                QCOMPARE(QApplication::focusWidget(), form->MainMenu1);
                QCOMPARE(form->MainMenu1->activeAction(), form->Help1);
            }
        }
        QTEST(fixture->helpContexts, "helpContexts");
        QCOMPARE(fixture->Seen(), shown);
        QCOMPARE(QApplication::focusWidget(), form->KilosEdit);
        // A mnemonic leaves its item lit for a moment.
        QTRY_COMPARE(form->MainMenu1->activeAction(), nullptr);
    }

    void keysDeleteTheSelectedDrug_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("fields");
        // The whole record of four lines must go, and the bytes of the other two must stay as they
        // were.
        const QByteArray withoutMethadone = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                            "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n";
        const QStringList both{"Morphine", "Methadone"};
        for (const char* key : {"Delete", "menu key", "Shift+F10"}) {
            // After the delete both rates are back at 0 and the dose is empty, so nothing of the
            // deleted drug is left to be read as a dose.
            Row(QByteArray(key) + ", OK", key, "OK", withoutMethadone, QStringList{"Morphine"},
                QStringList{"0", "0", ""});
            // After Cancel the file, the list and the fields still hold Methadone, with its dose
            // of 0.3 * 20 / 10 = 0.6.
            Row(QByteArray(key) + ", Cancel", key, "Cancel", Stock, both,
                QStringList{"0.3", "10", "0.6"});
        }
    }
    // As the right button does: one question, then the drug goes from the file and the list.
    void keysDeleteTheSelectedDrug() {
        QFETCH(QString, key);
        QFETCH(QString, answer);
        TForm1* form = Start();
        WindowFixture::Type(form->KilosEdit, "20");
        form->AnalgesicList->setFocus();
        // No row is current at first: one Down comes to Morphine, the second to Methadone. The
        // rates must follow the selection made by keyboard, as the check of 0.3 below shows.
        QTest::keyClick(form->AnalgesicList, Qt::Key_Down);
        QTest::keyClick(form->AnalgesicList, Qt::Key_Down);
        QCOMPARE(form->AnalgesicList->currentIndex().data().toString(), "Methadone");
        QCOMPARE(TextOf(form->MgPerKgEdit), "0.3");

        // Queued before the key, because the question comes up during the key press and the lines
        // after it read the outcome without waiting.
        fixture->AnswerConfirm(answer == "OK" ? QMessageBox::Ok : QMessageBox::Cancel);
        PressKey(form->AnalgesicList, key);
        // The whole list is compared, so a key that was taken both as a key and as a menu request,
        // and asked twice, would fail here.
        QCOMPARE(fixture->Seen(), QStringList{DeleteQuestion});
        // Enter presses the default button, so a hasty Enter must keep the drug.
        QCOMPARE(fixture->shown.first().defaultButton, QMessageBox::Cancel);
        QTEST(fixture->ReadFile("drugs.dat"), "file");
        QTEST(ItemsOf(form->AnalgesicList), "items");
        QTEST(
            (QStringList{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)}),
            "fields");
    }

    void keysWithNoDrugSelectedDoNothing_data() {
        QTest::addColumn<QString>("key");
        for (const char* key : {"Delete", "menu key", "Shift+F10"})
            Row(key, key);
    }
    void keysWithNoDrugSelectedDoNothing() {
        QFETCH(QString, key);
        TForm1* form = Start();
        form->AnalgesicList->setFocus();
        // Focus alone selects no row. The keys must then do nothing, and not fall back on the
        // first drug.
        QCOMPARE(form->AnalgesicList->ItemIndex(), -1);
        PressKey(form->AnalgesicList, key);
        QCOMPARE(fixture->Seen(), QStringList{});
        QCOMPARE(fixture->ReadFile("drugs.dat"), Stock);
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    }

    void focusOrderIsTheSameOnEveryPage_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("order");
        // The dose comes right after the weight it is worked out from.
        const QStringList fields{"MgPerKgEdit", "MgPerMlEdit", "KilosEdit", "GramsEdit",
                                 "Dose",        "SpeciesBox",  "NewDrug",   "AddToListButton",
                                 "FindEdit"};
        // The caption is what ClickTab looks for; the other two are object names, the tab's with
        // "Button" added below. They must match the names in the window letter for letter,
        // NonSteriodTab included.
        const struct {
            const char* caption;
            const char* tab;
            const char* list;
        } pages[] = {{"Analgesic", "AnalgesicTab", "AnalgesicList"},
                     {"Antibiotic", "AntibioticTab", "AntibioticList"},
                     {"Premed/GA Mixes", "PremedTab", "PremedList"},
                     {"Sedative", "SedativeTab", "SedativeList"},
                     {"Steroid", "SteroidTab", "SteroidList"},
                     {"Non-steroid", "NonSteriodTab", "NonSteroidList"}};
        // The patient's fields first in the window, on every page: the round comes to them last.
        const QStringList patient{"PatientEdit", "OwnerEdit", "NewPatientButton"};
        // For Analgesic this gives the nine fields, then AnalgesicTabButton and AnalgesicList,
        // then the three patient fields: 14 names.
        for (const auto& page : pages)
            Row(page.caption, page.caption, "MgPerKgEdit",
                fields + QStringList{QString(page.tab) + "Button", page.list} + patient);
        // The rate, dose and new drug fields are not in the round on this page or on CRI, so it
        // starts from the weight.
        Row("Potassium", "Potassium", "KilosEdit",
            QStringList{"KilosEdit", "GramsEdit", "FindEdit", "PotassiumTabButton", "RadioButton1",
                        "BagBox", "FluidBox", "mlsPerHrEdit", "Per500mlEdit", "solutionEdit"} +
                patient);
        Row("CRI", "CRI", "KilosEdit",
            QStringList{"KilosEdit", "GramsEdit", "FindEdit", "CriTabButton", "CriDrugBox",
                        "CriRateEdit", "CriUnitBox", "CriConcEdit", "CriBagEdit",
                        "CriFluidRateEdit", "CriMgPerHourEdit", "CriDrugRateEdit", "CriAddEdit"} +
                patient);
    }
    // The front tab leads to its page, on every page.
    void focusOrderIsTheSameOnEveryPage() {
        QFETCH(QString, page);
        QFETCH(QString, first);
        TForm1* form = Start();
        // The Analgesic page is in front from the start.
        if (page != "Analgesic")
            WindowFixture::ClickTab(form->PageControl, page);
        QTEST(FocusRound(fixture->Control(first)), "order");
    }

    void fieldsAreNamedByTheirLabels_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnly");
        Row("mg/kg", "MgPerKgEdit", "mg/kg", false);
        Row("mg/ml", "MgPerMlEdit", "mg/ml", false);
        Row("kg", "KilosEdit", "kg", false);
        Row("g", "GramsEdit", "g", false);
        Row("dose", "Dose", "Dose Needed", true);
        Row("new drug", "NewDrug", "New Drug", false);
        Row("patient", "PatientEdit", "Patient", false);
        Row("owner", "OwnerEdit", "Owner or record", false);
        Row("mmol", "Per500mlEdit", "mmol", false);
        Row("KCl", "solutionEdit", "ml of 15% KCl solution", true);
        Row("drip rate", "mlsPerHrEdit", "Drip Rate Not To Exceed", true);
        Row("CRI rate", "CriRateEdit", "Rate", false);
        Row("CRI concentration", "CriConcEdit", "mg/ml", false);
        Row("CRI bag", "CriBagEdit", "Bag ml", false);
        Row("CRI fluid rate", "CriFluidRateEdit", "Fluid ml/h", false);
        Row("CRI mg/h", "CriMgPerHourEdit", "mg/h", true);
        Row("CRI undiluted", "CriDrugRateEdit", "Undiluted ml/h", true);
        Row("CRI to add", "CriAddEdit", "Add to bag ml", true);
    }
    void fieldsAreNamedByTheirLabels() {
        QFETCH(QString, control);
        QFETCH(bool, readOnly);
        Start();
        QAccessibleInterface* field = Accessible(fixture->Control(control));
        QTEST(field->text(QAccessible::Name), "name");
        // Results have the same role as the fields typed in; only the read-only state tells the
        // two apart.
        QCOMPARE(field->role(), QAccessible::EditableText);
        // The state is a bit field, which QCOMPARE cannot take by reference, hence the cast to
        // bool.
        QCOMPARE(bool(field->state().readOnly), readOnly);
    }

    void choicesAreNamed_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        Row("bag", "BagBox", "Bag", "Bag");
        Row("fluid", "FluidBox", "Fluid", "Fluid");
        Row("drug", "CriDrugBox", "Drug", "Drug");
        // The unit box has a name of its own but no label beside it, so no label relation is
        // expected.
        Row("unit", "CriUnitBox", "Rate unit", "");
    }
    // Where a screen reader reads a choice's label beside its value, the label names the choice.
    void choicesAreNamed() {
        QFETCH(QString, box);
        QFETCH(QString, label);
        Start();
        auto* choice = fixture->Control<TComboBox>(box);
        QTEST(choice->accessibleName(), "name");
        QAccessibleInterface* face = Accessible(choice);
        QCOMPARE(face->role(), QAccessible::ComboBox);
        QStringList labels;
        // Each relation pairs another control's interface with the kind of relation; asked for
        // labels only, this gives the labels that name the box. The comparison below wants exactly
        // one, or none at all.
        for (const auto& [other, relation] : face->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        QCOMPARE(labels, label.isEmpty() ? QStringList{} : QStringList{label});
    }

    void resultsAreReadAsTheyStand() {
        TForm1* form = Start();
        WindowFixture::Type(form->KilosEdit, "20");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QAccessibleInterface* dose = Accessible(form->Dose);
        QCOMPARE(dose->text(QAccessible::Name), "Dose Needed");
        QCOMPARE(dose->text(QAccessible::Value), "0.4");
        // The digits are those of a single-precision number: 0.4 has no exact float, and the
        // nearest one prints like this. The value above is the short form that the field shows.
        QCOMPARE(dose->text(QAccessible::Description), "0.400000005960464");

        // The value is the rate as shown, every decimal of it; all of the hint's digits are the
        // description alone.
        WindowFixture::Type(form->KilosEdit, "5");
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Click(form->RadioButton2);
        QAccessibleInterface* rate = Accessible(form->mlsPerHrEdit);
        QCOMPARE(rate->text(QAccessible::Name), "Drip Rate Not To Exceed");
        QCOMPARE(rate->text(QAccessible::Value), "42.917");
        QCOMPARE(rate->text(QAccessible::Description), "42.9166679382324");
    }

    // Each new dose is told to a screen reader once, wherever the focus is.
    void newDoseIsAnnounced() {
        TForm1* form = Start();
        QStringList heard;
        // The hook holds references to locals of this test, so it must be off before they go. A
        // failed QCOMPARE returns at once, which is why all comparisons wait until the hook has
        // been removed.
        SetAccessibilityHook([&](QAccessibleEvent& event) {
            if (event.type() == QAccessible::ValueChanged && event.object() == form->Dose)
                heard << static_cast<QAccessibleValueChangeEvent&>(event).value().toString();
        });
        WindowFixture::Type(form->MgPerKgEdit, "5");
        WindowFixture::Type(form->MgPerMlEdit, "50");
        WindowFixture::Type(form->KilosEdit, "3");
        const QStringList typedRates = heard;
        heard.clear();
        // 3.002 and 3.025 kg show the 0.3 of 3 kg: nothing new to tell until 250 g.
        WindowFixture::Type(form->GramsEdit, "250");
        const QStringList typedGrams = heard;
        heard.clear();
        WindowFixture::Type(form->MgPerMlEdit, "abc");
        SetAccessibilityHook(nullptr);

        // While the concentration is 0 there is no dose to tell. With 50 mg/ml and no weight it is
        // 0, told once though two digits are typed, and 3 kg then give 5 * 3 / 50 = 0.3.
        QCOMPARE(typedRates, (QStringList{"0", "0.3"}));
        // At 3.25 kg the dose is 5 * 3.25 / 50 = 0.325, shown as 0.32.
        QCOMPARE(typedGrams, QStringList{"0.32"});
        // The dose goes empty once; the further letters of "abc" leave it empty and are not told.
        QCOMPARE(heard, QStringList{""});
        QCOMPARE(QApplication::focusWidget(), form->MgPerMlEdit);
    }

    // A look-up tells its dose once, worked out from both stored rates, and no dose of one new
    // rate beside the other's old one.
    void lookUpAnnouncesItsDoseOnce() {
        TForm1* form = Start();
        WindowFixture::Type(form->KilosEdit, "20");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(TextOf(form->Dose), "0.4");
        QStringList heard;
        // Set only after the first look-up, so that just the events of the second are heard.
        SetAccessibilityHook([&](QAccessibleEvent& event) {
            if (event.type() == QAccessible::ValueChanged && event.object() == form->Dose)
                heard << static_cast<QAccessibleValueChangeEvent&>(event).value().toString();
        });
        // Row 1 is Methadone: 0.3 * 20 / 10 = 0.6.
        WindowFixture::ClickItem(form->AnalgesicList, 1);
        SetAccessibilityHook(nullptr);

        // The dose field is emptied as the look-up begins, then shows the new dose.
        QCOMPARE(heard, (QStringList{"", "0.6"}));
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    // A screen reader speaks each new dose and drip rate as it is worked out, from the window's
    // notification, without the focus leaving the field typed in; an empty result says why.
    void resultsAreAnnouncedAsNotifications() {
        TForm1* form = Start();
        QStringList heard;
        SetAccessibilityHook([&](QAccessibleEvent& event) {
            // A notification reaches a screen reader as an object being shown, so other events,
            // such as changes of value or focus, are passed over.
            if (event.type() != QAccessible::ObjectShow)
                return;
            QAccessibleInterface* note = event.accessibleInterface();
            // Inside the lambda a failed QCOMPARE leaves only the lambda: the test is marked as
            // failed, but runs on.
            QCOMPARE(note->role(), QAccessible::Notification);
            // The description holds the label of the result, the name the text to be spoken.
            heard << note->text(QAccessible::Description) + ": " + note->text(QAccessible::Name);
        });
        WindowFixture::Type(form->MgPerKgEdit, "5");
        WindowFixture::Type(form->MgPerMlEdit, "50");
        WindowFixture::Type(form->KilosEdit, "3");
        WindowFixture::Type(form->GramsEdit, "250");
        WindowFixture::Type(form->MgPerMlEdit, "0");
        // Kept now and compared at the end, since the steps that follow move the focus to the kg
        // field.
        const QWidget* typedIn = QApplication::focusWidget();
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        WindowFixture::Type(form->KilosEdit, "70");
        SetAccessibilityHook(nullptr);

        // Each keystroke that changes a result is told once. The drip rates are 6.5 times the
        // weight, and the 250 g typed before still count: 3.25 kg give 21.125 when the page is
        // turned, then the 7 of "70" makes 7.25 kg and 47.125, and the 0 makes 70.25 kg and
        // 456.625.
        QCOMPARE(heard,
                 (QStringList{"Dose Needed: No dose: the concentration is 0.", "Dose Needed: 0",
                              "Dose Needed: 0.3", "Dose Needed: 0.32",
                              "Dose Needed: No dose: the concentration is 0.",
                              "Drip Rate Not To Exceed: 21.125", "Drip Rate Not To Exceed: 47.125",
                              "Drip Rate Not To Exceed: 456.625"}));
        QCOMPARE(typedIn, form->MgPerMlEdit);
        QCOMPARE(QApplication::focusWidget(), form->KilosEdit);
    }

    void returnInNewDrugAddsIt() {
        TForm1* form = Start();
        WindowFixture::Type(form->MgPerKgEdit, "0.1");
        WindowFixture::Type(form->MgPerMlEdit, "10");
        WindowFixture::Type(form->NewDrug, "Pethidine");
        QTest::keyClick(form->NewDrug, Qt::Key_Return);
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone", "Pethidine"}));
        // The new record goes to the end of the file and the bytes before it stay untouched.
        QCOMPARE(fixture->ReadFile("drugs.dat"), Stock + "ANALGESIC\r\nPethidine\r\n0.1\r\n10\r\n");
        // A name that is not yet in the list is stored without a question.
        QCOMPARE(fixture->Seen(), QStringList{});
    }

    void listsAreNamedByTheirPages_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        Row("analgesic", "AnalgesicList", "Analgesic");
        Row("antibiotic", "AntibioticList", "Antibiotic");
        Row("premed", "PremedList", "Premed/GA Mixes");
        Row("sedative", "SedativeList", "Sedative");
        Row("steroid", "SteroidList", "Steroid");
        Row("non-steroid", "NonSteroidList", "Non-steroid");
    }
    void listsAreNamedByTheirPages() {
        QFETCH(QString, list);
        Start();
        QAccessibleInterface* face = Accessible(fixture->Control(list));
        QTEST(face->text(QAccessible::Name), "name");
        QCOMPARE(face->role(), QAccessible::List);
    }

    // Page tabs in a list of them, the front one selected; pressing one turns the page.
    void tabsArePageTabs() {
        TForm1* form = Start();
        const QWidget* header = form->PageControl->findChild<QWidget*>("PageControlTabs");
        // The accessibility call takes a pointer to a non-const object, hence the cast; nothing is
        // changed through it.
        QAccessibleInterface* list = Accessible(const_cast<QWidget*>(header));
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QStringList names;
        QStringList selected;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* tab = list->child(i);
            QCOMPARE(tab->role(), QAccessible::PageTab);
            names << tab->text(QAccessible::Name);
            if (tab->state().selected)
                selected << tab->text(QAccessible::Name);
        }
        QCOMPARE(names, (QStringList{"Analgesic", "Antibiotic", "Premed/GA Mixes", "Sedative",
                                     "Steroid", "Non-steroid", "Potassium", "CRI"}));
        // A list with one entry: two selected tabs would fail as well as none.
        QCOMPARE(selected, QStringList{"Analgesic"});

        // The children stand in the order of the pages, counted from 0, so number 6 is Potassium,
        // as the names above show.
        QAccessibleInterface* potassium = list->child(6);
        // Pressed through the action interface, as assistive software does it, with no mouse or
        // key event.
        potassium->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(form->PageControl->ActivePageIndex(), 6);
        // The state is asked for afresh from the same interfaces, so they must follow the page and
        // not keep what they said before.
        QVERIFY(potassium->state().selected);
        QVERIFY(!list->child(0)->state().selected);
        // Turned as by a click: the drug panel serves the drip rate.
        QVERIFY(!form->Label5->isEnabled());
    }

    void theProgramIsNamedPellarin() {
        Start();
        QCOMPARE(Accessible(qApp)->text(QAccessible::Name), "Pellarin");
    }
};

// Makes a main with a QApplication, which the widgets need. The moc file included after it defines
// the class's meta-object; it is included here because the class is declared in a source file and
// not in a header.
QTEST_MAIN(TestAccess)
#include "test_access.moc"
