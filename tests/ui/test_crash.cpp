// SPDX-License-Identifier: GPL-3.0-or-later
// Changes of the data file killed at random points: whatever moment a copy of the program
// dies at, the file holds the old or the new content byte for byte, the next change is not
// kept waiting, nothing is left beside the file after it, and every version its history keeps
// is a whole file. And cut by a power cut: every state the disk can be left in, as the traced
// calls of a change say, holds the old or the new content, the new one only with the old one
// kept whole in the history.
#include "window_fixture.h"

#include "drugs/history_seams.h"
#include "platform/textfile.h"
#include "platform/textfile_seams.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <functional>
#include <map>
#include <optional>

namespace {

const QByteArray Stock = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";
const QByteArray Pethidine = "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n";
const QByteArray Ketamine = "ANALGESIC\r\nKetamine\r\n1\r\n10\r\n";

// The steps of a safe replace, which every change makes.
const QStringList ReplaceSteps = {"Create", "Permissions", "Write", "Sync", "Close", "Rename"};

// The calls strace names that change what a power cut leaves on the disk.
const char* const TracedCalls = "openat,open,creat,write,pwrite64,writev,pwritev,ftruncate,fsync,"
                                "fdatasync,rename,renameat,renameat2,unlink,unlinkat,link,linkat,"
                                "mkdir,mkdirat,close";

const QByteArray History = "drugs.dat.history/";

// A file's bytes as the disk holds them for certain, and the changes since its last sync,
// which a power cut keeps all, some, or part of, in order.
struct Inode {
    QByteArray durable, current;
    QList<std::function<void(QByteArray&, bool torn)>> pending;
};

// Entry -> inode, for the folder and the folders in it ("drugs.dat.history/x"); a folder is an
// entry of its own ("drugs.dat.history/", inode -1).
using Folder = std::map<QByteArray, int>;

// The disk as one folder and the folders in it see it, replayed call by call from a trace. Each
// folder's entries reach the disk in order, apart from the other folders', at its own sync.
class Disk {
public:
    Disk(const QByteArray& folder, const QByteArray& name, const QByteArray& bytes)
        : folder(folder + "/") {
        inodes.push_back({bytes, bytes, {}});
        durable[name] = 0;
        current = durable;
    }

