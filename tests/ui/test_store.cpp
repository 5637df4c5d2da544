// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include "platform/dialogs.h"
#include "platform/textfile.h"
#include "platform/textfile_seams.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

#include <sys/time.h>

namespace {

// How a name comes into New Drug: typed, or from the clipboard, as text with line breaks can.
enum class Entry { Typed, Pasted };

// Two analgesics, an antibiotic between them.
const QByteArray Stock = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";

// The question before an analgesic is overwritten, with the values as the file holds them.
QString OverwriteQuestion(const QString& name, const QString& mgPerKg, const QString& mgPerMl) {
    // The category and its line breaks are fixed text, so this fits questions from the Analgesic
    // page only. The values are inserted as strings and the result is compared whole with the box
    // text, so pass them exactly as the file spells them: "0.2", not "0.20".
    return "Found " + name + "\n in ANALGESIC\n list!\nMg. per Kg.\n" + mgPerKg +
           "\nConcentration:\n" + mgPerMl + "\nOverwrite?";
}

// The 0.2 and 10 repeat Morphine's values in Stock; a change to one needs the same change in the
// other.
const QString MorphineQuestion = OverwriteQuestion("Morphine", "0.2", "10");

// What the start tells of a file that holds drugs more than once in a list, %1 for its path.
QString Duplicates(const QString& which) {
    // The %1 stays open here because the path exists only once a fixture has made its folder; the
    // tests fill it with arg(DataPath()). StartTelling recognises this message by its first 30
    // characters, "Message: The data file %1 hold", so a new wording must still differ from the
    // other messages within that length.
    return "Message: The data file %1 holds some drugs more than once in one list: " + which +
           ". Each row shows the rates of its own record. Tidy the file so that each drug is in it "
           "once.";
}

// Returns -1 when nothing is selected, the same value the data tables use in their "selected"
// columns. It reads the selection, not the current index, since a list can have a current row that
// isn't selected.
int SelectedRow(const TListBox* list) {
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // Only the first index counts, so a list that allowed several selected rows would be reported
    // by one of them.
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Turns the page name of a data row into the list on that page. The result belongs to the form, so
// it dies with the form and must be fetched again after Restart.
TListBox* ListOf(TForm1* form, const QString& page) {
    if (page == "Analgesic")
        return form->AnalgesicList;
    if (page == "Antibiotic")
        return form->AntibioticList;
    if (page == "Sedative")
        return form->SedativeList;
    // qFatal ends the whole test program, so a misspelt page in a data row stops at once instead
    // of handing out a null list. That is also why no return follows it. The Steroid page isn't
    // known here; the one test that needs that list reads it from the form.
    qFatal("no list for %s", qPrintable(page));
}

// The second running copy is built beside this test.
QString StoreCopy() {
    // Uses the folder of the running test program, not the working directory, so the tests can be
    // started from anywhere. It needs the application object, hence a function and not a constant
    // set up before main.
    return QCoreApplication::applicationDirPath() + "/store_copy";
}

// Any text other than exactly "OK" becomes Cancel, so a misspelt answer in a data row declines the
// question without a complaint from here.
QMessageBox::StandardButton Button(const QString& answer) {
    return answer == "OK" ? QMessageBox::Ok : QMessageBox::Cancel;
}

// Notes every message box made while the lock file beside the data file exists: no copy may
// keep the others waiting on a user.
class LockWatch : public QObject {
public:
    // Set again by init for each test, because the path changes with each fixture's folder.
    QString lockFile;
    // Titles of the boxes caught, in the order they came; cleanup reads them and init empties
    // them.
    QStringList boxesUnderLock;

protected:
    // The filter sits on the application object, so it sees the events of every object in the
    // program. A box counts at the moment its window title is set, and the lock file is looked up
    // on disk at that same moment. A box made before the lock is taken, or after it is gone,
    // leaves no entry.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange && qobject_cast<QMessageBox*>(watched) &&
            QFileInfo::exists(lockFile))
            boxesUnderLock << static_cast<QWidget*>(watched)->windowTitle();
        // False passes the event on, so watching doesn't change how the boxes behave.
        return false;
    }
};

} // namespace

// Lets an Entry be stored in a test data column and fetched again as a QVariant. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace and before the first
// use in a data function.
Q_DECLARE_METATYPE(Entry)

// Its own init and cleanup stand in for the base's: they also watch the lock and reset the
// write faults.
class TestStore : public WindowTest {
    Q_OBJECT
    TForm1* form = nullptr;
    // One watch serves the whole test object; init installs it on the application and cleanup
    // takes it off, so it sees only what happens during a test.
    LockWatch watch;
    // Set by tests in which a lock file lies beside the data file while a box is expected. Cleanup
    // then passes over what the watch noted. Init clears it, so one test's exception doesn't carry
    // over to the next.
    bool lockHeldElsewhere = false;

    // Writes the data file and opens the program on it. Data and DataPath look at drugs.dat alone,
    // so a test that passes another name must go through fixture->Path and fixture->ReadFile with
    // that name.
    TForm1* Start(const QByteArray& bytes, const QString& page = "Analgesic",
                  const QString& name = "drugs.dat") {
        // The file must be in place before the form starts, because the lists are filled from it
        // at the start.
        fixture->UseDataFile(bytes, name);
        form = fixture->Start();
        // The form opens on the Analgesic page, so only the other pages need a click.
        if (page != "Analgesic")
            WindowFixture::ClickTab(form->PageControl, page);
        return form;
    }
    // The same, where the start tells of drugs listed more than once: the first of what the test
    // expects to be shown, which is then taken off it.
    void StartTelling(const QByteArray& bytes, const QString& page, QStringList& shown) {
        // The start's message, if one is expected, is the first entry of "shown". An empty list,
        // or one that begins with a question, means a silent start.
        const bool tells = !shown.isEmpty() && shown.first().startsWith(Duplicates("").left(30));
        // The message comes up inside Start, so its answer has to be waiting before the call.
        if (tells)
            fixture->AnswerMessage();
        Start(bytes, page);
        if (!tells)
            return;
        // Taking the entry off the caller's list, and the next line off the fixture's record,
        // leaves both holding only what the test's own action brings up. deleteDrug relies on this
        // when it looks at the first box for the default button. A failed compare returns from
        // this helper only, not from the test.
        QCOMPARE(fixture->Seen().value(0), shown.takeFirst().arg(DataPath()));
        fixture->shown.removeFirst();
    }
    // The program started again on the same data file, as the next day.
    TForm1* Restart() {
        // The old form goes before the new one is made, so two forms don't have the file open for
        // reading side by side. Every pointer into the old form, its lists included, is dead from
        // here on.
        delete fixture->form;
        form = fixture->Start();
        return form;
    }
    // Reads the bytes from disk at each call, so the tests compare what was really written and not
    // what the form believes.
    QByteArray Data() const { return fixture->ReadFile("drugs.dat"); }
    QString DataPath() const { return fixture->Path("drugs.dat"); }

    // Fills the three fields and clicks the button as a user would. Boxes come up during that
    // click and block it, so the answers must be queued, or a modal hook set, before calling this.
    void Add(const QString& name, const QString& mgPerKg, const QString& mgPerMl,
             Entry entry = Entry::Typed) {
        // Key strokes into a one-line field can't bring in a line break or a Ctrl-Z; the clipboard
        // can.
        if (entry == Entry::Pasted) {
            QGuiApplication::clipboard()->setText(name);
            // Empties the field first, so the paste replaces the old text instead of joining it.
            WindowFixture::Type(form->NewDrug, "");
            QTest::keyClick(form->NewDrug, Qt::Key_V, Qt::ControlModifier);
            // Makes sure the field kept the odd characters. Had it dropped the line feed of
            // "Keta\nmine", the program would be given a plain name and the refusal would go
            // untested.
            QCOMPARE(form->NewDrug->text(), name);
        } else {
            WindowFixture::Type(form->NewDrug, name);
        }
        WindowFixture::Type(form->MgPerKgEdit, mgPerKg);
        WindowFixture::Type(form->MgPerMlEdit, mgPerMl);
        QTest::mouseClick(form->AddToListButton, Qt::LeftButton);
    }
    // Clicks 3 pixels above the lower edge of the list's visible area, where no item is.
    void RightClickBelowItems(TListBox* list) {
        const QPoint below(5, list->viewport()->height() - 3);
        const int count = list->Items->Count();
        // Checks the assumption behind the click: the last item must end above the point, or the
        // click would hit an item. The count is tested first because an empty list has no row
        // count - 1 to measure.
        QVERIFY(count == 0 || list->visualRect(list->Items->index(count - 1)).bottom() < below.y());
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, below);
    }
    // A negative row stands for the empty space below the items, so a data table can hold both
    // kinds of click in one number.
    void RightClick(TListBox* list, int row) {
        if (row < 0)
            RightClickBelowItems(list);
        else
            WindowFixture::ClickItem(list, row, Qt::RightButton);
    }
    // The dose rate, the concentration and the dose, as shown. Tests that type no weight often
    // compare just the first two with mid(0, 2).
    QStringList Fields() const {
        return {TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)};
    }

    // Another running copy that holds the lock beside the data file.
    void Hold(QProcess& copy) {
        // Set before the copy starts, so cleanup knows of the foreign lock even if one of the
        // checks below fails.
        lockHeldElsewhere = true;
        copy.start(StoreCopy(), {"hold", DataPath()});
        // The copy prints "locked" once it has the lock. Without this wait the test could make its
        // change before the lock exists and see it succeed. A failure here returns from Hold only,
        // so callers must look at currentTestFailed.
        QVERIFY(copy.waitForReadyRead(10000));
        QCOMPARE(copy.readLine(), QByteArray("locked\n"));
    }

    // Starts the copies, lets them go at the same moment and waits until both are done.
    void RunCopies(const QList<QStringList>& arguments) {
        // A QProcess can be neither copied nor moved, hence the pointers. If a check returns
        // early, destroying the vector also kills the copies that still run.
        std::vector<std::unique_ptr<QProcess>> copies;
        for (const QStringList& args : arguments) {
            copies.push_back(std::make_unique<QProcess>());
            copies.back()->start(StoreCopy(), args);
            // Each copy reports "ready" when its start-up is done. Only when all have done so does
            // the next loop release them, so a slow start doesn't let one copy finish its work
            // before the other begins.
            QVERIFY(copies.back()->waitForReadyRead(20000));
            QCOMPARE(copies.back()->readLine(), QByteArray("ready\n"));
        }
        for (const auto& copy : copies) {
            copy->write("go\n");
            // The written line sits in a buffer until events are handled. Waiting for it here
            // sends it off at once, so the copies start close together.
            QVERIFY(copy->waitForBytesWritten(5000));
        }
        for (const auto& copy : copies) {
            QVERIFY(copy->waitForFinished(50000));
            // The copy's own error output becomes the failure text, since the exit code alone
            // doesn't tell which of its steps went wrong.
            QVERIFY2(copy->exitStatus() == QProcess::NormalExit && copy->exitCode() == 0,
                     copy->readAllStandardError().constData());
        }
    }

