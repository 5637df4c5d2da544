// SPDX-License-Identifier: GPL-3.0-or-later
// The lock and the other running copies of the program.
#include "store_test.h"

// Checks that several running copies of the program can change one drug file without losing or
// repeating records. Some tests let a helper process hold the lock, or plant a lock file of a
// chosen owner and age, and then add or delete through the window. The others run two copies at
// once on the same file and compare its whole content with what both together should leave. Where
// the folder is listed at the end, that shows whether a lock or a half-written copy was left
// behind.
class TestStoreCopies : public StoreTest {
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first and then its partner once for each row; a slot
    // without such a partner runs once. Rename both together.
    void lockHeldByAnotherCopy_data();
    void lockHeldByAnotherCopy();
    void lockOfKilledCopyIsTakenOver();
    void abandonedLockFile_data();
    void abandonedLockFile();
    void twoCopiesAddAtOnce_data();
    void twoCopiesAddAtOnce();
    void addsSurviveOverwritesByAnotherCopy();
    void deletesAndAddsByTwoCopies();
};

void TestStoreCopies::lockHeldByAnotherCopy_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");

    Row("add", "add",
        "The drug Pethidine was not stored: the data file %1 is in use by "
        "another copy of Pellarin; try again.");
    Row("delete", "delete",
        "The drug Methadone could not be deleted: the data file %1 is in "
        "use by another copy of Pellarin; try again.");
}

