// SPDX-License-Identifier: GPL-3.0-or-later
// Changes that cannot be written: faults of the safe replace, a read-only file, the largest file, a
// folder without room for the lock.
#include "store_test.h"

// Makes changes to the data file fail, or come close to failing, and checks that the old bytes
// survive a refusal and that the user learns the reason. Some faults are injected through a
// function that gets a write step and returns whether it fails; others come from file modes, the
// size limit and a name too long for a lock file. Each test makes one change through the window,
// with the dialog answers queued beforehand, and then compares file, messages and list. Rows where
// the change goes through mark the other side of a limit or a fault that comes too late to matter.
class TestStoreFaults : public StoreTest {
    Q_OBJECT

private slots:
    void replaceFaultsLeaveFile_data();
    void replaceFaultsLeaveFile();
    void appendFaultsLeaveFile_data();
    void appendFaultsLeaveFile();
    void lockLeftBehindIsTold_data();
    void lockLeftBehindIsTold();
    void addPastTheLargestFile_data();
    void addPastTheLargestFile();
    void readOnlyFileIsNeverWritten_data();
    void readOnlyFileIsNeverWritten();
    void folderWithoutLockFile_data();
    void folderWithoutLockFile();
};

void TestStoreFaults::replaceFaultsLeaveFile_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("message");

    // None of these faults lets the new copy take the place of the old file, so the old file must
    // come through each of them unchanged. The %1 is filled in by the test, which knows the path.
    const struct {
        const char* tag;
        WriteStep step;
        const char* reason;
    } faults[] = {
        {"create", WriteStep::Create, "could not create the new copy of %1: Input/output error."},
        {"permissions", WriteStep::Permissions,
         "could not keep the access rights of %1 on its new copy: Input/output error."},
        {"write", WriteStep::Write, "could not write the new copy of %1: Input/output error."},
        {"sync", WriteStep::Sync, "could not save the new copy of %1 to disk: Input/output error."},
        {"close", WriteStep::Close, "could not close the new copy of %1: Input/output error."},
        {"rename", WriteStep::Rename,
         "could not put the new copy in place of %1: Input/output error."},
    };
    // Six faults and two actions give twelve rows, with tags such as "delete, rename fails".
    for (const auto& fault : faults) {
        const QByteArray fails = QByteArray(fault.tag) + " fails";
        // The step travels as an int, so the column needs no metatype for WriteStep; the test
        // compares int(at) with it.
        Row("delete, " + fails, "delete", int(fault.step),
            QString("The drug Methadone could not be deleted: ") + fault.reason);
        Row("overwrite, " + fails, "overwrite", int(fault.step),
            QString("The new values of Morphine were not stored: ") + fault.reason);
    }
}

// The file stays byte for byte, nothing is left beside it, and the list and fields stay.
void TestStoreFaults::replaceFaultsLeaveFile() {
    QFETCH(QString, action);
    QFETCH(int, step);
    QFETCH(QString, message);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    // Just the chosen step fails. The lambda carries its own copy of step, so it does not depend
    // on the local variable.
    SetWriteFault([step](WriteStep at) { return int(at) == step; });
    if (action == "delete") {
        fixture->AnswerConfirm(QMessageBox::Ok);
        fixture->AnswerMessage();
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
        QCOMPARE(fixture->Seen(), (QStringList{"Confirm: Delete Methadone from the Analgesic list?",
                                               "Message: " + message.arg(DataPath())}));
        // The right click had already selected Methadone, and the failed delete leaves it
        // selected.
        QCOMPARE(SelectedRow(form->AnalgesicList), 1);
    } else {
        fixture->AnswerConfirm(QMessageBox::Ok);
        fixture->AnswerMessage();
        // Morphine is already in the list, so this add turns into the question whether to
        // overwrite it, and the fault strikes after the OK.
        Add("Morphine", "0.5", "20");
        QCOMPARE(fixture->Seen(), (QStringList{"Confirm: " + MorphineQuestion,
                                               "Message: " + message.arg(DataPath())}));
        QCOMPARE(SelectedRow(form->AnalgesicList), 0);
    }

    QCOMPARE(Data(), Stock);
    // Neither the lock nor the new copy may remain, even when the fault comes after the copy was
    // created, as with sync or rename.
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    QCOMPARE(Fields().mid(0, 2), (QStringList{"0.2", "10"}));
}