private slots:
    // Runs before each test function, and before each row of one that has a data table, so each
    // row gets its own folder and form.
    void init() {
        fixture = std::make_unique<WindowFixture>();
        // Comes after the fixture is made, because DataPath asks the fixture for its folder.
        watch.lockFile = DataPath() + ".lock";
        watch.boxesUnderLock.clear();
        lockHeldElsewhere = false;
        qApp->installEventFilter(&watch);
        // A test in which another copy holds the lock must sit out this wait before the refusal
        // comes, so it is set for every test and put back to -1 in cleanup.
        SetLockWait(200);
    }
    // Runs after a failed test too. The verdict comes last on purpose: QVERIFY2 returns when it
    // fails, and any step behind it would be skipped and leak into the next test.
    void cleanup() {
        qApp->removeEventFilter(&watch);
        // A write fault outlives the test that set it, so it is taken back here; otherwise the
        // next test's writes would fail as well.
        SetWriteFault(nullptr);
        SetLockWait(-1);
        // Collected before the fixture is destroyed, since the fixture is what noted them.
        QString problems = fixture->Problems();
        // A box under the lock fails even a test that passed its own checks, unless the test said
        // that a lock file would be there.
        if (!lockHeldElsewhere && !watch.boxesUnderLock.isEmpty())
            problems += "\nboxes shown under the lock: " + watch.boxesUnderLock.join(", ");
        // The fixture takes the form with it, so the pointer is dropped first.
        form = nullptr;
        fixture.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Qt Test finds the table of a test by its name, the test's own plus "_data", and calls the
    // test once for each row. The slots run in the order declared here.
    void addDrug_data();
    void addDrug();
    void valuesStoredAsTyped_data();
    void valuesStoredAsTyped();
    void eachRowIsItsOwnRecord_data();
    void eachRowIsItsOwnRecord();
    void addToANameListedThrice_data();
    void addToANameListedThrice();
    void recordAskedAboutGoneMeanwhile();
    void addChangesNothing_data();
    void addChangesNothing();
    void addWithoutDataFile_data();
    void addWithoutDataFile();
    void addAfterRecordCutShort_data();
    void addAfterRecordCutShort();
    void nameWrittenOnWindows_data();
    void nameWrittenOnWindows();

    void deleteDrug_data();
    void deleteDrug();
    void otherButtonsDeleteNothing_data();
    void otherButtonsDeleteNothing();
    void deleteOfDrugNoLongerStored();
    void deleteRefused_data();
    void deleteRefused();

    void replaceFaultsLeaveFile_data();
    void replaceFaultsLeaveFile();
    void appendFaultsLeaveFile_data();
    void appendFaultsLeaveFile();
    void lockLeftBehindIsTold_data();
    void lockLeftBehindIsTold();
    void addPastTheLargestFile_data();
    void addPastTheLargestFile();
    void readOnlyFileIsNeverWritten_data();
    void readOnlyFileIsNeverWritten();
    void folderWithoutLockFile_data();
    void folderWithoutLockFile();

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

// "answers" holds the buttons to press, in order. "shown" holds every box expected, with the
// start's message about duplicates first if there is one. "fields" holds the two values shown
// after the add, and "selected" the row then selected.
void TestStore::addDrug_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mgPerKg");
    QTest::addColumn<QString>("mgPerMl");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("fields");

    // The Analgesic list keeps the order of the file, so a new drug lands in the last row: index 2
    // after Morphine and Methadone. The five decimals must come back unchanged from the file.
    Row("new name: appended, listed at the end, read back", Stock, "Analgesic", "Buprenorphine",
        "0.12345", "0.3", QStringList{}, QStringList{},
        Stock + "ANALGESIC\r\nBuprenorphine\r\n0.12345\r\n0.3\r\n",
        QStringList{"Morphine", "Methadone", "Buprenorphine"}, 2, QStringList{"0.12345", "0.3"});
    // The record keeps its place in the file. Only its third and fourth lines differ; writing it
    // anew at the end would change the order of the rows.
    Row("existing name, OK: only its value lines change", Stock, "Analgesic", "Morphine", "0.25",
        "12", QStringList{"OK"}, QStringList{"Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.25\r\n12\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"),
        QStringList{"Morphine", "Methadone"}, 0, QStringList{"0.25", "12"});
    // The typed 0.25 and 12 must not stay in view after Cancel, or the fields would show rates
    // that the file doesn't hold for the selected drug.
    Row("existing name, Cancel: stored values come back", Stock, "Analgesic", "Morphine", "0.25",
        "12", QStringList{"Cancel"}, QStringList{"Confirm: " + MorphineQuestion}, Stock,
        QStringList{"Morphine", "Methadone"}, 0, QStringList{"0.2", "10"});
    // With no row of the name selected, the one question is about the first record, which alone
    // changes; the first row shows it.
    Row("two records, one question: the first one changes",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nSEDATIVE\r\nMorphine\r\n1\r\n2\r\n"
                   "ANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        "Analgesic", "Morphine", "0.5", "20", QStringList{"OK"},
        QStringList{Duplicates("Morphine twice in the Analgesic list"),
                    "Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\nSEDATIVE\r\nMorphine\r\n1\r\n2\r\n"
                   "ANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        QStringList{"Morphine", "Morphine"}, 0, QStringList{"0.5", "20"});
    // As the row above but with the two records directly behind each other, so an overwrite that
    // ran on too far would hit the second one.
    Row("two records, OK: the second stays as it was",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        "Analgesic", "Morphine", "0.5", "20", QStringList{"OK"},
        QStringList{Duplicates("Morphine twice in the Analgesic list"),
                    "Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\nANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        QStringList{"Morphine", "Morphine"}, 0, QStringList{"0.5", "20"});
    // Declining the question about the first record must not lead to a second question about the
    // other one; neither record changes.
    Row("two records, Cancel: one question",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        "Analgesic", "Morphine", "0.5", "20", QStringList{"Cancel"},
        QStringList{Duplicates("Morphine twice in the Analgesic list"),
                    "Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n"),
        QStringList{"Morphine", "Morphine"}, 0, QStringList{"0.2", "10"});
    // A drug is known by its category and its name together. Morphine as an analgesic is no match
    // for Morphine as an antibiotic, so nothing is asked and a record is added.
    Row("name stored under another category only", Stock, "Antibiotic", "Morphine", "1", "25",
        QStringList{}, QStringList{}, Stock + "ANTIBIOTIC\r\nMorphine\r\n1\r\n25\r\n",
        QStringList{"Cefalexin", "Morphine"}, 1, QStringList{"1", "25"});
    // By character code "a" comes after "C" and the new name would land in row 1; without regard
    // to case it belongs in row 0. The sorting is the list's alone: in the file the record still
    // goes to the end.
    Row("sorted list places the name without regard to case", Stock, "Antibiotic", "amoxicillin",
        "10", "50", QStringList{}, QStringList{},
        Stock + "ANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n",
        QStringList{"amoxicillin", "Cefalexin"}, 0, QStringList{"10", "50"});
    // No stored name matches "morphine" letter for letter, so the one that differs only in case is
    // taken. The question shows the stored spelling, and the name line keeps its capital.
    Row("name differing in case is the stored drug, its name kept", Stock, "Analgesic", "morphine",
        "0.1", "5", QStringList{"OK"}, QStringList{"Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.1\r\n5\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"),
        QStringList{"Morphine", "Methadone"}, 0, QStringList{"0.1", "5"});
    // Here the exact spelling exists, and it wins over the earlier "Morphine": the question quotes
    // 0.1 and 5, the values of the third analgesic. The start tells of no duplicates, so two
    // spellings count as two drugs.
    Row("a file holding both cases keeps both", Stock + "ANALGESIC\r\nmorphine\r\n0.1\r\n5\r\n",
        "Analgesic", "morphine", "0.15", "5", QStringList{"OK"},
        QStringList{"Confirm: " + OverwriteQuestion("morphine", "0.1", "5")},
        Stock + "ANALGESIC\r\nmorphine\r\n0.15\r\n5\r\n",
        QStringList{"Morphine", "Methadone", "morphine"}, 2, QStringList{"0.15", "5"});
    // The blanks are cut off before the search, so this is an overwrite of Methadone and not a
    // second record under a name that looks the same on screen.
    Row("blanks typed around a stored name", Stock, "Analgesic", "  Methadone ", "0.35", "10",
        QStringList{"OK"}, QStringList{"Confirm: " + OverwriteQuestion("Methadone", "0.3", "10")},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.35\r\n10\r\n"),
        QStringList{"Morphine", "Methadone"}, 1, QStringList{"0.35", "10"});
    // The blanks and the tab in the file are ignored in the comparison, the list and the question,
    // yet the name line itself is written back byte for byte.
    Row("blanks stored around the name", QByteArray("ANALGESIC\r\n  Morphine \t\r\n0.2\r\n10\r\n"),
        "Analgesic", "Morphine", "0.5", "20", QStringList{"OK"},
        QStringList{"Confirm: " + MorphineQuestion},
        QByteArray("ANALGESIC\r\n  Morphine \t\r\n0.5\r\n20\r\n"), QStringList{"Morphine"}, 0,
        QStringList{"0.5", "20"});
    // The field may hold blanks but the file gets none, so the name reads the same in the list and
    // in the record.
    Row("new name typed with blanks is stored trimmed", Stock, "Analgesic", " Pethidine  ", "3",
        "50", QStringList{}, QStringList{}, Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n",
        QStringList{"Morphine", "Methadone", "Pethidine"}, 2, QStringList{"3", "50"});
    // The missing line shows as nothing, not even its line feed.
    Row("record cut short: the missing line is added",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n"), "Analgesic", "Morphine", "0.5", "20",
        QStringList{"OK"},
        QStringList{"Confirm: Found Morphine\n in ANALGESIC\n list!\nMg. per Kg.\n0.2\n"
                    "Concentration:\nOverwrite?"},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\n"), QStringList{"Morphine"}, 0,
        QStringList{"0.5", "20"});
    // The first record of a file needs no lead-in: no empty line and no extra line end goes before
    // it.
    Row("empty file", QByteArray(), "Sedative", "Diazepam", "0.5", "5", QStringList{},
        QStringList{}, QByteArray("SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"), QStringList{"Diazepam"},
        0, QStringList{"0.5", "5"});
    // 78 characters is the longest name accepted; addChangesNothing has the row with 79.
    const QString longest(78, 'n');
    // 2 blanks, 78 letters and 1 blank make 81 characters in the field. The add succeeds because
    // the length is taken after trimming.
    Row("name of 78 characters, blanks around it not counted", QByteArray(), "Analgesic",
        "  " + longest + " ", "1", "2", QStringList{}, QStringList{},
        "ANALGESIC\r\n" + longest.toLatin1() + "\r\n1\r\n2\r\n", QStringList{longest}, 0,
        QStringList{"1", "2"});
}

void TestStore::addDrug() {
    QFETCH(QByteArray, file);
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(QString, mgPerKg);
    QFETCH(QString, mgPerMl);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    QFETCH(QStringList, fields);

    // Takes the start's message off "shown", so the comparison with Seen further down covers only
    // the boxes of the add.
    StartTelling(file, page, shown);
    // Queued before Add, since the question blocks the click until it is answered.
    for (const QString& answer : answers)
        fixture->AnswerConfirm(Button(answer));
    Add(name, mgPerKg, mgPerMl);

    QCOMPARE(Data(), expected);
    QCOMPARE(fixture->Seen(), shown);
    TListBox* list = ListOf(form, page);
    QCOMPARE(ItemsOf(list), items);
    QCOMPARE(SelectedRow(list), selected);
    QCOMPARE(Fields().mid(0, 2), fields);
    // The folder must hold nothing but the data file: a lock file or a half-made new copy left
    // behind by the change would show up here.
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

// The "fields" column has the dose as its third entry, worked out for the 20 kg that the test
// types: mg/kg times 20, divided by mg/ml.
void TestStore::valuesStoredAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mgPerKg");
    QTest::addColumn<QString>("mgPerMl");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("fields");
    // Stock cut in two around Morphine's value lines; the overwrite rows put the new values
    // between this part and the next.
    const QByteArray morphine = "ANALGESIC\r\nMorphine\r\n";
    const QByteArray rest = "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                            "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";
    const QString overwrite = "Confirm: " + MorphineQuestion;
    // 20 kg: 0.0025 mg/kg stored as 0.002 gave 0.08 ml for 0.1.
    Row("a rate below a thousandth", "Dexmedetomidine", "0.0025", "0.5", QStringList{},
        Stock + "ANALGESIC\r\nDexmedetomidine\r\n0.0025\r\n0.5\r\n",
        QStringList{"0.0025", "0.5", "0.1"});
    // 1.23456 x 20 / 10 = 2.46912, shown as 2.47: the dose is rounded for display while the rate
    // keeps its five decimals.
    Row("five decimals", "Pethidine", "1.23456", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n1.23456\r\n10\r\n",
        QStringList{"1.23456", "10", "2.47"});
    Row("as \"##0.###\" wrote them", "Pethidine", "0.5", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0.5\r\n10\r\n", QStringList{"0.5", "10", "1"});
    // 25e-4 is 0.0025, and the file gets it written out in plain digits. The dose is 0.0025 x 20 /
    // 0.5 = 0.1, the same as in the first row.
    Row("an exponent typed, none stored", "Pethidine", "25e-4", "0.5", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0.0025\r\n0.5\r\n", QStringList{"0.0025", "0.5", "0.1"});
    // The file holds what was typed, though single precision keeps fewer digits of it.
    Row("more digits than single precision holds", "Pethidine", "0.123456789", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0.123456789\r\n10\r\n",
        QStringList{"0.123456789", "10", "0.25"});
    // 16777217 is 2^24 + 1, the first whole number that a single precision value can't represent;
    // it would come back as 16777216. The text in the file must still end in 7. The dose is 20 /
    // 16777217, about 0.0000012.
    Row("a whole number single precision cannot hold", "Pethidine", "1", "16777217", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n1\r\n16777217\r\n",
        QStringList{"1", "16777217", "0.0000012"});
    // The last zero of 2.50 is dropped in the file and in the field, so the stored text isn't
    // always the typed one; the value is the same.
    Row("trailing zeros as \"##0.###\" writes them", "Pethidine", "2.50", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n2.5\r\n10\r\n", QStringList{"2.5", "10", "5"});
    // Written out, it would not fit on a line of the file: what it reads as.
    Row("too long for a line", "Pethidine", "0." + QString(80, '0') + "1", "10", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0\r\n10\r\n", QStringList{"0", "10", "0"});
    // 0.0001 x 20 / 0.0004 = 5. Were the concentration cut to three decimals it would become 0,
    // and there would be no dose to work out.
    Row("a concentration below a thousandth", "Pethidine", "0.0001", "0.0004", QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n0.0001\r\n0.0004\r\n",
        QStringList{"0.0001", "0.0004", "5"});
    // 0.0075 x 20 / 10 = 0.015. Through the overwrite path too, the fourth decimal has to survive.
    Row("overwritten with 0.0075", "Morphine", "0.0075", "10", QStringList{overwrite},
        morphine + "0.0075\r\n10\r\n" + rest, QStringList{"0.0075", "10", "0.015"});
    Row("overwritten with 0.5 and 10", "Morphine", "0.5", "10", QStringList{overwrite},
        morphine + "0.5\r\n10\r\n" + rest, QStringList{"0.5", "10", "1"});
    // What would be stored is refused, not what was typed: 1e-50 is 0 in single precision.
    Row("a concentration that is 0 as stored", "Pethidine", "1", "1e-50",
        QStringList{"Error: The drug Pethidine was not stored: its concentration (mg/ml) must be "
                    "more than 0."},
        Stock, QStringList{"1", "1e-50", ""});
    // The refusal comes before anything is written: the file equals Stock, the typed values stay
    // for correction, and no dose is shown for them.
    Row("a negative dose rate", "Pethidine", "-0.0025", "0.5",
        QStringList{"Error: The drug Pethidine was not stored: its dose rate (mg/kg) may not be "
                    "negative."},
        Stock, QStringList{"-0.0025", "0.5", ""});
}

// Read back, the values give the very dose that the typed ones gave.
void TestStore::valuesStoredAsTyped() {
    QFETCH(QString, name);
    QFETCH(QString, mgPerKg);
    QFETCH(QString, mgPerMl);
    QFETCH(QStringList, shown);
    Start(Stock);
    // The weight goes in first, so the dose that appears after the add comes from the values read
    // back from the file.
    WindowFixture::Type(form->KilosEdit, "20");
    // Queues one answer for each expected box, in the order they will come. The kind of answer
    // must fit the kind of box, which the prefix of the text tells.
    for (const QString& message : shown)
        message.startsWith("Confirm") ? fixture->AnswerConfirm(QMessageBox::Ok)
                                      : fixture->AnswerError();
    Add(name, mgPerKg, mgPerMl);
    // QTEST compares with the column of that name directly, so "expected" and "fields" need no
    // QFETCH above.
    QTEST(Data(), "expected");
    QCOMPARE(fixture->Seen(), shown);
    QTEST(Fields(), "fields");
}

// Methadone three times over, as a merged file holds it: each row reads its own record.
const QByteArray ThreeMethadones = "ANALGESIC\r\nMethadone\r\n0.2\r\n10\r\n"
                                   "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                                   "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"
                                   "ANALGESIC\r\nMethadone\r\n0.5\r\n10\r\n"
                                   "SEDATIVE\r\nDiazepam\r\n0.2\r\n5\r\n";
// Two records are told as "twice", more as a number with "times", and the lists are named in the
// order Analgesic, Sedative. The text must stay in step with the records of ThreeMethadones.
const QString ThreeMethadonesTold =
    Duplicates("Methadone 3 times in the Analgesic list; Diazepam twice in the Sedative list");

// The rows of the Analgesic list follow the file: 0 Methadone, 1 Morphine, 2 Methadone, 3
// Methadone. With 20 kg the first gives 0.2 x 20 / 10 = 0.4.
void TestStore::eachRowIsItsOwnRecord_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("fields");
    Row("the first Methadone", "Analgesic", 0, QStringList{"0.2", "10", "0.4"});
    // Row 2 is the second Methadone, as Morphine sits between them: 0.3 x 20 / 10 = 0.6.
    Row("the second", "Analgesic", 2, QStringList{"0.3", "10", "0.6"});
    // 20 kg: the first record's 0.2 gave 0.4 ml where this one gives 1 ml.
    Row("the third", "Analgesic", 3, QStringList{"0.5", "10", "1"});
    // Rows are counted for each list by itself. Row 1 of the Sedative list is the last record of
    // the file: 0.2 x 20 / 5 = 0.8.
    Row("another list's second", "Sedative", 1, QStringList{"0.2", "5", "0.8"});
}

void TestStore::eachRowIsItsOwnRecord() {
    QFETCH(QString, page);
    QFETCH(int, row);
    // StartTelling isn't used here, because this test wants the message to stay in the record so
    // that it can count the boxes at the end.
    fixture->AnswerMessage();
    Start(ThreeMethadones, page);
    QCOMPARE(fixture->Seen(), QStringList{ThreeMethadonesTold.arg(DataPath())});
    QCOMPARE(ItemsOf(form->AnalgesicList),
             (QStringList{"Methadone", "Morphine", "Methadone", "Methadone"}));
    WindowFixture::Type(form->KilosEdit, "20");
    WindowFixture::ClickItem(ListOf(form, page), row);
    QTEST(Fields(), "fields");
    // Told once: the lists followed no other copy's change since.
    QCOMPARE(fixture->Seen().size(), 1);
}

// "selected" is the row clicked before the add, or -1 for none. "asked" is the old mg/kg that the
// question must quote, which shows which of the three records was picked.
void TestStore::addToANameListedThrice_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("selectedAfter");
    // In spite of its name this is the opening of all three Methadone records, their header and
    // name lines; the values are added behind it each time.
    const QByteArray first = "ANALGESIC\r\nMethadone\r\n";
    const QByteArray morphine = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";
    const QByteArray diazepam = "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n";
    const QByteArray diazepam2 = "SEDATIVE\r\nDiazepam\r\n0.2\r\n5\r\n";
    // Row 3 holds the record with 0.5, so the question quotes 0.5 and only the last Methadone gets
    // 0.4 and 12.
    Row("the third row selected: its record alone", 3, "0.5",
        first + "0.2\r\n10\r\n" + morphine + first + "0.3\r\n10\r\n" + diazepam + first +
            "0.4\r\n12\r\n" + diazepam2,
        3);
    Row("the second row selected", 2, "0.3",
        first + "0.2\r\n10\r\n" + morphine + first + "0.4\r\n12\r\n" + diazepam + first +
            "0.5\r\n10\r\n" + diazepam2,
        2);
    // The selected row is Morphine, which says nothing about which Methadone is meant. The choice
    // falls back to the first record, and the selection moves to its row, 0.
    Row("another drug selected: the first", 1, "0.2",
        first + "0.4\r\n12\r\n" + morphine + first + "0.3\r\n10\r\n" + diazepam + first +
            "0.5\r\n10\r\n" + diazepam2,
        0);
    Row("none selected: the first", -1, "0.2",
        first + "0.4\r\n12\r\n" + morphine + first + "0.3\r\n10\r\n" + diazepam + first +
            "0.5\r\n10\r\n" + diazepam2,
        0);
}

// One question, about the record the add overwrites, which alone changes.
void TestStore::addToANameListedThrice() {
    QFETCH(int, selected);
    QFETCH(QString, asked);
    QFETCH(int, selectedAfter);
    fixture->AnswerMessage();
    Start(ThreeMethadones);
    // With -1 nothing is clicked, and the list stays without a selection as it was at the start.
    if (selected >= 0)
        WindowFixture::ClickItem(form->AnalgesicList, selected);
    fixture->AnswerConfirm(QMessageBox::Ok);
    // 0.4 and 12 occur in none of the stored records, so the changed record can be told apart from
    // the others in the bytes compared next.
    Add("Methadone", "0.4", "12");
    QTEST(Data(), "expected");
    QCOMPARE(fixture->Seen(),
             (QStringList{ThreeMethadonesTold.arg(DataPath()),
                          "Confirm: " + OverwriteQuestion("Methadone", asked, "10")}));
    QCOMPARE(ItemsOf(form->AnalgesicList),
             (QStringList{"Methadone", "Morphine", "Methadone", "Methadone"}));
    QCOMPARE(SelectedRow(form->AnalgesicList), selectedAfter);
    QCOMPARE(Fields().mid(0, 2), (QStringList{"0.4", "12"}));
}

// While the question waits for the user, another copy tidies the file: the record asked about
// is gone, and no other record of the name is overwritten in its place.
void TestStore::recordAskedAboutGoneMeanwhile() {
    fixture->AnswerMessage();
    Start(ThreeMethadones);
    // The form follows changes to the file by itself. This long delay keeps that reload from
    // happening during the test, so the result comes from the add alone.
    form->DataFileWatch->SetDelay(60000);
    // Selects the Methadone with 0.5, one of the records that the tidied file no longer has.
    WindowFixture::ClickItem(form->AnalgesicList, 3);
    const QByteArray tidied = "ANALGESIC\r\nMethadone\r\n0.2\r\n10\r\n"
                              "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";
    QStringList asked;
    // The hook takes the place of queued answers because something must happen while a box is
    // open. It runs for each dialog, so it sees the question before the program gets its answer.
    SetModalHook([&](QDialog& dialog) {
        const auto* box = qobject_cast<QMessageBox*>(&dialog);
        asked << (box ? box->text() : dialog.windowTitle());
        // Only the first box, the question, triggers the change on disk: the program has read the
        // record it asks about but hasn't yet written. Writing again at a later box would hide
        // what the program did in between.
        if (asked.size() == 1)
            fixture->WriteFile("drugs.dat", tidied);
        // OK to the question tells the program to go ahead, so it must find out by itself that the
        // record has gone.
        return int(QMessageBox::Ok);
    });
    Add("Methadone", "0.4", "12");
    QCOMPARE(asked, (QStringList{OverwriteQuestion("Methadone", "0.5", "10"),
                                 "The new values of Methadone were not stored: the record of "
                                 "Methadone that was asked about is no longer in " +
                                     DataPath() + "; try again.",
                                 // The row's own record, read after the add, is gone too.
                                 "Methadone is no longer in the data file " + DataPath() + "."}));
    // The file still holds a Methadone with 0.2. It must not receive the new values, since the
    // user agreed to replace the one with 0.5.
    QCOMPARE(Data(), tidied);
    // Four rows became three: the row whose record was looked up and not found is removed. The
    // other Methadone without a record, row 2, stays because the delayed reload hasn't run.
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Methadone", "Morphine", "Methadone"}));
}

// "selectedBefore" is the row clicked first, or -1. The rows cover names that are refused or
// empty, and numbers that can't be read. What the fields show afterwards differs between these
// cases.
void TestStore::addChangesNothing_data() {
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mgPerKg");
    QTest::addColumn<QString>("mgPerMl");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("fields");

    Row("empty name: stored values come back", 0, Entry::Typed, "", "5", "6", QStringList{},
        QStringList{}, QStringList{"0.2", "10"});
    // Trimming takes tabs as well as blanks, so this counts as an empty name. The selected row is
    // Methadone, hence 0.3.
    Row("name of blanks only", 1, Entry::Typed, " \t ", "5", "6", QStringList{}, QStringList{},
        QStringList{"0.3", "10"});
    // There is no selected drug whose values could come back, so the typed 5 and 6 remain.
    Row("empty name, nothing selected: the typed fields stay, no error", -1, Entry::Typed, "", "5",
        "6", QStringList{}, QStringList{}, QStringList{"5", "6"});
    // One character over the limit that the addDrug row with 78 letters still passes. No question
    // is asked and the stored values return.
    Row("name of 79 characters", 0, Entry::Typed, QString(79, 'n'), "5", "6", QStringList{},
        QStringList{"Message: The drug was not stored: its name is too long. A name may have "
                    "at most 78 characters."},
        QStringList{"0.2", "10"});
    Row("name pasted with a line break", 0, Entry::Pasted, "Keta\nmine", "5", "6", QStringList{},
        QStringList{"Message: The drug was not stored: a name may not contain line breaks or "
                    "other control characters."},
        QStringList{"0.2", "10"});
    // The escape \x1a ends at the "m", which is no hex digit, so the name holds one control
    // character followed by "mine".
    Row("name pasted with a Ctrl-Z", 0, Entry::Pasted, "Keta\x1amine", "5", "6", QStringList{},
        QStringList{"Message: The drug was not stored: a name may not contain line breaks or "
                    "other control characters."},
        QStringList{"0.2", "10"});
    // For a bad number the typed text stays in the fields, so the user can correct it; after a
    // refused name the stored values come back instead.
    Row("mg/kg not a number, new name", 0, Entry::Typed, "Pethidine", "abc", "50", QStringList{},
        QStringList{"Error: 'abc' is not a valid floating point value."}, QStringList{"abc", "50"});
    // The question comes first and the number is read after the OK, so a box has already been
    // confirmed when the error appears. The selection stays on Methadone, though the question was
    // about Morphine.
    Row("mg/ml not a number, overwrite", 1, Entry::Typed, "Morphine", "1", "1..5",
        QStringList{"OK"},
        QStringList{"Confirm: " + MorphineQuestion,
                    "Error: '1..5' is not a valid floating point value."},
        QStringList{"1", "1..5"});
}

// Nothing is written and the list keeps its items and its selection.
void TestStore::addChangesNothing() {
    QFETCH(int, selectedBefore);
    QFETCH(Entry, entry);
    QFETCH(QString, name);
    QFETCH(QString, mgPerKg);
    QFETCH(QString, mgPerMl);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, fields);

    Start(Stock);
    if (selectedBefore >= 0)
        WindowFixture::ClickItem(form->AnalgesicList, selectedBefore);
    for (const QString& answer : answers)
        fixture->AnswerConfirm(Button(answer));
    // Each answer pairs with one question, so an extra entry in "shown" means one more box at the
    // end, either an error or a message. The table allows for at most one.
    if (shown.size() > answers.size())
        shown.last().startsWith("Error") ? fixture->AnswerError() : fixture->AnswerMessage();
    Add(name, mgPerKg, mgPerMl, entry);

    QCOMPARE(Data(), Stock);
    QCOMPARE(fixture->Seen(), shown);
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    QCOMPARE(SelectedRow(form->AnalgesicList), selectedBefore);
    QCOMPARE(Fields().mid(0, 2), fields);
    // A refused add must not leave a lock file or a new copy behind either.
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

// "reason" is the part of the message after the colon, without its full stop. "change" says what
// becomes of the data file before the add.
void TestStore::addWithoutDataFile_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("reason");
    const QString missing = "could not open %1: No such file or directory";
    Row("deleted while running", "delete", 0, missing);
    Row("deleted, nothing selected", "delete", -1, missing);
    Row("a folder in its place", "folder", 0, "could not open %1: it is not a regular file");
    Row("none chosen at start", "none", -1, "no data file was chosen when Pellarin started");
}

// One message says why, and nothing else follows: no list index error, no change.
void TestStore::addWithoutDataFile() {
    QFETCH(QString, change);
    QFETCH(int, selected);
    QFETCH(QString, reason);
    if (change == "none") {
        // An empty file name stands for the user closing the file dialog without a choice. Start
        // of the test class isn't used, since it would supply a data file.
        fixture->AnswerOpenFile("");
        form = fixture->Start();
    } else {
        Start(Stock);
        if (selected >= 0)
            WindowFixture::ClickItem(form->AnalgesicList, selected);
        // Done after the start, so the lists are filled and the program has a path that was valid
        // a moment ago.
        QVERIFY(QFile::remove(DataPath()));
        if (change == "folder")
            QVERIFY(QDir().mkdir(DataPath()));
    }
    // With 2 kg and the values typed below, the dose is 3 x 2 / 50 = 0.12. It must stay in view
    // after the refusal.
    WindowFixture::Type(form->KilosEdit, "2");
    const QStringList before = ItemsOf(form->AnalgesicList);
    fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    // When no file was chosen, the first entry seen is the file dialog, which is skipped here.
    QCOMPARE(
        fixture->Seen().mid(change == "none" ? 1 : 0),
        QStringList{"Message: The drug Pethidine was not stored: " + reason.arg(DataPath()) + "."});
    QCOMPARE(fixture->shown.last().title, "Pellarin");
    QCOMPARE(ItemsOf(form->AnalgesicList), before);
    QCOMPARE(SelectedRow(form->AnalgesicList), selected);
    QCOMPARE(Fields(), (QStringList{"3", "50", "0.12"}));
    // Folder doesn't list the folder that was put in the file's place, so the result is empty in
    // all cases; the next line checks that folder by itself. A data file created by the add would
    // show up here.
    QCOMPARE(fixture->Folder(), QStringList{});
    QCOMPARE(QFileInfo(DataPath()).isDir(), change == "folder");
}

// A record is four lines: header, name, mg/kg, mg/ml. "lead" is what the add must put before its
// own record so that the cut one has all four; without it the new header would be read as one of
// the missing lines. "steroids" is the list at the next start.
void TestStore::addAfterRecordCutShort_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("lead");
    QTest::addColumn<QStringList>("steroids");

    const QByteArray morphine = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";
    // The header is complete and three lines are missing, so three line ends are added. The drug
    // without a name is listed as an empty item.
    Row("a lone header", morphine + "STEROID\r\n", QByteArray("\r\n\r\n\r\n"), QStringList{""});
    // Four line ends: one finishes the header line, three stand for the missing lines. The line
    // before the records belongs to none and doesn't shift the count.
    Row("a header without its line end past a line of no record",
        "Practice list\r\n" + morphine + "STEROID", QByteArray("\r\n\r\n\r\n\r\n"),
        QStringList{""});
    // Header and name are there, so two empty lines make up the values.
    Row("a name without values", morphine + "STEROID\r\nPrednisolone\r\n", QByteArray("\r\n\r\n"),
        QStringList{"Prednisolone"});
    // The mg/kg line exists but is open: the first line end closes it, the second is the empty
    // mg/ml line.
    Row("an mg/kg line without its line end", morphine + "STEROID\r\nPrednisolone\r\n1",
        QByteArray("\r\n\r\n"), QStringList{"Prednisolone"});
    Row("a header of a cut record past lines of no record",
        "Practice list\r\n" + morphine + "STEROID\r\n", QByteArray("\r\n\r\n\r\n"),
        QStringList{""});
    // Nothing is cut here, so nothing is put in front. An unneeded empty line would be a change to
    // a file that was in order.
    Row("a line of no record before the records", "Practice list\r\n" + morphine, QByteArray(),
        QStringList{});
    // The second STEROID stands where the mg/kg belongs and is read as that value, not as a new
    // header. One line is missing, and the list has one drug.
    Row("a header line as the last value read", morphine + "STEROID\r\nPrednisolone\r\nSTEROID\r\n",
        QByteArray("\r\n"), QStringList{"Prednisolone"});
    // The first four lines form one record, with the drug name STEROID. The fifth opens another
    // that lacks three lines, which gives the items "" and "STEROID".
    Row("a run of header lines",
        morphine + "STEROID\r\nSTEROID\r\nSTEROID\r\nSTEROID\r\nSTEROID\r\n",
        QByteArray("\r\n\r\n\r\n"), QStringList{"", "STEROID"});
    // Two line ends suffice, where the open mg/kg line above suggests three: one to close the name
    // and two for values. At 79 characters the line end that follows counts as a line of its own.
    Row("a last line of 79 characters without its line end",
        morphine + "STEROID\r\n" + QByteArray(79, 'n'), QByteArray("\r\n\r\n"),
        QStringList{QString(79, 'n')});
}

// The new drug is listed in its category at the next start and found by every scan, and the
// cut record keeps its bytes: empty lines complete it.
void TestStore::addAfterRecordCutShort() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, lead);
    QFETCH(QStringList, steroids);

    Start(file);
    Add("Pethidine", "3", "50");
    QCOMPARE(Data(), file + lead + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");

    // The running form knows the drug from its own add. Only a new start shows that the file, read
    // from the top, puts it in the right list.
    Restart();
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Pethidine"}));
    QCOMPARE(ItemsOf(form->SteroidList), steroids);
    // The overwrite and the delete search the file afresh, so both must also come out at the right
    // line after the cut record.
    fixture->AnswerConfirm(QMessageBox::Ok);
    Add("Pethidine", "4", "50");
    QCOMPARE(Data(), file + lead + "ANALGESIC\r\nPethidine\r\n4\r\n50\r\n");
    fixture->AnswerConfirm(QMessageBox::Ok);
    WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
    // Deleting takes the four lines of the record alone. The empty lines that completed the cut
    // record now belong to it and stay.
    QCOMPARE(Data(), file + lead);
    QCOMPARE(fixture->Seen(), (QStringList{"Confirm: " + OverwriteQuestion("Pethidine", "3", "50"),
                                           "Confirm: Delete Pethidine from the Analgesic list?"}));
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

void TestStore::nameWrittenOnWindows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("fields");

    // The name as the program shows it. In the file the last letter is the single byte e9, while
    // UTF-8 would take two bytes for it.
    const QString cafe = QString::fromUtf8("Caf\u00e9");
    // An empty "expected" means that the file stays as it is; the test then compares with the
    // original bytes.
    Row("look-up", "look-up", QStringList{}, QByteArray(),
        QStringList{cafe, "Methadone", cafe + " noir"}, QStringList{"0.2", "10"});
    // The name line keeps its byte e9 after the rewrite. The third drug begins with the same
    // letters and must not be taken for the first.
    Row("overwrite, typed as it shows", "overwrite",
        QStringList{"Confirm: " + OverwriteQuestion(cafe, "0.2", "10")},
        QByteArray("ANALGESIC\r\nCaf\xe9\r\n0.5\r\n20\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                   "ANALGESIC\r\nCaf\xe9 noir\r\n1\r\n2\r\n"),
        QStringList{cafe, "Methadone", cafe + " noir"}, QStringList{"0.5", "20"});
    // Only the whole name matches, so the drug with "noir" behind it remains.
    Row("delete", "delete", QStringList{"Confirm: Delete " + cafe + " from the Analgesic list?"},
        QByteArray("ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                   "ANALGESIC\r\nCaf\xe9 noir\r\n1\r\n2\r\n"),
        QStringList{"Methadone", cafe + " noir"}, QStringList{"0", "0"});
}

// A file written on Windows holds "Caf\xe9": it shows in Windows-1252 and is found by its bytes.
void TestStore::nameWrittenOnWindows() {
    QFETCH(QString, action);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, items);
    QFETCH(QStringList, fields);

    const QByteArray file = "ANALGESIC\r\nCaf\xe9\r\n0.2\r\n10\r\n"
                            "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                            "ANALGESIC\r\nCaf\xe9 noir\r\n1\r\n2\r\n";
    Start(file);
    // Selecting the row makes the program look the name up in the file. It shows 0.2 and 10 only
    // if the displayed name leads back to the stored byte.
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    if (action == "overwrite") {
        fixture->AnswerConfirm(QMessageBox::Ok);
        Add(QString::fromUtf8("Caf\u00e9"), "0.5", "20", Entry::Pasted);
    } else if (action == "delete") {
        fixture->AnswerConfirm(QMessageBox::Ok);
        WindowFixture::ClickItem(form->AnalgesicList, 0, Qt::RightButton);
    }

    QCOMPARE(Data(), expected.isEmpty() ? file : expected);
    QCOMPARE(fixture->Seen(), shown);
    QCOMPARE(ItemsOf(form->AnalgesicList), items);
    QCOMPARE(Fields().mid(0, 2), fields);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

// "row" is the row that gets the right click, with -1 for the space below the items. The test
// selects row 0 beforehand, so "fields" tells whether the drug shown has changed.
void TestStore::deleteDrug_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("fields");

    // Three near misses for Morphine: another category, another name, and another case. The first
    // and the last record are true duplicates.
    const QByteArray morphines = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                 "ANTIBIOTIC\r\nMorphine\r\n1\r\n2\r\n"
                                 "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                                 "ANALGESIC\r\nmorphine\r\n0.1\r\n5\r\n"
                                 "ANALGESIC\r\nMorphine\r\n0.4\r\n15\r\n";
    // The wording for a name with one record. With more records the question gives their number,
    // so those rows spell it out themselves.
    const auto question = [](const QString& drug, const QString& list = "Analgesic") {
        return QStringList{"Confirm: Delete " + drug + " from the " + list + " list?"};
    };

    // After a delete no row is selected, and the fields go back to 0, 0 and no dose, so no rates
    // stay in view without a drug.
    Row("OK: the record and the item go, the fields are cleared", Stock, "Analgesic", 1, "OK",
        question("Methadone"),
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                   "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"),
        QStringList{"Morphine"}, -1, QStringList{"0", "0", ""});
    Row("OK on the drug shown", Stock, "Analgesic", 0, "OK", question("Morphine"),
        QByteArray("ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"),
        QStringList{"Methadone"}, -1, QStringList{"0", "0", ""});
    // The right click moves the selection to Methadone, but the fields keep the values of
    // Morphine, which the test selected first. The dose is 0 because no weight was typed.
    Row("Cancel: the item is selected, the fields stay", Stock, "Analgesic", 1, "Cancel",
        question("Methadone"), Stock, QStringList{"Morphine", "Methadone"}, 1,
        QStringList{"0.2", "10", "0"});
    // Records one and five go together, and the question says so beforehand with "all 2 records".
    // The lower-case "morphine" is a drug of its own.
    Row("every record of the name goes, other category and case stay", morphines, "Analgesic", 0,
        "OK",
        QStringList{Duplicates("Morphine twice in the Analgesic list"),
                    "Confirm: Delete all 2 records of Morphine from the Analgesic list?"},
        QByteArray("ANTIBIOTIC\r\nMorphine\r\n1\r\n2\r\n"
                   "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                   "ANALGESIC\r\nmorphine\r\n0.1\r\n5\r\n"),
        QStringList{"Methadone", "morphine"}, -1, QStringList{"0", "0", ""});
    // The click is on the second Methadone, yet all three records go: a delete works on the name,
    // whereas an overwrite works on one record.
    Row("all three records of a name", ThreeMethadones, "Analgesic", 2, "OK",
        QStringList{ThreeMethadonesTold,
                    "Confirm: Delete all 3 records of Methadone from the Analgesic list?"},
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nSEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"
                   "SEDATIVE\r\nDiazepam\r\n0.2\r\n5\r\n"),
        QStringList{"Morphine"}, -1, QStringList{"0", "0", ""});
    Row("name stored with blanks",
        QByteArray(
            "ANALGESIC\r\n Morphine \r\n0.2\r\n10\r\nANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"),
        "Analgesic", 0, "OK", question("Morphine"),
        QByteArray("ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"), QStringList{"Methadone"}, -1,
        QStringList{"0", "0", ""});
    // Row 1 of the sorted list is Cefalexin, which is the first record of the file. Deleting by
    // row number instead of by name would remove amoxicillin.
    Row("sorted list",
        QByteArray(
            "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\nANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n"),
        "Antibiotic", 1, "OK", question("Cefalexin", "Antibiotic"),
        QByteArray("ANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n"), QStringList{"amoxicillin"}, -1,
        QStringList{"0", "0", ""});
    // Away from every item nothing is asked, and the drug shown stays selected.
    Row("below the last item, nothing asked", Stock, "Analgesic", -1, "OK", QStringList{}, Stock,
        QStringList{"Morphine", "Methadone"}, 0, QStringList{"0.2", "10", "0"});
    // Row 0, selected before the click, is amoxicillin because of the sorting, hence 10 and 50.
    Row("below the last item, sorted list",
        QByteArray(
            "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\nANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n"),
        "Antibiotic", -1, "Cancel", QStringList{},
        QByteArray(
            "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\nANTIBIOTIC\r\namoxicillin\r\n10\r\n50\r\n"),
        QStringList{"amoxicillin", "Cefalexin"}, 0, QStringList{"10", "50", "0"});
}

void TestStore::deleteDrug() {
    QFETCH(QByteArray, file);
    QFETCH(QString, page);
    QFETCH(int, row);
    QFETCH(QString, answer);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    QFETCH(QStringList, fields);

    StartTelling(file, page, shown);
    TListBox* list = ListOf(form, page);
    // Puts a known drug in the fields before the right click, so that fields kept and fields
    // cleared can be told apart.
    WindowFixture::ClickItem(list, 0);
    // No expected box means no question, so no answer is queued.
    if (!shown.isEmpty())
        fixture->AnswerConfirm(Button(answer));
    RightClick(list, row);

    QCOMPARE(Data(), expected);
    QCOMPARE(fixture->Seen(), shown);
    // Return, or a second click in haste, keeps the drug.
    if (!shown.isEmpty())
        QCOMPARE(fixture->shown.first().defaultButton, QMessageBox::Cancel);
    QCOMPARE(ItemsOf(list), items);
    QCOMPARE(SelectedRow(list), selected);
    QCOMPARE(Fields(), fields);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});

    // The next start lists what this one does: no drug comes back, none appears; a drug still
    // listed twice is told again.
    const int seen = int(fixture->shown.size());
    // Decided from the expected bytes: only the row with ThreeMethadones leaves two Diazepam
    // records behind, and only then does the next start show a message that needs an answer.
    const bool stillTwice = expected.count("SEDATIVE\r\nDiazepam\r\n") > 1;
    if (stillTwice)
        fixture->AnswerMessage();
    Restart();
    // Looks at the boxes since the restart alone; the earlier ones were compared above.
    QCOMPARE(fixture->Seen().mid(seen),
             stillTwice
                 ? QStringList{Duplicates("Diazepam twice in the Sedative list").arg(DataPath())}
                 : QStringList{});
    // The new form opens on the Analgesic page again, and its lists are new objects, so the list
    // is fetched anew below.
    if (page != "Analgesic")
        WindowFixture::ClickTab(form->PageControl, page);
    QCOMPARE(ItemsOf(ListOf(form, page)), items);
}

void TestStore::otherButtonsDeleteNothing_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("fields");

    // A left click on row 1 shows Methadone's values. With the middle button the fields stay at 0
    // and 0, as they are at the start.
    Row("left selects", Qt::LeftButton, 1, QStringList{"0.3", "10"});
    Row("middle does nothing", Qt::MiddleButton, -1, QStringList{"0", "0"});
}

