// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/history.h"
#include "drugs/history_seams.h"
#include "drugs/journal.h"
#include "drugs/ratefile.h"
#include "platform/stamp.h"
#include "platform/stamp_seams.h"
#include "platform/textfile_seams.h"
#include "table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

namespace {

// Tests how storing, removing and restoring drugs keeps the replaced drug list in a folder beside
// the data file and adds rows to a journal. Before each test init() writes this list into an
// emptied folder and sets a clock that moves on one second per reading, so version names and
// journal times can be compared literally. A plain change reads the clock twice, first for the
// version's name and then for the journal. The tests then read the files back, or compare two
// lists with Differences(), which the journal's rows must agree with.
const QByteArray Stock = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";
// The journal's first line. Its 17 columns, counted from 0, are what changeSaysWhatTheFilesShow()
// picks cells by: event 3, drug 8, category 9, new values 10 and 11, old values 15 and 16. A
// column put in or moved here needs those numbers changed too.
const QByteArray Header =
    "Time\tWorkstation\tUser\tEvent\tPatient\tOwner or record\tSpecies\tPage\t"
    "Drug\tCategory\tmg/kg\tmg/ml\tWeight kg\tDose or drip rate\t"
    "Warning or note\tOld mg/kg\tOld mg/ml\r\n";

// The marker keeps a file that cannot be opened apart from an empty one, which would give no bytes
// either.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes over the file in place, so an existing file keeps its inode; the code under test puts a
// new file there instead. The Qt Test macros return from the function they stand in, so this must
// stay void.
void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

std::string Std(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Two paths with the same number on one file system are one file under two names, which is how the
// tests tell a hard link from a copy. A path that cannot be read gives 0.
ino_t Inode(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// 2025-03-04 10:11:12 at an hour ahead of UTC, and each moment asked for a second later.
QDateTime Moment(int seconds) {
    // The offset of 3600 seconds makes local and UTC times differ, so a mix-up shows: 10:11:12
    // here is 09:11:12 in a version's name.
    return QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12), QTimeZone(3600)).addSecs(seconds);
}

struct Change {
    const char* kind;
    size_t category;
    std::string name;
    std::string mgPerKg, mgPerMl, oldMgPerKg, oldMgPerMl;
};

// Puts each change on one line, such as "changed ANALGESIC Morphine 0.2/10 -> 0.5/20", so that a
// failed comparison can be read. An added drug has no old values and a deleted one no new ones,
// which leaves a bare "/" on that side.
QStringList Listed(const std::vector<DrugChange>& changes) {
    QStringList listed;
    for (const DrugChange& change : changes)
        listed << QString::fromStdString(
            std::string(change.kind == DrugChange::Added     ? "added "
                        : change.kind == DrugChange::Changed ? "changed "
                                                             : "deleted ") +
            std::string(RateFormat::Headers[change.category]) + " " + change.name + " " +
            change.oldMgPerKg + "/" + change.oldMgPerMl + " -> " + change.mgPerKg + "/" +
            change.mgPerMl);
    return listed;
}

} // namespace

