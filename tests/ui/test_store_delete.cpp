// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting a drug with the right button or the keys.
#include "store_test.h"

// Deletes drugs through the lists in the window and checks the file, the dialogs, the items, the
// selection and the fields afterwards. One table covers which records go with a name, a cancelled
// question and clicks beside the items; another covers the buttons that must not delete. The
// remaining tests change the data file after the program has loaded it, so that a confirmed delete
// fails and has to be reported. Answers are queued before the click, since a dialog holds up the
// click until it is answered.
class TestStoreDelete : public StoreTest {
    Q_OBJECT

private slots:
    void deleteDrug_data();
    void deleteDrug();
    void otherButtonsDeleteNothing_data();
    void otherButtonsDeleteNothing();
    void deleteOfDrugNoLongerStored();
    void deleteRefused_data();
    void deleteRefused();
};

// A row of -1 means a click below the last item, a selected of -1 no selection. The expected
// column is the whole file, so a record that should have been left alone but moved or changed
// fails the test too.
void TestStoreDelete::deleteDrug_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("fields");

    // Only the first and the last of these five records belong to the item deleted: the second is
    // in another category and the fourth differs in case.
    const QByteArray morphines = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                 "ANTIBIOTIC\r\nMorphine\r\n1\r\n2\r\n"
                                 "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                                 "ANALGESIC\r\nmorphine\r\n0.1\r\n5\r\n"
                                 "ANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n";
    const auto question = [](const QString& drug, const QString& list = "Analgesic") {
        return QStringList{"Confirm: Delete " + drug + " from the " + list + " list?"};
    };

    // Morphine was clicked before and fills the fields, yet deleting Methadone clears them as
    // well.
    Row("OK: the record and the item go, the fields are cleared", Stock, "Analgesic", 1, "OK",
        question("Methadone"),
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"),
        QStringList{"Morphine"}, -1, QStringList{"0", "0", ""});
    Row("OK on the drug shown", Stock, "Analgesic", 0, "OK", question("Morphine"),
        QByteArray("ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"),
        QStringList{"Methadone"}, -1, QStringList{"0", "0", ""});
    // The right click moves the selection to Methadone, row 1, without loading it: 0.2 and 10 are
    // Morphine's values.
    Row("Cancel: the item is selected, the fields stay", Stock, "Analgesic", 1, "Cancel",
        question("Methadone"), Stock, QStringList{"Morphine", "Methadone"}, 1,
        QStringList{"0.2", "10", "0"});
    Row("every record of the name goes, other category and case stay", morphines, "Analgesic", 0,
        "OK",
        QStringList{Duplicates("Morphine twice in the Analgesic list"),
                    "Confirm: Delete all 2 records of Morphine from the Analgesic list?"},
        QByteArray("ANTIBIOTIC\r\nMorphine\r\n1\r\n2\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                   "ANALGESIC\r\nmorphine\r\n0.1\r\n5\r\n"),
        QStringList{"Methadone", "morphine"}, -1, QStringList{"0", "0", ""});
    // Row 2 exists although Morphine alone remains afterwards, so the list repeats Methadone and
    // one answer removes all its items.
    Row("all three records of a name", ThreeMethadones, "Analgesic", 2, "OK",
        QStringList{ThreeMethadonesTold,
                    "Confirm: Delete all 3 records of Methadone from the Analgesic list?"},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nSEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"
                   "SEDATIVE\r\nDiazepam\r\n0.2\r\n5\r\n"),
        QStringList{"Morphine"}, -1, QStringList{"0", "0", ""});
    // The question shows the name trimmed, and the delete must still find the record that has
    // blanks around it.
    Row("name stored with blanks",
        QByteArray(
            "ANALGESIC\r\n Morphine \r\n0.2\r\n10\r\nANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"),
        "Analgesic", 0, "OK", question("Morphine"),
        QByteArray("ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"), QStringList{"Methadone"}, -1,
        QStringList{"0", "0", ""});
    // The Antibiotic list is sorted without regard to case, the file is not: row 1 is Cefalexin,
    // the first record in the file. A delete by position would take amoxicillin instead.
    Row("sorted list",
        QByteArray(
            "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\nANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n"),
        "Antibiotic", 1, "OK", question("Cefalexin", "Antibiotic"),
        QByteArray("ANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n"), QStringList{"amoxicillin"}, -1,
        QStringList{"0", "0", ""});
    // Away from every item nothing is asked, and the drug shown stays selected.
    Row("below the last item, nothing asked", Stock, "Analgesic", -1, "OK", QStringList{}, Stock,
        QStringList{"Morphine", "Methadone"}, 0, QStringList{"0.2", "10", "0"});
    Row("below the last item, sorted list",
        QByteArray(
            "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\nANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n"),
        "Antibiotic", -1, "Cancel", QStringList{},
        QByteArray(
            "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\nANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n"),
        QStringList{"amoxicillin", "Cefalexin"}, 0, QStringList{"10", "50", "0"});
}