void TestStore::otherButtonsDeleteNothing() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, selected);
    QFETCH(QStringList, fields);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 1, button);

    QVERIFY(fixture->shown.isEmpty());
    QCOMPARE(Data(), Stock);
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    QCOMPARE(SelectedRow(form->AnalgesicList), selected);
    QCOMPARE(Fields().mid(0, 2), fields);
}

// Another copy took the drug out of the file before the list followed it: said, and the item
// stays until the list reloads.
void TestStore::deleteOfDrugNoLongerStored() {
    Start(Stock);
    const QByteArray changed = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n";
    // Written behind the program's back. The right click follows at once, so the list still offers
    // Methadone.
    fixture->WriteFile("drugs.dat", changed);
    // Two boxes are expected: the question comes from the list, which still has the drug, and the
    // message from the file, which doesn't.
    fixture->AnswerConfirm(QMessageBox::Ok);
    fixture->AnswerMessage();
    WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);

    QCOMPARE(Data(), changed);
    QCOMPARE(fixture->Seen(),
             (QStringList{"Confirm: Delete Methadone from the Analgesic list?",
                          "Message: The drug Methadone could not be deleted: it is no longer in "
                          "the data file " +
                              DataPath() + "."}));
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
}

// "remove" and "unreadable" both take the file away; the second puts a folder in its place, so
// that opening the path fails in another way.
void TestStore::deleteRefused_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");

    Row("data file gone", "remove",
        "The drug Methadone could not be deleted: could not open %1: No such file or "
        "directory.");
    Row("data file read-only", "read-only",
        "The drug Methadone could not be deleted: the data file %1 is read-only.");
    Row("data file unreadable", "unreadable",
        "The drug Methadone could not be deleted: could not open %1: it is not a regular file.");
}

