// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <grp.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray Content = "ANALGESIC\r\nMorphine\r\n0.5\r\n10\r\n";

std::string Std(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray Bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

int Bits(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList Listing(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// kinds: "missing", "file" (Content), "folder", "dangling link"
// Sets a file's times to so many seconds ago.
void Age(const QString& path, int seconds) {
    const time_t then = time(nullptr) - seconds;
    const struct timeval times[2] = {{then, 0}, {then, 0}};
    QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// A process id that no process has: that of a child already gone.
qint64 DeadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void Make(const QString& kind, const QString& path, int bits = 0640) {
    if (kind == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(Content), Content.size());
        f.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), bits), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "dangling link") {
        QVERIFY(QFile::link("nowhere.dat", path));
    } else {
        QCOMPARE(kind, QString("missing"));
    }
}

// An access list in the form the kernel keeps it: the owner may read and write, so may the user
// nobody (65534), the group may read, others nothing.
const QByteArray NobodyMayWrite = QByteArray::fromHex("02000000"
                                                      "01000600ffffffff"
                                                      "02000600feff0000"
                                                      "04000400ffffffff"
                                                      "10000600ffffffff"
                                                      "20000000ffffffff");

// The extended attributes of a file: name, value, name, value, ... by name.
QByteArrayList Attributes(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray names(4096, '\0');
    const ssize_t size = ::listxattr(name, names.data(), size_t(names.size()));
    QByteArrayList out;
    if (size <= 0)
        return out;
    QByteArrayList sorted = names.left(size).split('\0');
    sorted.removeAll(QByteArray());
    std::sort(sorted.begin(), sorted.end());
    for (const QByteArray& attribute : sorted) {
        QByteArray value(4096, '\0');
        const ssize_t length = ::getxattr(name, attribute, value.data(), size_t(value.size()));
        out << attribute << value.left(int(std::max<ssize_t>(length, 0)));
    }
    return out;
}

// Whether the user nobody may open the file for writing.
bool NobodyCanWrite(const QString& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool may = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 &&
                         ::setuid(65534) == 0 &&
                         ::access(QFile::encodeName(path).constData(), W_OK) == 0;
        ::_exit(may ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* StepName(WriteStep step) {
    switch (step) {
    case WriteStep::Create:
        return "Create";
    case WriteStep::Permissions:
        return "Permissions";
    case WriteStep::Write:
        return "Write";
    case WriteStep::Sync:
        return "Sync";
    case WriteStep::Close:
        return "Close";
    case WriteStep::Rename:
        return "Rename";
    case WriteStep::Truncate:
        return "Truncate";
    }
    return "";
}

void FailSteps(const QStringList& names) {
    SetWriteFault([names](WriteStep step) { return names.contains(StepName(step)); });
}

} // namespace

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
    void appendWritesCrLf_data();
    void appendWritesCrLf();
    void writeModeReplacesContent();
    void writeNeedsAWritingMode();
    void appendRollback_data();
    void appendRollback();

    void fileTests_data();
    void fileTests();
    void createNewFile_data();
    void createNewFile();

    void safeReplace_data();
    void safeReplace();
    void safeReplaceFaults_data();
    void safeReplaceFaults();
    void safeReplaceRefuses_data();
    void safeReplaceRefuses();
    void safeReplaceThroughLink();

    void removeStaleCopies_data();
    void removeStaleCopies();

    void lockIsExclusive();
    void staleLockIsTakenOver();
    void abandonedLocks_data();
    void abandonedLocks();
    void lockBesideTheRealFile_data();
    void lockBesideTheRealFile();
    void heldLockIsRefreshed();
    void lockOfAnotherMachine();

    void safeReplaceKeepsAccessRights_data();
    void safeReplaceKeepsAccessRights();
    void safeReplaceKeepsOwner();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

void TestTextFile::initTestCase() {
    ::umask(022);
}

void TestTextFile::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    path = dir->filePath("drugs.dat");
}

void TestTextFile::cleanup() {
    SetWriteFault(nullptr);
    SetLockStaleTime(-1);
    dir.reset();
}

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
    QTest::newRow("Ctrl-Z between records")
        << QByteArray("ANALGESIC\r\nMorphine\r\n\x1aSTEROID\r\nPred\r\n") << 79
        << QByteArrayList{"ANALGESIC\n", "Morphine\n"} << QList<int>{11, 21} << 21 << 21;
    QTest::newRow("Ctrl-Z inside a line")
        << QByteArray("ANALGESIC\r\nMor\x1aphine\r\n") << 79 << QByteArrayList{"ANALGESIC\n", "Mor"}
        << QList<int>{11, 14} << 14 << 14;
    QTest::newRow("Ctrl-Z first") << QByteArray("\x1a"
                                                "ANALGESIC\r\n")
                                  << 79 << QByteArrayList{} << QList<int>{} << 0 << 0;
    QTest::newRow("UTF-8 byte-order mark: no part of the first line")
        << QByteArray("\xEF\xBB\xBFSTEROID\r\nPred\r\n") << 79
        << QByteArrayList{"STEROID\n", "Pred\n"} << QList<int>{12, 18} << 18 << 18;
    QTest::newRow("a byte-order mark alone")
        << QByteArray("\xEF\xBB\xBF") << 79 << QByteArrayList{} << QList<int>{} << 3 << 3;
    QTest::newRow("CRs at the end of the data")
        << QByteArray("A\n\r\r\x1a") << 79 << QByteArrayList{"A\n"} << QList<int>{2} << 4 << 4;
    QTest::newRow("CRs inside a line do not count")
        << QByteArray("a\rb\rc\r\n") << 3 << QByteArrayList{"abc", "\n"} << QList<int>{5, 7} << 7
        << 7;
    QTest::newRow("78 characters, limit 79")
        << x78 + "\r\nA\r\n"
        << 79 << QByteArrayList{x78 + "\n", "A\n"} << QList<int>{80, 83} << 83 << 83;
    QTest::newRow("79 characters, limit 79")
        << x79 + "\r\nA\r\n"
        << 79 << QByteArrayList{x79, "\n", "A\n"} << QList<int>{79, 81, 84} << 84 << 84;
    QTest::newRow("100 characters, limit 79")
        << x100 + "\nA\n"
        << 79 << QByteArrayList{x79, QByteArray(21, 'x') + "\n", "A\n"} << QList<int>{79, 101, 103}
        << 103 << 103;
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
    QCOMPARE(QByteArray::fromStdString(file.RawBytes()), raw);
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
    QVERIFY(!file.ReadLine(line, limit));
    QCOMPARE(line, std::string());

    // The same lines as views, from the start again.
    file.Rewind();
    got.clear();
    gotPositions.clear();
    TextLine view;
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

    const QString readOnly = "could not open %1: the file is read-only";
    const QString missing = "could not open %1: No such file or directory";
    QTest::newRow("rt, writable") << "file" << 0640 << "rt" << true << Content << "";
    QTest::newRow("rt, read-only") << "file" << 0444 << "rt" << true << Content << "";
    QTest::newRow("rt+, writable") << "file" << 0640 << "rt+" << true << Content << "";
    QTest::newRow("rt+, read-only") << "file" << 0444 << "rt+" << false << Content << readOnly;
    QTest::newRow("at+, read-only") << "file" << 0444 << "at+" << false << Content << readOnly;
    QTest::newRow("rt+a, read-only") << "file" << 0444 << "rt+a" << false << Content << readOnly;
    QTest::newRow("rt+a, writable") << "file" << 0640 << "rt+a" << true << Content << "";
    QTest::newRow("w, read-only") << "file" << 0444 << "w" << false << Content << readOnly;
    QTest::newRow("rt+, group may write")
        << "file" << 0464 << "rt+" << false << Content << readOnly;
    QTest::newRow("w, writable") << "file" << 0640 << "w" << true << QByteArray() << "";
    QTest::newRow("rt, missing") << "missing" << 0 << "rt" << false << QByteArray() << missing;
    QTest::newRow("rt+, missing") << "missing" << 0 << "rt+" << false << QByteArray() << missing;
    QTest::newRow("at+, missing") << "missing" << 0 << "at+" << true << QByteArray() << "";
    QTest::newRow("rt+a, missing") << "missing" << 0 << "rt+a" << false << QByteArray() << missing;
    QTest::newRow("w, missing") << "missing" << 0 << "w" << true << QByteArray() << "";
    QTest::newRow("rt, folder") << "folder" << 0 << "rt" << false << QByteArray()
                                << "could not open %1: it is not a regular file";
    QTest::newRow("unknown mode") << "file" << 0640 << "r+" << false << Content
                                  << "could not open %1: unknown mode \"r+\"";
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
    QCOMPARE(QString::fromStdString(file.LastError()), error.arg(path));
    if (opens)
        QVERIFY(file.Close());

    if (kind == "folder") {
        QVERIFY(QFileInfo(path).isDir());
        return;
    }
    const bool exists = kind != "missing" || opens;
    QCOMPARE(QFileInfo::exists(path), exists);
    if (exists)
        QCOMPARE(Bytes(path), after);
    if (kind == "file")
        QCOMPARE(Bits(path), bits);
    QCOMPARE(Listing(dir->path()), exists ? QStringList{"drugs.dat"} : QStringList{});
}