void TestStoreFaults::appendFaultsLeaveFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("message");

    // An add writes a new copy as every change does.
    const QString copyFails =
        "The drug Pethidine was not stored: could not write the new copy of %1: Input/output "
        "error.";
    Row("write fails", Stock, int(WriteStep::Write), copyFails);
    Row("sync fails", Stock, int(WriteStep::Sync),
        "The drug Pethidine was not stored: could not save the new copy of %1 to disk: "
        "Input/output error.");
    Row("rename fails", Stock, int(WriteStep::Rename),
        "The drug Pethidine was not stored: could not put the new copy in place of %1: "
        "Input/output error.");
    // The last line here is open, with no line feed to part it from a new record. Whatever the add
    // does about that belongs in the new copy; the old file must keep its open line.
    Row("write fails after a last line without line feed", Stock + "Practice list",
        int(WriteStep::Write), copyFails);
    // The hex escape takes in each hex digit that follows and ends here because the letter o is
    // none. Text beginning with a digit or with a to f would have to be a separate literal.
    Row("write fails before a Ctrl-Z with bytes behind it",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n\x1aold"), int(WriteStep::Write),
        copyFails);
    Row("write fails before a closing Ctrl-Z", Stock + "\x1a", int(WriteStep::Write), copyFails);
}

void TestStoreFaults::appendFaultsLeaveFile() {
    QFETCH(QByteArray, file);
    QFETCH(int, step);
    QFETCH(QString, message);

    Start(file);
    // Read from the window instead of written out, because the files differ: the one with bytes
    // behind the Ctrl-Z holds Morphine alone.
    const QStringList items = ItemsOf(form->AnalgesicList);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    SetWriteFault([step](WriteStep at) { return int(at) == step; });
    fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    QCOMPARE(Data(), file);
    QCOMPARE(fixture->Seen(), QStringList{"Message: " + message.arg(DataPath())});
    QCOMPARE(ItemsOf(form->AnalgesicList), items);
    QCOMPARE(SelectedRow(form->AnalgesicList), 0);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

void TestStoreFaults::lockLeftBehindIsTold_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("items");

    Row("add", "add", Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n",
        QStringList{"Morphine", "Methadone", "Pethidine"});
    Row("delete", "delete",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"),
        QStringList{"Morphine"});
}

// The change is made, and the user learns why other copies must wait.
void TestStoreFaults::lockLeftBehindIsTold() {
    QFETCH(QString, action);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, items);

    lockHeldElsewhere = true;
    Start(Stock);
    // The lock is removed after the change is made, so this fault cannot undo it: file and list
    // are expected as after a success, with one message more.
    SetWriteFault([](WriteStep step) { return step == WriteStep::Unlock; });
    if (action == "delete")
        fixture->AnswerConfirm(QMessageBox::Ok);
    fixture->AnswerMessage();
    if (action == "delete")
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
    else
        Add("Pethidine", "3", "50");

    // For a delete the confirmation comes before this message, so only the last dialog is
    // compared.
    QCOMPARE(fixture->Seen().last(),
             "Message: Pellarin could not remove the lock file " + DataPath() +
                 ".lock: Input/output error. Other copies of Pellarin cannot change the data "
                 "file until the lock is 30 seconds old.");
    QCOMPARE(Data(), expected);
    QCOMPARE(ItemsOf(form->AnalgesicList), items);
    // The lock file is still there, which is what the message warns of.
    QCOMPARE(fixture->Folder(), (QStringList{"drugs.dat", "drugs.dat.lock"}));
}

void TestStoreFaults::addPastTheLargestFile_data() {
    QTest::addColumn<int>("room");
    QTest::addColumn<QStringList>("shown");
    const QByteArray record = "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n";
    // The record is 11 + 11 + 3 + 4 = 29 bytes. With room for 29 the file ends at exactly 256 MiB
    // and the add is accepted; with room for 28 it would end one byte above and is refused.
    Row("the file then as large as the reader takes", int(record.size()), QStringList{});
    Row("one byte more", int(record.size()) - 1,
        QStringList{"Message: The drug Pethidine was not stored: the data file %1 would be larger "
                    "than 256 MiB, the most Pellarin reads."});
}

