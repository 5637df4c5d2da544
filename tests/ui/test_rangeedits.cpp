// SPDX-License-Identifier: GPL-3.0-or-later
// The dose ranges changed: the add's questions, the editor, another copy or another data file,
// and the find field over the lists.
#include "ranges_fixture.h"

#include <QPushButton>

// Checks what happens when dose ranges are edited, written, replaced or looked up, through the
// window and its table editor. A test starts the window with a ranges file beside the drug file,
// lines up the answers to the dialogs it expects, and then triggers the action, which runs those
// answers while it is still at work. The results are read from three places: the fields of the
// window, the files on disk, and fixture->Seen(), which lists the dialogs in the order they came
// up. An answer must therefore be given before the click or trigger that needs it.
class TestRangeEdits : public WindowTest {
    Q_OBJECT

    TForm1* Start(const QByteArray& ranges = Ranges, const QByteArray& data = Drugs) {
        // Empty ranges stand for a start with no ranges file, which overwriteQuestion and
        // editorMakesTheFirstFile use.
        return StartWithRanges(*fixture, ranges, data);
    }
    static void Species(TForm1* form, const QString& species) { TypeSpecies(form, species); }

private slots:
    void overwriteQuestion_data() {
        QTest::addColumn<QByteArray>("ranges");
        QTest::addColumn<QString>("mgPerKg");
        QTest::addColumn<QString>("mgPerMl");
        QTest::addColumn<QString>("added");
        // Cancel is the default where a value is ten times off, so that Enter does not overwrite
        // the drug; NoButton means the question sets no default.
        QTest::addColumn<int>("defaultButton");
        Row("ten times the mg/kg", Ranges, "2", "10",
            "\n\nNew values:\nMg. per Kg.\n2\nConcentration:\n10\n\n"
            "The new mg/kg is 10 times the stored one.",
            int(QMessageBox::Cancel));
        Row("a tenth of the mg/ml, typed as stored", Ranges, "0.2", "1",
            "\n\nNew values:\nMg. per Kg.\n0.2\nConcentration:\n1\n\n"
            "The stored mg/ml is 10 times the new one.",
            int(QMessageBox::Cancel));
        // 0.25 against 0.2 is no tenfold step, so the new values are listed without a warning. The
        // typed 10.00 is shown as the number 10.
        Row("close to the stored", Ranges, "0.25", "10.00",
            "\n\nNew values:\nMg. per Kg.\n0.25\nConcentration:\n10", int(QMessageBox::NoButton));
        Row("no ranges file: as it was", QByteArray(), "2", "10", "", int(QMessageBox::NoButton));
    }

    void overwriteQuestion() {
        QFETCH(QByteArray, ranges);
        QFETCH(QString, mgPerKg);
        QFETCH(QString, mgPerMl);
        QFETCH(QString, added);
        TForm1* form = Start(ranges);
        WindowFixture::Type(form->NewDrug, "Morphine");
        WindowFixture::Type(form->MgPerKgEdit, mgPerKg);
        WindowFixture::Type(form->MgPerMlEdit, mgPerMl);
        fixture->AnswerConfirm(QMessageBox::Cancel);
        WindowFixture::Click(form->AddToListButton);
        QCOMPARE(fixture->Seen(), QStringList{"Confirm: Found Morphine\n in ANALGESIC\n list!\nMg. "
                                              "per Kg.\n0.2\nConcentration:\n10\nOverwrite?" +
                                              added});
        QTEST(int(fixture->shown.first().defaultButton), "defaultButton");
        // Cancel must leave the drug file as it was, byte for byte.
        QCOMPARE(fixture->ReadFile("drugs.dat"), Drugs);
    }

