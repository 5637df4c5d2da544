// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/journal.h"
#include "platform/filelock.h"
#include "platform/textfile_seams.h"
#include "table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the journal code on real files in a temporary folder and compares the bytes on disk. A row
// passes through JournalLine into one tab-separated line, AppendToJournal or PutOnRecord adds it
// to the file beside the data file, and ReadJournal turns such a file back into titles and rows.
// The expected bytes are put together from the two constants here, so a new column has to go into
// both. The tests share one folder, which is emptied of files before each run of a test.
const QByteArray Header =
    "Time\tWorkstation\tUser\tEvent\tPatient\tOwner or record\tSpecies\tPage\t"
    "Drug\tCategory\tmg/kg\tmg/ml\tWeight kg\tDose or drip rate\t"
    "Warning or note\tOld mg/kg\tOld mg/ml\r\n";

// Fills seven of the 17 cells and leaves the rest empty, so that Printed("Rex", "Morphine") comes
// out as exactly the bytes of RexLine. A change to one needs the same change in the other.
JournalRow Printed(const std::string& patient, const std::string& drug) {
    JournalRow row;
    row[JournalFormat::Time] = "2025-03-04T10:11:12+01:00";
    row[JournalFormat::Workstation] = "ward-3";
    row[JournalFormat::User] = "anna";
    row[JournalFormat::Event] = "Printed";
    row[JournalFormat::Patient] = patient;
    row[JournalFormat::Drug] = drug;
    row[JournalFormat::Dose] = "0.32 ml";
    return row;
}

// 16 tabs part the 17 cells, empty ones included: three between Rex and Morphine, four before the
// dose and three after it.
const QByteArray RexLine = "2025-03-04T10:11:12+01:00\tward-3\tanna\tPrinted\tRex\t\t\t\tMorphine\t"
                           "\t\t\t\t0.32 ml\t\t\t\r\n";

// A file that cannot be opened gives the text <missing>, which keeps "not there" apart from "there
// but empty". The data rows use the same text to ask for no journal.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces what the file held and closes it on return, so the code under test finds the bytes on
// disk. A check that fails here leaves only this helper: the test counts as failed, but its caller
// runs on.
void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

std::string Std(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }

