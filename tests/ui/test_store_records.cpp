// SPDX-License-Identifier: GPL-3.0-or-later
// A name listed more than once, and names written on Windows: each row is its own record.
#include "store_test.h"

// Drives the main window through a data file where one drug name heads three records, and through
// one whose names hold a Windows-1252 byte. The tests start the window on known bytes, click a
// row, add or delete, and then compare the file, the dialogs, the list and the fields. Rows with
// the same text stay apart because every check uses distinct doses. Answers are queued in the
// fixture before the step that raises the dialog.
class TestStoreRecords : public StoreTest {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name and runs the test once for every row, so a
    // renamed test needs its _data slot renamed too.
    void eachRowIsItsOwnRecord_data();
    void eachRowIsItsOwnRecord();
    void addToANameListedThrice_data();
    void addToANameListedThrice();
    void recordAskedAboutGoneMeanwhile();
    void nameWrittenOnWindows_data();
    void nameWrittenOnWindows();
};

// The row counts within one list, not within the file: a Diazepam record stands before the third
// Methadone, yet that Methadone is row 3 of the Analgesic list. The last field is kilos times the
// first field over the second, so 20 * 0.3 / 10 gives 0.6.
void TestStoreRecords::eachRowIsItsOwnRecord_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("fields");
    Row("the first Methadone", "Analgesic", 0, QStringList{"0.2", "10", "0.4"});
    Row("the second", "Analgesic", 2, QStringList{"0.3", "10", "0.6"});
    // 20 kg: the first record's 0.2 gave 0.4 ml where this one gives 1 ml.
    Row("the third", "Analgesic", 3, QStringList{"0.5", "10", "1"});
    Row("another list's second", "Sedative", 1, QStringList{"0.2", "5", "0.8"});
}

void TestStoreRecords::eachRowIsItsOwnRecord() {
    QFETCH(QString, page);
    QFETCH(int, row);
    // Queued before Start because the message comes up while the window opens; the next check
    // finds it already seen.
    fixture->AnswerMessage();
    Start(ThreeMethadones, page);
    QCOMPARE(fixture->Seen(), QStringList{ThreeMethadonesTold.arg(DataPath())});
    QCOMPARE(ItemsOf(form->AnalgesicList),
             (QStringList{"Methadone", "Morphine", "Methadone", "Methadone"}));
    // The weight goes in before the click, since the third field depends on it.
    WindowFixture::Type(form->KilosEdit, "20");
    WindowFixture::ClickItem(ListOf(form, page), row);
    QTEST(Fields(), "fields");
    // Told once: the lists followed no other copy's change since.
    QCOMPARE(fixture->Seen().size(), 1);
}

// Each expected file repeats all six records, so a change to a neighbour or to the order fails as
// surely as a wrong overwrite. The doses 0.2, 0.3 and 0.5 tell the three Methadones apart, and the
// question must quote the one about to go.
void TestStoreRecords::addToANameListedThrice_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("selectedAfter");
    const QByteArray first = "ANALGESIC\r\nMethadone\r\n";
    const QByteArray morphine = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";
    const QByteArray diazepam = "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n";
    const QByteArray diazepam2 = "SEDATIVE\r\nDiazepam\r\n0.2\r\n5\r\n";
    Row("the third row selected: its record alone", 3, "0.5",
        first + "0.2\r\n10\r\n" + morphine + first + "0.3\r\n10\r\n" + diazepam + first +
            "0.4\r\n12\r\n" + diazepam2,
        3);
    Row("the second row selected", 2, "0.3",
        first + "0.2\r\n10\r\n" + morphine + first + "0.4\r\n12\r\n" + diazepam + first +
            "0.5\r\n10\r\n" + diazepam2,
        2);
    // Row 1 is Morphine, which does not match the typed name, so the add falls back to the first
    // Methadone and the selection moves to row 0.
    Row("another drug selected: the first", 1, "0.2",
        first + "0.4\r\n12\r\n" + morphine + first + "0.3\r\n10\r\n" + diazepam + first +
            "0.5\r\n10\r\n" + diazepam2,
        0);
    Row("none selected: the first", -1, "0.2",
        first + "0.4\r\n12\r\n" + morphine + first + "0.3\r\n10\r\n" + diazepam + first +
            "0.5\r\n10\r\n" + diazepam2,
        0);
}

// One question, about the record the add overwrites, which alone changes.
void TestStoreRecords::addToANameListedThrice() {
    QFETCH(int, selected);
    QFETCH(QString, asked);
    QFETCH(int, selectedAfter);
    fixture->AnswerMessage();
    Start(ThreeMethadones);
    // A row of -1 stands for no click at all, leaving the window as it started.
    if (selected >= 0)
        WindowFixture::ClickItem(form->AnalgesicList, selected);
    fixture->AnswerConfirm(QMessageBox::Ok);
    Add("Methadone", "0.4", "12");
    QTEST(Data(), "expected");
    // The whole list is compared, so a second question would fail here even if the file came out
    // right.
    QCOMPARE(fixture->Seen(),
             (QStringList{ThreeMethadonesTold.arg(DataPath()),
                          "Confirm: " + OverwriteQuestion("Methadone", asked, "10")}));
    QCOMPARE(ItemsOf(form->AnalgesicList),
             (QStringList{"Methadone", "Morphine", "Methadone", "Methadone"}));
    QCOMPARE(SelectedRow(form->AnalgesicList), selectedAfter);
    // The third field is left out, as no weight is typed in this test.
    QCOMPARE(Fields().mid(0, 2), (QStringList{"0.4", "12"}));
}

