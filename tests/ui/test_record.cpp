// SPDX-License-Identifier: GPL-3.0-or-later
// What is kept on record beside the data file, through the window: the journal's line of each
// print and each change, from one copy, from two at once and from one killed while it prints; the
// journal shown; the drug list's earlier versions listed and one put back.
#include "window_fixture.h"

#include "platform/viewdialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// Each drug takes four CRLF lines: category, name, mg/kg, mg/ml. The order matters to the tests,
// which pick drugs by row: in the analgesic list row 0 is Morphine and row 1 is Methadone.
const QByteArray Stock = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                         "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";
// Seventeen tab-separated columns. Expected lines must hold sixteen tabs, empty cells included, or
// their values slide under the wrong heading. Counted from 0, Patient is column 4 and the dose is
// column 13, the numbers journalShowsTheNewestFirst uses.
const QByteArray Header =
    "Time\tWorkstation\tUser\tEvent\tPatient\tOwner or record\tSpecies\tPage\t"
    "Drug\tCategory\tmg/kg\tmg/ml\tWeight kg\tDose or drip rate\t"
    "Warning or note\tOld mg/kg\tOld mg/ml\r\n";
// The first three columns of a line written by the window under test. It ends in a tab, so an
// expectation goes straight on with the event.
const QByteArray Stamped = "2025-03-04T10:11:12+01:00\tward-3\tanna\t";

// The line a copy of store_copy print puts into the journal.
QByteArray CopysLine(const QByteArray& workstation) {
    // The workstation stands both in its own column and in the patient's name, so a line blended
    // from two writers would match neither copy's expected text. The dose is 0.2 mg/kg * 20 kg /
    // 10 mg/ml = 0.4 ml.
    return "2025-03-04T10:11:12+01:00\t" + workstation + "\tanna\tPrinted\tRex of " + workstation +
           "\t\t\tAnalgesic\tMorphine\tANALGESIC\t0.2\t10\t20\t0.4 ml\t\t\t\r\n";
}

// Found beside the test's own executable, because init() moves the current folder and a relative
// path would then lead elsewhere.
QString StoreCopy() {
    return QCoreApplication::applicationDirPath() + "/store_copy";
}

// Hidden rows are passed over, so the result follows what the search field has filtered. Each
// visible row needs an item in the column asked for: item() gives null for a cell that was not
// filled.
QStringList Cells(const QTableWidget* table, int column) {
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!table->isRowHidden(row))
            cells << table->item(row, column)->text();
    return cells;
}

} // namespace

// Every test gets a new fixture, data file and window from init(). Answers to dialogs are handed
// to the fixture before the click or trigger that opens them, since that call does not return
// until the dialogs are done. The checks then compare whole files byte by byte with what the
// window should have written, and Seen() with the dialogs that came up.
class TestRecord : public WindowTest {
    Q_OBJECT
    TForm1* form = nullptr;
    // The current folder belongs to the whole process and init() changes it for each test, so the
    // first one is kept here and put back after the last test.
    QString startDir;

    // Read from disk at each call, so a test that needs the earlier state must keep a copy before
    // it acts.
    QByteArray Journal() const { return fixture->ReadFile("drugs.journal"); }
    // Hidden files are listed too, so a leftover with a dot name would show up in the comparisons.
    // QDir sorts by name, and as the names are UTC times, the oldest version comes first. A folder
    // that does not exist gives an empty list.
    QStringList Versions() const {
        return QDir(fixture->Path("drugs.dat.history")).entryList(QDir::Files | QDir::Hidden);
    }
    // The file name is the answer to the print dialog and has to be queued before the trigger,
    // which opens that dialog.
    void Print(const QString& name = "report.pdf") {
        fixture->AnswerPrint(fixture->Path(name));
        form->Print1->trigger();
    }
    // The same button adds a new drug and changes one already listed. For a listed name the
    // program asks first, so the caller must queue a confirmation before calling this; for a new
    // name it must not.
    void Store(const QString& name, const QString& mgPerKg, const QString& mgPerMl) {
        WindowFixture::Type(form->NewDrug, name);
        WindowFixture::Type(form->MgPerKgEdit, mgPerKg);
        WindowFixture::Type(form->MgPerMlEdit, mgPerMl);
        WindowFixture::Click(form->AddToListButton);
    }
    // A copy of store_copy print, ready to print count times as the workstation named.
    std::unique_ptr<QProcess> Printer(const QString& workstation, int count) {
        // Owned by the caller. If a test ends early on a failed check, destroying the QProcess
        // kills a copy that is still running.
        auto copy = std::make_unique<QProcess>();
        // The folder into which init() copied the report template.
        copy->setWorkingDirectory(fixture->Path("run"));
        copy->start(StoreCopy(), {"print", fixture->Path("drugs.dat"), workstation,
                                  QString::number(count), fixture->Path("pdf")});
        // The ready line tells that the copy has started and waits for its go, which lets a test
        // have several waiting before the first one prints. The helper returns a value, so it
        // cannot use QVERIFY, and a copy that fails to start ends the whole run through qFatal.
        if (!copy->waitForReadyRead(20000) || copy->readLine() != "ready\n")
            qFatal("store_copy did not start: %s", copy->readAllStandardError().constData());
        return copy;
    }

private slots:
    void initTestCase() { startDir = QDir::currentPath(); }
    void cleanupTestCase() { QDir::setCurrent(startDir); }
    // The order counts: the folders must exist before the template is copied, and the current
    // folder and the data file must be set before Start() brings up the window.
    void init() {
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(QDir().mkpath(fixture->Path("run")));
        QVERIFY(QDir().mkpath(fixture->Path("pdf")));
        // The template comes from the source tree. A relative __FILE__ would be resolved against
        // the current folder, which an earlier test has already moved, so this relies on an
        // absolute one.
        QVERIFY(QFile::copy(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                "/../../report/dose_rate_report.rtf",
                            fixture->Path("run/dose_rate_report.rtf")));
        QVERIFY(QDir::setCurrent(fixture->Path("run")));
        fixture->UseDataFile(Stock);
        form = fixture->Start();
    }