// The file is not changed; the item stays in the list and the fields keep their values.
void TestStore::deleteRefused() {
    QFETCH(QString, change);
    QFETCH(QString, message);

    Start(Stock);
    // Morphine is selected first. After the refused delete the selection is on Methadone while the
    // fields still show Morphine's 0.2 and 10, as they do after a Cancel.
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    if (change == "remove") {
        QVERIFY(QFile::remove(DataPath()));
    } else if (change == "read-only") {
        QVERIFY(QFile::setPermissions(DataPath(), QFile::ReadOwner | QFile::ReadGroup));
    } else {
        QVERIFY(QFile::remove(DataPath()));
        QVERIFY(QDir().mkdir(DataPath()));
    }
    fixture->AnswerConfirm(QMessageBox::Ok);
    fixture->AnswerMessage();
    WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);

    QCOMPARE(fixture->Seen(), (QStringList{"Confirm: Delete Methadone from the Analgesic list?",
                                           "Message: " + message.arg(DataPath())}));
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    QCOMPARE(SelectedRow(form->AnalgesicList), 1);
    QCOMPARE(Fields(), (QStringList{"0.2", "10", "0"}));
    // In the other two cases there is no file left whose bytes could be read.
    if (change == "read-only")
        QCOMPARE(Data(), Stock);
    QCOMPARE(fixture->Folder(), change == "read-only" ? QStringList{"drugs.dat"} : QStringList{});
}

