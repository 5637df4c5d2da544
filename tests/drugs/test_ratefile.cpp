// SPDX-License-Identifier: GPL-3.0-or-later
// The data file's format without a window: the bytes of a file in, the bytes it holds after a
// change and what the change says out.
#include "drugs/ratefile.h"
#include "platform/filelock.h"
#include "platform/sysutils.h"
#include "platform/textfile_seams.h"
#include "table.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sys/time.h>
#include <sys/xattr.h>

namespace {

// The categories as the data file numbers them.
enum Category { Analgesic = 0, Antibiotic = 1, Sedative = 3 };

// Two analgesics, an antibiotic between them.
const QByteArray Stock = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";

// A record as a test names it: category, trimmed name, its four lines' texts and where it stands.
QString Described(const RateRecord& record) {
    // The arg calls fill the lowest-numbered markers first, so their order has to follow the
    // numbers in the text. Each flag adds a word or nothing, which makes two records that differ
    // in a single flag give different strings.
    return QString("%1 %2 [%3|%4] %5 lines at %6/%7/%8%9%10%11")
        .arg(record.category)
        .arg(QString::fromStdString(record.name), QString::fromStdString(record.mgPerKgLine),
             QString::fromStdString(record.mgPerMlLine))
        .arg(record.lines)
        .arg(record.start)
        .arg(record.valuesStart)
        .arg(record.end)
        .arg(record.nameWhole ? " name whole" : "", record.wholeLines ? " on whole lines" : "",
             record.valuesChangeable ? " changeable" : "");
}

// One string per record, in the order given, so a comparison of two lists also catches records
// found in a different order.
QStringList Described(const std::vector<RateRecord>& records) {
    QStringList out;
    for (const RateRecord& record : records)
        out << Described(record);
    return out;
}

// What one reading finds of every drug it lists, asked as the window asks, beside what a scan
// of another finds: empty where they agree.
QStringList Disagreements(RateFile& asked, RateFile& scanned) {
    QStringList names, out;
    std::vector<std::pair<size_t, std::string>> drugs;
    // The drugs come from the scanned reading, a name once for each record that holds it. A record
    // of one line is a header with no name line after it and is left out; one cut short after its
    // name is still asked about.
    scanned.ForEach([&](const RecordLines& record) {
        if (record.lines > 1)
            drugs.emplace_back(record.category, std::string(Trimmed(record.name.text)));
        return true;
    });
    // A name the test files don't hold, so that an empty answer is compared too, even for a file
    // without records.
    drugs.emplace_back(0, "Nobody's drug");
    for (const auto& [category, name] : drugs) {
        // The name with the case of its ASCII letters swapped: Morphine becomes mORPHINE. Other
        // bytes, such as those of UTF-8 letters, stay as they are.
        std::string other = name;
        for (char& c : other)
            c = char(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
        // Four ways of asking: the name as written, the same with case ignored, the swapped
        // spelling with case ignored, and the name between a blank and a tab. The first pair is
        // spelled out so that the compiler can deduce the type of the list from it.
        for (const auto& [wanted, caseless] :
             {std::pair{name, false}, {name, true}, {other, true}, {" " + name + "\t", false}}) {
            // Both sides get the same three arguments; what differs is how the answer is found,
            // through RecordsOf or through RecordsOfByScan.
            const QStringList mine = Described(asked.RecordsOf(category, wanted, caseless));
            const QStringList plain =
                Described(scanned.RecordsOfByScan(category, wanted, caseless));
            // Both answers go into the message, so a failed comparison with an empty list shows
            // the records themselves.
            if (mine != plain)
                out << QString::fromStdString(wanted) + ": " + mine.join("; ") + " beside " +
                           plain.join("; ");
        }
    }
    return out;
}

// The error text is part of a failure's string, so a test that expected "Added" prints the reason
// when it fails. The question mark stands for a value that none of the cases covers.
QString Outcome(const ChangeResult& result) {
    switch (result.outcome) {
    case ChangeResult::Added:
        return "Added";
    case ChangeResult::Overwritten:
        return "Overwritten";
    case ChangeResult::Removed:
        return "Removed";
    case ChangeResult::NothingToRemove:
        return "NothingToRemove";
    case ChangeResult::Failed:
        return "Failed: " + QString::fromStdString(result.error);
    }
    return "?";
}

} // namespace

// Qt Test runs the private slots as tests, once for each row that the slot's _data function adds,
// with init before and cleanup after each run. The runs therefore share no files: each works in a
// temporary folder of its own, and the helpers above the slots act on that folder.
class TestRateFile : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    // Needs the folder that init makes, so it can be used between init and cleanup.
    QString Path(const QString& name = "drugs.dat") const { return dir->filePath(name); }
    // The path as the bytes the file system uses, which is how StoreDrug, RemoveDrug, FileLock and
    // RateFile are given it here.
    std::string DataPath() const { return QFile::encodeName(Path()).toStdString(); }
    // Opening for writing empties an existing file, so a test can call this again to put the old
    // bytes back after a change. A check that fails here leaves this helper and marks the test as
    // failed, but the calling test runs on.
    void Write(const QByteArray& bytes, const QString& name = "drugs.dat") const {
        QFile file(Path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // Opened without text mode, so CR, LF and Ctrl-Z come back as they stand. A file that can't be
    // opened gives a text no test expects, which makes the comparison fail and say why.
    QByteArray Data() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>";
    }
    // Hidden entries are asked for because the names of new copies start with a dot, as in
    // .drugs.dat.x1x1x1; without them a copy left behind would go unnoticed. Sorting by name lets
    // a test compare with a fixed list.
    QStringList Folder() const {
        return QDir(dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    // The occurrence counts from 0 among the records of that name, so 1 means the second one. The
    // values are handed over as a function that refers to this method's parameters, so it may be
    // called only while StoreDrug is running.
    ChangeResult Store(int category, const QByteArray& name, const QByteArray& mgPerKg,
                       const QByteArray& mgPerMl, int occurrence = 0) const {
        return StoreDrug(
            DataPath(), size_t(category), name.toStdString(),
            [&] {
                return RateValues{mgPerKg.toStdString(), mgPerMl.toStdString()};
            },
            size_t(occurrence));
    }
    ChangeResult Remove(int category, const QByteArray& name) const {
        return RemoveDrug(DataPath(), size_t(category), name.toStdString());
    }
    // The names a list of the category shows once the file is read again.
    QStringList Listed(int category) const {
        // Reads the file from disk with a new RateFile, so the names reflect the bytes written and
        // not what a change has in memory. A failed read comes back as the single entry of the
        // list, so the reason shows up in the comparison.
        RateFile file;
        if (!file.Read(DataPath()))
            return {"<not read: " + QString::fromStdString(file.Error()) + ">"};
        QStringList names;
        file.ForEach([&](const RecordLines& record) {
            if (record.lines > 1 && record.category == size_t(category))
                names << QString::fromStdString(std::string(Trimmed(record.name.text)));
            return true;
        });
        return names;
    }

private slots:
    // A new folder for each row keeps the history, journal and lock files of one row out of the
    // folder listing of the next.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    // The write fault outlasts the test that sets it, and a failed check leaves a test early, so
    // it is cleared here rather than at the end of those tests. Letting go of the folder object
    // deletes the folder and what is in it.
    void cleanup() {
        SetWriteFault(nullptr);
        dir.reset();
    }

    void storeDrug_data();
    void storeDrug();
    void removeDrug_data();
    void removeDrug();
    void accessRightsKept_data();
    void accessRightsKept();
    void oldCopiesGoAtTheNextChange_data();
    void oldCopiesGoAtTheNextChange();
    void titleLeftWhenTheLastDrugGoes();
    void categoryOf_data();
    void categoryOf();
    void recordsOfAsked_data();
    void recordsOfAsked();
    // Runs over the rows of storeDrug; the outcome and expected columns are there but not fetched.
    void readingAfterStore_data() { storeDrug_data(); }
    void readingAfterStore();
    // Runs over the rows of removeDrug; the expected and listed columns are not fetched.
    void readingAfterRemove_data() { removeDrug_data(); }
    void readingAfterRemove();
    void changeRefused_data();
    void changeRefused();
    void lockLeftBehindIsSaid();
};

// A name already in the category gives an overwrite, another name an added record. The values in a
// row stand in the order of these columns, and the category is cast because its column holds an
// int.
void TestRateFile::storeDrug_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("category");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("mgPerKg");
    QTest::addColumn<QByteArray>("mgPerMl");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("expected");

    // The two value lines shrink from 12 bytes (7 and 5, with CR LF) to 6, so the sedative record
    // moves forward by 6 bytes and must arrive whole, with nothing of the old text left at the
    // end.
    Row("shorter value texts",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.125\r\n100\r\nSEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"),
        int(Analgesic), QByteArray("Morphine"), QByteArray("1"), QByteArray("5"),
        QString("Overwritten"),
        QByteArray("ANALGESIC\r\nMorphine\r\n1\r\n5\r\nSEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"));
    // Here the value lines grow from 4 bytes to 13, so what follows moves back by 9. The new
    // values get the line feeds of the lines they replace.
    Row("longer value texts, line feeds alone elsewhere",
        QByteArray("ANALGESIC\nMorphine\n1\n2\nSEDATIVE\nDiazepam\n0.5\n5\n"), int(Analgesic),
        QByteArray("Morphine"), QByteArray("12.345"), QByteArray("100.5"), QString("Overwritten"),
        QByteArray("ANALGESIC\nMorphine\n12.345\n100.5\nSEDATIVE\nDiazepam\n0.5\n5\n"));
    // The record takes the line ends of the file's own lines where they all end alike.
    Row("line feeds alone: the record too", QByteArray("ANALGESIC\nMorphine\n0.2\n10\n"),
        int(Analgesic), QByteArray("Pethidine"), QByteArray("3"), QByteArray("50"),
        QString("Added"),
        QByteArray("ANALGESIC\nMorphine\n0.2\n10\nANALGESIC\nPethidine\n3\n50\n"));
    // The old last line is closed with a line feed first; otherwise the new header would run on
    // from the 10 and no longer be a header.
    Row("line feeds alone, the last line without one", QByteArray("ANALGESIC\nMorphine\n0.2\n10"),
        int(Analgesic), QByteArray("Pethidine"), QByteArray("3"), QByteArray("50"),
        QString("Added"),
        QByteArray("ANALGESIC\nMorphine\n0.2\n10\nANALGESIC\nPethidine\n3\n50\n"));
    // One CR LF among line feeds is enough for the new record to be written with CR LF. The old
    // lines keep the ends they have.
    Row("line ends of both kinds: CR LF", QByteArray("ANALGESIC\r\nMorphine\n0.2\n10\n"),
        int(Analgesic), QByteArray("Pethidine"), QByteArray("3"), QByteArray("50"),
        QString("Added"),
        QByteArray("ANALGESIC\r\nMorphine\n0.2\n10\nANALGESIC\r\nPethidine\r\n3\r\n50\r\n"));
    // As with line feeds alone, the open last line is closed first, here with CR LF like the lines
    // before it.
    Row("append starts on a fresh line", QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10"),
        int(Analgesic), QByteArray("Pethidine"), QByteArray("3"), QByteArray("50"),
        QString("Added"),
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nPethidine\r\n3\r\n50\r\n"));
    // The Ctrl-Z closes the text, so the record goes in front of it and the Ctrl-Z stays the last
    // byte.
    Row("append before a closing Ctrl-Z", QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n\x1a"),
        int(Analgesic), QByteArray("Pethidine"), QByteArray("3"), QByteArray("50"),
        QString("Added"),
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nPethidine\r\n3\r\n50\r\n"
                   "\x1a"));
    // Both cases at once: the 10 has no line end before the Ctrl-Z, so CR LF is put in, then the
    // record, then the Ctrl-Z with its old bytes. In the literal the escape stops at the o because
    // that is no hex digit; a text starting with a to f would be read as part of it.
    Row("append before a Ctrl-Z with bytes behind it",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\x1aold"), int(Analgesic),
        QByteArray("Pethidine"), QByteArray("3"), QByteArray("50"), QString("Added"),
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nPethidine\r\n3\r\n50\r\n"
                   "\x1aold"));
}

// Runs a change on a file made from the row and checks the report, then the bytes, then what lies
// in the folder.
void TestRateFile::storeDrug() {
    QFETCH(QByteArray, file);
    QFETCH(int, category);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, mgPerKg);
    QFETCH(QByteArray, mgPerMl);

