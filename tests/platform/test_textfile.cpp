// SPDX-License-Identifier: GPL-3.0-or-later
#include "files.h"
#include "platform/textfile.h"
#include "platform/textfile_seams.h"
#include "table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

// Tests a text file reader and a set of free file functions against real files, without a GUI. Qt
// Test pairs each test slot with the slot of the same name plus _data and runs it once per table
// row. Around each run, init makes a new temporary folder and cleanup removes it, so rows share no
// files. The tests share one path inside that folder: a row's kind says what is put there first,
// and the test then compares results, error texts, bytes, permission bits and the folder's
// listing.
class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readLine_data();
    void readLine();
    void openModes_data();
    void openModes();
    void fileTests_data();
    void fileTests();
    void createNewFile_data();
    void createNewFile();
    void readWholeFile_data();
    void readWholeFile();

private:
    // Owns the folder of the current row; resetting it deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> dir;
    // Names the file under test, which init does not create: a row of kind "missing" relies on
    // that.
    QString path;
};

// Fixes the umask for the whole run, so that permissions do not depend on the shell that starts
// the test. A file requested with 0666 gets 0644 under 022, the value createNewFile expects.
void TestTextFile::initTestCase() {
    ::umask(022);
}

void TestTextFile::init() {
    dir = std::make_unique<QTemporaryDir>();
    // A failed check here makes Qt Test skip the test function for this row, so no test works on
    // an invalid folder.
    QVERIFY(dir->isValid());
    path = dir->filePath("drugs.dat");
}

// Qt Test calls this after a failed row too. The two setters act outside this object, so they are
// reset here rather than at the end of a test, which a failed comparison would leave early.
void TestTextFile::cleanup() {
    SetWriteFault(nullptr);
    SetLockStaleTime(-1);
    dir.reset();
}