    // One line of strace -xx -y; false where it cannot be read.
    bool Replay(const QByteArray& line) {
        static const QRegularExpression call(R"(^(\w+)\((.*)\)\s+=\s+(-?\d+))");
        const auto match = call.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            return line.startsWith("+++") || line.startsWith("---") || line.contains("<unfinished");
        const QString name = match.captured(1);
        const QStringList args = match.captured(2).split(", ");
        const int result = match.captured(3).toInt();
        if (result < 0)
            return true;
        const auto file = [&](int i) { return Decode(args.value(i)); };
        const auto fd = [&](int i) { return args.value(i).section('<', 0, 0).toInt(); };
        if (name == "openat" || name == "open") {
            const int at = name == "openat" ? 1 : 0;
            const QByteArray path = file(at);
            const QString flags = args.value(at + 1);
            if (flags.contains("O_TMPFILE") && path.startsWith(folder)) {
                open[result] = {int(inodes.size()), 0};
                inodes.push_back({});
            } else if (flags.contains("O_DIRECTORY") && (path + "/" == folder || path == folder)) {
                dirs[result] = "";
            } else if (flags.contains("O_DIRECTORY") && Entry(path + "/")) {
                dirs[result] = *Entry(path + "/");
            } else if (const auto entry = Entry(path)) {
                if (!current.contains(*entry)) {
                    inodes.push_back({});
                    Change(*entry,
                           [e = *entry, id = int(inodes.size()) - 1](Folder& f) { f[e] = id; });
                }
                open[result] = {current.at(*entry), 0};
                if (flags.contains("O_TRUNC"))
                    Write(current.at(*entry), [](QByteArray& b, bool) { b.clear(); });
            }
        } else if ((name == "write" || name == "pwrite64") && open.contains(fd(0))) {
            auto& [id, offset] = open[fd(0)];
            const QByteArray data = file(1).left(result);
            const qint64 at = name == "write" ? offset : args.value(3).toLongLong();
            offset = at + result;
            Write(id, [data, at](QByteArray& b, bool torn) {
                // Torn: the size came to the disk, the bytes did not.
                const QByteArray bytes = torn ? QByteArray(data.size(), '\0') : data;
                if (b.size() < at + bytes.size())
                    b.resize(at + bytes.size(), '\0');
                b.replace(at, bytes.size(), bytes);
            });
        } else if (name == "ftruncate" && open.contains(fd(0))) {
            const qint64 length = args.value(1).toLongLong();
            Write(open[fd(0)].first, [length](QByteArray& b, bool) { b.resize(length, '\0'); });
        } else if ((name == "fsync" || name == "fdatasync") && dirs.contains(fd(0))) {
            for (const auto& change : pending[dirs[fd(0)]])
                change(durable);
            pending.remove(dirs[fd(0)]);
        } else if ((name == "fsync" || name == "fdatasync") && open.contains(fd(0))) {
            const int id = open[fd(0)].first;
            inodes[id].durable = inodes[id].current;
            inodes[id].pending.clear();
        } else if (name == "rename" && Entry(file(0)) && Entry(file(1))) {
            const QByteArray from = *Entry(file(0)), to = *Entry(file(1));
            Change(to, [from, to](Folder& f) {
                if (f.contains(from))
                    f[to] = f.at(from);
                f.erase(from);
            });
        } else if (name == "unlink" && Entry(file(0))) {
            Change(*Entry(file(0)), [entry = *Entry(file(0))](Folder& f) { f.erase(entry); });
        } else if (name == "mkdir" && Entry(file(0) + "/")) {
            Change(*Entry(file(0) + "/"),
                   [entry = *Entry(file(0) + "/")](Folder& f) { f[entry] = -1; });
        } else if (name == "link" && Entry(file(0)) && Entry(file(1))) {
            const QByteArray from = *Entry(file(0)), to = *Entry(file(1));
            if (current.contains(from))
                Change(to, [to, id = current.at(from)](Folder& f) { f[to] = id; });
        } else if (name == "linkat" && Entry(file(3))) {
            const int from = file(1).mid(QByteArray("/proc/self/fd/").size()).toInt();
            if (open.contains(from))
                Change(*Entry(file(3)), [entry = *Entry(file(3)),
                                         id = open[from].first](Folder& f) { f[entry] = id; });
        } else if (name == "close") {
            open.remove(fd(0));
            dirs.remove(fd(0));
        }
        return true;
    }

    // What a power cut now can leave: each folder's entries as far as some of its changes
    // since its last sync came to the disk, an entry of a folder that did not come left out.
    QList<Folder> Entries() const {
        QList<Folder> states{durable};
        for (auto dir = pending.begin(); dir != pending.end(); ++dir) {
            QList<Folder> more;
            for (const Folder& state : states) {
                Folder seen = state;
                more << seen;
                for (const auto& change : dir.value()) {
                    change(seen);
                    more << seen;
                }
            }
            states = more;
        }
        for (Folder& state : states)
            for (auto at = state.begin(); at != state.end();) {
                const qsizetype slash = at->first.indexOf('/');
                if (slash >= 0 && slash + 1 < at->first.size() &&
                    !state.contains(at->first.left(slash + 1)))
                    at = state.erase(at);
                else
                    ++at;
            }
        return states;
    }

    // Each state a file's bytes can be in after a power cut.
    QSet<QByteArray> Bytes(int id) const {
        const Inode& inode = inodes[size_t(id)];
        QByteArray bytes = inode.durable;
        QSet<QByteArray> states{bytes};
        for (const auto& change : inode.pending) {
            for (const bool torn : {true, false}) {
                QByteArray partly = bytes;
                change(partly, torn);
                states << partly;
            }
            change(bytes, false);
        }
        return states;
    }