    Write(file);
    const ChangeResult result = Store(category, name, mgPerKg, mgPerMl);
    QTEST(Outcome(result), "outcome");
    QTEST(Data(), "expected");
    // Empty means that there is no lock file the change failed to remove.
    QCOMPARE(result.lockLeft, std::string());
    // A finished change leaves the data file, its history folder and the journal, and neither a
    // lock file nor a new copy.
    QCOMPARE(Folder(), (QStringList{"drugs.dat", "drugs.dat.history", "drugs.journal"}));
}

void TestRateFile::removeDrug_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("category");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("listed");

    // The record removed is the last one, so the file simply ends after the line feed of the
    // record before it.
    Row("line feeds alone are kept",
        QByteArray("ANALGESIC\nMorphine\n0.2\n10\nANALGESIC\nMethadone\n0.3\n10\n"), int(Analgesic),
        QByteArray("Methadone"), QByteArray("ANALGESIC\nMorphine\n0.2\n10\n"),
        QStringList{"Morphine"});
    // Methadone lacks its fourth line. It has a header and a name, so it is still listed, and its
    // three lines move to the start of the file unaltered.
    Row("a last group cut short is carried over",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nMethadone\r\n0.3\r\n"),
        int(Analgesic), QByteArray("Morphine"), QByteArray("ANALGESIC\r\nMethadone\r\n0.3\r\n"),
        QStringList{"Methadone"});
    // The removal is made in the text in front of the Ctrl-Z; the Ctrl-Z and the bytes behind it
    // follow the remaining record as before.
    Row("bytes past a Ctrl-Z are kept",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                   "\x1aold"),
        int(Analgesic), QByteArray("Morphine"),
        QByteArray("ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n\x1aold"), QStringList{"Methadone"});
    // The two lone carriage returns stand behind the removed record and belong to no record, so
    // they end up right after the antibiotic's last line.
    Row("carriage returns at the end are kept", Stock + "\r\r", int(Analgesic),
        QByteArray("Methadone"),
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n\r\r"),
        QStringList{"Morphine"});
    // Brought to the start a mark would be skipped and Methadone read as a drug nobody listed.
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray methadone = "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";
    const QByteArray ketamine = "ANALGESIC\r\nKetamine\r\n1\r\n10\r\n";
    // With Morphine gone the mark would be the first thing in the file, so a line end stays in
    // front of it. The mark then still spoils Methadone's header, and Ketamine is the one
    // analgesic listed, before the change as after it.
    Row("a byte-order mark inside the file stays part of its line",
        "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n" + bom + methadone + ketamine, int(Analgesic),
        QByteArray("Morphine"), "\r\n" + bom + methadone + ketamine, QStringList{"Ketamine"});
    // The line end left in front is a line feed here, like those of the removed record, although
    // Ketamine's lines end with CR LF.
    Row("a byte-order mark inside the file, line feeds alone",
        "ANALGESIC\nMorphine\n0.2\n10\n" + bom + "ANALGESIC\nMethadone\n0.3\n10\n" + ketamine,
        int(Analgesic), QByteArray("Morphine"),
        "\n" + bom + "ANALGESIC\nMethadone\n0.3\n10\n" + ketamine, QStringList{"Ketamine"});
    // The file's own mark stays first and is the one that gets skipped. The second mark then still
    // belongs to Methadone's header line, so no line end is needed between them.
    Row("a byte-order mark inside a file that starts with one",
        bom + "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n" + bom + methadone + ketamine, int(Analgesic),
        QByteArray("Morphine"), bom + bom + methadone + ketamine, QStringList{"Ketamine"});
}