// The columns positions, dataEnd and finalPos are offsets into the raw bytes, with CRs and a
// byte-order mark counted although the lines do not hold them. There is one position per line: the
// offset just after that line was read.
void TestTextFile::readLine_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<int>("dataEnd");
    QTest::addColumn<int>("finalPos");

    const QByteArray x78(78, 'x');
    const QByteArray x79(79, 'x');
    const QByteArray x80(80, 'x');
    const QByteArray x81(81, 'x');
    const QByteArray x100(100, 'x');

    QTest::newRow("LF line ends") << QByteArray("ANALGESIC\nMorphine\n0.5\n10\n") << 79
                                  << QByteArrayList{"ANALGESIC\n", "Morphine\n", "0.5\n", "10\n"}
                                  << QList<int>{10, 19, 23, 26} << 26 << 26;
    // Gives the same lines as the LF row, but each dropped CR moves the offsets on by one: 10
    // becomes 11 after the first line, and 26 becomes 30 after the fourth.
    QTest::newRow("CR LF line ends")
        << Content << 79 << QByteArrayList{"ANALGESIC\n", "Morphine\n", "0.5\n", "10\n"}
        << QList<int>{11, 21, 26, 30} << 30 << 30;
    QTest::newRow("empty file") << QByteArray() << 79 << QByteArrayList{} << QList<int>{} << 0 << 0;
    QTest::newRow("empty lines") << QByteArray("\n\r\n\nA\n") << 79
                                 << QByteArrayList{"\n", "\n", "\n", "A\n"}
                                 << QList<int>{1, 3, 4, 6} << 6 << 6;
    QTest::newRow("last line without LF")
        << QByteArray("STEROID\r\nPred") << 79 << QByteArrayList{"STEROID\n", "Pred"}
        << QList<int>{9, 13} << 13 << 13;
    // The data ends before the Ctrl-Z: 11 bytes and 10 bytes make 21, the offset of the Ctrl-Z
    // itself. The records after it are never returned.
    QTest::newRow("Ctrl-Z between records")
        << QByteArray("ANALGESIC\r\nMorphine\r\n\x1aSTEROID\r\nPred\r\n") << 79
        << QByteArrayList{"ANALGESIC\n", "Morphine\n"} << QList<int>{11, 21} << 21 << 21;
    // A line cut short by Ctrl-Z comes back without a line end, just like a last line that has no
    // LF.
    QTest::newRow("Ctrl-Z inside a line")
        << QByteArray("ANALGESIC\r\nMor\x1aphine\r\n") << 79 << QByteArrayList{"ANALGESIC\n", "Mor"}
        << QList<int>{11, 14} << 14 << 14;
    // The literal is in two pieces because the A of ANALGESIC is a hex digit and would otherwise
    // be read as part of the \x1a escape.
    QTest::newRow("Ctrl-Z first") << QByteArray("\x1a"
                                                "ANALGESIC\r\n")
                                  << 79 << QByteArrayList{} << QList<int>{} << 0 << 0;
    // The mark's three bytes are skipped but still counted: 3 + 9 gives 12 after the first line.
    QTest::newRow("UTF-8 byte-order mark: no part of the first line")
        << QByteArray("\xEF\xBB\xBFSTEROID\r\nPred\r\n") << 79
        << QByteArrayList{"STEROID\n", "Pred\n"} << QList<int>{12, 18} << 18 << 18;
    QTest::newRow("a byte-order mark inside the file: part of its line")
        << QByteArray("A\r\n\xEF\xBB\xBFSTEROID\r\n") << 79
        << QByteArrayList{"A\n", "\xEF\xBB\xBFSTEROID\n"} << QList<int>{3, 15} << 15 << 15;
    // No line comes back, yet the position ends at 3, behind the mark, and not at 0.
    QTest::newRow("a byte-order mark alone")
        << QByteArray("\xEF\xBB\xBF") << 79 << QByteArrayList{} << QList<int>{} << 3 << 3;
    // The two CRs before the Ctrl-Z make no line of their own, but the failing read still moves
    // past them, from 2 to 4.
    QTest::newRow("CRs at the end of the data")
        << QByteArray("A\n\r\r\x1a") << 79 << QByteArrayList{"A\n"} << QList<int>{2} << 4 << 4;
    // The limit counts the characters returned, not the bytes read: "abc" fills a limit of 3 after
    // five raw bytes. The CR LF left over then comes back as a line of its own.
    QTest::newRow("CRs inside a line do not count")
        << QByteArray("a\rb\rc\r\n") << 3 << QByteArrayList{"abc", "\n"} << QList<int>{5, 7} << 7
        << 7;
    // The LF counts towards the limit: 78 characters and the LF are exactly 79, so the line is
    // returned whole.
    QTest::newRow("78 characters, limit 79")
        << x78 + "\r\nA\r\n"
        << 79 << QByteArrayList{x78 + "\n", "A\n"} << QList<int>{80, 83} << 83 << 83;
    // One character more and the LF no longer fits. The first read stops at offset 79 and the next
    // returns a bare "\n", so one line of the file becomes two.
    QTest::newRow("79 characters, limit 79")
        << x79 + "\r\nA\r\n"
        << 79 << QByteArrayList{x79, "\n", "A\n"} << QList<int>{79, 81, 84} << 84 << 84;
    // The remainder is returned by the next read: 79 characters, then 21 with the LF, which ends
    // at 79 + 22 = 101.
    QTest::newRow("100 characters, limit 79")
        << x100 + "\nA\n"
        << 79 << QByteArrayList{x79, QByteArray(21, 'x') + "\n", "A\n"} << QList<int>{79, 101, 103}
        << 103 << 103;
    // The same boundary with a limit of 81, which shows that the length comes from the argument
    // and is not fixed at 79.
    QTest::newRow("80 characters, limit 81")
        << x80 + "\r\n"
        << 81 << QByteArrayList{x80 + "\n"} << QList<int>{82} << 82 << 82;
    QTest::newRow("81 characters, limit 81")
        << x81 + "\n"
        << 81 << QByteArrayList{x81, "\n"} << QList<int>{81, 82} << 82 << 82;
    QTest::newRow("100 characters, limit 81")
        << x100 + "\r\n"
        << 81 << QByteArrayList{x81, QByteArray(19, 'x') + "\n"} << QList<int>{81, 102} << 102
        << 102;
}