    // What a power cut now can leave under name: absent, or each state its file's bytes can be
    // in.
    QSet<QByteArray> States(const QByteArray& name) const {
        QSet<QByteArray> states;
        for (const Folder& seen : Entries())
            states += seen.contains(name) ? Bytes(seen.at(name)) : QSet<QByteArray>{"<missing>"};
        return states;
    }

private:
    static QByteArray Decode(const QString& token) {
        QByteArray out;
        const QByteArray text = token.toLatin1();
        const qsizetype start = text.indexOf('"') >= 0 ? text.indexOf('"') : text.indexOf('<');
        for (qsizetype i = start + 1; i + 3 < text.size() && text[i] == '\\' && text[i + 1] == 'x';
             i += 4)
            out += char(text.mid(i + 2, 2).toInt(nullptr, 16));
        return out;
    }
    // The entry a path is in the folder or a folder in it ("x/" for the folder x), or none.
    std::optional<QByteArray> Entry(const QByteArray& path) const {
        if (!path.startsWith(folder))
            return std::nullopt;
        const QByteArray entry = path.mid(folder.size());
        if (entry.isEmpty() || entry.startsWith('/') || entry.count('/') > 1)
            return std::nullopt;
        return entry;
    }
    // The folder an entry's name is written in: "" for the folder's own, "x/" for x's.
    static QByteArray DirOf(const QByteArray& entry) {
        const qsizetype slash = entry.indexOf('/');
        return slash < 0 || slash == entry.size() - 1 ? QByteArray() : entry.left(slash + 1);
    }
    void Change(const QByteArray& entry, std::function<void(Folder&)> change) {
        change(current);
        pending[DirOf(entry)] << std::move(change);
    }
    void Write(int id, const std::function<void(QByteArray&, bool)>& change) {
        change(inodes[size_t(id)].current, false);
        inodes[size_t(id)].pending << change;
    }

    QByteArray folder;
    std::vector<Inode> inodes;
    Folder durable, current;
    QMap<QByteArray, QList<std::function<void(Folder&)>>> pending; // by folder
    QHash<int, std::pair<int, qint64>> open;                       // descriptor -> inode, offset
    QHash<int, QByteArray> dirs;                                   // descriptor -> folder
};

// The versions the history holds in a state of the folder, each as all the bytes it can have.
QList<QSet<QByteArray>> Kept(const Disk& disk, const Folder& seen) {
    QList<QSet<QByteArray>> kept;
    for (const auto& [entry, id] : seen)
        if (entry.startsWith(History) && entry.size() > History.size() &&
            !entry.mid(History.size()).startsWith('.'))
            kept << disk.Bytes(id);
    return kept;
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT

private slots:
    void killedChangeLeavesOldOrNewFile_data();
    void killedChangeLeavesOldOrNewFile();
    void powerCutLeavesOldOrNewFile_data();
    void powerCutLeavesOldOrNewFile();
};

void TestCrash::killedChangeLeavesOldOrNewFile_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("trials");
    QTest::addColumn<bool>("links");

    const struct {
        const char* name;
        const char* action;
        QByteArray before;
        QByteArray after;
        QStringList steps;
    } changes[] = {
        {"overwrite", "overwrite", Stock,
         "ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\n"
         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n",
         ReplaceSteps},
        {"delete", "delete", Stock,
         "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n",
         ReplaceSteps},
        {"append", "add", Stock, Stock + Pethidine, ReplaceSteps},
        {"append after Ctrl-Z", "add", Stock + "\x1a", Stock + Pethidine + "\x1a", ReplaceSteps},
    };
    // At each step a few times, and anywhere in the change many times.
    for (const auto& change : changes) {
        for (const QString& step : change.steps)
            QTest::addRow("%s, at %s", change.name, qPrintable(step))
                << change.action << change.before << change.after << step << 8 << true;
        QTest::addRow("%s, anywhere", change.name)
            << change.action << change.before << change.after << "anywhere" << 20 << true;
    }
    // Where the file system has no hard links, the version kept is a copy written first.
    QTest::addRow("overwrite, no hard links, anywhere")
        << QString("overwrite") << changes[0].before << changes[0].after << "anywhere" << 20
        << false;
}