// Pellarin never makes a file that it would then refuse to read.
void TestStoreFaults::addPastTheLargestFile() {
    QFETCH(int, room);
    QFETCH(QStringList, shown);

    // Lines of no record up to the size wanted, the record to add then ends it exactly there.
    const qint64 largest = 256LL << 20, size = largest - room;
    fixture->UseDataFile(Stock);
    {
        // The inner scope closes the file, so that buffered bytes are written out before the
        // program starts and reads it.
        QFile file(DataPath());
        QVERIFY(file.open(QIODevice::Append));
        const QByteArray line = QByteArray(78, 'x') + "\n";
        // A line is 79 bytes and a block 16384 of them, about 1.3 MB, so some 200 writes fill the
        // file instead of more than three million.
        const QByteArray block = line.repeated(1 << 14);
        while (file.size() + block.size() <= size)
            QCOMPARE(file.write(block), block.size());
        while (file.size() + line.size() <= size)
            QCOMPARE(file.write(line), line.size());
        // Less than one line is missing now. With room for 29 and the 92 bytes of Stock it is 50
        // bytes: 49 times x and the line feed. If Stock or the line length changes, at least one
        // byte must still be missing here, or the line feed makes the file one byte too long.
        const QByteArray last = QByteArray(int(size - file.size()) - 1, 'x') + "\n";
        QCOMPARE(file.write(last), last.size());
    }
    // The file had to grow between being written and being loaded, so the program is started
    // separately here and form is set by hand.
    form = fixture->Start();
    if (!shown.isEmpty())
        fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    for (QString& text : shown)
        text = text.arg(DataPath());
    QCOMPARE(fixture->Seen(), shown);
    QFile file(DataPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), shown.isEmpty() ? largest : size);
    // The tail is enough and spares reading 256 MiB: the record takes 29 bytes, and the two before
    // it show that it follows the filler directly.
    QVERIFY(file.seek(file.size() - 40));
    const QByteArray end = file.read(40);
    QVERIFY2(end.endsWith(shown.isEmpty() ? "x\nANALGESIC\r\nPethidine\r\n3\r\n50\r\n" : "xxxx\n"),
             end.constData());
    QCOMPARE(ItemsOf(form->AnalgesicList).size(), shown.isEmpty() ? 3 : 2);
}

void TestStoreFaults::readOnlyFileIsNeverWritten_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("shown");

    // Said once, before any question, and a refused overwrite appends nothing instead.
    Row("add", "add",
        QStringList{"Message: The drug Pethidine was not stored: the data "
                    "file %1 is read-only."});
    Row("overwrite", "overwrite",
        QStringList{"Message: The drug Morphine was not stored: the "
                    "data file %1 is read-only."});
    Row("delete", "delete",
        QStringList{"Confirm: Delete Methadone from the Analgesic list?",
                    "Message: The drug Methadone could not be deleted: the data file %1 is "
                    "read-only."});
}

// Also when the program runs as root.
void TestStoreFaults::readOnlyFileIsNeverWritten() {
    QFETCH(QString, action);
    QFETCH(QStringList, shown);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(DataPath(), readOnly));
    // The expected texts also tell which answers to queue: an OK for each that begins with
    // Confirm, a message answer for the rest, in the order the dialogs open.
    for (const QString& kind : shown)
        kind.startsWith("Confirm") ? fixture->AnswerConfirm(QMessageBox::Ok)
                                   : fixture->AnswerMessage();
    if (action == "delete")
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
    else
        Add(action == "add" ? "Pethidine" : "Morphine", "0.5", "20");

    QCOMPARE(Data(), Stock);
    // permissions() also reports what the current user may do, which depends on who runs the test.
    // The mask drops those bits and leaves owner, group and others, which must be as set above.
    const QFile::Permissions forEveryone = ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    QCOMPARE(QFile::permissions(DataPath()) & forEveryone, readOnly);
    // Only the last text has a %1; calling arg() on the question before it would give a warning
    // about a missing place marker.
    shown.last() = shown.last().arg(DataPath());
    QCOMPARE(fixture->Seen(), shown);
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

void TestStoreFaults::folderWithoutLockFile_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");

    Row("writable file: the drug is added", false, QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");
    Row("read-only file: said once", true,
        QStringList{"Message: The drug Pethidine was not stored: the data file %1 is read-only."},
        Stock);
}

// No lock file can be made beside a data file whose name is as long as a name may be: that
// is no other copy at work.
void TestStoreFaults::folderWithoutLockFile() {
    QFETCH(bool, readOnly);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, expected);

    // 247 times d and .dat make 251 characters. With .lock that is 256, one more than the 255
    // bytes common Linux file systems allow, so the data file can exist but its lock file cannot.
    const QString name = QString(251, 'd').replace(247, 4, ".dat");
    Start(Stock, "Analgesic", name);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    if (readOnly)
        QVERIFY(QFile::setPermissions(fixture->Path(name), QFile::ReadOwner));
    // One answer for each expected message, so none is queued where the add should succeed in
    // silence.
    for (int i = 0; i < shown.size(); ++i)
        fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    for (QString& text : shown)
        text = text.arg(fixture->Path(name));
    QCOMPARE(fixture->Seen(), shown);
    QCOMPARE(fixture->ReadFile(name), expected);
    QCOMPARE(ItemsOf(form->AnalgesicList).size(), readOnly ? 2 : 3);
    QCOMPARE(fixture->Folder(), QStringList{name});
}

QTEST_MAIN(TestStoreFaults)
#include "test_store_faults.moc"