void TestTextFile::appendWritesCrLf_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("a record") << Content << QByteArray("STEROID\nPred\n1\n2\n")
                              << QByteArray("ANALGESIC\n")
                              << Content + "STEROID\r\nPred\r\n1\r\n2\r\n";
    QTest::newRow("text goes in before a closing Ctrl-Z")
        << QByteArray("A\r\n\x1a") << QByteArray("B\n") << QByteArray("A\n")
        << QByteArray("A\r\nB\r\n\x1a");
    QTest::newRow("text goes in before a Ctrl-Z with bytes behind it")
        << QByteArray("A\r\n\x1aold\r\n") << QByteArray("B\n") << QByteArray("A\n")
        << QByteArray("A\r\nB\r\n\x1aold\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray("B\n") << QByteArray()
                                << QByteArray("B\r\n");
    QTest::newRow("nothing written")
        << QByteArray("A\r\n\x1a") << QByteArray() << QByteArray("A\n") << QByteArray("A\r\n\x1a");
    QTest::newRow("last line without LF") << QByteArray("A\r\nB") << QByteArray("\nC\n")
                                          << QByteArray("A\n") << QByteArray("A\r\nB\r\nC\r\n");
}

void TestTextFile::appendWritesCrLf() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, after);

    for (const char* mode : {"at+", "rt+a"}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
        f.close();

        TextFile file;
        QVERIFY(file.Open(Std(path), mode));
        std::string line;
        // Read to the end, then from the start again.
        while (file.ReadLine(line, 79)) {
        }
        file.Rewind();
        QCOMPARE(file.ReadLine(line, 79), !firstLine.isEmpty());
        QCOMPARE(QByteArray::fromStdString(line), firstLine);
        file.Write(text.toStdString());
        QCOMPARE(Bytes(path), before);
        QVERIFY(file.Close());
        QCOMPARE(Bytes(path), after);
        QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});
    }
}