// The step is kept as an int, a type that a data column takes without being declared for it.
void TestStore::replaceFaultsLeaveFile_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("message");

    // The steps of replacing the file, each with the reason the program must give. The new copy is
    // written beside the data file and put in its place at the last step, so a failure at any of
    // them can leave the old file whole.
    const struct {
        const char* tag;
        WriteStep step;
        const char* reason;
    } faults[] = {
        {"create", WriteStep::Create, "could not create the new copy of %1: Input/output error."},
        {"permissions", WriteStep::Permissions,
         "could not keep the access rights of %1 on its new copy: Input/output error."},
        {"write", WriteStep::Write, "could not write the new copy of %1: Input/output error."},
        {"sync", WriteStep::Sync, "could not save the new copy of %1 to disk: Input/output error."},
        {"close", WriteStep::Close, "could not close the new copy of %1: Input/output error."},
        {"rename", WriteStep::Rename,
         "could not put the new copy in place of %1: Input/output error."},
    };
    // Each step gives two rows, one for the delete and one for the overwrite, as both go through
    // the same replacement: 6 steps make 12 rows.
    for (const auto& fault : faults) {
        const QByteArray fails = QByteArray(fault.tag) + " fails";
        Row("delete, " + fails, "delete", int(fault.step),
            QString("The drug Methadone could not be deleted: ") + fault.reason);
        Row("overwrite, " + fails, "overwrite", int(fault.step),
            QString("The new values of Morphine were not stored: ") + fault.reason);
    }
}