void TestCrash::killedChangeLeavesOldOrNewFile() {
    QFETCH(QString, action);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, step);
    QFETCH(int, trials);
    QFETCH(bool, links);

    const quint32 seed = QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    int leftOld = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const QString where = QString("trial %1 of seed %2").arg(trial).arg(seed);
        WindowFixture fixture;
        fixture.UseDataFile(before);
        // The killed copy's own temporary folder goes with the fixture's.
        QVERIFY(QDir().mkpath(fixture.Path("copy-tmp")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", fixture.Path("copy-tmp"));
        if (!links)
            environment.insert("STORE_COPY_NO_HARD_LINKS", "1");

        QProcess copy;
        copy.setProcessEnvironment(environment);
        copy.start(QCoreApplication::applicationDirPath() + "/store_copy",
                   {"crash", fixture.Path("drugs.dat"), action, step == "anywhere" ? "" : step});
        QVERIFY2(copy.waitForReadyRead(20000), qPrintable(where));
        QCOMPARE(copy.readLine(), QByteArray("ready\n"));
        copy.write("go\n");
        QVERIFY(copy.waitForBytesWritten(5000));
        if (step == "anywhere") {
            QThread::usleep(random.bounded(25000));
        } else {
            QVERIFY2(copy.waitForReadyRead(10000), qPrintable(where + ": the step never came"));
            QCOMPARE(copy.readLine(), QByteArray("at\n"));
            QThread::usleep(random.bounded(4000));
        }
        copy.kill();
        QVERIFY(copy.waitForFinished(10000));

        const QByteArray left = fixture.ReadFile("drugs.dat");
        QVERIFY2(left == before || left == after,
                 qPrintable(where + ": " + left.toPercentEncoding()));
        leftOld += left == before;

        // The next change, by a copy started afterwards, waits at most the usual time; on the
        // same file system, with hard links or without them.
        SetLockWait(-1);
        SetHardLinks(links);
        TForm1* form = fixture.Start();
        WindowFixture::Type(form->NewDrug, "Ketamine");
        WindowFixture::Type(form->MgPerKgEdit, "1");
        WindowFixture::Type(form->MgPerMlEdit, "10");
        QTest::mouseClick(form->AddToListButton, Qt::LeftButton);
        QVERIFY2(fixture.Seen().isEmpty(), qPrintable(where + ": " + fixture.Seen().join("; ")));
        const QByteArray expected =
            left.endsWith('\x1a') ? left.chopped(1) + Ketamine + "\x1a" : left + Ketamine;
        QCOMPARE(fixture.ReadFile("drugs.dat"), expected);
        QVERIFY2(fixture.Folder() == QStringList{"drugs.dat"},
                 qPrintable(where + ": " + fixture.Folder().join(", ")));
        // Every version kept is a whole file: the one the next change replaced, and the old one
        // where the killed change had put the new in place; nothing half-written beside them.
        const QDir history(fixture.Path("drugs.dat.history"));
        QList<QByteArray> kept;
        for (const QString& name : history.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            kept << fixture.ReadFile("drugs.dat.history/" + name);
        const QList<QByteArray> expectedKept =
            left == after ? QList<QByteArray>{before, left} : QList<QByteArray>{left};
        QStringList which;
        for (const QByteArray& version : kept)
            which << (version == before ? "old" : version == after ? "new" : "other");
        QVERIFY2(kept == expectedKept,
                 qPrintable(where + ": versions kept: " + which.join(", ") + "; the file left is " +
                            (left == before ? "old" : "new")));
        QVERIFY2(fixture.Problems().isEmpty(), qPrintable(fixture.Problems()));
    }
    SetHardLinks(true);
    qInfo("%d trials: %d left the old file, %d the new one", trials, leftOld, trials - leftOld);
}

void TestCrash::powerCutLeavesOldOrNewFile_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("links");

    const QByteArray overwritten = "ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\n"
                                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";
    QTest::newRow("add") << QString("add") << Stock << Stock + Pethidine << true;
    QTest::newRow("add after Ctrl-Z")
        << QString("add") << Stock + "\x1a" << Stock + Pethidine + "\x1a" << true;
    QTest::newRow("overwrite") << QString("overwrite") << Stock << overwritten << true;
    QTest::newRow("delete") << QString("delete") << Stock
                            << QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                          "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n")
                            << true;
    // The version kept is then a copy of its own, written beside it first.
    QTest::newRow("overwrite, no hard links")
        << QString("overwrite") << Stock << overwritten << false;
}