void TestTextFile::writeModeReplacesContent() {
    Make("file", path);
    TextFile file;
    QVERIFY(file.Open(Std(path), "w"));
    QCOMPARE(Bytes(path), QByteArray());
    file.Write("ANALGESIC\n");
    file.Write("Pethidine\n");
    QVERIFY(file.Close());
    QCOMPARE(Bytes(path), QByteArray("ANALGESIC\r\nPethidine\r\n"));
    QCOMPARE(Bits(path), 0640);
}

void TestTextFile::writeNeedsAWritingMode() {
    Make("file", path);
    TextFile file;
    QVERIFY(file.Open(Std(path), "rt+"));
    file.Write("STEROID\n");
    QVERIFY(!file.Close());
    QCOMPARE(QString::fromStdString(file.LastError()),
             QString("could not write to %1: it was opened for reading only").arg(path));
    QCOMPARE(Bytes(path), Content);

    QVERIFY(!file.Close());
    QCOMPARE(QString::fromStdString(file.LastError()),
             QString("could not close the file: it is not open"));
}

void TestTextFile::appendRollback_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("error");

    const QString addFailed = "could not add to %1: Input/output error";
    const QString syncFailed = "could not save %1 to disk: Input/output error";
    const QByteArray marked = "A\r\n\x1a";
    QTest::newRow("write fails") << Content << QStringList{"Write"} << Content << addFailed;
    QTest::newRow("write fails after Ctrl-Z")
        << marked << QStringList{"Write", "Truncate"} << marked
        << "could not write the new copy of %1: Input/output error";
    QTest::newRow("sync fails") << Content << QStringList{"Sync"} << Content << syncFailed;
    QTest::newRow("sync fails after Ctrl-Z")
        << marked << QStringList{"Sync"} << marked
        << "could not save the new copy of %1 to disk: Input/output error";
    QTest::newRow("new copy cannot take the place of a file with Ctrl-Z")
        << marked << QStringList{"Rename"} << marked
        << "could not put the new copy in place of %1: Input/output error";
    QTest::newRow("undo fails too")
        << QByteArray("A\r\n") << QStringList{"Write", "Truncate"} << QByteArray("A\r\nSTER")
        << "could not add to %1: Input/output error; the file could not be put back as it "
           "was: Input/output error";
}