// The file stays byte for byte, nothing is left beside it, and the list and fields stay.
void TestStore::replaceFaultsLeaveFile() {
    QFETCH(QString, action);
    QFETCH(int, step);
    QFETCH(QString, message);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    // The function is asked at each step and makes the chosen one fail; the steps before it are
    // really carried out. So the test also shows that their traces, such as a half-written copy,
    // are cleared away.
    SetWriteFault([step](WriteStep at) { return int(at) == step; });
    if (action == "delete") {
        fixture->AnswerConfirm(QMessageBox::Ok);
        fixture->AnswerMessage();
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
        QCOMPARE(fixture->Seen(), (QStringList{"Confirm: Delete Methadone from the Analgesic list?",
                                               "Message: " + message.arg(DataPath())}));
        // The right click has moved the selection to Methadone although the delete failed; the
        // overwrite below leaves it on Morphine.
        QCOMPARE(SelectedRow(form->AnalgesicList), 1);
    } else {
        fixture->AnswerConfirm(QMessageBox::Ok);
        fixture->AnswerMessage();
        Add("Morphine", "0.5", "20");
        QCOMPARE(fixture->Seen(), (QStringList{"Confirm: " + MorphineQuestion,
                                               "Message: " + message.arg(DataPath())}));
        QCOMPARE(SelectedRow(form->AnalgesicList), 0);
    }

    QCOMPARE(Data(), Stock);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    QCOMPARE(Fields().mid(0, 2), (QStringList{"0.2", "10"}));
}