private slots:
    // Qt Test calls this before each test and again before each of its data rows. Only files are
    // removed: a folder that a test makes stays unless the test takes it away itself.
    void init() {
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(Path(name));
    }

    void pathBeside_data() {
        QTest::addColumn<QString>("dataFile");
        QTest::addColumn<QString>("journal");
        Row("an extension", "/practice/drugs.dat", "/practice/drugs.journal");
        Row("none", "/practice/drugs", "/practice/drugs.journal");
        Row("a dot in the folder only", "/prac.tice/drugs", "/prac.tice/drugs.journal");
        // A leading dot belongs to the name and starts no extension; cut there, nothing of the
        // name would be left before ".journal".
        Row("a name that starts with a dot", "/practice/.drugs", "/practice/.drugs.journal");
        // No file system takes a longer name: a shorter start of it, never a character cut.
        Row("as long as a name may be", "/p/" + QString(251, 'd') + ".dat",
            "/p/" + QString(247, 'd') + ".journal");
        Row("cut between characters", "/p/" + QString(245, 'd') + "\u00e9\u00e9.dat",
            "/p/" + QString(245, 'd') + "\u00e9.journal");
    }
    void pathBeside() {
        QFETCH(QString, dataFile);
        QTEST(QString::fromStdString(JournalFormat::PathBeside(dataFile.toStdString())), "journal");
    }

    // Every path to the data file finds one journal: the one beside the file itself.
    void linkLeadsToTheFilesJournal() {
        QVERIFY(QDir().mkpath(Path("real")));
        Put(Path("real/drugs.dat"), "");
        // The link has a name and a folder of its own, so a path made from the text alone would
        // end in link.journal. The expected one takes both from the target.
        QVERIFY(QFile::link(Path("real/drugs.dat"), Path("link.dat")));
        QCOMPARE(QString::fromStdString(JournalFormat::PathBeside(Std(Path("link.dat")))),
                 Path("real/drugs.journal"));
    }

    void lineOfARow() {
        // A tab would start a new cell and a line end a new row, so each such character becomes
        // one space. CR and LF count as two, hence the two blanks before "second".
        JournalRow row = Printed("Rex\tthe\r\nsecond", "Morphine");
        QCOMPARE(QByteArray::fromStdString(JournalLine(row)),
                 "2025-03-04T10:11:12+01:00\tward-3\tanna\tPrinted\tRex the  second\t\t\t\t"
                 "Morphine\t\t\t\t\t0.32 ml\t\t\t\r\n");
    }

    void appends_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        Row("a new journal begins with its header row", QByteArray("<missing>"), Header + RexLine);
        Row("an empty one too", QByteArray(""), Header + RexLine);
        Row("after the lines it holds", Header + RexLine, Header + RexLine + RexLine);
        // A power cut can leave the last line without its end, or NUL bytes where it grew.
        Row("after a last line cut short", Header + "2025-03", Header + "2025-03\r\n" + RexLine);
        // The last byte is no line feed, so CR LF goes in before the new row. The NUL bytes
        // themselves stay: what the journal already holds is not rewritten.
        Row("after NUL bytes", Header + QByteArray(4, '\0'),
            Header + QByteArray(4, '\0') + "\r\n" + RexLine);
    }
    void appends() {
        QFETCH(QByteArray, before);
        Put(Path("drugs.dat"), "");
        if (before != "<missing>")
            Put(Path("drugs.journal"), before);
        std::string error;
        QVERIFY(AppendToJournal(Std(Path("drugs.dat")), {Printed("Rex", "Morphine")}, error));
        QCOMPARE(error, "");
        QTEST(Bytes(Path("drugs.journal")), "after");
    }

    void manyRowsInOneGo() {
        Put(Path("drugs.dat"), "");
        std::string error;
        // The header row is written once, before the first row, and the rows follow in the order
        // given.
        QVERIFY(AppendToJournal(Std(Path("drugs.dat")),
                                {Printed("Rex", "Morphine"), Printed("Tibbles", "Methadone")},
                                error));
        QCOMPARE(Bytes(Path("drugs.journal")),
                 Header + RexLine +
                     "2025-03-04T10:11:12+01:00\tward-3\tanna\tPrinted\tTibbles\t\t\t\t"
                     "Methadone\t\t\t\t\t0.32 ml\t\t\t\r\n");
    }

    // Whoever may change the list may write its journal.
    void newJournalTakesTheDataFilesRights_data() {
        QTest::addColumn<int>("mode");
        // Creating a file with 0664 under a common umask of 022 would give 0644 and shut the group
        // out, so the journal's mode has to match the data file's whatever the umask is.
        Row("the practice's group", 0664);
        Row("the owner alone", 0600);
    }
    void newJournalTakesTheDataFilesRights() {
        QFETCH(int, mode);
        Put(Path("drugs.dat"), "");
        QVERIFY(::chmod(QFile::encodeName(Path("drugs.dat")).constData(), mode_t(mode)) == 0);
        std::string error;
        QVERIFY(AppendToJournal(Std(Path("drugs.dat")), {Printed("Rex", "Morphine")}, error));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(Path("drugs.journal")).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), mode);
    }

    void unwritableJournalIsTold() {
        Put(Path("drugs.dat"), "");
        // A folder in the journal's place makes opening it for writing fail for every user, root
        // included, where taking away write permission would not stop root.
        QVERIFY(QDir().mkpath(Path("drugs.journal")));
        std::string error;
        QVERIFY(!AppendToJournal(Std(Path("drugs.dat")), {Printed("Rex", "Morphine")}, error));
        QCOMPARE(QString::fromStdString(error),
                 "could not open the journal " + Path("drugs.journal") + ": Is a directory");
        // init() removes files only, so this folder would block the journal in the tests that
        // follow.
        QVERIFY(QDir().rmdir(Path("drugs.journal")));
    }

    // Another copy at work on the data file keeps the journal's lines apart from its own.
    void waitsForTheDataFilesLock() {
        Put(Path("drugs.dat"), "");
        FileLock other(Std(Path("drugs.dat")));
        QVERIFY(other.TryLock(0));
        // The wait is kept outside the call, so both calls of PutOnRecord run under it. That is
        // why it is set again once they are done.
        SetLockWait(100);
        std::string error, lockLeft;
        QVERIFY(
            !PutOnRecord(Std(Path("drugs.dat")), {Printed("Rex", "Morphine")}, error, lockLeft));
        QCOMPARE(QString::fromStdString(error),
                 "the data file " + Path("drugs.dat") + " is in use by another copy of Pellarin");
        // A refused row leaves no trace: the journal is not even created with its header row.
        QCOMPARE(Bytes(Path("drugs.journal")), QByteArray("<missing>"));
        std::string left;
        QVERIFY(other.Release(left));

        QVERIFY(PutOnRecord(Std(Path("drugs.dat")), {Printed("Rex", "Morphine")}, error, lockLeft));
        SetLockWait(-1);
        QCOMPARE(Bytes(Path("drugs.journal")), Header + RexLine);
        QCOMPARE(lockLeft, "");
        // Hidden names are listed too, so a lock file left behind by either holder would show up
        // here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"drugs.dat", "drugs.journal"}));
    }

    void reads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<QStringList>>("rows");
        // The two bytes chopped off are CR LF. split() keeps empty cells, so both lists have 17
        // entries.
        const QStringList titles = QString::fromLatin1(Header.chopped(2)).split('\t');
        const QStringList rex = QString::fromLatin1(RexLine.chopped(2)).split('\t');
        // A journal not yet written is no error: it reads as the standard titles with no rows.
        Row("none yet", QByteArray("<missing>"), titles, QList<QStringList>{});
        Row("its own lines", Header + RexLine + RexLine, titles, QList<QStringList>{rex, rex});
        Row("line feeds alone, blank lines between", Header + "\n" + RexLine.chopped(2) + "\n",
            titles, QList<QStringList>{rex});
        // Being written by another copy right now, or cut by a power cut.
        Row("a last line without its end", Header + RexLine + "2025-03-04T11", titles,
            QList<QStringList>{rex});
        Row("NUL bytes a power cut left", Header + QByteArray(8, '\0') + "\r\n" + RexLine, titles,
            QList<QStringList>{rex});
        // Saved by a spreadsheet: fewer cells get empty ones, and its own code page reads.
        Row("a row cut short, in Windows-1252",
            Header + "2025\tward-3\tanna\tPrinted\tM\xfcller\r\n", titles,
            QList<QStringList>{QStringList{"2025", "ward-3", "anna", "Printed", "M\u00fcller"} +
                               QStringList(12, "")});
        // The first line is taken as titles only if it is a header row. Here it counts as data,
        // and the standard titles stand in.
        Row("no header row", RexLine, titles, QList<QStringList>{rex});
    }
    void reads() {
        QFETCH(QByteArray, bytes);
        if (bytes != "<missing>")
            Put(Path("drugs.journal"), bytes);
        JournalReading reading;
        std::string error;
        // No data file is written in this test: its path alone is enough to find and read the
        // journal.
        QVERIFY(ReadJournal(Std(Path("drugs.dat")), reading, error));
        QStringList titles;
        for (const std::string& title : reading.titles)
            titles << QString::fromStdString(title);
        QTEST(titles, "titles");
        QList<QStringList> rows;
        for (const auto& row : reading.rows) {
            QStringList cells;
            for (const std::string& cell : row)
                cells << QString::fromStdString(cell);
            rows << cells;
        }
        QTEST(rows, "rows");
    }
};

QTEST_MAIN(TestJournal)
#include "test_journal.moc"
