// SPDX-License-Identifier: GPL-3.0-or-later
#include "files.h"
#include "platform/filelock.h"
#include "platform/safereplace.h"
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

// Checks how FileLock guards a data file by a lock file beside it: who gets the lock, when one
// left behind may be taken over, and what is told when its removal fails. Every test gets a fresh
// temporary directory, and the other copy is played by a second FileLock, a forked child, a
// hand-written lock file or a thread. The lock file names its owner line by line: process id,
// program, host, machine id and boot id. If the last three match this machine, the process can be
// looked up here; otherwise only the age of the file counts.
class TestFileLock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lockIsExclusive();
    void staleLockIsTakenOver();
    void abandonedLocks_data();
    void abandonedLocks();
    void lockBesideTheRealFile_data();
    void lockBesideTheRealFile();
    void heldLockIsRefreshed();
    void lockOfAnotherMachine();
    void failedRemovalIsTold_data();
    void failedRemovalIsTold();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

// A fixed umask keeps the modes of the files made here independent of the shell that starts the
// test.
void TestFileLock::initTestCase() {
    ::umask(022);
}

void TestFileLock::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // This only names the data file. Tests that need it on disk create it themselves, which is why
    // some listings show nothing but the lock.
    path = dir->filePath("drugs.dat");
}

void TestFileLock::cleanup() {
    // Single tests change the write fault and the stale time, so both are put back before the next
    // one starts.
    SetWriteFault(nullptr);
    SetLockStaleTime(-1);
    dir.reset();
}

void TestFileLock::lockIsExclusive() {
    const QString lockPath = path + ".lock";
    {
        FileLock first(Std(path));
        QVERIFY(first.TryLock(100));
        QVERIFY(QFileInfo::exists(lockPath));
        // The second lock lives in the same process, so the exclusion has to hold between two
        // objects and not just between two programs.
        FileLock second(Std(path));
        QVERIFY(!second.TryLock(100));

        // However old, the lock of a running program stays its own.
        const struct timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        QCOMPARE(::utimes(QFile::encodeName(lockPath).constData(), hourAgo), 0);
        QVERIFY(!second.TryLock(100));
    }
    // Leaving the block destroyed both locks, and the first one took its file with it. A wait of 0
    // is therefore enough for the next.
    QVERIFY(!QFileInfo::exists(lockPath));
    FileLock again(Std(path));
    QVERIFY(again.TryLock(0));
}

void TestFileLock::staleLockIsTakenOver() {
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The object is never deleted and _exit() runs no destructors, so the lock file stays
        // behind as it would after a crash.
        auto* lock = new FileLock(Std(path));
        ::_exit(lock->TryLock(0) ? 0 : 1);
    }
    int status = 0;
    // Until it is waited for, an ended child keeps its process id and could still pass for a
    // running owner.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(QFileInfo::exists(path + ".lock"));

    FileLock lock(Std(path));
    QVERIFY(lock.TryLock(100));
}

void TestFileLock::abandonedLocks_data() {
    QTest::addColumn<QByteArray>("owner");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("takenOver");

    const QByteArray away = "4242\nPellarin\nward-3-pc\n";
    // Whose a lock without an owner is nobody can tell: it may be a copy at work on a share.
    QTest::newRow("no owner, fresh") << QByteArray() << 0 << false;
    QTest::newRow("no owner, 10 s old") << QByteArray() << 10 << false;
    // The default stale time lies between the ages used here: 20 s is still respected, 40 s counts
    // as abandoned.
    QTest::newRow("no owner, 40 s old") << QByteArray() << 40 << true;
    QTest::newRow("owner unreadable, 40 s old") << QByteArray("Pellarin\n") << 40 << true;
    QTest::newRow("another host, fresh") << away << 0 << false;
    QTest::newRow("another host, 20 s old") << away << 20 << false;
    QTest::newRow("another host, 40 s old") << away << 40 << true;
    // The lock's time lies 40 s ahead of this machine's clock. That counts as fresh, so clocks
    // that disagree do not cost a running copy its lock.
    QTest::newRow("another host, time in the future") << away << -40 << false;
    // The machine id differs, so it means nothing that the process id is unused here. Only age
    // decides, as for any other host.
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
    // Host, machine id and boot id all match, so the process id can be looked up here. Its owner
    // is gone, and the lock is taken at once instead of after the stale time.
    QTest::newRow("gone process of this very machine, fresh")
        << QByteArray("%dead\nPellarin\n%host\n%id\n%boot\n") << 0 << true;
    QTest::newRow("running process of this very machine, 40 s old: another program's now")
        << QByteArray("%self\nPellarin\n%host\n%id\n%boot\n") << 40 << true;
}

// What another copy, or one that died, left in the lock file, and how long ago.
void TestFileLock::abandonedLocks() {
    QFETCH(QByteArray, owner);
    QFETCH(int, age);
    QFETCH(bool, takenOver);

    const QString lockPath = path + ".lock";
    // The placeholders stand for values known only at run time. They are filled in first, so the
    // later comparison of bytes sees what was really written.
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
    QCOMPARE(lock.TookOverFrom().has_value(), takenOver);
    // Nothing but the lock file may remain, so a take-over has to clear away its own helper files
    // too.
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat.lock"});
    if (!takenOver)
        QCOMPARE(Bytes(lockPath), owner);
}

void TestFileLock::lockBesideTheRealFile_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("to");

    QTest::newRow("link to the file") << "drugs.dat"
                                      << "ward/real.dat";
    QTest::newRow("link to its folder") << "mapped"
                                        << "ward";
}