void TestTextFile::appendRollback() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, failing);
    QFETCH(QByteArray, after);
    QFETCH(QString, error);

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();

    TextFile file;
    QVERIFY(file.Open(Std(path), "at+"));
    file.Write("STEROID\n");
    FailSteps(failing);
    QVERIFY(!file.Close());
    QCOMPARE(QString::fromStdString(file.LastError()), error.arg(path));
    QCOMPARE(Bytes(path), after);
    QVERIFY(!file.IsOpen());
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});
}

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
    QTest::newRow("a dangling link") << "dangling link" << false;
}

void TestTextFile::createNewFile() {
    QFETCH(QString, kind);
    QFETCH(bool, created);

    Make(kind, path);
    QCOMPARE(CreateNewFile(Std(path)), created);
    if (kind == "missing" || kind == "file") {
        QCOMPARE(Bytes(path), created ? QByteArray() : Content);
        QCOMPARE(Bits(path), created ? 0644 : 0640);
    } else if (kind == "folder") {
        QVERIFY(QFileInfo(path).isDir());
    }
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});
}

void TestTextFile::safeReplace_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("bitsAfter");

    QTest::newRow("0640 file") << "file" << 0640 << QByteArray("STEROID\r\nPred\r\n1\r\n2\r\n")
                               << 0640;
    QTest::newRow("0604 file") << "file" << 0604 << QByteArray("X\r\n") << 0604;
    QTest::newRow("emptied") << "file" << 0600 << QByteArray() << 0600;
    QTest::newRow("missing file gets the umask") << "missing" << 0 << QByteArray("A\r\n") << 0644;
}

void TestTextFile::safeReplace() {
    QFETCH(QString, kind);
    QFETCH(int, bits);
    QFETCH(QByteArray, bytes);
    QFETCH(int, bitsAfter);

    Make(kind, path, bits);
    std::string error = "untouched";
    QVERIFY(SafeReplace(Std(path), bytes.toStdString(), error));
    QCOMPARE(error, std::string("untouched"));
    QCOMPARE(Bytes(path), bytes);
    QCOMPARE(Bits(path), bitsAfter);
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});
}

void TestTextFile::safeReplaceFaults_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("error");

    QTest::newRow("create") << "Create"
                            << "could not create the new copy of %1: Input/output error";
    QTest::newRow("permissions")
        << "Permissions"
        << "could not keep the access rights of %1 on its new copy: Input/output error";
    QTest::newRow("write") << "Write"
                           << "could not write the new copy of %1: Input/output error";
    QTest::newRow("sync") << "Sync"
                          << "could not save the new copy of %1 to disk: Input/output error";
    QTest::newRow("close") << "Close"
                           << "could not close the new copy of %1: Input/output error";
    QTest::newRow("rename") << "Rename"
                            << "could not put the new copy in place of %1: Input/output error";
}