void TestStoreDelete::deleteDrug() {
    QFETCH(QByteArray, file);
    QFETCH(QString, page);
    QFETCH(int, row);
    QFETCH(QString, answer);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    QFETCH(QStringList, fields);

    StartTelling(file, page, shown);
    TListBox* list = ListOf(form, page);
    // Showing item 0 first gives a known selection and known fields, so the checks below can tell
    // what the right click changed and what it left.
    WindowFixture::ClickItem(list, 0);
    // Where no dialog is expected none is answered, and the answer column plays no part.
    if (!shown.isEmpty())
        fixture->AnswerConfirm(Button(answer));
    RightClick(list, row);

    QCOMPARE(Data(), expected);
    QCOMPARE(fixture->Seen(), shown);
    // Return, or a second click in haste, keeps the drug.
    if (!shown.isEmpty())
        QCOMPARE(fixture->shown.first().defaultButton, QMessageBox::Cancel);
    QCOMPARE(ItemsOf(list), items);
    QCOMPARE(SelectedRow(list), selected);
    QCOMPARE(Fields(), fields);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});

    // The next start lists what this one does: no drug comes back, none appears; a drug still
    // listed twice is told again.
    const int seen = int(fixture->shown.size());
    // Only the row with three Methadone records leaves Diazepam behind twice, so the count is 2
    // there and 0 in the others. Its message must be awaited before the restart that shows it.
    const bool stillTwice = expected.count("SEDATIVE\r\nDiazepam\r\n") > 1;
    if (stillTwice)
        fixture->AnswerMessage();
    Restart();
    // Dialogs seen before the restart are skipped, which leaves those of the new start.
    QCOMPARE(fixture->Seen().mid(seen),
             stillTwice
                 ? QStringList{Duplicates("Diazepam twice in the Sedative list").arg(DataPath())}
                 : QStringList{});
    if (page != "Analgesic")
        WindowFixture::ClickTab(form->PageControl, page);
    // The list is looked up again because the pointer above was taken from the form before the
    // restart.
    QCOMPARE(ItemsOf(ListOf(form, page)), items);
}

void TestStoreDelete::otherButtonsDeleteNothing_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("fields");

    // Row 1 is Methadone, so the left click loads 0.3 and 10. The middle click leaves the state of
    // a fresh start, with no selection and zeros.
    Row("left selects", Qt::LeftButton, 1, QStringList{"0.3", "10"});
    Row("middle does nothing", Qt::MiddleButton, -1, QStringList{"0", "0"});
}

void TestStoreDelete::otherButtonsDeleteNothing() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, selected);
    QFETCH(QStringList, fields);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 1, button);

    QVERIFY(fixture->shown.isEmpty());
    QCOMPARE(Data(), Stock);
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    QCOMPARE(SelectedRow(form->AnalgesicList), selected);
    QCOMPARE(Fields().mid(0, 2), fields);
}

// Another copy took the drug out of the file before the list followed it: said, and the item
// stays until the list reloads.
void TestStoreDelete::deleteOfDrugNoLongerStored() {
    Start(Stock);
    const QByteArray changed = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";
    // Written behind the program's back: the list still shows Methadone, so the question comes as
    // usual, and only the delete itself finds the record missing.
    fixture->WriteFile("drugs.dat", changed);
    fixture->AnswerConfirm(QMessageBox::Ok);
    fixture->AnswerMessage();
    WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);

    QCOMPARE(Data(), changed);
    QCOMPARE(fixture->Seen(),
             (QStringList{"Confirm: Delete Methadone from the Analgesic list?",
                          "Message: The drug Methadone could not be deleted: it is no longer in "
                          "the data file " +
                              DataPath() + "."}));
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
}

void TestStoreDelete::deleteRefused_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");

    Row("data file gone", "remove",
        "The drug Methadone could not be deleted: could not open %1: No such file or "
        "directory.");
    Row("data file read-only", "read-only",
        "The drug Methadone could not be deleted: the data file %1 is read-only.");
    Row("data file unreadable", "unreadable",
        "The drug Methadone could not be deleted: could not open %1: it is not a regular file.");
}

// The file is not changed; the item stays in the list and the fields keep their values.
void TestStoreDelete::deleteRefused() {
    QFETCH(QString, change);
    QFETCH(QString, message);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    if (change == "remove") {
        QVERIFY(QFile::remove(DataPath()));
    } else if (change == "read-only") {
        // Replacing a file by a rename needs write access to its folder, not to the file, so the
        // mode alone would not stop the change; the refusal has to come from a check.
        QVERIFY(QFile::setPermissions(DataPath(), QFile::ReadOwner | QFile::ReadGroup));
    } else {
        QVERIFY(QFile::remove(DataPath()));
        // A folder under the data file's name cannot be read as a file even by root, whom mode
        // bits would not stop.
        QVERIFY(QDir().mkdir(DataPath()));
    }
    fixture->AnswerConfirm(QMessageBox::Ok);
    fixture->AnswerMessage();
    WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);

    QCOMPARE(fixture->Seen(), (QStringList{"Confirm: Delete Methadone from the Analgesic list?",
                                           "Message: " + message.arg(DataPath())}));
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    // The failure does not undo the selection made by the right click, while the fields still
    // belong to Morphine.
    QCOMPARE(SelectedRow(form->AnalgesicList), 1);
    QCOMPARE(Fields(), (QStringList{"0.2", "10", "0"}));
    // In the other two cases there is no regular file left to read.
    if (change == "read-only")
        QCOMPARE(Data(), Stock);
    // For the folder case the listing is expected to be empty too, so the folder named drugs.dat
    // does not count; a lock or new copy left behind would show.
    QCOMPARE(fixture->Folder(), change == "read-only" ? QStringList{"drugs.dat"} : QStringList{});
}

QTEST_MAIN(TestStoreDelete)
#include "test_store_delete.moc"