// Every path to one file takes the one lock beside it.
void TestFileLock::lockBesideTheRealFile() {
    QFETCH(QString, link);
    QFETCH(QString, to);

    QVERIFY(QDir(dir->path()).mkdir("ward"));
    const QString real = dir->filePath("ward/real.dat");
    Make("file", real);
    QVERIFY(QFile::link(dir->filePath(to), dir->filePath(link)));
    // For the linked folder the way leads through "mapped"; otherwise drugs.dat is itself the
    // link.
    const QString viaLink = link == "mapped" ? dir->filePath("mapped/real.dat") : path;

    FileLock first(Std(viaLink));
    QVERIFY(first.TryLock(0));
    // The lock has to lie in "ward", beside the real file. Beside the link, it would go unseen by
    // a copy that opens the real path.
    QCOMPARE(Listing(dir->filePath("ward")), (QStringList{"real.dat", "real.dat.lock"}));
    FileLock second(Std(real));
    QVERIFY(!second.TryLock(100));
    QVERIFY(second.Busy());
}

// A change that stalls keeps its lock: its owner sets the lock's time anew while it holds it.
void TestFileLock::heldLockIsRefreshed() {
    SetLockStaleTime(600);
    const QString lockPath = path + ".lock";
    FileLock lock(Std(path));
    QVERIFY(lock.TryLock(0));
    Age(lockPath, 3600);
    // The file was just made to look an hour old. Within 400 ms the holder must have renewed it,
    // which leaves an age below the stale time of 600 ms.
    QThread::msleep(400);
    const qint64 age = QFileInfo(lockPath).lastModified().msecsTo(QDateTime::currentDateTime());
    QVERIFY2(age >= 0 && age < 600, qPrintable(QString::number(age)));
}

// Where the share passes no locks between machines, only the lock's time tells whether the copy
// on the other machine is still at work.
void TestFileLock::lockOfAnotherMachine() {
    SetLockStaleTime(1000);
    const QString lockPath = path + ".lock";
    const QByteArray owner = "4242\nPellarin\nward-3-pc\n0123456789abcdef0123456789abcdef\n"
                             "6a3e1c52-1d1e-4a44-9c1b-5cd1a2f3b7e0\n";
    Make("file", path);
    Put(lockPath, owner);
    // The name of the half-written copy carries the owner's process id and the first eight
    // characters of its boot id, 4242-6a3e1c52, the same form that TookOverFrom() returns.
    Make("file", dir->filePath(".drugs.dat.4242-6a3e1c52.Wr1tng"));

    std::atomic<bool> working = true;
    std::thread otherMachine([&] {
        while (working) {
            ::utimes(QFile::encodeName(lockPath).constData(), nullptr);
            QThread::msleep(50);
        }
    });
    FileLock lock(Std(path));
    // The wait is two and a half times the stale time of 1000 ms, while the thread renews the lock
    // every 50 ms. It would be taken here if renewals went unnoticed.
    const bool taken = lock.TryLock(2500);
    const bool busy = lock.Busy();
    // The thread is stopped and joined before anything is checked: a failing QVERIFY returns at
    // once, and destroying a thread that is not joined ends the program.
    working = false;
    otherMachine.join();
    QVERIFY(!taken);
    QVERIFY(busy);
    QCOMPARE(Bytes(lockPath), owner);

    // Once it is no longer refreshed, the stale time later, it is abandoned.
    QVERIFY(lock.TryLock(5000));
    QCOMPARE(lock.TookOverFrom(), std::optional<std::string>("4242-6a3e1c52"));
    // What it was writing goes with its lock, however fresh.
    RemoveStaleCopies(Std(path), lock.TookOverFrom());
    QCOMPARE(Listing(dir->path()), (QStringList{"drugs.dat", "drugs.dat.lock"}));
}

void TestFileLock::failedRemovalIsTold_data() {
    QTest::addColumn<bool>("takeOver");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("error");

    const QString own = "could not remove the lock file %1/drugs.dat.lock: Input/output error";
    QTest::newRow("its own") << false << QStringList{"drugs.dat.lock"} << own;
    // A take-over holds a second file, .rmlock, while it replaces the old lock. When removal fails
    // both files stay, and the two messages are joined by a semicolon.
    QTest::newRow("its own and the guard of the take-over")
        << true << QStringList{"drugs.dat.lock", "drugs.dat.lock.rmlock"}
        << own + "; could not remove the lock file %1/drugs.dat.lock.rmlock: Input/output error";
}

// A lock file that stays keeps the other copies out until it is stale: the holder says so.
void TestFileLock::failedRemovalIsTold() {
    QFETCH(bool, takeOver);
    QFETCH(QStringList, left);
    QFETCH(QString, error);

    // The owner is a dead process of this very machine, so the lock can be taken over even with a
    // wait of 0.
    if (takeOver)
        Put(path + ".lock",
            QByteArray::number(DeadPid()) + "\nPellarin\n" + QSysInfo::machineHostName().toUtf8() +
                "\n" + QSysInfo::machineUniqueId() + "\n" + QSysInfo::bootUniqueId() + "\n");
    // The fault is set before TryLock, so that it also hits the removal of the guard during the
    // take-over.
    FailSteps({"Unlock"});
    FileLock lock(Std(path));
    QVERIFY(lock.TryLock(0));
    QCOMPARE(lock.TookOverFrom().has_value(), takeOver);
    std::string told;
    QVERIFY(!lock.Release(told));
    QCOMPARE(QString::fromStdString(told), error.arg(dir->path()));
    QCOMPARE(Listing(dir->path()), left);

    // Released once: the next release has nothing more to tell.
    SetWriteFault(nullptr);
    QVERIFY(lock.Release(told));
    // The string still held the earlier message, so Release() has to empty it when there is
    // nothing to tell.
    QCOMPARE(told, std::string());
}

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(TestFileLock)
#include "test_filelock.moc"
