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

// Tests the replacement of a file by a new copy, the clearing out of copies left behind, and
// removal by name, all on real files. Qt Test calls init before each test function or data row and
// cleanup after it, so every run works in its own temporary folder. A test sets up files there,
// makes the call, then compares the bytes, the permission bits and often the whole folder listing,
// which shows a forgotten copy as an extra name. The tests share only the folder and the path of
// the data file in it.
class TestSafeReplace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data, and runs the test once for
    // each row that one adds. Renaming only one of the two breaks the pair.
    void safeReplace_data();
    void safeReplace();
    void safeReplaceFaults_data();
    void safeReplaceFaults();
    void safeReplaceRefuses_data();
    void safeReplaceRefuses();
    void safeReplaceThroughLink();
    void removeStaleCopies_data();
    void removeStaleCopies();
    void safeReplaceKeepsAccessRights_data();
    void safeReplaceKeepsAccessRights();
    void safeReplaceKeepsOwner();
    void removeSoon();

private:
    std::unique_ptr<QTemporaryDir> dir;
    // Names the data file inside dir. init only works out the name, so each test creates the file,
    // folder or link it needs there.
    QString path;
};

// The mask belongs to the whole process and is set once before the first test. The row for a
// missing file depends on it: 0666 without 022 gives the expected 0644, whatever mask the shell
// had.
void TestSafeReplace::initTestCase() {
    ::umask(022);
}

void TestSafeReplace::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    path = dir->filePath("drugs.dat");
}

// Runs after a failed test too. A failed check returns from its test at once, so clearing the
// fault here keeps it from reaching the next row. Dropping dir deletes the folder and what is in
// it.
void TestSafeReplace::cleanup() {
    SetWriteFault(nullptr);
    SetLockStaleTime(-1);
    dir.reset();
}

void TestSafeReplace::safeReplace_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("bitsAfter");

    // The bits 0640 and 0604 differ from the 0644 that the mask would give a plain new file, so
    // these rows show that the bits come from the file being replaced.
    QTest::newRow("0640 file") << "file" << 0640 << QByteArray("STEROID\r\nPred\r\n1\r\n2\r\n")
                               << 0640;
    QTest::newRow("0604 file") << "file" << 0604 << QByteArray("X\r\n") << 0604;
    // Empty contents are a valid replacement: the file must end up with no bytes, not be refused
    // or left as it was.
    QTest::newRow("emptied") << "file" << 0600 << QByteArray() << 0600;
    QTest::newRow("missing file gets the umask") << "missing" << 0 << QByteArray("A\r\n") << 0644;
}

void TestSafeReplace::safeReplace() {
    QFETCH(QString, kind);
    QFETCH(int, bits);
    QFETCH(QByteArray, bytes);
    QFETCH(int, bitsAfter);

    Make(kind, path, bits);
    // A marker rather than an empty text, so that the check after the call shows that success
    // leaves the caller's error text alone.
    std::string error = "untouched";
    QVERIFY(SafeReplace(Std(path), bytes.toStdString(), error));
    QCOMPARE(error, std::string("untouched"));
    QCOMPARE(Bytes(path), bytes);
    QCOMPARE(Bits(path), bitsAfter);
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});
}

void TestSafeReplace::safeReplaceFaults_data() {
    // The step name goes to FailSteps, and the %1 in the error is filled with the path when the
    // test runs, since the temporary folder differs each time.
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

void TestSafeReplace::safeReplaceFaults() {
    QFETCH(QString, step);
    QFETCH(QString, error);

    Make("file", path, 0640);
    FailSteps({step});
    std::string got;
    QVERIFY(!SafeReplace(Std(path), "STEROID\r\nPred\r\n1\r\n2\r\n", got));
    QCOMPARE(QString::fromStdString(got), error.arg(path));
    // Whichever step fails, up to the rename, the old contents and bits must still be there and no
    // half-made copy may remain.
    QCOMPARE(Bytes(path), Content);
    QCOMPARE(Bits(path), 0640);
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});

    // With the fault lifted, the same path must take a replacement, so a failed attempt leaves
    // nothing that blocks the next one.
    SetWriteFault(nullptr);
    QVERIFY(SafeReplace(Std(path), "A\r\n", got));
    QCOMPARE(Bytes(path), QByteArray("A\r\n"));
}