// The files differ in how they end, because an add has to deal with the end of the file: an open
// last line, or a Ctrl-Z with or without bytes behind it. After a failure each must be back to the
// byte.
void TestStore::appendFaultsLeaveFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("message");

    // An add writes a new copy as every change does.
    const QString copyFails =
        "The drug Pethidine was not stored: could not write the new copy of %1: Input/output "
        "error.";
    Row("write fails", Stock, int(WriteStep::Write), copyFails);
    Row("sync fails", Stock, int(WriteStep::Sync),
        "The drug Pethidine was not stored: could not save the new copy of %1 to disk: "
        "Input/output error.");
    Row("rename fails", Stock, int(WriteStep::Rename),
        "The drug Pethidine was not stored: could not put the new copy in place of %1: "
        "Input/output error.");
    Row("write fails after a last line without line feed", Stock + "Practice list",
        int(WriteStep::Write), copyFails);
    // The "old" behind the Ctrl-Z lies past the end mark. It has to be there still when the write
    // fails.
    Row("write fails before a Ctrl-Z with bytes behind it",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n\x1aold"), int(WriteStep::Write),
        copyFails);
    Row("write fails before a closing Ctrl-Z", Stock + "\x1a", int(WriteStep::Write), copyFails);
}

void TestStore::appendFaultsLeaveFile() {
    QFETCH(QByteArray, file);
    QFETCH(int, step);
    QFETCH(QString, message);

    Start(file);
    // Taken from the form rather than written out, since the files of the table hold different
    // drugs.
    const QStringList items = ItemsOf(form->AnalgesicList);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    SetWriteFault([step](WriteStep at) { return int(at) == step; });
    fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    // Compares the whole file, so a line end added before the failing step, or a Ctrl-Z taken
    // away, would be noticed.
    QCOMPARE(Data(), file);
    QCOMPARE(fixture->Seen(), QStringList{"Message: " + message.arg(DataPath())});
    QCOMPARE(ItemsOf(form->AnalgesicList), items);
    QCOMPARE(SelectedRow(form->AnalgesicList), 0);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

// Here the fault comes after the change is in the file, so "expected" is the changed file and not
// the old one.
void TestStore::lockLeftBehindIsTold_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("items");

    Row("add", "add", Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n",
        QStringList{"Morphine", "Methadone", "Pethidine"});
    Row("delete", "delete",
        QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"),
        QStringList{"Morphine"});
}

// The change is made, and the user learns why other copies must wait.
void TestStore::lockLeftBehindIsTold() {
    QFETCH(QString, action);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, items);

    // The lock file in question is the program's own. It is still there when the message comes up,
    // because its removal is what failed, so the watch's note must not count.
    lockHeldElsewhere = true;
    Start(Stock);
    // Only the removal of the lock fails; the steps that write the file go through.
    SetWriteFault([](WriteStep step) { return step == WriteStep::Unlock; });
    if (action == "delete")
        fixture->AnswerConfirm(QMessageBox::Ok);
    fixture->AnswerMessage();
    if (action == "delete")
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
    else
        Add("Pethidine", "3", "50");

    // For the delete the question comes first, so the message is looked for at the end. The 30
    // seconds agree with abandonedLockFile, where a lock of 20 s still holds and one of 40 s
    // doesn't.
    QCOMPARE(fixture->Seen().last(),
             "Message: Pellarin could not remove the lock file " + DataPath() +
                 ".lock: Input/output error. Other copies of Pellarin cannot change the data "
                 "file until the lock is 30 seconds old.");
    QCOMPARE(Data(), expected);
    QCOMPARE(ItemsOf(form->AnalgesicList), items);
    // The lock file really is left in the folder, which is what the message announces.
    QCOMPARE(fixture->Folder(), (QStringList{"drugs.dat", "drugs.dat.lock"}));
}

// "room" is the number of bytes left between the file and the limit before the add.
void TestStore::addPastTheLargestFile_data() {
    QTest::addColumn<int>("room");
    QTest::addColumn<QStringList>("shown");
    // 11 + 11 + 3 + 4 = 29 bytes, line ends included.
    const QByteArray record = "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n";
    // 29 bytes of room for 29 bytes of record: the result is exactly at the limit and still
    // allowed.
    Row("the file then as large as the reader takes", int(record.size()), QStringList{});
    // With 28 bytes of room the file would be one byte too large and must be refused.
    Row("one byte more", int(record.size()) - 1,
        QStringList{"Message: The drug Pethidine was not stored: the data file %1 would be larger "
                    "than 256 MiB, the most Pellarin reads."});
}

// Pellarin never makes a file that it would then refuse to read.
void TestStore::addPastTheLargestFile() {
    QFETCH(int, room);
    QFETCH(QStringList, shown);

    // Lines of no record up to the size wanted, the record to add then ends it exactly there.
    const qint64 largest = 256LL << 20, size = largest - room;
    // The fixture writes the small file first and it is then grown on disk, before the program
    // starts and reads it.
    fixture->UseDataFile(Stock);
    {
        // The inner block closes the file, so all of the filling is on disk before the start.
        QFile file(DataPath());
        QVERIFY(file.open(QIODevice::Append));
        // 79 bytes with its line feed, none of it a header, so the reader passes over it and the
        // lists hold Stock's drugs only.
        const QByteArray line = QByteArray(78, 'x') + "\n";
        const QByteArray block = line.repeated(1 << 14);
        // Blocks of 16384 lines, about 1.3 MB each, do the bulk quickly; single lines then fill up
        // to less than one line from the target.
        while (file.size() + block.size() <= size)
            QCOMPARE(file.write(block), block.size());
        while (file.size() + line.size() <= size)
            QCOMPARE(file.write(line), line.size());
        // The remainder, less one byte for its line feed. Stock has 92 bytes, so with 29 bytes of
        // room 50 bytes are left: 49 letters and the line feed.
        const QByteArray last = QByteArray(int(size - file.size()) - 1, 'x') + "\n";
        QCOMPARE(file.write(last), last.size());
    }
    form = fixture->Start();
    if (!shown.isEmpty())
        fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    for (QString& text : shown)
        text = text.arg(DataPath());
    QCOMPARE(fixture->Seen(), shown);
    QFile file(DataPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // After a success the file has grown by the whole record, right to the limit; after a refusal
    // it has the size it was given.
    QCOMPARE(file.size(), shown.isEmpty() ? largest : size);
    // Only the last 40 bytes are read, as the whole file is 256 MiB. They hold the 29 bytes of the
    // record and 11 of the filling before it.
    QVERIFY(file.seek(file.size() - 40));
    const QByteArray end = file.read(40);
    QVERIFY2(end.endsWith(shown.isEmpty() ? "x\nANALGESIC\r\nPethidine\r\n3\r\n50\r\n" : "xxxx\n"),
             end.constData());
    QCOMPARE(ItemsOf(form->AnalgesicList).size(), shown.isEmpty() ? 3 : 2);
}

void TestStore::readOnlyFileIsNeverWritten_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("shown");

    // Said once, before any question, and a refused overwrite appends nothing instead.
    Row("add", "add",
        QStringList{"Message: The drug Pethidine was not stored: the data "
                    "file %1 is read-only."});
    // Although Morphine is stored, no overwrite question comes: the refusal is given before the
    // user is asked anything.
    Row("overwrite", "overwrite",
        QStringList{"Message: The drug Morphine was not stored: the "
                    "data file %1 is read-only."});
    // A delete asks first and finds the file read-only afterwards, so it shows two boxes where an
    // add shows one.
    Row("delete", "delete",
        QStringList{"Confirm: Delete Methadone from the Analgesic list?",
                    "Message: The drug Methadone could not be deleted: the data file %1 is "
                    "read-only."});
}

// Also when the program runs as root.
void TestStore::readOnlyFileIsNeverWritten() {
    QFETCH(QString, action);
    QFETCH(QStringList, shown);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    // Set after the start, so the program opened a writable file and has to notice the change when
    // it comes to write.
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(DataPath(), readOnly));
    for (const QString& kind : shown)
        kind.startsWith("Confirm") ? fixture->AnswerConfirm(QMessageBox::Ok)
                                   : fixture->AnswerMessage();
    if (action == "delete")
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
    else
        Add(action == "add" ? "Pethidine" : "Morphine", "0.5", "20");

    QCOMPARE(Data(), Stock);
    // Qt also reports the rights of the current user, which depend on who runs the test. They are
    // masked out, leaving those of owner, group and others.
    const QFile::Permissions forEveryone = ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    // Replacing a file by renaming needs rights on the folder only, so unchanged bytes aren't
    // enough: the access rights must be as set, too.
    QCOMPARE(QFile::permissions(DataPath()) & forEveryone, readOnly);
    shown.last() = shown.last().arg(DataPath());
    QCOMPARE(fixture->Seen(), shown);
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

void TestStore::folderWithoutLockFile_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QByteArray>("expected");

    Row("writable file: the drug is added", false, QStringList{},
        Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");
    Row("read-only file: said once", true,
        QStringList{"Message: The drug Pethidine was not stored: the data file %1 is read-only."},
        Stock);
}

// No lock file can be made beside a data file whose name is as long as a name may be: that
// is no other copy at work.
void TestStore::folderWithoutLockFile() {
    QFETCH(bool, readOnly);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, expected);

    // 247 letters and ".dat" make 251 characters. With ".lock" behind it the lock file's name
    // would have 256, one more than the 255 that file systems commonly allow.
    const QString name = QString(251, 'd').replace(247, 4, ".dat");
    Start(Stock, "Analgesic", name);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    // The path comes from the name above; DataPath would point to drugs.dat, which this test
    // doesn't have.
    if (readOnly)
        QVERIFY(QFile::setPermissions(fixture->Path(name), QFile::ReadOwner));
    for (int i = 0; i < shown.size(); ++i)
        fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    for (QString& text : shown)
        text = text.arg(fixture->Path(name));
    QCOMPARE(fixture->Seen(), shown);
    QCOMPARE(fixture->ReadFile(name), expected);
    // Stock gives two analgesics, and the third row is there only if the add went through without
    // a lock.
    QCOMPARE(ItemsOf(form->AnalgesicList).size(), readOnly ? 2 : 3);
    QCOMPARE(fixture->Folder(), QStringList{name});
}

void TestStore::lockHeldByAnotherCopy_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");

    Row("add", "add",
        "The drug Pethidine was not stored: the data file %1 is in use by "
        "another copy of Pellarin; try again.");
    Row("delete", "delete",
        "The drug Methadone could not be deleted: the data file %1 is in "
        "use by another copy of Pellarin; try again.");
}

