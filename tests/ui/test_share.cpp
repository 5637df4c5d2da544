// SPDX-License-Identifier: GPL-3.0-or-later
// The data file on a real SMB share: Samba's smbd on the loopback address of a network
// namespace that the test makes, two workstations that mount it through smbnetfs (FUSE), each
// with its own host name, machine id and boot id (tests/ui/share.sh). Where the machine does
// not allow namespaces or FUSE, or the programs are missing, the test says so and skips.
#include "window_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <unistd.h>

namespace {

// Six analgesics and an antibiotic; the deleting workstation takes the first five.
QByteArray Drug(const QByteArray& header, const QByteArray& name, const QByteArray& mgPerKg,
                const QByteArray& mgPerMl) {
    return header + "\r\n" + name + "\r\n" + mgPerKg + "\r\n" + mgPerMl + "\r\n";
}
QByteArray Stock() {
    QByteArray bytes;
    for (int i = 1; i <= 5; ++i)
        bytes += Drug("ANALGESIC", "Gone" + QByteArray::number(i), "1", "10");
    return bytes + Drug("ANTIBIOTIC", "Cefalexin", "15", "50") +
           Drug("ANALGESIC", "Methadone", "0.3", "10");
}

void Put(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

} // namespace

class TestShare : public QObject {
    Q_OBJECT
    QString why;
    std::unique_ptr<QTemporaryDir> dir;

    QString Path(const QString& name) const { return dir->filePath(name); }
    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The server's configuration, its user, and each workstation's client configuration.
    void Prepare() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        for (const char* folder : {"share", "lock", "state", "cache", "run", "private", "ncalrpc",
                                   "ws1/mnt", "ws1/.smb", "ws2/mnt", "ws2/.smb"})
            QVERIFY(QDir(dir->path()).mkpath(folder));
        Put(Path("smb.conf"), QString("[global]\n"
                                      "  interfaces = 127.0.0.1\n"
                                      "  bind interfaces only = yes\n"
                                      "  disable netbios = yes\n"
                                      "  smb ports = 445\n"
                                      "  server role = standalone server\n"
                                      "  lock directory = %1/lock\n"
                                      "  state directory = %1/state\n"
                                      "  cache directory = %1/cache\n"
                                      "  pid directory = %1/run\n"
                                      "  private dir = %1/private\n"
                                      "  ncalrpc dir = %1/ncalrpc\n"
                                      "  passdb backend = tdbsam:%1/private/passdb.tdb\n"
                                      "  log file = %1/smbd.%m.log\n"
                                      "  load printers = no\n"
                                      "  printing = bsd\n"
                                      "  printcap name = /dev/null\n"
                                      "  disable spoolss = yes\n"
                                      "[practice]\n"
                                      "  path = %1/share\n"
                                      "  read only = no\n")
                                  .arg(dir->path())
                                  .toUtf8());
        QProcess user;
        user.start("smbpasswd", {"-c", Path("smb.conf"), "-s", "-a", "root"});
        user.write("practice\npractice\n");
        user.closeWriteChannel();
        QVERIFY(user.waitForFinished(20000));
        QVERIFY2(user.exitCode() == 0, user.readAllStandardError().constData());
        for (const QString ws : {"ws1", "ws2"}) {
            Put(Path(ws + "/.smb/smb.conf"), "[global]\n  client min protocol = SMB2\n");
            Put(Path(ws + "/.smb/smbnetfs.conf"),
                "auth \"root\" \"practice\"\nsmb_query_browsers \"false\"\n",
                QFile::ReadOwner | QFile::WriteOwner);
            Put(Path(ws + "/machine-id"),
                QCryptographicHash::hash(ws.toUtf8(), QCryptographicHash::Md5).toHex() + "\n");
            Put(Path(ws + "/boot_id"),
                QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "\n");
        }
        Put(Path("share/drugs.dat"), Stock());
    }

    // Runs a scenario of share.sh in a network and mount namespace of its own.
    void Run(const QString& scenario) {
        QProcess world;
        world.setProcessChannelMode(QProcess::MergedChannels);
        world.start("unshare",
                    {"--net", "--mount", "--fork", "sh", PELLARIN_SHARE_SCRIPT, dir->path(),
                     QCoreApplication::applicationDirPath() + "/store_copy", scenario});
        QVERIFY(world.waitForFinished(240000));
        const QByteArray said = world.readAll();
        QVERIFY2(world.exitCode() == 0, said.constData());
        for (const QString ws : {"ws1", "ws2"})
            QVERIFY2(Read(ws + "/rc") == "0\n",
                     qPrintable(ws + " ended with " + Read(ws + "/rc") + ": " + Read(ws + "/err")));
    }

private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            why = "namespaces, mounts and Samba's server need root";
        else if (!QFile::exists("/dev/fuse"))
            why = "there is no /dev/fuse for smbnetfs";
        for (const char* program :
             {"smbd", "smbpasswd", "smbnetfs", "fusermount3", "unshare", "ip", "ss", "mkfifo"})
            if (why.isEmpty() && QStandardPaths::findExecutable(program).isEmpty())
                why = QString(program) + " is not installed (tools/setup.sh installs it)";
        if (why.isEmpty() &&
            QProcess::execute("unshare", {"--net", "--mount", "--uts", "--fork", "true"}) != 0)
            why = "this machine does not allow network, mount and UTS namespaces";
        if (!why.isEmpty())
            QSKIP(qPrintable("no SMB share can be made here: " + why));
    }

    // One workstation adds while the other deletes: every change is made, none is refused, and
    // no lock file, guard or new copy is left on the share, only the journal and history.
    void addAndDeleteAtOnce() {
        Prepare();
        Run("atonce");
        QByteArray expected = Stock().mid(Drug("ANALGESIC", "Gone1", "1", "10").size() * 5);
        for (int i = 1; i <= 15; ++i)
            expected += Drug("SEDATIVE", "Wsa" + QByteArray::number(i).rightJustified(3, '0'),
                             QByteArray::number(i), "2.5");
        QCOMPARE(Read("share/drugs.dat"), expected);
        QCOMPARE(
            QDir(Path("share"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{"drugs.dat", "drugs.dat.history", "drugs.journal"}));
    }

    // Nothing of a change made through another workstation's mount reaches this one's kernel:
    // the lists follow it all the same, within 5 s.
    void listsFollowAnotherWorkstation() {
        Prepare();
        Run("follow");
        static const QRegularExpression after("listed after (\\d+) ms");
        const auto match = after.match(QString::fromUtf8(Read("ws2/out")));
        QVERIFY2(match.hasMatch(), Read("ws2/out").constData());
        QVERIFY2(match.captured(1).toInt() < 5000, qPrintable(match.captured(0)));
        qInfo("%s", qPrintable(match.captured(0)));
        QCOMPARE(
            QDir(Path("share"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{"drugs.dat", "drugs.dat.history", "drugs.journal"}));
    }
};

QTEST_MAIN(TestShare)
#include "test_share.moc"