    void newDrugOutsideItsRange() {
        TForm1* form = Start();
        WindowFixture::Type(form->NewDrug, "Pethidine");
        WindowFixture::Type(form->MgPerKgEdit, "30");
        WindowFixture::Type(form->MgPerMlEdit, "50");
        fixture->AnswerConfirm(QMessageBox::Cancel);
        WindowFixture::Click(form->AddToListButton);
        const QString question = "Confirm: Pethidine is new in the Analgesic list, and its mg/kg, "
                                 "30, is outside its ranges:\n30 mg/kg is above the limit of 10 "
                                 "mg/kg for a dog.\nStore it all the same?";
        QCOMPARE(fixture->Seen(), QStringList{question});
        QCOMPARE(fixture->shown.first().defaultButton, QMessageBox::Cancel);
        QCOMPARE(fixture->ReadFile("drugs.dat"), Drugs);

        // Only the mg/kg is typed again: the name and the 50 mg/ml are still in their fields after
        // Cancel. 3 lies within the dog's 2 to 5, so the drug is added to the end of the file with
        // no second question.
        WindowFixture::Type(form->MgPerKgEdit, "3");
        WindowFixture::Click(form->AddToListButton);
        QCOMPARE(fixture->ReadFile("drugs.dat"), Drugs + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");
        QCOMPARE(fixture->Seen(), QStringList{question});
    }

    void editorWritesTheFile() {
        TForm1* form = Start();
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QStringList shown;
        // The function runs inside trigger() below, while the editor is open, so the locals it
        // captures by reference are still alive. It reads the rows before it changes them.
        fixture->AnswerDialog("TTableDialog", [&](QDialog& dialog) {
            TTableDialog& editor = OnScreen(dialog);
            shown = RowsOf(editor.Table());
            TypeInto(editor.Table(), 0, 1, "0.25");
            // Remove works on the current row, so the row is made current first. The row added
            // next then takes index 1, where "cat" is typed.
            editor.Table()->setCurrentCell(1, 0);
            WindowFixture::Click(editor.RemoveButton());
            WindowFixture::Click(editor.AddButton());
            TypeInto(editor.Table(), 1, 0, "cat");
            TypeInto(editor.Table(), 1, 5, "yes");
            return int(QDialog::Accepted);
        });
        form->DoseRanges1->trigger();
        QCOMPARE(shown, (QStringList{"dog|0.2|0.5|1|10||IV or IM, every 4 h.",
                                     "|0.1|0.3||||Watch the breathing."}));
        // Morphine's rows are replaced in place and the lines of the other drugs stay, the short
        // ones without padding tabs.
        QCOMPARE(fixture->ReadFile("drugs.ranges"),
                 Header + "ANALGESIC\tMorphine\tdog\t0.25\t0.5\t1\t10\t\tIV or IM, every 4 h.\r\n"
                          "ANALGESIC\tMorphine\tcat\t\t\t\t\tyes\t\r\n"
                          "ANALGESIC\tMethadone\tcat\t\t\t\t\tyes\t\r\n"
                          "ANALGESIC\tLidocaine\tdog\t2\t8\r\n"
                          "ANALGESIC\tLidocaine\tCat\t0.25\t2\r\n"
                          "ANALGESIC\tPethidine\tdog\t2\t5\t10\r\n");
        // No temporary or backup file may be left beside the two.
        QCOMPARE(fixture->Folder(), (QStringList{"drugs.dat", "drugs.ranges"}));
        // The window uses what it wrote at once.
        Species(form, "dog");
        QCOMPARE(form->RangeText->text(), "Dog: 0.25\u20130.5 mg/kg; at most 1 mg/kg and 10 mg a "
                                          "dose. IV or IM, every 4 h.");
        QCOMPARE(fixture->Seen(), QStringList{"TTableDialog: "});
    }

    void editorMakesTheFirstFile() {
        TForm1* form = Start(QByteArray());
        WindowFixture::ClickItem(form->AnalgesicList, 1);
        QString title;
        fixture->AnswerDialog("TTableDialog", [&](QDialog& dialog) {
            title = dialog.windowTitle();
            return int(QDialog::Accepted);
        });
        form->DoseRanges1->trigger();
        QCOMPARE(title, "Dose ranges");
        // Accepting the editor with no rows still makes the file, with nothing but its header.
        QCOMPARE(fixture->ReadFile("drugs.ranges"), Header);
        QCOMPARE(ItemsOf(form->SpeciesBox), QStringList{"(any)"});
    }

    void editorRefusesRowsThatCannotBeUsed() {
        TForm1* form = Start();
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        fixture->AnswerDialog("TTableDialog", [](QDialog& dialog) {
            TTableDialog& editor = OnScreen(dialog);
            // Two errors at once: a highest mg/kg of 0.1 below the lowest of 0.2, and "DOG", which
            // counts as the "dog" of row 1 whatever its case. One message has to name both.
            TypeInto(editor.Table(), 0, 2, "0.1");
            TypeInto(editor.Table(), 1, 0, "DOG");
            return int(QDialog::Accepted);
        });
        fixture->AnswerMessage();
        QList<QStringList> again;
        // The editor opens a second time after the message, so a second answer is needed. It
        // rejects, which ends the round of corrections.
        fixture->AnswerDialog("TTableDialog", [&](QDialog& dialog) {
            again << RowsOf(static_cast<TTableDialog&>(dialog).Table());
            return int(QDialog::Rejected);
        });
        form->DoseRanges1->trigger();
        QCOMPARE(fixture->Seen()[1],
                 "Message: The dose ranges of Morphine cannot be stored as they are:\n"
                 "row 1 (dog): Lowest mg/kg (0.2) is above Highest mg/kg (0.1)\n"
                 "row 2 (DOG): row 1 is for dog already\nCorrect them, or Cancel.");
        // What was typed is still there to be mended; Cancel then writes nothing.
        QCOMPARE(again, (QList<QStringList>{{"dog|0.2|0.1|1|10||IV or IM, every 4 h.",
                                             "DOG|0.1|0.3||||Watch the breathing."}}));
        QCOMPARE(fixture->ReadFile("drugs.ranges"), Ranges);
    }

    void editorNeedsADrug() {
        TForm1* form = Start();
        fixture->AnswerMessage();
        // No answer for an editor is lined up: with no drug selected, just the message may come.
        form->DoseRanges1->trigger();
        QCOMPARE(fixture->Seen(), QStringList{"Message: Select a drug in one of the drug lists "
                                              "first: Dose ranges... edits the ranges of the "
                                              "selected drug."});
    }

    // Another copy of Pellarin changes the ranges: this one follows within a moment.
    void anotherCopyChangesTheRanges() {
        TForm1* form = Start();
        Species(form, "dog");
        WindowFixture::ClickItem(form->AnalgesicList, 2);
        QCOMPARE(form->RangeText->text(), "Dog: 2\u20138 mg/kg.");

        // A second window in the same process plays the other copy. It has no parent, so the
        // unique_ptr owns it and closes it when the test ends.
        auto second = std::make_unique<TForm1>(nullptr);
        second->show();
        QApplication::processEvents();
        WindowFixture::ClickItem(second->AnalgesicList, 2);
        fixture->AnswerDialog("TTableDialog", [](QDialog& dialog) {
            TTableDialog& editor = OnScreen(dialog);
            TypeInto(editor.Table(), 0, 1, "3");
            WindowFixture::Click(editor.AddButton());
            TypeInto(editor.Table(), 2, 0, "horse");
            TypeInto(editor.Table(), 2, 2, "1");
            return int(QDialog::Accepted);
        });
        second->DoseRanges1->trigger();
        // The first window hears of the change with a delay, so the check is repeated until it
        // holds or times out.
        QTRY_COMPARE(form->RangeText->text(), "Dog: 3\u20138 mg/kg.");
        QTRY_COMPARE(ItemsOf(form->SpeciesBox), (QStringList{"(any)", "cat", "dog", "horse"}));
        // The species list was filled anew to take in "horse", and the chosen species has to
        // survive that.
        QCOMPARE(form->SpeciesBox->currentText(), "dog");
    }

    // Another data file brings the ranges beside it, and no dose is worked out on the way.
    void anotherDataFileBringsItsRanges() {
        TForm1* form = Start();
        Species(form, "ferret");
        WorkOut(form, 0, "0.5", "20");
        // There is no ferret row for Morphine yet, so the row without a species applies, and the
        // warning names no species. The new file has one, and the later warning says "ferret".
        QCOMPARE(form->DoseWarning->text(), "Above the usual range, 0.1\u20130.3 mg/kg");
        fixture->WriteFile("other.dat", "ANALGESIC\r\nMorphine\r\n0.5\r\n10\r\n");
        // The ranges are found by the name of the data file, other.dat with other.ranges, so both
        // are written before the file is opened.
        fixture->WriteFile("other.ranges", Header + "ANALGESIC\tMorphine\tferret\t0.1\t0.2\r\n");
        fixture->AnswerOpenFile(fixture->Path("other.dat"));
        form->DataFile1->trigger();
        QCOMPARE(ItemsOf(form->SpeciesBox), (QStringList{"(any)", "ferret"}));
        QCOMPARE(TextOf(form->Dose), "");
        QCOMPARE(form->DoseWarning->text(), "");
        QCOMPARE(form->RangeText->text(), "");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(form->RangeText->text(), "Ferret: 0.1\u20130.2 mg/kg.");
        QCOMPARE(form->DoseWarning->text(), "Above the usual ferret range, 0.1\u20130.2 mg/kg");
        QCOMPARE(fixture->Seen(), QStringList{"OpenFile: "});
    }

    void findFiltersTheLists() {
        TForm1* form = Start();
        WindowFixture::Type(form->FindEdit, "METH");
        QCOMPARE(InSight(form->AnalgesicList), QStringList{"Methadone"});
        // A click on what is in sight selects that very drug.
        WindowFixture::ClickItem(form->AnalgesicList, 1);
        // Methadone is alone in sight but keeps index 1 in the list, as the filter hides items and
        // does not renumber them.
        QCOMPARE(TextOf(form->MgPerKgEdit), "0.3");
        WindowFixture::Type(form->FindEdit, "lido");
        // "lido" does not match Methadone, yet it stays in sight because it is the selected drug.
        QCOMPARE(InSight(form->AnalgesicList), (QStringList{"Methadone", "Lidocaine"}));
        WindowFixture::ClickTab(form->PageControl, "Sedative");
        QCOMPARE(InSight(form->SedativeList), QStringList{});
        // Escape empties the field, and that brings back the items of the lists on both pages, not
        // just the one in front.
        QTest::keyClick(form->FindEdit, Qt::Key_Escape);
        QCOMPARE(TextOf(form->FindEdit), "");
        QCOMPARE(InSight(form->SedativeList), QStringList{"ACP"});
        QCOMPARE(InSight(form->AnalgesicList), (QStringList{"Morphine", "Methadone", "Lidocaine"}));
    }
};

QTEST_MAIN(TestRangeEdits)
#include "test_rangeedits.moc"