void TestTextFile::readLine() {
    QFETCH(QByteArray, raw);
    QFETCH(int, limit);
    QFETCH(QByteArrayList, lines);
    QFETCH(QList<int>, positions);
    QFETCH(int, dataEnd);
    QFETCH(int, finalPos);

    Put(path, raw);

    TextFile file;
    QVERIFY(file.Open(Std(path), "rt"));
    // The raw bytes stay complete, including a byte-order mark and whatever follows a Ctrl-Z,
    // although ReadLine returns neither.
    QCOMPARE(QByteArray::fromStdString(file.RawBytes()), raw);
    // The casts are needed because QCOMPARE wants both sides to be of one type and the table holds
    // int.
    QCOMPARE(int(file.DataEnd()), dataEnd);
    QByteArrayList got;
    QList<int> gotPositions;
    std::string line;
    while (file.ReadLine(line, limit)) {
        got << QByteArray::fromStdString(line);
        gotPositions << int(file.RawPos());
    }
    QCOMPARE(got, lines);
    QCOMPARE(gotPositions, positions);
    QCOMPARE(int(file.RawPos()), finalPos);
    // Reading again at the end must keep failing, and must empty the string instead of leaving the
    // last line in it.
    QVERIFY(!file.ReadLine(line, limit));
    QCOMPARE(line, std::string());

    // The same lines as views, from the start again.
    file.Rewind();
    got.clear();
    gotPositions.clear();
    TextLine view;
    // The overload that fills a view is held to the same table, so both must split, count and stop
    // alike.
    while (file.ReadLine(view, limit)) {
        got << QByteArray::fromStdString(view.Full());
        gotPositions << int(file.RawPos());
    }
    QCOMPARE(got, lines);
    QCOMPARE(gotPositions, positions);
    QCOMPARE(int(file.RawPos()), finalPos);
    QVERIFY(file.Close());
}

void TestTextFile::openModes_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("error");

    // The %1 is filled in by the test, as the path is known only once init has made the folder.
    const QString readOnly = "could not open %1: the file is read-only";
    const QString missing = "could not open %1: No such file or directory";
    QTest::newRow("rt, writable") << "file" << 0640 << "rt" << true << Content << "";
    QTest::newRow("rt, read-only") << "file" << 0444 << "rt" << true << Content << "";
    QTest::newRow("rt+, writable") << "file" << 0640 << "rt+" << true << Content << "";
    QTest::newRow("rt+, read-only") << "file" << 0444 << "rt+" << false << Content << readOnly;
    // In 0464 the owner may only read while the group may write; the group's bit must not make the
    // file count as writable.
    QTest::newRow("rt+, group may write")
        << "file" << 0464 << "rt+" << false << Content << readOnly;
    QTest::newRow("rt, missing") << "missing" << 0 << "rt" << false << QByteArray() << missing;
    QTest::newRow("rt+, missing") << "missing" << 0 << "rt+" << false << QByteArray() << missing;
    QTest::newRow("rt, folder") << "folder" << 0 << "rt" << false << QByteArray()
                                << "could not open %1: it is not a regular file";
    // An unknown mode is refused although the file is there and writable, and its bytes must stay
    // as they were.
    QTest::newRow("unknown mode") << "file" << 0640 << "r+" << false << Content
                                  << "could not open %1: unknown mode \"r+\"";
    QTest::newRow("append mode is no more") << "file" << 0640 << "rt+a" << false << Content
                                            << "could not open %1: unknown mode \"rt+a\"";
}

void TestTextFile::openModes() {
    QFETCH(QString, kind);
    QFETCH(int, bits);
    QFETCH(QString, mode);
    QFETCH(bool, opens);
    QFETCH(QByteArray, after);
    QFETCH(QString, error);

    Make(kind, path, bits);
    TextFile file;
    QCOMPARE(file.Open(Std(path), mode.toStdString()), opens);
    QCOMPARE(file.IsOpen(), opens);
    // Has to be compared before the calls of Close below, because a failing Close replaces the
    // error text.
    QCOMPARE(QString::fromStdString(file.LastError()), error.arg(path));
    if (opens)
        QVERIFY(file.Close());
    // Reached with the file closed in either case, by the Close above or because it never opened,
    // so the same error is expected.
    QVERIFY(!file.Close());
    QCOMPARE(QString::fromStdString(file.LastError()),
             QString("could not close the file: it is not open"));

    if (kind == "folder") {
        QVERIFY(QFileInfo(path).isDir());
        return;
    }
    const bool exists = kind != "missing" || opens;
    QCOMPARE(QFileInfo::exists(path), exists);
    if (exists)
        QCOMPARE(Bytes(path), after);
    // Opening must not change the permissions either. Other kinds carry a 0 in the table that is
    // not compared.
    if (kind == "file")
        QCOMPARE(Bits(path), bits);
    // Nothing may be left beside the file, and a failed open of a missing file must not create it.
    QCOMPARE(Listing(dir->path()), exists ? QStringList{"drugs.dat"} : QStringList{});
}