void TestTextFile::safeReplaceFaults() {
    QFETCH(QString, step);
    QFETCH(QString, error);

    Make("file", path, 0640);
    FailSteps({step});
    std::string got;
    QVERIFY(!SafeReplace(Std(path), "STEROID\r\nPred\r\n1\r\n2\r\n", got));
    QCOMPARE(QString::fromStdString(got), error.arg(path));
    QCOMPARE(Bytes(path), Content);
    QCOMPARE(Bits(path), 0640);
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});

    SetWriteFault(nullptr);
    QVERIFY(SafeReplace(Std(path), "A\r\n", got));
    QCOMPARE(Bytes(path), QByteArray("A\r\n"));
}

void TestTextFile::safeReplaceRefuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("error");

    QTest::newRow("read-only") << "file" << 0444 << "could not replace %1: the file is read-only";
    QTest::newRow("only the group may write")
        << "file" << 0464 << "could not replace %1: the file is read-only";
    QTest::newRow("folder") << "folder" << 0755 << "could not replace %1: it is not a regular file";
}

void TestTextFile::safeReplaceRefuses() {
    QFETCH(QString, kind);
    QFETCH(int, bits);
    QFETCH(QString, error);

    Make(kind, path, bits);
    std::string got;
    QVERIFY(!SafeReplace(Std(path), "A\r\n", got));
    QCOMPARE(QString::fromStdString(got), error.arg(path));
    if (kind == "file") {
        QCOMPARE(Bytes(path), Content);
        QCOMPARE(Bits(path), bits);
    } else {
        QVERIFY(QFileInfo(path).isDir());
    }
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});
}

void TestTextFile::safeReplaceThroughLink() {
    const QString real = dir->filePath("real.dat");
    Make("file", real, 0640);
    QVERIFY(QFile::link("real.dat", path));

    std::string error;
    QVERIFY(SafeReplace(Std(path), "A\r\n", error));
    QCOMPARE(QFileInfo(path).symLinkTarget(), real);
    QCOMPARE(Bytes(real), QByteArray("A\r\n"));
    QCOMPARE(Bits(real), 0640);
    QCOMPARE(Listing(dir->path()), (QStringList{"drugs.dat", "real.dat"}));
}

void TestTextFile::removeStaleCopies_data() {
    QTest::addColumn<bool>("tookOver");
    QTest::addColumn<QStringList>("left");

    const QStringList others = {".drugs.dat.Ab3xY",
                                ".drugs.dat.Ab3xY9z",
                                ".drugs.dat.Ab-xY9",
                                ".drugs.dat.42x-1b2c3d4e.Ab3xY9",
                                ".drugs.dat.4242-1b2c3d4e-Ab3xY9",
                                ".other.dat.Ab3xY9",
                                "drugs.dat",
                                "drugs.dat.Ab3xY9"};
    // A fresh one may be that of a copy still at work, here or on another machine.
    const QStringList fresh = {".drugs.dat.4242-0badf00d.Nw0aaa", ".drugs.dat.Gh7dir"};
    QTest::newRow("old ones") << false
                              << QStringList{".drugs.dat.Fr35h1",
                                             ".drugs.dat.4242-1b2c3d4e.Fr35h2"} +
                                     fresh + others;
    QTest::newRow("after a takeover, those older than the stale time") << true << fresh + others;
}