void TestStore::lockHeldByAnotherCopy() {
    QFETCH(QString, action);
    QFETCH(QString, message);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    QProcess copy;
    // From here until the copy leaves, the lock belongs to a live process, so the program may wait
    // for it but not take it over.
    Hold(copy);
    // A failed check inside Hold returns from Hold alone; going on without a held lock would only
    // add misleading failures.
    if (QTest::currentTestFailed())
        return;
    if (action == "delete")
        fixture->AnswerConfirm(QMessageBox::Ok);
    fixture->AnswerMessage();
    if (action == "delete")
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
    else
        Add("Pethidine", "3", "50");
    // The end of its input is the sign for the copy to give up the lock and leave.
    copy.closeWriteChannel();
    // The copy must be gone before the folder is checked below, or its lock file could still be
    // there.
    QVERIFY(copy.waitForFinished(10000));
    QCOMPARE(copy.exitCode(), 0);

    QCOMPARE(fixture->Seen().last(), "Message: " + message.arg(DataPath()));
    QCOMPARE(Data(), Stock);
    QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
    // After the refused add the typed 3 and 50 have made way for Morphine's stored values; after
    // the refused delete they were there all along.
    QCOMPARE(Fields().mid(0, 2), (QStringList{"0.2", "10"}));
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

void TestStore::lockOfKilledCopyIsTakenOver() {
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
    // Same form of name, but with another process number and other text after the hyphen, so it
    // can't be matched to the copy killed here.
    const QString elsewhere = ".drugs.dat.4242-0badf00d.Lw4pQ7";
    // Twenty bytes of Stock stand for a copy cut off in the middle of writing.
    fixture->WriteFile(killed, Stock.left(20));
    fixture->WriteFile(elsewhere, Stock.left(20));
    // A killed process gets no chance to clean up, so its lock file stays, as the folder check
    // below confirms.
    copy.kill();
    // Until its end has been collected, the killed process would still count as existing under its
    // number, and its lock as held.
    QVERIFY(copy.waitForFinished(10000));
    QStringList before = {killed, elsewhere, "drugs.dat", "drugs.dat.lock"};
    // The process number is part of one name, so the list is sorted here to match the sorted one
    // of the fixture.
    before.sort();
    QCOMPARE(fixture->Folder(), before);

    // One answer only: the delete succeeds at its first try, without a message about another copy.
    fixture->AnswerConfirm(QMessageBox::Ok);
    WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);

    QCOMPARE(Data(), QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"));
    QCOMPARE(ItemsOf(form->AnalgesicList), QStringList{"Morphine"});
    // The lock and the killed copy's leftover are gone, and the other owner's file is untouched.
    QCOMPARE(fixture->Folder(), (QStringList{elsewhere, "drugs.dat"}));
}

// "owner" is the content of the lock file, "age" how many seconds ago it was last changed, and
// "added" whether the program may take the lock over.
void TestStore::abandonedLockFile_data() {
    QTest::addColumn<QByteArray>("owner");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("added");

    // Process number, program and host, one on each line. The number can't be checked from this
    // machine, as it belongs to the other host, so only the age of the file can decide.
    const QByteArray away = "4242\nPellarin\nward-3-pc\n";
    Row("no owner, fresh", QByteArray(), 0, false);
    Row("no owner, 10 s old: may be a copy at work on a share", QByteArray(), 10, false);
    Row("no owner, 40 s old: left by a killed copy", QByteArray(), 40, true);
    Row("another host, 20 s old: a change there", away, 20, false);
    Row("another host, 40 s old: left by a dead copy", away, 40, true);
}

// A lock file whose owner never got written, or one of another host sharing the folder.
void TestStore::abandonedLockFile() {
    QFETCH(QByteArray, owner);
    QFETCH(int, age);
    QFETCH(bool, added);

    Start(Stock);
    WindowFixture::ClickItem(form->AnalgesicList, 0);
    const QString lockPath = DataPath() + ".lock";
    fixture->WriteFile("drugs.dat.lock", owner);
    const time_t then = time(nullptr) - age;
    // Access and modification time are both set back, so the file looks as if it had been left
    // "age" seconds ago without the test having to wait.
    const struct timeval times[2] = {{then, 0}, {then, 0}};
    QCOMPARE(::utimes(QFile::encodeName(lockPath).constData(), times), 0);
    // The foreign lock is there whether or not it gets taken over, and the refusal is shown while
    // it exists.
    lockHeldElsewhere = true;
    if (!added)
        fixture->AnswerMessage();
    Add("Pethidine", "3", "50");

    if (added) {
        QCOMPARE(fixture->Seen(), QStringList{});
        QCOMPARE(Data(), Stock + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone", "Pethidine"}));
        // Taking over means that the old lock file is gone and the program's own was removed after
        // the change as well.
        QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
    } else {
        QCOMPARE(fixture->Seen(),
                 QStringList{"Message: The drug Pethidine was not stored: the data file " +
                             DataPath() + " is in use by another copy of Pellarin; try again."});
        QCOMPARE(Data(), Stock);
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
        QCOMPARE(Fields().mid(0, 2), (QStringList{"0.2", "10"}));
        // A lock that still holds is left as it was; rewriting it would take it from its owner.
        QCOMPARE(fixture->ReadFile("drugs.dat.lock"), owner);
    }
}

void TestStore::twoCopiesAddAtOnce_data() {
    QTest::addColumn<QString>("pathOfA");

    Row("one path", "drugs.dat");
    // A link in the home folder, say: both must take the one lock beside the real file.
    Row("a link and the real path", "link.dat");
}

void TestStore::twoCopiesAddAtOnce() {
    QFETCH(QString, pathOfA);

    // 200 adds from each copy give the two many chances to get in each other's way. The names have
    // three digits, so the count must stay below 1000.
    constexpr int count = 200;
    fixture->WriteFile("drugs.dat", "");
    // The link's target is given relative to its own folder, where the real file lies too.
    if (pathOfA != "drugs.dat")
        QVERIFY(QFile::link("drugs.dat", fixture->Path(pathOfA)));
    RunCopies({{"add", fixture->Path(pathOfA), "A", QString::number(count)},
               {"add", DataPath(), "B", QString::number(count)}});
    if (QTest::currentTestFailed())
        return;

    // Every record whole, each copy's in the order it added them.
    const QList<QByteArray> lines = Data().split('\n');
    // 2 x 200 records of 4 lines are 1600 pieces, and the empty piece behind the last line feed
    // makes 1601. A lost or torn record would change the number.
    QCOMPARE(lines.size(), 4 * 2 * count + 1);
    QCOMPARE(lines.last(), QByteArray());
    // The next number expected from A and from B. How the two are mixed is up to chance; within
    // each the numbers must rise one by one.
    int next[2] = {1, 1};
    // Steps from header to header; the bound leaves out the empty last piece.
    for (int at = 0; at + 4 < lines.size(); at += 4) {
        // Splitting at the line feed leaves the carriage return on each line, so it is cut off the
        // name.
        const QByteArray name = lines[at + 1].chopped(1);
        const int copy = name.startsWith('A') ? 0 : 1;
        const int n = next[copy]++;
        QCOMPARE(lines[at], QByteArray("SEDATIVE\r"));
        // Numbers are padded to three digits, so A's seventh record is A007.
        QCOMPARE(name, QByteArray(copy ? "B" : "A") + QByteArray::number(n).rightJustified(3, '0'));
        QCOMPARE(lines[at + 2], QByteArray::number(n) + "\r");
        QCOMPARE(lines[at + 3], QByteArray("2.5\r"));
    }
    QCOMPARE(next[0], count + 1);
    QCOMPARE(next[1], count + 1);
    // The link must still lead to the data file. A new copy renamed over the link itself would
    // turn it into a file of its own and split the data in two.
    QCOMPARE(QFileInfo(fixture->Path(pathOfA)).canonicalFilePath(), DataPath());
    // For the one-path row both entries are the same, and mid(1) drops one of them; for the link
    // row mid(0) keeps both.
    QCOMPARE(fixture->Folder(), (QStringList{"drugs.dat", pathOfA}).mid(pathOfA == "drugs.dat"));
}

// A rewrite by one copy must not lose what the other appends meanwhile.
void TestStore::addsSurviveOverwritesByAnotherCopy() {
    constexpr int count = 100;
    fixture->WriteFile("drugs.dat", "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n");
    RunCopies({{"add", DataPath(), "A", QString::number(count)},
               {"overwrite", DataPath(), QString::number(count)}});
    if (QTest::currentTestFailed())
        return;

    // The last of the 100 overwrites leaves 100 as mg/kg. Just one copy adds, so the order of the
    // added records is known and the whole file can be compared.
    QByteArray expected = "ANALGESIC\r\nMorphine\r\n100\r\n10\r\n";
    // Each added record has its own number as name and mg/kg, so a record lost to a rewrite leaves
    // a gap that shows which one it was.
    for (int n = 1; n <= count; ++n)
        expected += "SEDATIVE\r\nA" + QByteArray::number(n).rightJustified(3, '0') + "\r\n" +
                    QByteArray::number(n) + "\r\n2.5\r\n";
    QCOMPARE(Data(), expected);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

// A rewrite for a delete by one copy must not lose what the other appends meanwhile, nor bring
// back what it deleted.
void TestStore::deletesAndAddsByTwoCopies() {
    constexpr int count = 200;
    // Half the number of adds; the deletes take D001 to D100, the records written just below.
    constexpr int deleted = 100;
    QByteArray before;
    for (int n = 1; n <= deleted; ++n)
        before +=
            "ANALGESIC\r\nD" + QByteArray::number(n).rightJustified(3, '0') + "\r\n1\r\n2\r\n";
    // The records to delete come first in the file, so each delete has to carry over everything
    // that the other copy has added behind them so far.
    fixture->WriteFile("drugs.dat", before);
    RunCopies({{"add", DataPath(), "A", QString::number(count)},
               {"delete", DataPath(), QString::number(deleted)}});
    if (QTest::currentTestFailed())
        return;

    // Built from A's records alone. A D record that came back, because a rewrite used an old
    // reading of the file, would make the comparison fail.
    QByteArray expected;
    for (int n = 1; n <= count; ++n)
        expected += "SEDATIVE\r\nA" + QByteArray::number(n).rightJustified(3, '0') + "\r\n" +
                    QByteArray::number(n) + "\r\n2.5\r\n";
    QCOMPARE(Data(), expected);
    QCOMPARE(fixture->Folder(), QStringList{"drugs.dat"});
}

// Makes the application object, then runs the slots and returns the result. The class with
// Q_OBJECT is defined in this source file and not in a header, so the generated moc code has to be
// included behind it.
QTEST_MAIN(TestStore)
#include "test_store.moc"