void TestSafeReplace::safeReplaceRefuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("error");

    QTest::newRow("read-only") << "file" << 0444 << "could not replace %1: the file is read-only";
    // 0464 lets the group write but not the owner, as 0464 & 0200 is 0. A write bit for the group
    // alone does not make the file replaceable.
    QTest::newRow("only the group may write")
        << "file" << 0464 << "could not replace %1: the file is read-only";
    QTest::newRow("folder") << "folder" << 0755 << "could not replace %1: it is not a regular file";
}

void TestSafeReplace::safeReplaceRefuses() {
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

void TestSafeReplace::safeReplaceThroughLink() {
    const QString real = dir->filePath("real.dat");
    Make("file", real, 0640);
    QVERIFY(QFile::link("real.dat", path));

    std::string error;
    QVERIFY(SafeReplace(Std(path), "A\r\n", error));
    // The link is relative, but symLinkTarget gives an absolute path, so it can be compared with
    // real. It would be empty if the replacement had turned the link into a regular file.
    QCOMPARE(QFileInfo(path).symLinkTarget(), real);
    QCOMPARE(Bytes(real), QByteArray("A\r\n"));
    QCOMPARE(Bits(real), 0640);
    QCOMPARE(Listing(dir->path()), (QStringList{"drugs.dat", "real.dat"}));
}

void TestSafeReplace::removeStaleCopies_data() {
    // Whose lock was taken over: none (a null text), a lock that named no owner (empty), an owner.
    QTest::addColumn<QString>("tookOverFrom");
    QTest::addColumn<QStringList>("left");

    // Near misses that must stay: five or seven characters at the end instead of six, a hyphen
    // among them, a letter in the number, a hyphen where a dot belongs, another file's name, and
    // no leading dot. The data file itself stays as well.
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
    // A null text becomes nullopt in the test, while the "" of the next row becomes an optional
    // holding an empty string. The two must not be merged, as they expect different files to stay.
    QTest::newRow("old ones") << QString()
                              << QStringList{".drugs.dat.Fr35h1",
                                             ".drugs.dat.4242-1b2c3d4e.Fr35h2"} +
                                     fresh + others;
    QTest::newRow("after a takeover, those older than the stale time") << "" << fresh + others;
    // The owner named here matches the mark in .drugs.dat.4242-0badf00d.Nw0aaa, so that file goes
    // although its age is only 10. The folder still stays.
    QTest::newRow("after a takeover from an owner, its fresh ones too")
        << "4242-0badf00d" << QStringList{".drugs.dat.Gh7dir"} + others;
}

// Only files of the new copies' own names go, with the mark of their owner or without (as
// earlier versions named them), never a folder or anything else.
void TestSafeReplace::removeStaleCopies() {
    QFETCH(QString, tookOverFrom);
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
    // Age comes after Make, since creating a file gives it a current time. The ages separate the
    // rows: 360 goes in each row, 240 stays only without a takeover, and 10 goes only when its
    // owner lost the lock.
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

    RemoveStaleCopies(Std(path), tookOverFrom.isNull()
                                     ? std::nullopt
                                     : std::optional<std::string>(tookOverFrom.toStdString()));
    // The rows list names by group, so they are sorted to match the order of the listing.
    left.sort();
    QCOMPARE(Listing(dir->path()), left);
}

void TestSafeReplace::safeReplaceKeepsAccessRights_data() {
    // A flat list in which names and values alternate, so the row with both attributes has four
    // entries.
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
void TestSafeReplace::safeReplaceKeepsAccessRights() {
    QFETCH(QByteArrayList, attributes);
    QFETCH(QByteArray, folderDefault);
    QFETCH(QByteArrayList, after);
    QFETCH(bool, nobodyWrites);

    Make("file", path, 0660);
    const QByteArray name = QFile::encodeName(path);
    // Sets and removes a trial attribute first, so a file system without such attributes skips the
    // test instead of failing it.
    if (::setxattr(name, "user.pellarin.probe", "1", 1, 0) != 0 ||
        ::removexattr(name, "user.pellarin.probe") != 0)
        QSKIP("this file system keeps no extended attributes");
    for (int i = 0; i + 1 < attributes.size(); i += 2)
        QVERIFY2(::setxattr(name, attributes[i], attributes[i + 1], attributes[i + 1].size(), 0) ==
                     0,
                 strerror(errno));
    // Set only after the data file exists, because a default list is inherited at creation. The
    // old file stays without a list, while a new copy made in this folder would pick one up.
    if (!folderDefault.isEmpty())
        QCOMPARE(::setxattr(QFile::encodeName(dir->path()), "system.posix_acl_default",
                            folderDefault, folderDefault.size(), 0),
                 0);
    // QTemporaryDir makes its folder for the owner alone. Without this the second user could not
    // reach the file, whatever its access list says.
    QCOMPARE(::chmod(QFile::encodeName(dir->path()), 0755), 0);
    // Read after the attributes are set, not assumed to be 0660, because an access list can change
    // the group bits that stat reports.
    const int before = Bits(path);

    std::string error;
    QVERIFY2(SafeReplace(Std(path), "A\r\n", error), error.c_str());
    QCOMPARE(Attributes(path), after);
    QCOMPARE(Bits(path), before);
    QCOMPARE(Listing(dir->path()), QStringList{"drugs.dat"});
    // Placed last so that the checks above have already run for an ordinary user; only the trial
    // write needs root.
    if (::geteuid() != 0)
        QSKIP("only root can try writing as a second user");
    QCOMPARE(NobodyCanWrite(path), nobodyWrites);
}

// As root a change keeps the file's owner and group, whoever they are.
void TestSafeReplace::safeReplaceKeepsOwner() {
    if (::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    Make("file", path, 0640);
    // A file newly created by root would normally belong to root, so finding 65534 for both user
    // and group afterwards shows that they were carried over.
    QCOMPARE(::chown(QFile::encodeName(path), 65534, 65534), 0);
    std::string error;
    QVERIFY2(SafeReplace(Std(path), "A\r\n", error), error.c_str());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path), &st), 0);
    QCOMPARE(int(st.st_uid), 65534);
    QCOMPARE(int(st.st_gid), 65534);
    QCOMPARE(Bits(path), 0640);
}

// The name goes at once; what still has the file open reads it whole. A link goes, not the file
// it points to.
void TestSafeReplace::removeSoon() {
    Make("file", path, 0644);
    // Opened before the removal and not yet read, so the bytes compared below are fetched after
    // the name is gone. POSIX keeps the data until the last descriptor closes.
    QFile held(path);
    QVERIFY(held.open(QIODevice::ReadOnly));
    QVERIFY(RemoveSoon(Std(path)));
    QCOMPARE(Listing(dir->path()), QStringList{});
    QCOMPARE(held.readAll(), Content);

    const QString real = dir->filePath("real.dat");
    Make("file", real, 0644);
    QVERIFY(QFile::link("real.dat", path));
    QVERIFY(RemoveSoon(Std(path)));
    QCOMPARE(Listing(dir->path()), QStringList{"real.dat"});
    QCOMPARE(Bytes(real), Content);

    // Cleared first so that ENOENT can only come from this call. The path is missing because the
    // link was removed just above.
    errno = 0;
    QVERIFY(!RemoveSoon(Std(path)));
    QCOMPARE(errno, ENOENT);
}

// Supplies main with a core application and no GUI, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestSafeReplace)
#include "test_safereplace.moc"