// Only files of the new copies' own names go, with the mark of their owner or without (as
// earlier versions named them), never a folder or anything else.
void TestTextFile::removeStaleCopies() {
    QFETCH(bool, tookOver);
    QFETCH(QStringList, left);

    Make("file", path);
    const QStringList old = {".drugs.dat.Ab3xY9", ".drugs.dat.zz0000",
                             ".drugs.dat.4242-1b2c3d4e.Ab3xY9", ".drugs.dat.77-.Ab3xY9"};
    const QStringList others = {".drugs.dat.Ab3xY",
                                ".drugs.dat.Ab3xY9z",
                                ".drugs.dat.Ab-xY9",
                                ".drugs.dat.42x-1b2c3d4e.Ab3xY9",
                                ".drugs.dat.4242-1b2c3d4e-Ab3xY9",
                                ".other.dat.Ab3xY9",
                                "drugs.dat.Ab3xY9"};
    for (const QString& name : old + others) {
        Make("file", dir->filePath(name));
        Age(dir->filePath(name), 6 * 60);
    }
    for (const QString name : {".drugs.dat.Fr35h1", ".drugs.dat.4242-1b2c3d4e.Fr35h2"}) {
        Make("file", dir->filePath(name));
        Age(dir->filePath(name), 4 * 60);
    }
    Make("file", dir->filePath(".drugs.dat.4242-0badf00d.Nw0aaa"));
    Age(dir->filePath(".drugs.dat.4242-0badf00d.Nw0aaa"), 10);
    Make("folder", dir->filePath(".drugs.dat.Gh7dir"));
    Age(dir->filePath(".drugs.dat.Gh7dir"), 6 * 60);

    RemoveStaleCopies(Std(path), tookOver);
    left.sort();
    QCOMPARE(Listing(dir->path()), left);
}

void TestTextFile::lockIsExclusive() {
    const QString lockPath = path + ".lock";
    {
        FileLock first(Std(path));
        QVERIFY(first.TryLock(100));
        QVERIFY(QFileInfo::exists(lockPath));
        FileLock second(Std(path));
        QVERIFY(!second.TryLock(100));

        // However old, the lock of a running program stays its own.
        const struct timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        QCOMPARE(::utimes(QFile::encodeName(lockPath).constData(), hourAgo), 0);
        QVERIFY(!second.TryLock(100));
    }
    QVERIFY(!QFileInfo::exists(lockPath));
    FileLock again(Std(path));
    QVERIFY(again.TryLock(0));
}

void TestTextFile::staleLockIsTakenOver() {
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        auto* lock = new FileLock(Std(path));
        ::_exit(lock->TryLock(0) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(QFileInfo::exists(path + ".lock"));

    FileLock lock(Std(path));
    QVERIFY(lock.TryLock(100));
}

void TestTextFile::abandonedLocks_data() {
    QTest::addColumn<QByteArray>("owner");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("takenOver");

    const QByteArray away = "4242\nPellarin\nward-3-pc\n";
    // Whose a lock without an owner is nobody can tell: it may be a copy at work on a share.
    QTest::newRow("no owner, fresh") << QByteArray() << 0 << false;
    QTest::newRow("no owner, 10 s old") << QByteArray() << 10 << false;
    QTest::newRow("no owner, 40 s old") << QByteArray() << 40 << true;
    QTest::newRow("owner unreadable, 40 s old") << QByteArray("Pellarin\n") << 40 << true;
    QTest::newRow("another host, fresh") << away << 0 << false;
    QTest::newRow("another host, 20 s old") << away << 20 << false;
    QTest::newRow("another host, 40 s old") << away << 40 << true;
    QTest::newRow("another host, time in the future") << away << -40 << false;
    QTest::newRow("another machine of this host name, 20 s old")
        << QByteArray("%dead\nPellarin\n%host\nanother-machine-id\n%boot\n") << 20 << false;
    QTest::newRow("another machine of this host name, 40 s old")
        << QByteArray("%dead\nPellarin\n%host\nanother-machine-id\n%boot\n") << 40 << true;
    // Cloned from one disk image: host name and machine id alike, not the boot id.
    QTest::newRow("a clone of this machine, its process id unused here, fresh")
        << QByteArray("%dead\nPellarin\n%host\n%id\nanother-boot\n") << 0 << false;
    QTest::newRow("this machine before a restart, fresh")
        << QByteArray("%self\nPellarin\n%host\n%id\nanother-boot\n") << 0 << false;
    QTest::newRow("this machine before a restart, 40 s old")
        << QByteArray("%self\nPellarin\n%host\n%id\nanother-boot\n") << 40 << true;
    QTest::newRow("host name alone, its process id unused here, fresh")
        << QByteArray("%dead\nPellarin\n%host\n") << 0 << false;
    QTest::newRow("gone process of this very machine, fresh")
        << QByteArray("%dead\nPellarin\n%host\n%id\n%boot\n") << 0 << true;
    QTest::newRow("running process of this very machine, 40 s old: another program's now")
        << QByteArray("%self\nPellarin\n%host\n%id\n%boot\n") << 40 << true;
}

// What another copy, or one that died, left in the lock file, and how long ago.
void TestTextFile::abandonedLocks() {
    QFETCH(QByteArray, owner);
    QFETCH(int, age);
    QFETCH(bool, takenOver);

    const QString lockPath = path + ".lock";
    owner.replace("%dead", QByteArray::number(DeadPid()))
        .replace("%self", QByteArray::number(::getpid()))
        .replace("%host", QSysInfo::machineHostName().toUtf8())
        .replace("%id", QSysInfo::machineUniqueId())
        .replace("%boot", QSysInfo::bootUniqueId());
    QFile lockFile(lockPath);
    QVERIFY(lockFile.open(QIODevice::WriteOnly));
    lockFile.write(owner);
    lockFile.close();
    Age(lockPath, age);

    FileLock lock(Std(path));
    QCOMPARE(lock.TryLock(300), takenOver);
    QCOMPARE(lock.TookOver(), takenOver);
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat.lock"});
    if (!takenOver)
        QCOMPARE(Bytes(lockPath), owner);
}

void TestTextFile::lockBesideTheRealFile_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("to");

    QTest::newRow("link to the file") << "drugs.dat"
                                      << "ward/real.dat";
    QTest::newRow("link to its folder") << "mapped"
                                        << "ward";
}