    // Each page's report with what it was worked out from, as it was printed.
    void printsGoIntoTheJournal() {
        WindowFixture::Type(form->PatientEdit, "Rex");
        WindowFixture::Type(form->OwnerEdit, "10442");
        WindowFixture::Type(form->SpeciesBox->lineEdit(), "dog");
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        WindowFixture::Type(form->KilosEdit, "20");
        Print();
        // An empty answer cancels the dialog. That is why four print dialogs are seen below but
        // three lines stand in the journal.
        fixture->AnswerPrint("");
        form->Print1->trigger();
        // The 20 kg typed earlier carries over. At 0.5 mmol/kg/h that is 10 mmol/h, and with 40
        // mmol in 520 ml it comes to 130 ml/h, the rate in the second line.
        WindowFixture::ClickTab(form->PageControl, "Potassium");
        Print();
        WindowFixture::ClickTab(form->PageControl, "CRI");
        WindowFixture::Type(form->CriDrugBox, "Fentanyl");
        WindowFixture::Type(form->CriRateEdit, "5");
        WindowFixture::Choose(form->CriUnitBox, "mcg/kg/h");
        // 5 mcg/kg/h for 20 kg is 0.1 mg/h, or 2 ml/h at 0.05 mg/ml. A 500 ml bag at 50 ml/h lasts
        // 10 hours, hence the 20 ml to add. The rate goes into the mg/kg column together with its
        // unit.
        WindowFixture::Type(form->CriConcEdit, "0.05");
        WindowFixture::Type(form->CriFluidRateEdit, "50");
        Print();

        QCOMPARE(fixture->Seen(), (QStringList{"Print: ", "Print: ", "Print: ", "Print: "}));
        QCOMPARE(Journal(),
                 Header + Stamped +
                     "Printed\tRex\t10442\tdog\tAnalgesic\tMorphine\tANALGESIC\t0.2\t10\t20\t0.4 "
                     "ml\t\t\t\r\n" +
                     Stamped +
                     "Printed\tRex\t10442\tdog\tPotassium\t15% KCl: 40 mmol, 20 ml, in 500 ml "
                     "0.9% NaCl\t\t\t\t20\tat most 130 ml/h\t77 mmol/l: over 60 mmol/l, for a "
                     "central vein\t\t\r\n" +
                     Stamped +
                     "Printed\tRex\t10442\tdog\tCRI\tFentanyl\t\t5 mcg/kg/h\t0.05\t20\t0.1 mg/h: "
                     "2 ml/h undiluted, or 20 ml added to a 500 ml bag at 50 ml/h\t\t\t\r\n");
    }

    void printNotInTheJournalIsTold() {
        // A folder under the journal's name makes opening it fail whatever the user's rights are.
        QVERIFY(QDir().mkpath(fixture->Path("drugs.journal")));
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        WindowFixture::Type(form->KilosEdit, "20");
        fixture->AnswerPrint(fixture->Path("report.pdf"));
        fixture->AnswerMessage();
        form->Print1->trigger();
        QCOMPARE(
            fixture->Seen(),
            (QStringList{"Print: ", "Message: The report was printed, but it is not in the "
                                    "journal: could not open the journal " +
                                        fixture->Path("drugs.journal") + ": Is a directory."}));
        // The journal comes after the print, so its failure does not take the printed report away.
        QVERIFY(QFile::exists(fixture->Path("report.pdf")));
    }