// The last two columns are not opposites: both are false where FileExists is false, which includes
// a folder and a link that leads nowhere.
void TestTextFile::fileTests_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("readWrite");

    QTest::newRow("writable file") << "file" << 0640 << true << false << true;
    QTest::newRow("read-only file") << "file" << 0444 << true << true << false;
    QTest::newRow("only the group may write") << "file" << 0464 << true << true << false;
    QTest::newRow("missing") << "missing" << 0 << false << false << false;
    QTest::newRow("folder") << "folder" << 0 << false << false << false;
    QTest::newRow("dangling link") << "dangling link" << 0 << false << false << false;
}

void TestTextFile::fileTests() {
    QFETCH(QString, kind);
    QFETCH(int, bits);
    QFETCH(bool, exists);
    QFETCH(bool, readOnly);
    QFETCH(bool, readWrite);

    Make(kind, path, bits);
    QCOMPARE(FileExists(Std(path)), exists);
    QCOMPARE(IsReadOnlyFile(Std(path)), readOnly);
    QCOMPARE(CanReadAndWrite(Std(path)), readWrite);
}

void TestTextFile::createNewFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("created");

    QTest::newRow("nothing there") << "missing" << true;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("a folder") << "folder" << false;
    // The link's own name already takes the path, so creation must fail even though nothing exists
    // at its target.
    QTest::newRow("a dangling link") << "dangling link" << false;
}

void TestTextFile::createNewFile() {
    QFETCH(QString, kind);
    QFETCH(bool, created);

    Make(kind, path);
    QCOMPARE(CreateNewFile(Std(path)), created);
    // A dangling link has no bytes or bits to read through it, so for that kind only the listing
    // is compared.
    if (kind == "missing" || kind == "file") {
        // A new file is empty with 0644 from the umask; one that was there keeps its content and
        // its 0640.
        QCOMPARE(Bytes(path), created ? QByteArray() : Content);
        QCOMPARE(Bits(path), created ? 0644 : 0640);
    } else if (kind == "folder") {
        QVERIFY(QFileInfo(path).isDir());
    }
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});
}

void TestTextFile::readWholeFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");

    // The length is given because the text holds a zero byte, at which QByteArray would otherwise
    // stop. The 29 leaves out the literal's closing zero.
    QTest::newRow("a file, every byte as it is")
        << "file" << QByteArray("ANALGESIC\r\nMor\0phine\r\n0.2\r\n10", 29) << "";
    QTest::newRow("a file larger than one read") << "file" << QByteArray(70000, 'x') << "";
    QTest::newRow("an empty file") << "file" << QByteArray() << "";
    QTest::newRow("nothing there") << "missing" << QByteArray() << "No such file or directory";
    QTest::newRow("a folder") << "folder" << QByteArray() << "Is a directory";
}

void TestTextFile::readWholeFile() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);

    Make(kind, path);
    // The block ends the life of the QFile, which closes it and flushes the bytes before
    // ReadWholeFile looks at them.
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // Old text in the string shows whether the call replaces it or appends to it; the empty file
    // must give an empty string.
    std::string read = "left from before";
    // Cleared so that an error text compared below cannot stem from an earlier call.
    errno = 0;
    const bool ok = ReadWholeFile(Std(path), read);
    // An empty why stands for success, so the table needs no separate column for it.
    QCOMPARE(ok, why.isEmpty());
    if (ok)
        QCOMPARE(QByteArray::fromStdString(read), bytes);
    else
        QCOMPARE(QString::fromLocal8Bit(std::strerror(errno)), why);
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_textfile.moc"