// Every path to one file takes the one lock beside it.
void TestTextFile::lockBesideTheRealFile() {
    QFETCH(QString, link);
    QFETCH(QString, to);

    QVERIFY(QDir(dir->path()).mkdir("ward"));
    const QString real = dir->filePath("ward/real.dat");
    Make("file", real);
    QVERIFY(QFile::link(dir->filePath(to), dir->filePath(link)));
    const QString viaLink = link == "mapped" ? dir->filePath("mapped/real.dat") : path;

    FileLock first(Std(viaLink));
    QVERIFY(first.TryLock(0));
    QCOMPARE(Listing(dir->filePath("ward")), (QStringList{"real.dat", "real.dat.lock"}));
    FileLock second(Std(real));
    QVERIFY(!second.TryLock(100));
    QVERIFY(second.Busy());
}

// A change that stalls keeps its lock: its owner sets the lock's time anew while it holds it.
void TestTextFile::heldLockIsRefreshed() {
    SetLockStaleTime(600);
    const QString lockPath = path + ".lock";
    FileLock lock(Std(path));
    QVERIFY(lock.TryLock(0));
    Age(lockPath, 3600);
    QThread::msleep(400);
    const qint64 age = QFileInfo(lockPath).lastModified().msecsTo(QDateTime::currentDateTime());
    QVERIFY2(age >= 0 && age < 600, qPrintable(QString::number(age)));
}

// Where the share passes no locks between machines, only the lock's time tells whether the copy
// on the other machine is still at work.
void TestTextFile::lockOfAnotherMachine() {
    SetLockStaleTime(1000);
    const QString lockPath = path + ".lock";
    const QByteArray owner = "4242\nPellarin\nward-3-pc\n0123456789abcdef0123456789abcdef\n"
                             "6a3e1c52-1d1e-4a44-9c1b-5cd1a2f3b7e0\n";
    Make("file", path);
    Put(lockPath, owner);
    Make("file", dir->filePath(".drugs.dat.4242-6a3e1c52.Wr1tng"));

    std::atomic<bool> working = true;
    std::thread otherMachine([&] {
        while (working) {
            ::utimes(QFile::encodeName(lockPath).constData(), nullptr);
            QThread::msleep(50);
        }
    });
    FileLock lock(Std(path));
    const bool taken = lock.TryLock(2500);
    const bool busy = lock.Busy();
    working = false;
    otherMachine.join();
    QVERIFY(!taken);
    QVERIFY(busy);
    QCOMPARE(Bytes(lockPath), owner);

    // Once it is no longer refreshed, the stale time later, it is abandoned.
    QVERIFY(lock.TryLock(5000));
    QVERIFY(lock.TookOver());
    QCOMPARE(Listing(dir->path()), (QStringList{"drugs.dat", "drugs.dat.lock"}));
}