// Checks the bytes and also the names read back from them, since bytes that look right could still
// be read as other records.
void TestRateFile::removeDrug() {
    QFETCH(QByteArray, file);
    QFETCH(int, category);
    QFETCH(QByteArray, name);

    Write(file);
    const ChangeResult result = Remove(category, name);
    QCOMPARE(Outcome(result), "Removed");
    QTEST(Data(), "expected");
    QTEST(Listed(category), "listed");
    QCOMPARE(Folder(), (QStringList{"drugs.dat", "drugs.dat.history", "drugs.journal"}));
}

// An overwrite and a removal, as both put a rewritten file in the place of the old one. The
// expected bytes show that the change itself was made and the attributes weren't kept by leaving
// the file alone.
void TestRateFile::accessRightsKept_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("expected");

    Row("overwrite", "overwrite",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"));
    Row("delete", "delete",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"));
}

// A second user whom the data file's access list let write (nobody, 65534) still may after a
// change that rewrites the file; its other extended attributes stay too.
void TestRateFile::accessRightsKept() {
    QFETCH(QString, action);
    QFETCH(QByteArray, expected);

    // The list is set and later compared as raw bytes, so a changed, missing or reordered entry
    // fails the test.
    const QByteArray acl = QByteArray::fromHex("02000000"
                                               "01000600ffffffff"
                                               "02000600feff0000"
                                               "04000400ffffffff"
                                               "10000600ffffffff"
                                               "20000000ffffffff");
    Write(Stock);
    const QByteArray name = QFile::encodeName(Path());
    // Not all file systems keep these attributes, so a failure to set either one skips the row
    // instead of failing it. The 6 is the length of "ward 3" without its closing NUL.
    if (::setxattr(name, "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0 ||
        ::setxattr(name, "user.pellarin.test", "ward 3", 6, 0) != 0)
        QSKIP("this file system keeps no access lists or user attributes");
    if (action == "overwrite")
        QCOMPARE(Outcome(Store(Analgesic, "Morphine", "0.5", "20")), "Overwritten");
    else
        QCOMPARE(Outcome(Remove(Analgesic, "Methadone")), "Removed");

    QCOMPARE(Data(), expected);
    QByteArray kept(256, '\0');
    // getxattr returns the number of bytes it stored, or -1 when it fails. Taking at least 0 turns
    // a failure into an empty array, which the comparison below reports as a mismatch.
    kept.resize(int(std::max<ssize_t>(
        ::getxattr(name, "system.posix_acl_access", kept.data(), size_t(kept.size())), 0)));
    QCOMPARE(kept.toHex(), acl.toHex());
    // The array was just cut to the length of the access list, and its size is the room getxattr
    // is told it has, so it is widened again before the second read.
    kept.resize(256);
    kept.resize(int(std::max<ssize_t>(
        ::getxattr(name, "user.pellarin.test", kept.data(), size_t(kept.size())), 0)));
    QCOMPARE(kept, QByteArray("ward 3"));
    QCOMPARE(Folder(), (QStringList{"drugs.dat", "drugs.dat.history", "drugs.journal"}));
}

// One row for each kind of change, since adding, overwriting and deleting all have to clear away
// old copies.
void TestRateFile::oldCopiesGoAtTheNextChange_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("expected");

    Row("add", "add", Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");
    Row("overwrite", "overwrite",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"));
    Row("delete", "delete",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"));
}

// New copies of the data file that a killed change left behind go once they are old; a fresh
// one may be another copy's at work without the lock.
void TestRateFile::oldCopiesGoAtTheNextChange() {
    QFETCH(QString, action);
    QFETCH(QByteArray, expected);

    Write(Stock);
    const QStringList left = {".drugs.dat.Ab3xY9", ".drugs.dat.q0Z8rT", ".drugs.dat.x1x1x1"};
    // The first 20 bytes of the stock end inside Morphine's line end, like a copy whose writing
    // was broken off.
    for (const QString& name : left)
        Write(Stock.left(20), name);
    // Ages of 6 minutes, a day and 4 minutes. The first two count as old and the last as fresh, so
    // the limit these rows hold the code to lies between 4 and 6 minutes.
    for (const auto& [name, minutes] : {std::pair{left[0], 6}, {left[1], 60 * 24}, {left[2], 4}}) {
        const time_t then = time(nullptr) - minutes * 60;
        // Access and modification time are both set back, since the files were written a moment
        // ago and would otherwise all count as fresh.
        const struct timeval times[2] = {{then, 0}, {then, 0}};
        QCOMPARE(::utimes(QFile::encodeName(Path(name)).constData(), times), 0);
    }
    if (action == "add")
        QCOMPARE(Outcome(Store(Analgesic, "Pethidine", "3", "50")), "Added");
    else if (action == "overwrite")
        QCOMPARE(Outcome(Store(Analgesic, "Morphine", "0.5", "20")), "Overwritten");
    else
        QCOMPARE(Outcome(Remove(Analgesic, "Methadone")), "Removed");

    QCOMPARE(Data(), expected);
    // The copy that is 4 minutes old is still there and the two older ones are gone, next to the
    // files of a finished change.
    QCOMPARE(Folder(),
             (QStringList{".drugs.dat.x1x1x1", "drugs.dat", "drugs.dat.history", "drugs.journal"}));
}

// What is left when the last drug goes is a list without drugs, not a foreign file.
void TestRateFile::titleLeftWhenTheLastDrugGoes() {
    // The title line belongs to no record, so removing the one drug leaves exactly that line.
    Write("Drug list of the practice\r\nANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n");
    QCOMPARE(Outcome(Remove(Analgesic, "Morphine")), "Removed");
    QCOMPARE(Data(), QByteArray("Drug list of the practice\r\n"));

    RateFile file;
    // The title alone must still be accepted as a data file; otherwise no drug could be added to
    // an emptied list.
    QVERIFY2(file.Read(DataPath()), file.Error().c_str());
    QCOMPARE(Outcome(Store(Analgesic, "Pethidine", "3", "50")), "Added");
    QCOMPARE(Data(),
             QByteArray("Drug list of the practice\r\nANALGESIC\r\nPethidine\r\n3\r\n50\r\n"));
}

// Each row names a state to set up, a change to try and the failure to expect. The state and
// action texts are matched by changeRefused, so a new one needs a branch there too.
void TestRateFile::changeRefused_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("outcome");
    // What it read is handed on, where it could read the file and the bytes are still its own.
    QTest::addColumn<bool>("handed");

    // The %1 in these texts is the path of the data file, which differs from run to run and is
    // filled in by the test.
    const QString readOnly = "Failed: the data file %1 is read-only";
    const QString inUse =
        "Failed: the data file %1 is in use by another copy of Pellarin; try again";
    // Morphine's last line has 100 characters, more than the 78 the message names. Stock follows
    // it, so the file also holds a second, well-formed Morphine, and the change must still be
    // refused.
    const QByteArray longLine =
        "ANALGESIC\r\nMorphine\r\n0.2\r\n" + QByteArray(100, '1') + "\r\n" + Stock;
    const QString sharesLine = "Failed: the record of Morphine in %1 shares a line longer than 78 "
                               "characters with another; correct the file in a text editor first";
    Row("read-only, add", Stock, "read-only", "add", readOnly, false);
    Row("read-only, delete", Stock, "read-only", "delete", readOnly, false);
    Row("in use, overwrite", Stock, "locked", "overwrite", inUse, false);
    Row("in use, delete", Stock, "locked", "delete", inUse, false);
    // Stock holds one Morphine, so the second occurrence doesn't exist. The change has to fail
    // rather than overwrite the first or add a new record.
    Row("the record asked about is gone", Stock, "", "overwrite the second",
        QString("Failed: the record of Morphine that was asked about is no longer in %1; try "
                "again"),
        true);
    Row("a record sharing a longer line, overwrite", longLine, "", "overwrite", sharesLine, true);
    Row("a record sharing a longer line, delete", longLine, "", "delete", sharesLine, true);
    // A change that finds nothing to do is not a failure: it carries no message, and the reading
    // is handed on because the file was read and left as it was.
    Row("nothing to remove", Stock, "", "delete Pethidine", QString("NothingToRemove"), true);
    // The bytes read went into the new copy of any change: nothing is handed on.
    const QString writeFails = "Failed: could not write the new copy of %1: Input/output error";
    Row("the new copy cannot be written, add", Stock, "write fails", "add", writeFails, false);
    Row("the new copy cannot be written, overwrite", Stock, "write fails", "overwrite", writeFails,
        false);
    Row("the new copy cannot be written, delete", Stock, "write fails", "delete", writeFails,
        false);
    // The length is given because the literal holds a NUL; converted without it, the text would
    // end after 14 bytes, at "Mor".
    Row("no drug list", QByteArray("ANALGESIC\r\nMor\0phine\r\n0.2\r\n10\r\n", 30), "", "add",
        QString("Failed: the data file %1 holds NUL bytes: it is not a text file"), false);
    Row("no file", QByteArray(), "missing", "add",
        QString("Failed: could not open %1: No such file or directory"), false);
}

// The file keeps its bytes, and nothing is left beside it.
void TestRateFile::changeRefused() {
    QFETCH(QByteArray, file);
    QFETCH(QString, state);
    QFETCH(QString, action);
    QFETCH(QString, outcome);
    QFETCH(bool, handed);

    // For a missing file nothing is written at all, as an empty file would be a different case.
    if (state != "missing")
        Write(file);
    if (state == "read-only")
        QVERIFY(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup));
    // Declared outside the branch so that, once taken, the lock is held until the test ends:
    // through the change and also through the look at the folder, which expects the lock file.
    FileLock other(DataPath());
    if (state == "locked") {
        QVERIFY(other.TryLock(0));
        // Limits how long the change waits for a lock that this test won't give up.
        SetLockWait(100);
    }
    // Makes the writing of the new copy fail and lets the other steps go ahead, so the tidying up
    // after the failure runs for real.
    if (state == "write fails")
        SetWriteFault([](WriteStep step) { return step == WriteStep::Write; });
    ChangeResult result;
    // Adding uses the sedatives, a category Stock has no records of. The last branch takes
    // whatever the others don't name, which is "delete Pethidine", so a new action has to be
    // tested for above it.
    if (action == "add")
        result = Store(Sedative, "Diazepam", "0.5", "5");
    else if (action == "overwrite")
        result = Store(Analgesic, "Morphine", "0.5", "20");
    else if (action == "overwrite the second")
        result = Store(Analgesic, "Morphine", "0.5", "20", 1);
    else if (action == "delete")
        result = Remove(Analgesic, "Morphine");
    else
        result = Remove(Analgesic, "Pethidine");
    // The wait outlasts this test and cleanup doesn't reset it. It is put back before the checks
    // below, because a failed one would leave the function and pass the short wait on to later
    // tests.
    SetLockWait(-1);

    // Qt prints a warning when arg finds no marker to fill, so a text without %1, such as
    // "NothingToRemove", is compared as it is.
    QCOMPARE(Outcome(result), outcome.contains("%1") ? outcome.arg(Path()) : outcome);
    QCOMPARE(bool(result.reading), handed);
    // Keeping the old file in the history, then letting it go, changes its times, not its bytes.
    if (handed && state != "write fails")
        QVERIFY(result.reading->Unchanged());
    // A refused change must not create the data file, nor leave a lock, history or journal behind.
    // The return skips the comparison of bytes, as there is no file to read.
    if (state == "missing") {
        QCOMPARE(Folder(), QStringList{});
        return;
    }
    QCOMPARE(Data(), file);
    // The history's folder stays, empty, where the change had got as far as keeping the old file.
    QCOMPARE(Folder(), state == "locked"        ? (QStringList{"drugs.dat", "drugs.dat.lock"})
                       : state == "write fails" ? (QStringList{"drugs.dat", "drugs.dat.history"})
                                                : QStringList{"drugs.dat"});
    // Listing a folder that doesn't exist also gives an empty list, so the one check holds whether
    // or not the history folder was made.
    QCOMPARE(QDir(Path("drugs.dat.history"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{});
}

// The change is made, and the lock file it could not remove is named.
void TestRateFile::lockLeftBehindIsSaid() {
    Write(Stock);
    // Only the removal of the lock file fails. By then the new record is in place, so the outcome
    // has to stay "Added" and the trouble is told in lockLeft, apart from the error.
    SetWriteFault([](WriteStep step) { return step == WriteStep::Unlock; });
    const ChangeResult result = Store(Analgesic, "Pethidine", "3", "50");
    QCOMPARE(Outcome(result), "Added");
    QCOMPARE(QString::fromStdString(result.lockLeft),
             "could not remove the lock file " + Path() + ".lock: Input/output error");
    QCOMPARE(Data(), Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");
}

// The ended column says whether the line's end was seen, and -1 means that the line is no header.
void TestRateFile::categoryOf_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("category");
    Row("each header", QByteArray("ANALGESIC"), true, 0);
    Row("antibiotic", QByteArray("ANTIBIOTIC"), true, 1);
    Row("premed", QByteArray("PREMED"), true, 2);
    Row("sedative", QByteArray("SEDATIVE"), true, 3);
    Row("steroid", QByteArray("STEROID"), true, 4);
    Row("non-steroid", QByteArray("NON-STEROID"), true, 5);
    Row("the last line, without its line feed", QByteArray("STEROID"), false, 4);
    Row("another case", QByteArray("Analgesic"), true, -1);
    Row("one letter more", QByteArray("ANALGESICS"), true, -1);
    // Morphine has eight letters, as many as SEDATIVE, so a check that went by length alone would
    // be caught here.
    Row("of a header's length", QByteArray("Morphine"), true, -1);
    Row("a value", QByteArray("0.2"), true, -1);
    Row("empty", QByteArray(), true, -1);
    Row("blanks around it", QByteArray(" \tSEDATIVE  "), true, 3);
    Row("a blank inside", QByteArray("NON STEROID"), true, -1);
    Row("no-break spaces in UTF-8", QByteArray("\xC2\xA0PREMED\xC2\xA0"), true, 2);
    // The byte A0 alone counts as a blank too, at either end of the line, beside the two-byte form
    // C2 A0 of UTF-8.
    Row("a no-break space in Windows-1252", QByteArray("PREMED\xA0"), true, 2);
    Row("a no-break space in Windows-1252 before it", QByteArray("\xA0PREMED"), true, 2);
    // C2 without its A0 is no blank, so it stays part of the text and the line doesn't match.
    Row("half a no-break space", QByteArray("\xC2PREMED"), true, -1);
    // These 79 characters may go on with other text, so without a line end they can't be taken for
    // a header. The next row has the same text with its end seen and gives 4, and a short STEROID
    // without an end does so as well.
    Row("a piece of a longer line", "STEROID" + QByteArray(72, ' '), false, -1);
    Row("a whole line of blanks after it", "STEROID" + QByteArray(72, ' '), true, 4);
}

// The scan's way of telling a header, beside the plain rule.
void TestRateFile::categoryOf() {
    QFETCH(QByteArray, text);
    QFETCH(bool, ended);
    QFETCH(int, category);
    const std::string_view line(text.constData(), size_t(text.size()));
    // No category becomes size_t(-1), which turns into -1 as an int and so matches the column.
    // Both functions are held to the same expected value; the plain one goes first, so a wrong row
    // shows up there.
    QCOMPARE(int(RateFormat::CategoryOfPlain(line, ended).value_or(size_t(-1))), category);
    QCOMPARE(int(RateFormat::CategoryOf(line, ended).value_or(size_t(-1))), category);
}

void TestRateFile::recordsOfAsked_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray cr = "ANALGESIC\r\nMor\rphine\r\n0.2\r\n10\r\n";
    Row("well-formed", Stock);
    // The file then holds Morphine twice and morphine once, so asking with and without regard to
    // case has different records to find.
    Row("a name twice, in two cases", Stock + "ANALGESIC\r\nmorphine\r\n1\r\n2\r\n" + Stock);
    Row("blanks around names and headers",
        QByteArray(" ANALGESIC\t\r\n  Morphine \r\n0.2\r\n10\r\nSTEROID\r\n\tPred\r\n1\r\n2"));
    Row("a CR inside a name", cr + Stock);
    // A title, an empty line and a stray value stand outside the records, and the last record
    // stops after its name. Having two lines, it is still among the drugs asked about.
    Row("lines of no record, a record cut short",
        "Practice list\r\n\r\n" + Stock + "0.5\r\nANALGESIC\r\nMethadone\r\n");
    // The name runs to 100 characters, so a record's lines and the lines of the file no longer
    // match one to one.
    Row("a name longer than a line",
        "ANALGESIC\r\n" + QByteArray(100, 'n') + "\r\n1\r\n2\r\n" + Stock);
    Row("a byte-order mark", "\xEF\xBB\xBF" + Stock);
    Row("no records", QByteArray("Practice list\r\n"));
}

// What the places noted by a scan give beside another scan, asked twice.
void TestRateFile::recordsOfAsked() {
    QFETCH(QByteArray, file);
    Write(file);
    // Two readings of the same file, so that whatever the first one notes while it is asked can't
    // reach the scans it is compared with.
    RateFile asked, scanned;
    QVERIFY2(asked.Read(DataPath()), asked.Error().c_str());
    QVERIFY2(scanned.Read(DataPath()), scanned.Error().c_str());
    QCOMPARE(Disagreements(asked, scanned), QStringList{});
    // The second round puts the same questions to a reading that has answered them before; what it
    // noted then must not change the answers.
    QCOMPARE(Disagreements(asked, scanned), QStringList{});
}

// The reading a change hands on reads as the file it wrote, read afresh.
void TestRateFile::readingAfterStore() {
    QFETCH(QByteArray, file);
    QFETCH(int, category);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, mgPerKg);
    QFETCH(QByteArray, mgPerMl);
    Write(file);
    RateFile before;
    QVERIFY(before.Read(DataPath()));
    // The answer isn't used. Asking once lets the reading note its places before the change, so
    // the second pass below hands over a reading that has already been asked.
    before.RecordsOf(0, "");
    // The change is made once without an earlier reading and once with it, and must hand on an
    // equally good one both times. The list's type is written out because nullptr and a pointer to
    // before have no common type to deduce.
    for (const RateFile* known : std::initializer_list<const RateFile*>{nullptr, &before}) {
        // The pass before has changed the file, so the old bytes are put back and both passes
        // start alike.
        Write(file);
        const ChangeResult result = StoreDrug(
            DataPath(), size_t(category), name.toStdString(),
            [&] {
                return RateValues{mgPerKg.toStdString(), mgPerMl.toStdString()};
            },
            0, known);
        QVERIFY(result.reading);
        // The reading must describe the new file on disk, not the one it was made from.
        QVERIFY(result.reading->Unchanged());
        RateFile fresh;
        QVERIFY(fresh.Read(DataPath()));
        // The names come from the fresh reading, so a record the change wrote but didn't enter in
        // its own reading is found as a difference.
        QCOMPARE(Disagreements(*result.reading, fresh), QStringList{});
    }
}

void TestRateFile::readingAfterRemove() {
    QFETCH(QByteArray, file);
    QFETCH(int, category);
    QFETCH(QByteArray, name);
    Write(file);
    RateFile before;
    QVERIFY(before.Read(DataPath()));
    // As for storing: one question beforehand, so that the known reading is one that has been
    // asked.
    before.RecordsOf(0, "");
    for (const RateFile* known : std::initializer_list<const RateFile*>{nullptr, &before}) {
        // Without this the second pass would look for a record that the first has removed.
        Write(file);
        const ChangeResult result =
            RemoveDrug(DataPath(), size_t(category), name.toStdString(), known);
        QVERIFY(result.reading);
        QVERIFY(result.reading->Unchanged());
        RateFile fresh;
        QVERIFY(fresh.Read(DataPath()));
        // Records behind the removed one stand at new places, and the described positions are
        // compared too, so a place not moved along shows up here.
        QCOMPARE(Disagreements(*result.reading, fresh), QStringList{});
    }
}

// Supplies the main function that runs the slots. The moc output is included after it because the
// class is declared in a source file, and the generated code needs the full class before it.
QTEST_MAIN(TestRateFile)
#include "test_ratefile.moc"