// The change's calls as strace saw them, replayed: after each, the disk as a power cut would
// leave it, with whatever no sync had made sure of kept, partly kept or lost.
void TestCrash::powerCutLeavesOldOrNewFile() {
    QFETCH(QString, action);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, links);

    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        QSKIP("strace is not installed (tools/setup.sh installs it): the calls cannot be traced");
    WindowFixture fixture;
    fixture.UseDataFile(before);
    const QString log = fixture.Path("calls.log");
    QProcess copy;
    // The leak check of a sanitizer build cannot work under ptrace.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    if (!links)
        environment.insert("STORE_COPY_NO_HARD_LINKS", "1");
    copy.setProcessEnvironment(environment);
    copy.start(strace,
               {"-o", log, "-xx", "-y", "-s", "1000000", "-e", QString("trace=") + TracedCalls,
                QCoreApplication::applicationDirPath() + "/store_copy", "crash",
                fixture.Path("drugs.dat"), action, ""});
    if (!copy.waitForReadyRead(20000))
        QSKIP(qPrintable("strace cannot trace here: " + copy.readAllStandardError()));
    QCOMPARE(copy.readLine(), QByteArray("ready\n"));
    copy.write("go\n");
    QVERIFY(copy.waitForFinished(20000));
    QVERIFY2(copy.exitCode() == 0, copy.readAllStandardError().constData());
    QCOMPARE(fixture.ReadFile("drugs.dat"), after);

    QFile calls(log);
    QVERIFY(calls.open(QIODevice::ReadOnly));
    Disk disk(QFile::encodeName(QFileInfo(fixture.Path("drugs.dat")).absolutePath()), "drugs.dat",
              before);
    int replayed = 0, checked = 0;
    QSet<QByteArray> all;
    while (!calls.atEnd()) {
        const QByteArray line = calls.readLine().trimmed();
        QVERIFY2(disk.Replay(line), line.constData());
        ++replayed;
        for (const Folder& seen : disk.Entries()) {
            const QList<QSet<QByteArray>> kept = Kept(disk, seen);
            // A version kept is the old file, whole, however far the rest came.
            for (const QSet<QByteArray>& version : kept)
                QVERIFY2(version == QSet<QByteArray>{before},
                         qPrintable("after " + line.left(120) + ": a version kept in part"));
            const QSet<QByteArray> states = seen.contains("drugs.dat")
                                                ? disk.Bytes(seen.at("drugs.dat"))
                                                : QSet<QByteArray>{"<missing>"};
            for (const QByteArray& state : states) {
                QVERIFY2(state == before || state == after,
                         qPrintable("after " + line.left(120) + ": " + state.toPercentEncoding()));
                // Never the new file without the old one kept.
                QVERIFY2(state == before || !kept.isEmpty(),
                         qPrintable("after " + line.left(120) + ": the old file is not kept"));
                all << state;
                ++checked;
            }
        }
    }
    // The trace did reach the new file, and the state before it.
    QCOMPARE(all, (QSet<QByteArray>{before, after}));
    const QStringList kept =
        QDir(fixture.Path("drugs.dat.history")).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(fixture.ReadFile("drugs.dat.history/" + kept.first()), before);
    qInfo("%d calls replayed, %d states after them checked", replayed, checked);
}

QTEST_MAIN(TestCrash)
#include "test_crash.moc"