// While the question waits for the user, another copy tidies the file: the record asked about
// is gone, and no other record of the name is overwritten in its place.
void TestStoreRecords::recordAskedAboutGoneMeanwhile() {
    // This answer serves the message at start, which still goes through the fixture's own hook;
    // the hook set further down takes over from there.
    fixture->AnswerMessage();
    Start(ThreeMethadones);
    // A long delay keeps the file watch from acting on the rewritten file before the add is done.
    form->DataFileWatch->SetDelay(60000);
    WindowFixture::ClickItem(form->AnalgesicList, 3);
    const QByteArray tidied = "ANALGESIC\r\nMethadone\r\n0.2\r\n10\r\n"
                              "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";
    QStringList asked;
    // Replaces the fixture's hook, so dialogs from here on land in asked and not in Seen, and no
    // queued answer is used.
    SetModalHook([&](QDialog& dialog) {
        const auto* box = qobject_cast<QMessageBox*>(&dialog);
        asked << (box ? box->text() : dialog.windowTitle());
        // The file changes only during the first dialog, after the question was put but before its
        // OK is returned; later dialogs leave it alone.
        if (asked.size() == 1)
            fixture->WriteFile("drugs.dat", tidied);
        return int(QMessageBox::Ok);
    });
    Add("Methadone", "0.4", "12");
    QCOMPARE(asked, (QStringList{OverwriteQuestion("Methadone", "0.5", "10"),
                                 "The new values of Methadone were not stored: the record of "
                                 "Methadone that was asked about is no longer in " +
                                     DataPath() + "; try again.",
                                 // The row's own record, read after the add, is gone too.
                                 "Methadone is no longer in the data file " + DataPath() + "."}));
    // Byte for byte what the other copy wrote: the refused add stored nothing.
    QCOMPARE(Data(), tidied);
    // Four rows became three although the file now holds two records: one row was dropped, and the
    // list was not read afresh.
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Methadone", "Morphine", "Methadone"}));
}

// The byte e9 alone is not valid UTF-8, where that letter takes two bytes. The third name begins
// with the first one, so a match on the beginning of a name would touch the wrong record.
void TestStoreRecords::nameWrittenOnWindows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("fields");

    const QString cafe = QString::fromUtf8("Caf\u00e9");
    // An empty expected value means the file must stay as it was.
    Row("look-up", "look-up", QStringList{}, QByteArray(),
        QStringList{cafe, "Methadone", cafe + " noir"}, QStringList{"0.2", "10"});
    // The typed name is Unicode, yet the record must keep its single byte e9; a UTF-8 rewrite of
    // the name would fail here.
    Row("overwrite, typed as it shows", "overwrite",
        QStringList{"Confirm: " + OverwriteQuestion(cafe, "0.2", "10")},
        QByteArray("ANALGESIC\r\nCaf\xe9\r\n0.5\r\n20\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                   "ANALGESIC\r\nCaf\xe9 noir\r\n1\r\n2\r\n"),
        QStringList{cafe, "Methadone", cafe + " noir"}, QStringList{"0.5", "20"});
    Row("delete", "delete", QStringList{"Confirm: Delete " + cafe + " from the Analgesic list?"},
        QByteArray("ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                   "ANALGESIC\r\nCaf\xe9 noir\r\n1\r\n2\r\n"),
        QStringList{"Methadone", cafe + " noir"}, QStringList{"0", "0"});
}

// A file written on Windows holds "Caf\xe9": it shows in Windows-1252 and is found by its bytes.
void TestStoreRecords::nameWrittenOnWindows() {
    QFETCH(QString, action);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, items);
    QFETCH(QStringList, fields);

    // A hex escape in C++ runs on through every hex digit after it; the backslash or space behind
    // e9 ends it here, so take care when changing these names.
    const QByteArray file = "ANALGESIC\r\nCaf\xe9\r\n0.2\r\n10\r\n"
                            "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                            "ANALGESIC\r\nCaf\xe9 noir\r\n1\r\n2\r\n";
    Start(file);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    if (action == "overwrite") {
        fixture->AnswerConfirm(QMessageBox::Ok);
        Add(QString::fromUtf8("Caf\u00e9"), "0.5", "20", Entry::Pasted);
    } else if (action == "delete") {
        fixture->AnswerConfirm(QMessageBox::Ok);
        // The right button asks for the deletion, which the answer queued above confirms.
        WindowFixture::ClickItem(form->AnalgesicList, 0, Qt::RightButton);
    }

    QCOMPARE(Data(), expected.isEmpty() ? file : expected);
    QCOMPARE(fixture->Seen(), shown);
    QCOMPARE(ItemsOf(form->AnalgesicList), items);
    QCOMPARE(Fields().mid(0, 2), fields);
    // No temporary or backup file may stay beside the data file; Folder leaves out journals and
    // subfolders.
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

// QTEST_MAIN supplies main and the application object. The .moc include after it is needed because
// a Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestStoreRecords)
#include "test_store_records.moc"
