// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a drug and overwriting one: what is stored, what the list and the fields show, and what is
// refused.
#include "store_test.h"

// Exercises adding a drug through the form and compares what follows: the bytes of the data file,
// the messages shown, and the list's items, its selection and the entry fields. The slots work in
// pairs, one filling a table of cases and the other running once per row. A run starts the program
// on a prepared file, queues the answers to the dialogs it expects, and then calls Add, because a
// dialog opened during the add needs its answer waiting. The form, the fixture and helpers such as
// Start, Add, Data and Fields come from the StoreTest base and are shared by the slots.
class TestStoreAdd : public StoreTest {
    Q_OBJECT

private slots:
    // QtTest pairs a table with its test by name: the slot's name plus _data. Renaming one without
    // the other leaves the test without its columns, and its QFETCH calls then fail.
    void addDrug_data();
    void addDrug();
    void valuesStoredAsTyped_data();
    void valuesStoredAsTyped();
    void addChangesNothing_data();
    void addChangesNothing();
    void addWithoutDataFile_data();
    void addWithoutDataFile();
    void addAfterRecordCutShort_data();
    void addAfterRecordCutShort();
};

// A record in the file is four lines, each ended by CR LF: the category in capitals, the name,
// mg/kg and mg/ml. The values of a Row follow the order of the columns declared here, so a new
// column has to be added at the same place in the rows.
void TestStoreAdd::addDrug_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mgPerKg");
    QTest::addColumn<QString>("mgPerMl");
    // Answers to confirmations, in the order they come. The shown column can hold more entries,
    // since it also lists notices that are not questions, such as the one about duplicates.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("items");
    // Counts from 0, so 2 in the first row means the third item, the one just appended.
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("fields");

    Row("new name: appended, listed at the end, read back", Stock, "Analgesic", "Buprenorphine",
        "0.12345", "0.3", QStringList{}, QStringList{},
        Stock + "ANALGESIC\r\nBuprenorphine\r\n0.12345\r\n0.3\r\n",
        QStringList{"Morphine", "Methadone", "Buprenorphine"}, 2, QStringList{"0.12345", "0.3"});
    Row("existing name, OK: only its value lines change", Stock, "Analgesic", "Morphine", "0.25",
        "12", QStringList{"OK"}, QStringList{"Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.25\r\n12\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"),
        QStringList{"Morphine", "Methadone"}, 0, QStringList{"0.25", "12"});
    // The typed 0.25 and 12 give way to the stored 0.2 and 10, so after a refusal the fields do
    // not show values that the file lacks.
    Row("existing name, Cancel: stored values come back", Stock, "Analgesic", "Morphine", "0.25",
        "12", QStringList{"Cancel"}, QStringList{"Confirm: " + MorphineQuestion}, Stock,
        QStringList{"Morphine", "Methadone"}, 0, QStringList{"0.2", "10"});
    // With no row of the name selected, the one question is about the first record, which alone
    // changes; the first row shows it.
    Row("two records, one question: the first one changes",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nSEDATIVE\r\nMorphine\r\n1\r\n2\r\n"
                   "ANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        "Analgesic", "Morphine", "0.5", "20", QStringList{"OK"},
        QStringList{Duplicates("Morphine twice in the Analgesic list"),
                    "Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\nSEDATIVE\r\nMorphine\r\n1\r\n2\r\n"
                   "ANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        QStringList{"Morphine", "Morphine"}, 0, QStringList{"0.5", "20"});
    Row("two records, OK: the second stays as it was",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        "Analgesic", "Morphine", "0.5", "20", QStringList{"OK"},
        QStringList{Duplicates("Morphine twice in the Analgesic list"),
                    "Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\nANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        QStringList{"Morphine", "Morphine"}, 0, QStringList{"0.5", "20"});
    // Cancel ends the whole add. The second Morphine record is not offered in turn, which is why
    // one answer is enough although two records match.
    Row("two records, Cancel: one question",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        "Analgesic", "Morphine", "0.5", "20", QStringList{"Cancel"},
        QStringList{Duplicates("Morphine twice in the Analgesic list"),
                    "Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        QStringList{"Morphine", "Morphine"}, 0, QStringList{"0.2", "10"});
    // A match needs both category and name. Morphine under ANALGESIC therefore raises no question
    // here, and a second Morphine record is appended under ANTIBIOTIC.
    Row("name stored under another category only", Stock, "Antibiotic", "Morphine", "1", "25",
        QStringList{}, QStringList{}, Stock + "ANTIBIOTIC\r\nMorphine\r\n1\r\n25\r\n",
        QStringList{"Cefalexin", "Morphine"}, 1, QStringList{"1", "25"});
    // By character code a capital C sorts before a small a, which would put Cefalexin first. The
    // expected order has amoxicillin at row 0 even though its record is the last in the file.
    Row("sorted list places the name without regard to case", Stock, "Antibiotic", "amoxicillin",
        "10", "50", QStringList{}, QStringList{},
        Stock + "ANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n",
        QStringList{"amoxicillin", "Cefalexin"}, 0, QStringList{"10", "50"});
    Row("name differing in case is the stored drug, its name kept", Stock, "Analgesic", "morphine",
        "0.1", "5", QStringList{"OK"}, QStringList{"Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.1\r\n5\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"),
        QStringList{"Morphine", "Methadone"}, 0, QStringList{"0.1", "5"});
    // An exact match in case wins over an earlier one that differs in case: the question quotes
    // 0.1 and 5 from the appended morphine record, not 0.2 and 10 from Morphine at the top of the
    // file. Row 2 is selected for the same reason.
    Row("a file holding both cases keeps both", Stock + "ANALGESIC\r\nmorphine\r\n0.1\r\n5\r\n",
        "Analgesic", "morphine", "0.15", "5", QStringList{"OK"},
        QStringList{"Confirm: " + OverwriteQuestion("morphine", "0.1", "5")},
        Stock + "ANALGESIC\r\nmorphine\r\n0.15\r\n5\r\n",
        QStringList{"Morphine", "Methadone", "morphine"}, 2, QStringList{"0.15", "5"});
    Row("blanks typed around a stored name", Stock, "Analgesic", "  Methadone ", "0.35", "10",
        QStringList{"OK"}, QStringList{"Confirm: " + OverwriteQuestion("Methadone", "0.3", "10")},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.35\r\n10\r\n"),
        QStringList{"Morphine", "Methadone"}, 1, QStringList{"0.35", "10"});
    // Blanks are ignored for matching and left out of the list and the question, but the stored
    // name line keeps its blanks and its tab. An overwrite touches just the two value lines.
    Row("blanks stored around the name", QByteArray("ANALGESIC\r\n  Morphine \t\r\n0.2\r\n10\r\n"),
        "Analgesic", "Morphine", "0.5", "20", QStringList{"OK"},
        QStringList{"Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\n  Morphine \t\r\n0.5\r\n20\r\n"), QStringList{"Morphine"}, 0,
        QStringList{"0.5", "20"});
    Row("new name typed with blanks is stored trimmed", Stock, "Analgesic", " Pethidine  ", "3",
        "50", QStringList{}, QStringList{}, Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n",
        QStringList{"Morphine", "Methadone", "Pethidine"}, 2, QStringList{"3", "50"});
    // The missing line shows as nothing, not even its line feed.
    Row("record cut short: the missing line is added",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n"), "Analgesic", "Morphine", "0.5", "20",
        QStringList{"OK"},
        QStringList{"Confirm: Found Morphine\n in ANALGESIC\n list!\nMg. per Kg.\n0.2\n"
                    "Concentration:\nOverwrite?"},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\n"), QStringList{"Morphine"}, 0,
        QStringList{"0.5", "20"});
    Row("empty file", QByteArray(), "Sedative", "Diazepam", "0.5", "5", QStringList{},
        QStringList{}, QByteArray("SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"), QStringList{"Diazepam"},
        0, QStringList{"0.5", "5"});
    // The longest name accepted. With the three blanks around it 81 characters are typed, so the
    // limit has to be applied after trimming; addChangesNothing_data holds the refusal at 79.
    const QString longest(78, 'n');
    Row("name of 78 characters, blanks around it not counted", QByteArray(), "Analgesic",
        "  " + longest + " ", "1", "2", QStringList{}, QStringList{},
        "ANALGESIC\r\n" + longest.toLatin1() + "\r\n1\r\n2\r\n", QStringList{longest}, 0,
        QStringList{"1", "2"});
}

void TestStoreAdd::addDrug() {
    QFETCH(QByteArray, file);
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(QString, mgPerKg);
    QFETCH(QString, mgPerMl);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    QFETCH(QStringList, fields);

    // The expected messages are passed along because some rows have a notice about duplicates
    // ahead of the question that the add raises.
    StartTelling(file, page, shown);
    for (const QString& answer : answers)
        fixture->AnswerConfirm(Button(answer));
    Add(name, mgPerKg, mgPerMl);

    QCOMPARE(Data(), expected);
    QCOMPARE(fixture->Seen(), shown);
    TListBox* list = ListOf(form, page);
    QCOMPARE(ItemsOf(list), items);
    QCOMPARE(SelectedRow(list), selected);
    // The third field is the dose. It is left out here, as no weight is typed, and is checked by
    // valuesStoredAsTyped.
    QCOMPARE(Fields().mid(0, 2), fields);
    // The data file must be alone in its folder afterwards, so an add may not leave a temporary or
    // backup file behind.
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

void TestStoreAdd::valuesStoredAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mgPerKg");
    QTest::addColumn<QString>("mgPerMl");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("fields");
    // Together with rest this is the stock file with the two Morphine value lines cut out, so that
    // an overwrite row can put its own values between them.
    const QByteArray morphine = "ANALGESIC\r\nMorphine\r\n";
    const QByteArray rest = "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                            "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";
    const QString overwrite = "Confirm: " + MorphineQuestion;
    // 20 kg: 0.0025 mg/kg stored as 0.002 gave 0.08 ml for 0.1.
    Row("a rate below a thousandth", "Dexmedetomidine", "0.0025", "0.5", QStringList{},
        Stock + "ANALGESIC\r\nDexmedetomidine\r\n0.0025\r\n0.5\r\n",
        QStringList{"0.0025", "0.5", "0.1"});
    Row("five decimals", "Pethidine", "1.23456", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n1.23456\r\n10\r\n",
        QStringList{"1.23456", "10", "2.47"});
    Row("as \"##0.###\" wrote them", "Pethidine", "0.5", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0.5\r\n10\r\n", QStringList{"0.5", "10", "1"});
    // 25e-4 is 0.0025, and it is the plain decimal form that goes into the file and comes back
    // into the field.
    Row("an exponent typed, none stored", "Pethidine", "25e-4", "0.5", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0.0025\r\n0.5\r\n", QStringList{"0.0025", "0.5", "0.1"});
    // The file holds what was typed, though single precision keeps fewer digits of it.
    Row("more digits than single precision holds", "Pethidine", "0.123456789", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0.123456789\r\n10\r\n",
        QStringList{"0.123456789", "10", "0.25"});
    // 16777217 is 2 to the power 24 plus 1, and the nearest single precision values are 16777216
    // and 16777218. The file still gets the typed digits. The dose is 1 * 20 / 16777217, about
    // 0.00000119, shown as 0.0000012.
    Row("a whole number single precision cannot hold", "Pethidine", "1", "16777217", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n1\r\n16777217\r\n",
        QStringList{"1", "16777217", "0.0000012"});
    Row("trailing zeros as \"##0.###\" writes them", "Pethidine", "2.50", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n2.5\r\n10\r\n", QStringList{"2.5", "10", "5"});
    // Written out, it would not fit on a line of the file: what it reads as.
    Row("too long for a line", "Pethidine", "0." + QString(80, '0') + "1", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0\r\n10\r\n", QStringList{"0", "10", "0"});
    // Limited to three decimals, both values would be stored as 0. Kept whole they give 0.0001 *
    // 20 / 0.0004 = 5.
    Row("a concentration below a thousandth", "Pethidine", "0.0001", "0.0004", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0.0001\r\n0.0004\r\n",
        QStringList{"0.0001", "0.0004", "5"});
    Row("overwritten with 0.0075", "Morphine", "0.0075", "10", QStringList{overwrite},
        morphine + "0.0075\r\n10\r\n" + rest, QStringList{"0.0075", "10", "0.015"});
    Row("overwritten with 0.5 and 10", "Morphine", "0.5", "10", QStringList{overwrite},
        morphine + "0.5\r\n10\r\n" + rest, QStringList{"0.5", "10", "1"});
    // What would be stored is refused, not what was typed: 1e-50 is 0 in single precision.
    Row("a concentration that is 0 as stored", "Pethidine", "1", "1e-50",
        QStringList{"Error: The drug Pethidine was not stored: its concentration (mg/ml) must be "
                    "more than 0."},
        Stock, QStringList{"1", "1e-50", ""});
    // The limits differ: a concentration must be above 0, as the dose is divided by it, while a
    // dose rate of 0 is accepted, as the row with the overlong number shows. The typed values stay
    // in the fields and the dose stays empty.
    Row("a negative dose rate", "Pethidine", "-0.0025", "0.5",
        QStringList{"Error: The drug Pethidine was not stored: its dose rate (mg/kg) may not be "
                    "negative."},
        Stock, QStringList{"-0.0025", "0.5", ""});
}

// Read back, the values give the very dose that the typed ones gave.
void TestStoreAdd::valuesStoredAsTyped() {
    QFETCH(QString, name);
    QFETCH(QString, mgPerKg);
    QFETCH(QString, mgPerMl);
    QFETCH(QStringList, shown);
    Start(Stock);
    // The weight turns the third field into a check on the values read back: dose = mg/kg * 20 /
    // mg/ml, so 0.0075 and 10 give 0.015.
    WindowFixture::Type(form->KilosEdit, "20");
    // Here shown serves both as the script and as the expectation: an entry starting with Confirm
    // queues an OK, and any other entry queues the closing of an error box.
    for (const QString& message : shown)
        message.startsWith("Confirm") ? fixture->AnswerConfirm(QMessageBox::Ok)
                                      : fixture->AnswerError();
    Add(name, mgPerKg, mgPerMl);
    // QTEST fetches the named column itself, so expected and fields need no QFETCH above.
    QTEST(Data(), "expected");
    QCOMPARE(fixture->Seen(), shown);
    QTEST(Fields(), "fields");
}

void TestStoreAdd::addChangesNothing_data() {
    // Row of the Analgesic list clicked before the add, or -1 for none. It is also the selection
    // expected afterwards.
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mgPerKg");
    QTest::addColumn<QString>("mgPerMl");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("fields");

    Row("empty name: stored values come back", 0, Entry::Typed, "", "5", "6", QStringList{},
        QStringList{}, QStringList{"0.2", "10"});
    Row("name of blanks only", 1, Entry::Typed, " \t ", "5", "6", QStringList{}, QStringList{},
        QStringList{"0.3", "10"});
    // With no row selected there are no stored values to bring back, so 5 and 6 remain. The other
    // refusals of a name put back the values of the selected drug.
    Row("empty name, nothing selected: the typed fields stay, no error", -1, Entry::Typed, "", "5",
        "6", QStringList{}, QStringList{}, QStringList{"5", "6"});
    Row("name of 79 characters", 0, Entry::Typed, QString(79, 'n'), "5", "6", QStringList{},
        QStringList{"Message: The drug was not stored: its name is too long. A name may have "
                    "at most 78 characters."},
        QStringList{"0.2", "10"});
    // Pasted rather than typed, as a line break has to arrive inside the name. Written to the file
    // it would split the name over two lines and shift the values after it.
    Row("name pasted with a line break", 0, Entry::Pasted, "Keta\nmine", "5", "6", QStringList{},
        QStringList{"Message: The drug was not stored: a name may not contain line breaks or "
                    "other control characters."},
        QStringList{"0.2", "10"});
    // The hex escape ends after 1a because m is not a hex digit. A letter from a to f in its place
    // would be taken into the escape.
    Row("name pasted with a Ctrl-Z", 0, Entry::Pasted, "Keta\x1amine", "5", "6", QStringList{},
        QStringList{"Message: The drug was not stored: a name may not contain line breaks or "
                    "other control characters."},
        QStringList{"0.2", "10"});
    Row("mg/kg not a number, new name", 0, Entry::Typed, "Pethidine", "abc", "50", QStringList{},
        QStringList{"Error: 'abc' is not a valid floating point value."}, QStringList{"abc", "50"});
    // The question comes before the numbers are checked, so the OK is used up and the error
    // follows. Methadone is selected, not Morphine, and has to stay selected since the overwrite
    // fails.
    Row("mg/ml not a number, overwrite", 1, Entry::Typed, "Morphine", "1", "1..5",
        QStringList{"OK"},
        QStringList{"Confirm: " + MorphineQuestion,
                    "Error: '1..5' is not a valid floating point value."},
        QStringList{"1", "1..5"});
}

// Nothing is written and the list keeps its items and its selection.
void TestStoreAdd::addChangesNothing() {
    QFETCH(int, selectedBefore);
    QFETCH(Entry, entry);
    QFETCH(QString, name);
    QFETCH(QString, mgPerKg);
    QFETCH(QString, mgPerMl);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, fields);

    Start(Stock);
    if (selectedBefore >= 0)
        WindowFixture::ClickItem(form->AnalgesicList, selectedBefore);
    for (const QString& answer : answers)
        fixture->AnswerConfirm(Button(answer));
    // At most one message comes on top of the confirmations, and it is the last one. Its prefix
    // decides which kind of box gets an answer queued.
    if (shown.size() > answers.size())
        shown.last().startsWith("Error") ? fixture->AnswerError() : fixture->AnswerMessage();
    Add(name, mgPerKg, mgPerMl, entry);

    QCOMPARE(Data(), Stock);
    QCOMPARE(fixture->Seen(), shown);
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    QCOMPARE(SelectedRow(form->AnalgesicList), selectedBefore);
    QCOMPARE(Fields().mid(0, 2), fields);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

void TestStoreAdd::addWithoutDataFile_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("reason");
    // The %1 is filled with the path of the data file by the test, since the path is not part of
    // the table.
    const QString missing = "could not open %1: No such file or directory";
    Row("deleted while running", "delete", 0, missing);
    Row("deleted, nothing selected", "delete", -1, missing);
    Row("a folder in its place", "folder", 0, "could not open %1: it is not a regular file");
    Row("none chosen at start", "none", -1, "no data file was chosen when Pellarin started");
}

// One message says why, and nothing else follows: no list index error, no change.
void TestStoreAdd::addWithoutDataFile() {
    QFETCH(QString, change);
    QFETCH(int, selected);
    QFETCH(QString, reason);
    if (change == "none") {
        // An empty file name stands for leaving the open dialog without a choice. The answer has
        // to be queued before the start, since the dialog comes up during it.
        fixture->AnswerOpenFile("");
        form = fixture->Start();
    } else {
        Start(Stock);
        if (selected >= 0)
            WindowFixture::ClickItem(form->AnalgesicList, selected);
        // The file goes after the program has read it, so the list is still filled while the add
        // finds nothing to open.
        QVERIFY(QFile::remove(DataPath()));
        if (change == "folder")
            QVERIFY(QDir().mkdir(DataPath()));
    }
    WindowFixture::Type(form->KilosEdit, "2");
    // Taken just before the add, so the same comparison serves a filled list and the list of a
    // start without a file.
    const QStringList before = ItemsOf(form->AnalgesicList);
    fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    // A start without a file has one entry of its own ahead of the message, from the open dialog,
    // and mid(1) skips it.
    QCOMPARE(
        fixture->Seen().mid(change == "none" ? 1 : 0),
        QStringList{"Message: The drug Pethidine was not stored: " + reason.arg(DataPath()) + "."});
    QCOMPARE(fixture->shown.last().title, "Pellarin");
    QCOMPARE(ItemsOf(form->AnalgesicList), before);
    QCOMPARE(SelectedRow(form->AnalgesicList), selected);
    // The typed values stay for another try, and the dose is worked out from them: 3 * 2 / 50 =
    // 0.12.
    QCOMPARE(Fields(), (QStringList{"3", "50", "0.12"}));
    // No new data file may be created in place of the lost one. The list is expected to be empty
    // even with a folder of that name there, so the next check looks at the folder separately.
    QCOMPARE(fixture->Folder(), QStringList{});
    QCOMPARE(QFileInfo(DataPath()).isDir(), change == "folder");
}

void TestStoreAdd::addAfterRecordCutShort_data() {
    QTest::addColumn<QByteArray>("file");
    // The line ends expected between the old bytes and the new record. They fill the cut record up
    // to four lines; without them the new header, name and values would be read as its missing
    // lines.
    QTest::addColumn<QByteArray>("lead");
    QTest::addColumn<QStringList>("steroids");

    const QByteArray morphine = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";
    // Three of four lines are missing: name, mg/kg and mg/ml. The completed record then has an
    // empty name and shows as an empty item in the list.
    Row("a lone header", morphine + "STEROID\r\n", QByteArray("\r\n\r\n\r\n"), QStringList{""});
    // Four line ends instead of three: the first closes the header line itself. The line ahead of
    // the records is no category and does not count towards the four.
    Row("a header without its line end past a line of no record",
        "Practice list\r\n" + morphine + "STEROID", QByteArray("\r\n\r\n\r\n\r\n"),
        QStringList{""});
    Row("a name without values", morphine + "STEROID\r\nPrednisolone\r\n", QByteArray("\r\n\r\n"),
        QStringList{"Prednisolone"});
    // The first line end closes the mg/kg line holding 1, and the second is the empty mg/ml line.
    Row("an mg/kg line without its line end", morphine + "STEROID\r\nPrednisolone\r\n1",
        QByteArray("\r\n\r\n"), QStringList{"Prednisolone"});
    Row("a header of a cut record past lines of no record",
        "Practice list\r\n" + morphine + "STEROID\r\n", QByteArray("\r\n\r\n\r\n"),
        QStringList{""});
    Row("a line of no record before the records", "Practice list\r\n" + morphine, QByteArray(),
        QStringList{});
    // Inside a record a line is taken by its place, not its text: the second STEROID is the mg/kg
    // value of Prednisolone, so one line is missing and not three.
    Row("a header line as the last value read", morphine + "STEROID\r\nPrednisolone\r\nSTEROID\r\n",
        QByteArray("\r\n"), QStringList{"Prednisolone"});
    // The first four lines form a whole record named STEROID, and the fifth opens another that
    // lacks three lines. The empty name is listed first although its record comes later in the
    // file.
    Row("a run of header lines",
        morphine + "STEROID\r\nSTEROID\r\nSTEROID\r\nSTEROID\r\nSTEROID\r\n",
        QByteArray("\r\n\r\n\r\n"), QStringList{"", "STEROID"});
    // The 79 characters already count as a full line, so the first line end is read as the empty
    // mg/kg line and the second as mg/ml. A shorter line without its end would need three here.
    Row("a last line of 79 characters without its line end",
        morphine + "STEROID\r\n" + QByteArray(79, 'n'), QByteArray("\r\n\r\n"),
        QStringList{QString(79, 'n')});
}

// The new drug is listed in its category at the next start and found by every scan, and the
// cut record keeps its bytes: empty lines complete it.
void TestStoreAdd::addAfterRecordCutShort() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, lead);
    QFETCH(QStringList, steroids);

    Start(file);
    Add("Pethidine", "3", "50");
    QCOMPARE(Data(), file + lead + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");

    // Starting again builds the lists from the file alone, so the drug shows up just when its
    // record is found at the right place.
    Restart();
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Pethidine"}));
    QCOMPARE(ItemsOf(form->SteroidList), steroids);
    fixture->AnswerConfirm(QMessageBox::Ok);
    Add("Pethidine", "4", "50");
    // The overwrite has to find the record behind the filled-up one and change its mg/kg line,
    // leaving the bytes ahead of it alone.
    QCOMPARE(Data(), file + lead + "ANALGESIC\r\nPethidine\r\n4\r\n50\r\n");
    fixture->AnswerConfirm(QMessageBox::Ok);
    // A right click on an item asks to delete it. Row 1 is Pethidine, after Morphine.
    WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
    // Deleting removes the four lines of Pethidine and leaves the filling lines, which by now
    // belong to the record before it.
    QCOMPARE(Data(), file + lead);
    QCOMPARE(fixture->Seen(), (QStringList{"Confirm: " + OverwriteQuestion("Pethidine", "3", "50"),
                                           "Confirm: Delete Pethidine from the Analgesic list?"}));
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

// QTEST_MAIN supplies a main that creates the application object and runs the slots. The moc
// output is included below it because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_MAIN(TestStoreAdd)
#include "test_store_add.moc"