// The helpers below all work on one data file, drugs.dat, in a temporary folder; its history
// folder and journal lie beside it. Expected times follow from how often the code reads the clock,
// so an added or dropped reading shifts the names and rows of many tests.
class TestHistory : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Seconds the next reading of the clock lies after 10:11:12.
    int tick = 0;
    QString Path(const QString& name) const { return dir.filePath(name); }
    std::string DataFile() const { return Std(Path("drugs.dat")); }
    // Oldest first, as the names are UTC times of a fixed width and sort by time. Hidden files are
    // listed too, so an unfinished .part file left behind makes a comparison fail. Without a
    // history folder the list is empty.
    QStringList Versions() const {
        return QDir(Path("drugs.dat.history")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Stores into category 0, ANALGESIC. A name already listed there is overwritten and a new one
    // is added; the values are handed over through a callback.
    ChangeResult Store(const std::string& name, const std::string& mgPerKg,
                       const std::string& mgPerMl) {
        return StoreDrug(DataFile(), 0, name, [&] { return RateValues{mgPerKg, mgPerMl}; });
    }

private slots:
    // The folder itself goes with its contents, so it has to be made again before the list is
    // written. Without this a test would find the versions and journal of the one before, and the
    // count of versions would be wrong.
    void init() {
        QDir(dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir.path()));
        tick = 0;
        // The first reading gives 10:11:12 and each one after it a second more.
        SetStampClock([this] { return Moment(tick++); });
        SetStampNames("ward-3", "anna");
        SetHardLinks(true);
        Put(Path("drugs.dat"), Stock);
    }
    // What is set through these functions outlasts a test. Qt Test calls this after a failed test
    // as well, so a write fault or a clock set by one test does not reach the next, and no clock
    // is left holding this object.
    void cleanup() {
        SetStampClock(nullptr);
        SetStampNames("", "");
        SetWriteFault(nullptr);
        SetHardLinks(true);
    }

    void differences_data() {
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<QByteArray>("newer");
        QTest::addColumn<QStringList>("changes");
        Row("the same", Stock, Stock, QStringList{});
        Row("a drug added", Stock, Stock + "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n",
            QStringList{"added SEDATIVE Diazepam / -> 0.5/5"});
        // Joins what stands before the ANTIBIOTIC record to what follows it, which cuts out
        // Cefalexin alone.
        Row("a drug deleted", Stock,
            Stock.left(Stock.indexOf("ANTIBIOTIC")) +
                Stock.mid(Stock.indexOf("ANALGESIC\r\nMethadone")),
            QStringList{"deleted ANTIBIOTIC Cefalexin 15/50 -> /"});
        // The replacement works on a copy, as replace() changes the array it is called on. "0.2"
        // followed by "10" stands in Morphine's record only.
        Row("its values changed", Stock, QByteArray(Stock).replace("0.2\r\n10", "0.5\r\n20"),
            QStringList{"changed ANALGESIC Morphine 0.2/10 -> 0.5/20"});
        // Not what the file's lines look like, but which drugs hold which values.
        Row("moved, a comma for the point, blank lines", Stock,
            QByteArray("\r\nANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n\r\nANALGESIC\r\n Morphine \r\n"
                       "0.2\r\n10\r\nANTIBIOTIC\r\nCefalexin\r\n15\r\n50"),
            QStringList{});
        // The category is part of what makes a drug the same one, so a move is a deletion and an
        // addition, told in that order.
        Row("moved to another list", Stock,
            QByteArray(Stock).replace("ANTIBIOTIC\r\nCefalexin", "STEROID\r\nCefalexin"),
            QStringList{"deleted ANTIBIOTIC Cefalexin 15/50 -> /",
                        "added STEROID Cefalexin / -> 15/50"});
        // A drug listed twice: the record that kept its values is the same one.
        Row("the first of two deleted", "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n" + Stock, Stock,
            QStringList{"deleted ANALGESIC Morphine 0.2/10 -> /"});
        // The record still at 0.1/1 is paired with itself first. That leaves 0.2/10 to pair with
        // 0.4/10, so one change is told and not two.
        Row("the second of two changed", "ANALGESIC\r\nMorphine\r\n0.1\r\n1\r\n" + Stock,
            "ANALGESIC\r\nMorphine\r\n0.1\r\n1\r\n" +
                QByteArray(Stock).replace("0.2\r\n10", "0.4\r\n10"),
            QStringList{"changed ANALGESIC Morphine 0.2/10 -> 0.4/10"});
        // The value that was cut off is told as empty; the drug is not passed over.
        Row("a record cut short", Stock, Stock + "SEDATIVE\r\nDiazepam\r\n0.5",
            QStringList{"added SEDATIVE Diazepam / -> 0.5/"});
        // A file that is no drug list counts as an empty one, so every drug of the newer file is
        // added. The length is given because the bytes hold zeros, at the first of which a plain
        // string would end.
        Row("no drug list before", QByteArray("\xff\xfeU\0T\0F", 7), Stock,
            QStringList{"added ANALGESIC Morphine / -> 0.2/10",
                        "added ANTIBIOTIC Cefalexin / -> 15/50",
                        "added ANALGESIC Methadone / -> 0.3/10"});
    }
    void differences() {
        QFETCH(QByteArray, older);
        QFETCH(QByteArray, newer);
        Put(Path("older.dat"), older);
        Put(Path("newer.dat"), newer);
        QTEST(Listed(Differences(Std(Path("older.dat")), Std(Path("newer.dat")))), "changes");
    }

    void described_data() {
        QTest::addColumn<QByteArray>("newer");
        QTest::addColumn<QString>("words");
        Row("nothing", Stock, "no drug added, changed or deleted");
        Row("added", Stock + "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n",
            "Diazepam added to SEDATIVE (0.5 mg/kg, 5 mg/ml)");
        Row("mg/kg changed", QByteArray(Stock).replace("0.2\r\n10", "0.5\r\n10"),
            "Morphine in ANALGESIC: mg/kg 0.2 to 0.5");
        // Only values that differ are named, mg/kg before mg/ml; the rows on either side change
        // one of them and leave the other out.
        Row("both changed", QByteArray(Stock).replace("0.2\r\n10", "0.5\r\n20"),
            "Morphine in ANALGESIC: mg/kg 0.2 to 0.5, mg/ml 10 to 20");
        Row("mg/ml changed", QByteArray(Stock).replace("0.2\r\n10", "0.2\r\n20"),
            "Morphine in ANALGESIC: mg/ml 10 to 20");
        Row("deleted", QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"),
            "Cefalexin deleted from ANTIBIOTIC (15 mg/kg, 50 mg/ml); Methadone deleted from "
            "ANALGESIC (0.3 mg/kg, 10 mg/ml)");
        // Three deletions and one addition make four changes: the first three are spelled out and
        // the rest only counted.
        Row("many, a name in Windows-1252", QByteArray("SEDATIVE\r\nD\xe9tomidine\r\n1\r\n2\r\n"),
            "Morphine deleted from ANALGESIC (0.2 mg/kg, 10 mg/ml); Cefalexin deleted from "
            "ANTIBIOTIC (15 mg/kg, 50 mg/ml); Methadone deleted from ANALGESIC (0.3 mg/kg, 10 "
            "mg/ml); and 1 more");
    }
    void described() {
        QFETCH(QByteArray, newer);
        Put(Path("newer.dat"), newer);
        // The older side is the Stock list that init() wrote to drugs.dat.
        QTEST(QString::fromStdString(Described(Differences(DataFile(), Std(Path("newer.dat"))))),
              "words");
    }

    // The old file itself stays in the history: no copy of its bytes is made.
    // A change tells the journal what it did without comparing files; that must be what
    // comparing the version it replaced with the file it wrote finds.
    void changeSaysWhatTheFilesShow_data() {
        QTest::addColumn<QByteArray>("file");
        // Words parted by single spaces: the verb, "second" where the second record of that name
        // is meant, the name, then mg/kg and mg/ml unless it is a delete.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("changes");
        const QByteArray twice = "ANALGESIC\r\nMorphine\r\n0.1\r\n1\r\n" + Stock;
        Row("an add", Stock, "add Pethidine 3 50",
            QStringList{"added ANALGESIC Pethidine / -> 3/50"});
        // The list ends in the middle of a record. The new drug must not be read as that record's
        // missing value, and Fentanyl, cut short in both files, must not be told as a change.
        Row("an add after a record cut short", Stock + "ANALGESIC\r\nFentanyl\r\n0.005",
            "add Pethidine 3 50", QStringList{"added ANALGESIC Pethidine / -> 3/50"});
        Row("an overwrite", Stock, "overwrite Morphine 0.5 20",
            QStringList{"changed ANALGESIC Morphine 0.2/10 -> 0.5/20"});
        // Spaces around a name do not hide it from the overwrite, and the old value is told
        // without its own.
        Row("an overwrite of a name with spaces around it",
            QByteArray(Stock).replace("Morphine\r\n0.2", " Morphine \r\n 0.2 "),
            "overwrite Morphine 0.5 20",
            QStringList{"changed ANALGESIC Morphine 0.2/10 -> 0.5/20"});
        // The lists hold the same values, yet the test still expects one version to be kept, with
        // no drug's row in the journal.
        Row("an overwrite with the values it had", Stock, "overwrite Morphine 0.2 10",
            QStringList{});
        Row("the second of two overwritten", twice, "overwrite second Morphine 0.4 10",
            QStringList{"changed ANALGESIC Morphine 0.2/10 -> 0.4/10"});
        // Afterwards both records read 0.1/1. The change must still be told as 0.2/10 to 0.1/1,
        // the record that was really overwritten.
        Row("the second of two given the first's values", twice, "overwrite second Morphine 0.1 1",
            QStringList{"changed ANALGESIC Morphine 0.2/10 -> 0.1/1"});
        Row("a delete", Stock, "delete Methadone",
            QStringList{"deleted ANALGESIC Methadone 0.3/10 -> /"});
        // One delete takes out both records of the name, told in the file's order, and keeps one
        // version for the two.
        Row("a delete of a name listed twice", twice, "delete Morphine",
            (QStringList{"deleted ANALGESIC Morphine 0.1/1 -> /",
                         "deleted ANALGESIC Morphine 0.2/10 -> /"}));
    }
    void changeSaysWhatTheFilesShow() {
        QFETCH(QByteArray, file);
        QFETCH(QString, action);
        QFETCH(QStringList, changes);
        Put(Path("drugs.dat"), file);
        const QStringList words = action.split(' ');
        // The extra word moves the name and the values one place on, hence the two sets of indices
        // below.
        const bool second = words[1] == "second";
        const std::string name = Std(words[second ? 2 : 1]);
        const ChangeResult result =
            words[0] == "delete"
                ? RemoveDrug(DataFile(), 0, name)
                : StoreDrug(
                      DataFile(), 0, name,
                      [&] {
                          return RateValues{Std(words[second ? 3 : 2]), Std(words[second ? 4 : 3])};
                      },
                      second ? 1 : 0);
        // The last argument picks among records of the same name, counted from 0: 1 is the second.
        QCOMPARE(result.error, "");
        // Exactly one version, so that the one compared below is surely the list this change
        // replaced.
        QCOMPARE(Versions().size(), 1);
        const std::string kept = Std(Path("drugs.dat.history/" + Versions()[0]));
        QCOMPARE(Listed(Differences(kept, DataFile())), changes);

        // The journal's rows, in the same words.
        QStringList journal;
        const QList<QByteArray> lines = Bytes(Path("drugs.journal")).split('\n');
        // Starts at 1 to pass over the header. The piece after the last line end is empty and has
        // a single cell, so the count of 17 drops it.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> cells = QByteArray(lines[i]).replace("\r", "").split('\t');
            if (cells.size() < 17 || cells[3] == "List changed")
                continue;
            // Builds the wording of Listed() from the cells. A delete leaves cells 10 and 11 empty
            // and an add leaves 15 and 16 empty, which gives the same bare "/".
            journal << QString(cells[3] == "Drug added"       ? "added "
                               : cells[3] == "Values changed" ? "changed "
                                                              : "deleted ") +
                           cells[9] + " " + cells[8] + " " + cells[15] + "/" + cells[16] + " -> " +
                           cells[10] + "/" + cells[11];
        }
        QCOMPARE(journal, changes);
    }

    void changeKeepsTheVersionItReplaces() {
        // Read before the change, since afterwards the path leads to the new file. The version
        // must then have this very number: the old file under another name.
        const ino_t before = Inode(Path("drugs.dat"));
        const ChangeResult result = Store("Morphine", "0.5", "20");
        QCOMPARE(result.outcome, ChangeResult::Overwritten);
        QCOMPARE(result.error, "");
        // The clock's first reading, in UTC. The journal row below has the second one, in local
        // time with its offset.
        QCOMPARE(Versions(), QStringList{"20250304T091112.000Z.dat"});
        QCOMPARE(Bytes(Path("drugs.dat.history/20250304T091112.000Z.dat")), Stock);
        QCOMPARE(Inode(Path("drugs.dat.history/20250304T091112.000Z.dat")), before);
        QCOMPARE(Bytes(Path("drugs.journal")),
                 Header + "2025-03-04T10:11:13+01:00\tward-3\tanna\tValues changed\t\t\t\t\t"
                          "Morphine\tANALGESIC\t0.5\t20\t\t\t\t0.2\t10\r\n");

        const std::vector<KeptVersion> kept = KeptVersions(DataFile());
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(QString::fromStdString(kept[0].path),
                 Path("drugs.dat.history/20250304T091112.000Z.dat"));
        // The time comes back at the clock's offset, 10:11:12, not as the 09:11:12 UTC of the
        // name.
        QCOMPARE(QString::fromStdString(ShownTime(kept[0].ms)), "2025-03-04 10:11:12");
    }

    void eachChangeIsInTheJournal() {
        QCOMPARE(Store("Pethidine", "3", "50").outcome, ChangeResult::Added);
        QCOMPARE(RemoveDrug(DataFile(), 0, "Methadone").outcome, ChangeResult::Removed);
        QCOMPARE(Bytes(Path("drugs.journal")),
                 Header +
                     "2025-03-04T10:11:13+01:00\tward-3\tanna\tDrug added\t\t\t\t\tPethidine\t"
                     "ANALGESIC\t3\t50\t\t\t\t\t\r\n"
                     "2025-03-04T10:11:15+01:00\tward-3\tanna\tDrug deleted\t\t\t\t\tMethadone\t"
                     "ANALGESIC\t\t\t\t\t\t0.3\t10\r\n");
        // The first change took seconds 12 and 13 and the second 14 and 15: versions get the even
        // ones and journal rows the odd ones.
        QCOMPARE(Versions(), (QStringList{"20250304T091112.000Z.dat", "20250304T091114.000Z.dat"}));
    }

    void lastFiftyAreKept() {
        // Each round writes its own number as mg/kg, so the content of a version tells which
        // change it came before.
        for (int i = 0; i < 52; ++i)
            QCOMPARE(Store("Morphine", std::to_string(i), "10").error, "");
        const QStringList versions = Versions();
        QCOMPARE(versions.size(), 50);
        // Two changes later than the first, as each took two moments of the clock.
        QCOMPARE(versions.first(), "20250304T091116.000Z.dat");
        // The versions of changes 0 and 1 are gone. The oldest left was replaced by change 2, so
        // it holds the 1 that change 1 wrote; the newest holds 50, replaced by 51.
        QCOMPARE(Bytes(Path("drugs.dat.history/" + versions.first())),
                 QByteArray(Stock).replace("0.2\r\n10", "1\r\n10"));
        QCOMPARE(Bytes(Path("drugs.dat.history/" + versions.last())),
                 QByteArray(Stock).replace("0.2\r\n10", "50\r\n10"));
    }

    // A clock behind the others' (another workstation's) still keeps the versions in order.
    void clockBehindKeepsTheOrder() {
        QCOMPARE(Store("Morphine", "1", "10").error, "");
        // This clock says 08:11:12 UTC, before the version already kept. The new version takes the
        // newest one's time plus a millisecond, 09:11:12.001, so that sorting by name still gives
        // the order of the changes.
        SetStampClock([] { return Moment(-3600); });
        QCOMPARE(Store("Morphine", "2", "10").error, "");
        QCOMPARE(Versions(), (QStringList{"20250304T091112.000Z.dat", "20250304T091112.001Z.dat"}));
        // KeptVersions() gives the newest first, the other way round from Versions().
        QCOMPARE(QString::fromStdString(KeptVersions(DataFile()).front().path),
                 Path("drugs.dat.history/20250304T091112.001Z.dat"));
    }

    void failedChangeKeepsNothing() {
        // With the rename failing, the new list never takes its place. The version must then not
        // stay in the history, and the journal must not tell of a change that was not made.
        SetWriteFault([](WriteStep step) { return step == WriteStep::Rename; });
        const ChangeResult result = Store("Morphine", "0.5", "20");
        QCOMPARE(result.outcome, ChangeResult::Failed);
        QCOMPARE(Bytes(Path("drugs.dat")), Stock);
        QCOMPARE(Versions(), QStringList{});
        QCOMPARE(Bytes(Path("drugs.journal")), QByteArray("<missing>"));
    }

    // Where the file system has no hard links, a whole copy, synced, under its name once whole.
    void withoutHardLinksACopy() {
        SetHardLinks(false);
        const ino_t before = Inode(Path("drugs.dat"));
        QCOMPARE(Store("Morphine", "0.5", "20").error, "");
        QCOMPARE(Versions(), QStringList{"20250304T091112.000Z.dat"});
        QCOMPARE(Bytes(Path("drugs.dat.history/20250304T091112.000Z.dat")), Stock);
        // The version must be a file of its own here, where the test with hard links expects the
        // same inode.
        QVERIFY(Inode(Path("drugs.dat.history/20250304T091112.000Z.dat")) != before);
    }

    // Whoever may change the list may keep its versions.
    void folderTakesTheDataFilesRights_data() {
        // The folder's rights are the file's, with the right to enter added for whoever may read:
        // 6 becomes 7 and 4 becomes 5, while 0 stays 0.
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("folder");
        Row("the practice's group", 0664, 0775);
        Row("the owner alone", 0600, 0700);
        Row("others may read", 0644, 0755);
    }
    void folderTakesTheDataFilesRights() {
        QFETCH(int, file);
        QVERIFY(::chmod(QFile::encodeName(Path("drugs.dat")).constData(), mode_t(file)) == 0);
        QCOMPARE(Store("Morphine", "0.5", "20").error, "");
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(Path("drugs.dat.history")).constData(), &st), 0);
        // The mask leaves the permission bits alone, without the file type that st_mode also
        // holds.
        QTEST(int(st.st_mode & 0777), "folder");
    }

    // The change is the user's; what could not be kept of it is told with it.
    void historyThatCannotBeKeptIsTold() {
        // A plain file under the folder's name makes keeping a version impossible, while the list
        // itself can still be written.
        Put(Path("drugs.dat.history"), "in the way");
        const ChangeResult result = Store("Morphine", "0.5", "20");
        QCOMPARE(result.outcome, ChangeResult::Overwritten);
        QCOMPARE(QString::fromStdString(result.error),
                 "could not keep the drug list it replaced: " + Path("drugs.dat.history") +
                     " is not a folder");
        QCOMPARE(Bytes(Path("drugs.dat")), QByteArray(Stock).replace("0.2\r\n10", "0.5\r\n20"));
        // Only the row's end is compared, so this does not depend on which moment the row was
        // given.
        QVERIFY(Bytes(Path("drugs.journal"))
                    .endsWith("Values changed\t\t\t\t\tMorphine\tANALGESIC"
                              "\t0.5\t20\t\t\t\t0.2\t10\r\n"));
    }

    void journalThatCannotBeWrittenIsTold() {
        // A folder at the journal's path makes opening it for writing fail. By then the change is
        // made and its version kept, and both must stand.
        QVERIFY(QDir().mkpath(Path("drugs.journal")));
        const ChangeResult result = Store("Morphine", "0.5", "20");
        QCOMPARE(result.outcome, ChangeResult::Overwritten);
        QCOMPARE(QString::fromStdString(result.error),
                 "could not open the journal " + Path("drugs.journal") + ": Is a directory");
        QCOMPARE(Versions(), QStringList{"20250304T091112.000Z.dat"});
    }

    // What a killed change kept of the file still in place is that very version: not kept twice.
    void versionAKilledChangeLeftIsTheOne() {
        QVERIFY(QDir().mkpath(Path("drugs.dat.history")));
        // A second name for the data file itself, as a change would leave that stopped after
        // keeping the version and before replacing the list.
        QVERIFY(::link(QFile::encodeName(Path("drugs.dat")).constData(),
                       QFile::encodeName(Path("drugs.dat.history/20250304T080000.000Z.dat"))
                           .constData()) == 0);
        // An unfinished copy from such a change. The list of versions below includes hidden files,
        // so it also checks that this one has been cleared away.
        Put(Path("drugs.dat.history/.20250304T080001.000Z.dat.part"), "ANALGE");
        QCOMPARE(Store("Morphine", "0.5", "20").error, "");
        QCOMPARE(Versions(), QStringList{"20250304T080000.000Z.dat"});
        QCOMPARE(Bytes(Path("drugs.dat.history/20250304T080000.000Z.dat")), Stock);
    }

    // Without hard links the very same bytes tell it: a copy a killed change left is kept once.
    void copyAKilledChangeLeftIsTheOne() {
        SetHardLinks(false);
        QVERIFY(QDir().mkpath(Path("drugs.dat.history")));
        // A separate file with the same content: the inode differs, so only comparing the bytes
        // can show that this version is already kept.
        Put(Path("drugs.dat.history/20250304T080000.000Z.dat"), Stock);
        QCOMPARE(Store("Morphine", "0.5", "20").error, "");
        QCOMPARE(Versions(), QStringList{"20250304T080000.000Z.dat"});
        QCOMPARE(Store("Morphine", "0.6", "20").error, "");
        // The second change replaces a list that differs from the kept one, so it does get a
        // version. The first had used up seconds 12 and 13, hence 14.
        QCOMPARE(Versions(), (QStringList{"20250304T080000.000Z.dat", "20250304T091114.000Z.dat"}));
    }

    void restoreIsAChangeOfItsOwn() {
        QCOMPARE(Store("Morphine", "0.5", "20").error, "");
        QCOMPARE(RemoveDrug(DataFile(), 1, "Cefalexin").outcome, ChangeResult::Removed);
        // The last is the oldest version, the Stock list from before both changes.
        const KeptVersion first = KeptVersions(DataFile()).back();

        const RestoreResult result = RestoreVersion(DataFile(), first);
        QVERIFY(result.restored);
        QCOMPARE(result.error, "");
        QCOMPARE(result.note, "");
        QCOMPARE(Bytes(Path("drugs.dat")), Stock);
        // What it replaced is kept in its turn, so the restore can be undone too.
        QCOMPARE(Versions(), (QStringList{"20250304T091112.000Z.dat", "20250304T091114.000Z.dat",
                                          "20250304T091117.000Z.dat"}));
        QCOMPARE(Bytes(Path("drugs.dat.history/20250304T091117.000Z.dat")),
                 "ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\nANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n");
        const QList<QByteArray> lines = Bytes(Path("drugs.journal")).split('\n');
        QCOMPARE(lines.mid(3, 2),
                 (QList<QByteArray>{
                     "2025-03-04T10:11:18+01:00\tward-3\tanna\tValues changed\t\t\t\t\tMorphine\t"
                     "ANALGESIC\t0.2\t10\t\t\tthe drug list as it was before 2025-03-04 10:11:12"
                     "\t0.5\t20\r",
                     "2025-03-04T10:11:18+01:00\tward-3\tanna\tDrug added\t\t\t\t\tCefalexin\t"
                     "ANTIBIOTIC\t15\t50\t\t\tthe drug list as it was before 2025-03-04 10:11:12"
                     "\t\t\r"}));
    }

    void restoreOfAReadOnlyFileIsRefused() {
        QCOMPARE(Store("Morphine", "0.5", "20").error, "");
        // Putting a new file in place by a rename needs rights to the folder, not to the file, so
        // the system would let it through. The refusal has to come from a check of the file's own
        // permission.
        QVERIFY(QFile::setPermissions(Path("drugs.dat"), QFile::ReadOwner));
        const RestoreResult result = RestoreVersion(DataFile(), KeptVersions(DataFile()).front());
        QVERIFY(!result.restored);
        QCOMPARE(QString::fromStdString(result.error),
                 "the data file " + Path("drugs.dat") + " is read-only");
        // Still only the version from the first change: a refused restore keeps nothing.
        QCOMPARE(Versions().size(), 1);
        QVERIFY(QFile::setPermissions(Path("drugs.dat"), QFile::ReadOwner | QFile::WriteOwner));
    }
};

QTEST_MAIN(TestHistory)
#include "test_history.moc"