void TestStoreCopies::lockHeldByAnotherCopy() {
    QFETCH(QString, action);
    QFETCH(QString, message);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    QProcess copy;
    Hold(copy);
    // A failed check inside Hold() only leaves Hold(), so the result is asked for here; without a
    // held lock the rest would prove nothing.
    if (QTest::currentTestFailed())
        return;
    // A delete asks first and reports afterwards, so its answers are queued in that order; an add
    // opens the message alone.
    if (action == "delete")
        fixture->AnswerConfirm(QMessageBox::Ok);
    fixture->AnswerMessage();
    if (action == "delete")
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
    else
        Add("Pethidine", "3", "50");
    // The lock must stay held until the attempt above is over; only then is the copy's input
    // closed so that it can end by itself.
    copy.closeWriteChannel();
    QVERIFY(copy.waitForFinished(10000));
    QCOMPARE(copy.exitCode(), 0);

    QCOMPARE(fixture->Seen().last(), "Message: " + message.arg(DataPath()));
    QCOMPARE(Data(), Stock);
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    // These are still Morphine's values: the right click on Methadone does not load the fields.
    QCOMPARE(Fields().mid(0, 2), (QStringList{"0.2", "10"}));
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

void TestStoreCopies::lockOfKilledCopyIsTakenOver() {
    Start(Stock);
    QProcess copy;
    Hold(copy);
    if (QTest::currentTestFailed())
        return;
    // The new copy it was writing when it was killed goes too, however fresh; a fresh one of
    // another owner may be that of a copy at work on another machine.
    const QString killed = QString(".drugs.dat.%1-%2.Kd9wQ2")
                               .arg(copy.processId())
                               .arg(QString(QSysInfo::bootUniqueId().left(8)));
    // The same shape of name with another process number and boot mark, so it does not match the
    // killed copy.
    const QString elsewhere = ".drugs.dat.4242-0badf00d.Lw4pQ7";
    fixture->WriteFile(killed, Stock.left(20));
    fixture->WriteFile(elsewhere, Stock.left(20));
    // A killed process cannot clean up, so its lock file stays behind. Waiting also reaps the
    // child; until then its process id would still exist.
    copy.kill();
    QVERIFY(copy.waitForFinished(10000));
    QStringList before = {killed, elsewhere, "drugs.dat", "drugs.dat.lock"};
    // The process id in the first name changes from run to run, so its place beside the 4242 name
    // is not fixed.
    before.sort();
    QCOMPARE(fixture->Folder(), before);

    fixture->AnswerConfirm(QMessageBox::Ok);
    WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);

    QCOMPARE(Data(), QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"));
    QCOMPARE(ItemsOf(form->AnalgesicList), QStringList{"Morphine"});
    QCOMPARE(fixture->Folder(), (QStringList{elsewhere, "drugs.dat"}));
}

void TestStoreCopies::abandonedLockFile_data() {
    QTest::addColumn<QByteArray>("owner");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("added");

    const QByteArray away = "4242\nPellarin\nward-3-pc\n";
    // The ages lie on both sides of 30 seconds: locks 0, 10 and 20 seconds old are respected,
    // those 40 seconds old are taken over, with or without an owner.
    Row("no owner, fresh", QByteArray(), 0, false);
    Row("no owner, 10 s old: may be a copy at work on a share", QByteArray(), 10, false);
    Row("no owner, 40 s old: left by a killed copy", QByteArray(), 40, true);
    Row("another host, 20 s old: a change there", away, 20, false);
    Row("another host, 40 s old: left by a dead copy", away, 40, true);
}

// A lock file whose owner never got written, or one of another host sharing the folder.
void TestStoreCopies::abandonedLockFile() {
    QFETCH(QByteArray, owner);
    QFETCH(int, age);
    QFETCH(bool, added);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    const QString lockPath = DataPath() + ".lock";
    fixture->WriteFile("drugs.dat.lock", owner);
    // The lock file was written just now, so its times are set back: with age 40 it looks last
    // changed 40 seconds ago.
    const time_t then = time(nullptr) - age;
    const struct timeval times[2] = {{then, 0}, {then, 0}};
    QCOMPARE(::utimes(QFile::encodeName(lockPath).constData(), times), 0);
    lockHeldElsewhere = true;
    if (!added)
        fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    if (added) {
        QCOMPARE(fixture->Seen(), QStringList{});
        QCOMPARE(Data(), Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone", "Pethidine"}));
        QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
    } else {
        QCOMPARE(fixture->Seen(),
                 QStringList{"Message: The drug Pethidine was not stored: the data file " +
                             DataPath() + " is in use by another copy of Pellarin; try again."});
        QCOMPARE(Data(), Stock);
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
        QCOMPARE(Fields().mid(0, 2), (QStringList{"0.2", "10"}));
        // A refused add leaves the foreign lock byte for byte as it was.
        QCOMPARE(fixture->ReadFile("drugs.dat.lock"), owner);
    }
}

void TestStoreCopies::twoCopiesAddAtOnce_data() {
    QTest::addColumn<QString>("pathOfA");

    Row("one path", "drugs.dat");
    // A link in the home folder, say: both must take the one lock beside the real file.
    Row("a link and the real path", "link.dat");
}

void TestStoreCopies::twoCopiesAddAtOnce() {
    QFETCH(QString, pathOfA);

    constexpr int count = 200;
    fixture->WriteFile("drugs.dat", "");
    // The link's target is relative, so it is resolved from the link's own folder and reaches the
    // real file beside it.
    if (pathOfA != "drugs.dat")
        QVERIFY(QFile::link("drugs.dat", fixture->Path(pathOfA)));
    RunCopies({{"add", fixture->Path(pathOfA), "A", QString::number(count)},
               {"add", DataPath(), "B", QString::number(count)}});
    if (QTest::currentTestFailed())
        return;

    // Every record whole, each copy's in the order it added them.
    const QList<QByteArray> lines = Data().split('\n');
    // A record takes four lines, so two copies with 200 adds each give 1600; the final line feed
    // makes split() yield one empty piece more, 1601.
    QCOMPARE(lines.size(), 4 * 2 * count + 1);
    QCOMPARE(lines.last(), QByteArray());
    // The number expected next from A and from B. The copies may interleave in any way, but each
    // one's own numbers must run on without a gap or repeat.
    int next[2] = {1, 1};
    for (int at = 0; at + 4 < lines.size(); at += 4) {
        const QByteArray name = lines[at + 1].chopped(1);
        const int copy = name.startsWith('A') ? 0 : 1;
        const int n = next[copy]++;
        QCOMPARE(lines[at], QByteArray("SEDATIVE\r"));
        QCOMPARE(name, QByteArray(copy ? "B" : "A") + QByteArray::number(n).rightJustified(3, '0'));
        QCOMPARE(lines[at + 2], QByteArray::number(n) + "\r");
        QCOMPARE(lines[at + 3], QByteArray("2.5\r"));
    }
    QCOMPARE(next[0], count + 1);
    QCOMPARE(next[1], count + 1);
    // Had the rewrite replaced the link by a regular file, its canonical path would now be its
    // own.
    QCOMPARE(QFileInfo(fixture->Path(pathOfA)).canonicalFilePath(), DataPath());
    // The bool serves as start index: 1 drops the repeated name when both copies use one path, 0
    // keeps the file and the link.
    QCOMPARE(fixture->Folder(), (QStringList{"drugs.dat", pathOfA}).mid(pathOfA == "drugs.dat"));
}

// A rewrite by one copy must not lose what the other appends meanwhile.
void TestStoreCopies::addsSurviveOverwritesByAnotherCopy() {
    constexpr int count = 100;
    fixture->WriteFile("drugs.dat", "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n");
    RunCopies({{"add", DataPath(), "A", QString::number(count)},
               {"overwrite", DataPath(), QString::number(count)}});
    if (QTest::currentTestFailed())
        return;

    // The last overwrite leaves 100, the count, and the record keeps its place at the head, so the
    // final bytes do not depend on how the copies took turns.
    QByteArray expected = "ANALGESIC\r\nMorphine\r\n100\r\n10\r\n";
    for (int n = 1; n <= count; ++n)
        expected += "SEDATIVE\r\nA" + QByteArray::number(n).rightJustified(3, '0') + "\r\n" +
                    QByteArray::number(n) + "\r\n2.5\r\n";
    QCOMPARE(Data(), expected);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

// A rewrite for a delete by one copy must not lose what the other appends meanwhile, nor bring
// back what it deleted.
void TestStoreCopies::deletesAndAddsByTwoCopies() {
    constexpr int count = 200;
    constexpr int deleted = 100;
    QByteArray before;
    for (int n = 1; n <= deleted; ++n)
        before +=
            "ANALGESIC\r\nD" + QByteArray::number(n).rightJustified(3, '0') + "\r\n1\r\n2\r\n";
    fixture->WriteFile("drugs.dat", before);
    RunCopies({{"add", DataPath(), "A", QString::number(count)},
               {"delete", DataPath(), QString::number(deleted)}});
    if (QTest::currentTestFailed())
        return;

    QByteArray expected;
    for (int n = 1; n <= count; ++n)
        expected += "SEDATIVE\r\nA" + QByteArray::number(n).rightJustified(3, '0') + "\r\n" +
                    QByteArray::number(n) + "\r\n2.5\r\n";
    QCOMPARE(Data(), expected);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

QTEST_MAIN(TestStoreCopies)
#include "test_store_copies.moc"