void TestTextFile::safeReplaceKeepsAccessRights_data() {
    QTest::addColumn<QByteArrayList>("attributes");
    QTest::addColumn<QByteArray>("folderDefault");
    QTest::addColumn<QByteArrayList>("after");
    QTest::addColumn<bool>("nobodyWrites");

    QTest::newRow("access list that lets a second user write")
        << QByteArrayList{"system.posix_acl_access", NobodyMayWrite} << QByteArray()
        << QByteArrayList{"system.posix_acl_access", NobodyMayWrite} << true;
    QTest::newRow("user attribute")
        << QByteArrayList{"user.pellarin.test", "ward 3"} << QByteArray()
        << QByteArrayList{"user.pellarin.test", "ward 3"} << false;
    QTest::newRow("both") << QByteArrayList{"system.posix_acl_access", NobodyMayWrite,
                                            "user.pellarin.test", "ward 3"}
                          << QByteArray()
                          << QByteArrayList{"system.posix_acl_access", NobodyMayWrite,
                                            "user.pellarin.test", "ward 3"}
                          << true;
    // The folder's default list is for new files; the data file is still the old one.
    QTest::newRow("none, in a folder whose new files a list lets a second user write")
        << QByteArrayList{} << NobodyMayWrite << QByteArrayList{} << false;
}

// A second user whom the file's access list let write still may after a change, and nobody else
// is let in.
void TestTextFile::safeReplaceKeepsAccessRights() {
    QFETCH(QByteArrayList, attributes);
    QFETCH(QByteArray, folderDefault);
    QFETCH(QByteArrayList, after);
    QFETCH(bool, nobodyWrites);

    Make("file", path, 0660);
    const QByteArray name = QFile::encodeName(path);
    if (::setxattr(name, "user.pellarin.probe", "1", 1, 0) != 0 ||
        ::removexattr(name, "user.pellarin.probe") != 0)
        QSKIP("this file system keeps no extended attributes");
    for (int i = 0; i + 1 < attributes.size(); i += 2)
        QVERIFY2(::setxattr(name, attributes[i], attributes[i + 1], attributes[i + 1].size(), 0) ==
                     0,
                 strerror(errno));
    if (!folderDefault.isEmpty())
        QCOMPARE(::setxattr(QFile::encodeName(dir->path()), "system.posix_acl_default",
                            folderDefault, folderDefault.size(), 0),
                 0);
    QCOMPARE(::chmod(QFile::encodeName(dir->path()), 0755), 0);
    const int before = Bits(path);

    std::string error;
    QVERIFY2(SafeReplace(Std(path), "A\r\n", error), error.c_str());
    QCOMPARE(Attributes(path), after);
    QCOMPARE(Bits(path), before);
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});
    if (::geteuid() != 0)
        QSKIP("only root can try writing as a second user");
    QCOMPARE(NobodyCanWrite(path), nobodyWrites);
}

// As root a change keeps the file's owner and group, whoever they are.
void TestTextFile::safeReplaceKeepsOwner() {
    if (::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    Make("file", path, 0640);
    QCOMPARE(::chown(QFile::encodeName(path), 65534, 65534), 0);
    std::string error;
    QVERIFY2(SafeReplace(Std(path), "A\r\n", error), error.c_str());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path), &st), 0);
    QCOMPARE(int(st.st_uid), 65534);
    QCOMPARE(int(st.st_gid), 65534);
    QCOMPARE(Bits(path), 0640);
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_textfile.moc"