    void changesOfTheListAreInTheJournal() {
        // A new name needs no confirmation, unlike the change and the deletion that follow.
        Store("Pethidine", "3", "50");
        fixture->AnswerConfirm(QMessageBox::Ok);
        Store("Morphine", "0.5", "20");
        fixture->AnswerConfirm(QMessageBox::Ok);
        // A right click on a row deletes that drug after the confirmation. Row 1 is still
        // Methadone, since Pethidine was added after it.
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);

        QCOMPARE(fixture->ReadFile("drugs.dat"),
                 "ANALGESIC\r\nMorphine\r\n0.5\r\n20\r\nANALGESIC\r\nPethidine\r\n3\r\n50\r\n");
        // An addition fills the current values, a change both the current and the old ones, and a
        // deletion just the old ones, so each line can be understood without the others.
        QCOMPARE(Journal(),
                 Header + Stamped +
                     "Drug added\t\t\t\t\tPethidine\tANALGESIC\t3\t50\t\t\t\t\t\r\n" + Stamped +
                     "Values changed\t\t\t\t\tMorphine\tANALGESIC\t0.5\t20\t\t\t\t0.2\t10"
                     "\r\n" +
                     Stamped + "Drug deleted\t\t\t\t\tMethadone\tANALGESIC\t\t\t\t\t\t0.3\t10\r\n");
        // The clock stands still in the tests: each version a millisecond after the last.
        QCOMPARE(Versions(), (QStringList{"20250304T091112.000Z.dat", "20250304T091112.001Z.dat",
                                          "20250304T091112.002Z.dat"}));
        // A version holds the list as it stood before its change, so the first one is the
        // untouched stock. Its name is in UTC: 10:11:12+01:00 becomes 091112.
        QCOMPARE(fixture->ReadFile("drugs.dat.history/20250304T091112.000Z.dat"), Stock);
    }

    void changeNotKeptIsTold() {
        // A plain file where the history folder belongs keeps the folder from being made.
        fixture->WriteFile("drugs.dat.history", "in the way");
        fixture->AnswerMessage();
        Store("Pethidine", "3", "50");
        QCOMPARE(fixture->Seen(),
                 QStringList{"Message: The change was made, but Pellarin could not keep the drug "
                             "list it replaced: " +
                             fixture->Path("drugs.dat.history") + " is not a folder."});
        // The new drug is in the list all the same: failing to keep the old version does not hold
        // back the change.
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone", "Pethidine"}));
    }

    void journalShowsTheNewestFirst() {
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        for (const char* patient : {"Rex", "Tibbles", "rexy"}) {
            WindowFixture::Type(form->PatientEdit, patient);
            WindowFixture::Type(form->KilosEdit, "20");
            Print();
        }
        QStringList opened;
        // The hook stands in for opening a file manager and notes which folder was asked for. It
        // refers to the local list opened, so it must be taken off again before this function
        // ends.
        SetOpenFolderHook([&](const std::string& folder) {
            opened << QString::fromStdString(folder);
            return true;
        });
        QString title, header;
        QList<QStringList> patients;
        // This runs inside the trigger further down, while the dialog is open. The cast relies on
        // the class name given here.
        fixture->AnswerDialog("TViewDialog", [&](QDialog& dialog) {
            auto& view = static_cast<TViewDialog&>(dialog);
            title = view.windowTitle();
            header = view.Table()->horizontalHeaderItem(13)->text();
            patients << Cells(view.Table(), 4);
            // Capitals find both Rex and rexy, so the search ignores case and matches part of a
            // cell.
            QTest::keyClicks(view.Find(), "REX");
            patients << Cells(view.Table(), 4);
            // Escape empties the field and leaves the dialog open. Otherwise the next word would
            // be added to REX and find nothing.
            QTest::keyClick(view.Find(), Qt::Key_Escape);
            // The text stands in the drug's name, not the patient's, so all three rows return: the
            // search covers more than the Patient column.
            QTest::keyClicks(view.Find(), "morph");
            patients << Cells(view.Table(), 4);
            WindowFixture::Click(view.findChild<QPushButton*>("OpenFolderButton"));
            return int(QDialog::Rejected);
        });
        form->Journal1->trigger();
        SetOpenFolderHook(nullptr);
        QCOMPARE(title, "Journal");
        QCOMPARE(header, "Dose or drip rate");
        QCOMPARE(patients,
                 (QList<QStringList>{
                     {"rexy", "Tibbles", "Rex"}, {"rexy", "Rex"}, {"rexy", "Tibbles", "Rex"}}));
        QCOMPARE(opened, QStringList{QFileInfo(fixture->Path("drugs.dat")).absolutePath()});
    }

    void earlierListIsPutBack_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        Row("OK", QMessageBox::Ok);
        Row("Cancel", QMessageBox::Cancel);
    }
    void earlierListIsPutBack() {
        QFETCH(QMessageBox::StandardButton, answer);
        // Two changes, so two versions are kept: one from before Morphine's new values and one
        // from before Methadone's deletion.
        fixture->AnswerConfirm(QMessageBox::Ok);
        Store("Morphine", "0.5", "20");
        fixture->AnswerConfirm(QMessageBox::Ok);
        WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
        // Both files are copied before the dialog opens, to prove that Cancel leaves them as they
        // are and to find the replaced list in the history after OK.
        const QByteArray changed = fixture->ReadFile("drugs.dat");
        const QByteArray journal = Journal();

        QString title;
        QList<QStringList> columns;
        fixture->AnswerDialog("TViewDialog", [&](QDialog& dialog) {
            auto& view = static_cast<TViewDialog&>(dialog);
            title = view.windowTitle();
            columns << Cells(view.Table(), 0) << Cells(view.Table(), 1);
            // The newest change is in row 0, so row 1 is the first one made, and going back to
            // before it undoes both.
            view.Table()->setCurrentCell(1, 0);
            WindowFixture::Click(view.findChild<QPushButton*>("RestoreButton"));
            // The click on the restore button has already set the result, so it is handed back
            // unchanged.
            return view.result();
        });
        // The question comes once the list of versions has closed, so its answer is queued after
        // the dialog's.
        fixture->AnswerConfirm(answer);
        form->EarlierLists1->trigger();

        QCOMPARE(title, "Earlier drug lists");
        QCOMPARE(columns,
                 (QList<QStringList>{{"2025-03-04 10:11:12", "2025-03-04 10:11:12"},
                                     {"Methadone deleted from ANALGESIC (0.3 mg/kg, 10 mg/ml)",
                                      "Morphine in ANALGESIC: mg/kg 0.2 to 0.5, mg/ml 10 to 20"}}));
        QCOMPARE(fixture->shown.last().text,
                 "Put back the drug list as it was before 2025-03-04 10:11:12, undoing this change "
                 "and every later one?\nMorphine in ANALGESIC: mg/kg 0.2 to 0.5, mg/ml 10 to 20\n"
                 "The list in use now is kept among the earlier lists.");
        // Pressing Enter without reading must not replace the drug list.
        QCOMPARE(fixture->shown.last().defaultButton, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            QCOMPARE(fixture->ReadFile("drugs.dat"), changed);
            QCOMPARE(Journal(), journal);
            QCOMPARE(Versions().size(), 2);
            return;
        }
        QCOMPARE(fixture->ReadFile("drugs.dat"), Stock);
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
        // The restore is in the history in its turn, so it can be undone too.
        QCOMPARE(Versions().size(), 3);
        QCOMPARE(fixture->ReadFile("drugs.dat.history/20250304T091112.002Z.dat"), changed);
        const QByteArray note = "\tthe drug list as it was before 2025-03-04 10:11:12\t";
        // A restore is written as the differences it makes, one line for each drug, with the note
        // telling where they come from. Morphine goes from 0.5 and 20 back to 0.2 and 10, and
        // Methadone, missing until now, counts as added with no old values.
        QCOMPARE(Journal(),
                 journal + Stamped + "Values changed\t\t\t\t\tMorphine\tANALGESIC\t0.2\t10\t\t" +
                     note + "0.5\t20\r\n" + Stamped +
                     "Drug added\t\t\t\t\tMethadone\tANALGESIC\t0.3\t10\t\t" + note + "\t\r\n");
    }

    void noEarlierListYet() {
        // A message is the one answer queued: with no version kept, no table of versions opens.
        fixture->AnswerMessage();
        form->EarlierLists1->trigger();
        QCOMPARE(fixture->Seen(),
                 QStringList{"Message: No earlier drug list is kept yet. Before each change of the "
                             "drug list, Pellarin keeps the list as it was in " +
                             fixture->Path("drugs.dat.history") + "."});
    }

    // Under the data file's lock, in one write each: no line of one is lost or mixed with the
    // other's.
    void twoCopiesPrintAtOnce() {
        constexpr int count = 12;
        std::vector<std::unique_ptr<QProcess>> copies;
        // Both copies have reported ready before either is told to go, so neither is still
        // starting while the other prints.
        copies.push_back(Printer("ward-1", count));
        copies.push_back(Printer("ward-2", count));
        for (const auto& copy : copies) {
            copy->write("go\n");
            QVERIFY(copy->waitForBytesWritten(5000));
        }
        for (const auto& copy : copies) {
            QVERIFY(copy->waitForFinished(120000));
            QVERIFY2(copy->exitStatus() == QProcess::NormalExit && copy->exitCode() == 0,
                     copy->readAllStandardError().constData());
        }
        const QList<QByteArray> lines = Journal().split('\n');
        // The header, 24 printed lines and the empty piece after the last line end: 2 * 12 + 2 =
        // 26.
        QCOMPARE(lines.size(), 2 * count + 2);
        QCOMPARE(lines.first() + '\n', Header);
        QCOMPARE(lines.last(), QByteArray());
        int printed[2] = {0, 0};
        for (const QByteArray& line : lines.mid(1, 2 * count)) {
            // A line without ward-1 is taken for ward-2's. A damaged one therefore still fails, as
            // it equals neither expected line.
            const int copy = line.contains("\tward-1\t") ? 0 : 1;
            QCOMPARE(line + '\n', CopysLine(copy ? "ward-2" : "ward-1"));
            ++printed[copy];
        }
        // Counted for each copy, so that a line lost by one cannot be hidden by a line doubled by
        // the other.
        QCOMPARE(printed[0], count);
        QCOMPARE(printed[1], count);
    }

    // Killed at any moment of its prints, a copy leaves whole lines, and the next line of another
    // copy follows them whole.
    void killedWhilePrintingLeavesWholeLines() {
        // The seed is new in each run and is named in the failure messages, so the delays of a
        // failing run can be drawn again.
        const quint32 seed = QRandomGenerator::system()->generate();
        QRandomGenerator random(seed);
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        WindowFixture::Type(form->KilosEdit, "20");
        for (int trial = 0; trial < 6; ++trial) {
            const QString where = QString("trial %1 of seed %2").arg(trial).arg(seed);
            // Far more prints than fit into the short wait below, so that the kill finds the copy
            // at work.
            std::unique_ptr<QProcess> copy = Printer("ward-1", 1000);
            copy->write("go\n");
            QVERIFY(copy->waitForBytesWritten(5000));
            // Waits for the copy's first output after go, so that the random delay does not run
            // out before it has begun.
            QVERIFY2(copy->waitForReadyRead(20000), qPrintable(where));
            // Anything from 0 up to just under 150 ms, to hit different steps of a print.
            QThread::usleep(random.bounded(150000));
            // On Unix this is SIGKILL: the copy gets no chance to finish a line or to release its
            // lock.
            copy->kill();
            QVERIFY(copy->waitForFinished(10000));

            const QByteArray journal = Journal();
            QVERIFY2(journal.startsWith(Header) && journal.endsWith("\r\n"),
                     qPrintable(where + ": " + journal.right(200)));
            // The journal ends with a line end, so the split leaves an empty last piece, which is
            // dropped. The journal grows over all the trials, so the window's own lines, which
            // have no patient, are accepted beside the copy's.
            QList<QByteArray> lines = journal.mid(Header.size()).split('\n');
            lines.removeLast();
            for (const QByteArray& line : lines)
                QVERIFY2(line + '\n' == CopysLine("ward-1") ||
                             line + '\n' == Stamped +
                                                "Printed\t\t\t\tAnalgesic\tMorphine\tANALGESIC\t"
                                                "0.2\t10\t20\t0.4 ml\t\t\t\r\n",
                         qPrintable(where + ": " + line));
            // The killed copy's lock is taken over at once: it is gone, on this machine.
            Print();
            // Had the print not reached the journal, a message would come after the print dialog
            // and be the last thing seen.
            QVERIFY2(fixture->Seen().last() == "Print: ", qPrintable(fixture->Seen().join("; ")));
            QVERIFY(Journal().endsWith(Stamped +
                                       "Printed\t\t\t\tAnalgesic\tMorphine\tANALGESIC\t0.2"
                                       "\t10\t20\t0.4 ml\t\t\t\r\n"));
        }
    }
};

// The class is declared in a .cpp file, so the code moc makes for its Q_OBJECT has to be included
// here, after the class.
QTEST_MAIN(TestRecord)
#include "test_record.moc"
