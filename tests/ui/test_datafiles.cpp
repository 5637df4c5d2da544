// SPDX-License-Identifier: GPL-3.0-or-later
// Data files as practices make them: by hand with blank lines and a title, saved with a
// byte-order mark, on Windows, on a machine with a decimal comma, exported by a spreadsheet.
// The fixtures were made once with printf and iconv (tests/fixtures/datafiles/).
#include "window_fixture.h"

#include "platform/sysutils.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

namespace {

// The bytes come back as they are on disk, since the file is opened without text mode and its CR
// LF pairs matter to the tests. A fixture that can't be opened ends the whole run, so no row goes
// on with empty data.
QByteArray Fixture(const QString& name) {
    QFile file(QStringLiteral(PELLARIN_FIXTURES) + "/datafiles/" + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(name));
    return file.readAll();
}

const QByteArray Bom = "\xEF\xBB\xBF";
// What is left of the three drugs of every fixture after Methadone was overwritten, Morphine
// deleted and Pethidine added.
const QByteArray Changed = "ANALGESIC\r\nMethadone\r\n0.35\r\n10\r\n"
                           "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                           "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n";

// The two rates are quoted as the file holds them, not as the fields show them: for a file with
// 0,3 on a machine with a decimal point the question says 0,3 while the field says 0.3.
QString Question(const QString& name, const QString& mgPerKg, const QString& mgPerMl) {
    return "Confirm: Found " + name + "\n in ANALGESIC\n list!\nMg. per Kg.\n" + mgPerKg +
           "\nConcentration:\n" + mgPerMl + "\nOverwrite?";
}

} // namespace

// Each test puts a data file or a setting in place, starts the window through the fixture and
// works it with clicks and keys. An answer to a box is set before the action that raises the box,
// and Seen() gathers the texts of the boxes in order, so its size also shows that no further box
// came up.
class TestDataFiles : public WindowTest {
    Q_OBJECT
    TForm1* form = nullptr;

    QByteArray Data() const { return fixture->ReadFile("drugs.dat"); }
    // A second running copy of the program, built beside this test, does one change.
    void RunCopy(const QStringList& arguments) {
        // The arguments are the change, the path of the data file and what the change needs:
        // delete with 1 takes out the first record, and add with Sed and 1 stores Sed001. The
        // waits here don't run this window's event loop, so its lists can only follow once the
        // test handles events again.
        QProcess copy;
        copy.start(QCoreApplication::applicationDirPath() + "/store_copy", arguments);
        // The change is let go only after the copy has said it is ready, so the time it takes to
        // start is not part of what the caller then waits for.
        QVERIFY(copy.waitForReadyRead(20000));
        QCOMPARE(copy.readLine(), QByteArray("ready\n"));
        copy.write("go\n");
        QVERIFY(copy.waitForFinished(20000));
        // An exit code means something only after a normal exit, so both are checked. On failure
        // the copy's own error output becomes the test's message.
        QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0,
                 copy.readAllStandardError().constData());
    }
    // A name that no key gives is pasted.
    void Add(const QString& name, const QString& mgPerKg, const QString& mgPerMl) {
        if (name.toLatin1() == name.toUtf8()) {
            WindowFixture::Type(form->NewDrug, name);
        } else {
            QGuiApplication::clipboard()->setText(name);
            // The field is emptied first, or the paste would join the new name to what stood
            // there.
            WindowFixture::Type(form->NewDrug, "");
            QTest::keyClick(form->NewDrug, Qt::Key_V, Qt::ControlModifier);
        }
        // Typing replaces the rates an earlier click on a drug may have left in these fields.
        WindowFixture::Type(form->MgPerKgEdit, mgPerKg);
        WindowFixture::Type(form->MgPerMlEdit, mgPerMl);
        // For a name already in the list this click raises the overwrite question, so the caller
        // has to set the answer before it calls Add.
        QTest::mouseClick(form->AddToListButton, Qt::LeftButton);
    }

private slots:
    // Each file goes through what a user does: the lists, the look-up, the duplicate question
    // and the overwrite, a delete and an append, then the next start.
    void filesAsPeopleMakeThem_data() {
        // A row gives its values in the order of these columns. The analgesics stand in file
        // order, and the test relies on it: row 1 is overwritten and row 0 deleted. The last
        // column holds the whole file after all three changes, not after each.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("analgesics");
        QTest::addColumn<QStringList>("lookedUp");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("newDrug");
        QTest::addColumn<QByteArray>("expected");

        const QString methadone = Question("Methadone", "0.3", "10");
        Row("well-formed", "well-formed.dat", ".", QStringList{"Morphine", "Methadone"},
            QStringList{"0.3", "10"}, methadone, "Pethidine", Changed);
        // Blank lines that don't belong to the deleted record stay where they were, one of them
        // now at the very start of the file.
        Row("a blank line between records", "blank-lines.dat", ".",
            QStringList{"Morphine", "Methadone"}, QStringList{"0.3", "10"}, methadone, "Pethidine",
            QByteArray("\r\nANALGESIC\r\nMethadone\r\n0.35\r\n10\r\n\r\n"
                       "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                       "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n"));
        // The title and the blank line after it stay in front, though the record that followed
        // them is the one deleted.
        Row("a title line", "title-line.dat", ".", QStringList{"Morphine", "Methadone"},
            QStringList{"0.3", "10"}, methadone, "Pethidine",
            "Drug list of the practice, March\r\n\r\n" + Changed);
        // The mark has to stay the first three bytes even after the first record is deleted.
        Row("a byte-order mark", "byte-order-mark.dat", ".", QStringList{"Morphine", "Methadone"},
            QStringList{"0.3", "10"}, methadone, "Pethidine", Bom + Changed);
        // A header's tab or blank doesn't keep its record out of the lists, and it is written back
        // untouched: overwriting Methadone changes the rate and leaves its header line alone. Only
        // the new record gets a plain header.
        Row("headers with blanks around them", "header-blanks.dat", ".",
            QStringList{"Morphine", "Methadone"}, QStringList{"0.3", "10"}, methadone, "Pethidine",
            QByteArray("ANALGESIC\t\r\nMethadone\r\n0.35\r\n10\r\n"
                       " ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                       "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n"));
        // The field shows 0.3 for the stored 0,3, and the question quotes the stored text. The
        // overwrite then writes 0.35, with the point that was typed.
        Row("comma decimals on a machine with a decimal point", "comma-decimals.dat", ".",
            QStringList{"Morphine", "Methadone"}, QStringList{"0.3", "10"},
            Question("Methadone", "0,3", "10"), "Pethidine", Changed);
        // The reverse of the row before: 0.3 in the file is shown as 0,3, and the new rate is
        // stored as 0,35. A reader must therefore take either separator, whatever the machine
        // uses.
        Row("point decimals on a machine with a decimal comma", "well-formed.dat", ",",
            QStringList{"Morphine", "Methadone"}, QStringList{"0,3", "10"}, methadone, "Pethidine",
            QByteArray("ANALGESIC\r\nMethadone\r\n0,35\r\n10\r\n"
                       "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                       "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n"));
        Row("Windows-1252 names: a new one written so too", "windows-1252.dat", ".",
            QStringList{"Morphine", QString::fromUtf8("M\u00e9thadone")}, QStringList{"0.3", "10"},
            Question(QString::fromUtf8("M\u00e9thadone"), "0.3", "10"),
            QString::fromUtf8("P\u00e9thidine"),
            QByteArray("ANALGESIC\r\nM\xe9thadone\r\n0.35\r\n10\r\n"
                       "ANTIBIOTIC\r\nC\xe9"
                       "falexine\r\n15\r\n50\r\n"
                       "ANALGESIC\r\nP\xe9thidine\r\n3\r\n50\r\n"));
        // Cefalexin ends up with four lines, the last one empty. Without that line the header of
        // the appended Pethidine would stand where Cefalexin's concentration belongs, and both
        // records would be misread.
        Row("a last record cut short", "cut-short.dat", ".", QStringList{"Morphine", "Methadone"},
            QStringList{"0.3", "10"}, methadone, "Pethidine",
            QByteArray("ANALGESIC\r\nMethadone\r\n0.35\r\n10\r\n"
                       "ANTIBIOTIC\r\nCefalexin\r\n1\r\n\r\n"
                       "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n"));
    }
    void filesAsPeopleMakeThem() {
        QFETCH(QString, file);
        QFETCH(QString, separator);
        QFETCH(QStringList, analgesics);
        QFETCH(QStringList, lookedUp);
        QFETCH(QString, question);
        QFETCH(QString, newDrug);
        QFETCH(QByteArray, expected);

        // Set before the window starts, so that the start and all that follows, from showing rates
        // to reading typed ones, use the row's separator.
        SetDecimalSeparator(separator.at(0).toLatin1());
        fixture->UseDataFile(Fixture(file));
        form = fixture->Start();
        QCOMPARE(ItemsOf(form->AnalgesicList), analgesics);

        WindowFixture::ClickItem(form->AnalgesicList, 1);
        QCOMPARE(TextOf(form->MgPerKgEdit), lookedUp[0]);
        QCOMPARE(TextOf(form->MgPerMlEdit), lookedUp[1]);

        // Adding a drug that is already listed asks first. The new rate is typed with the
        // machine's separator, as a user there would type it.
        fixture->AnswerConfirm(QMessageBox::Ok);
        Add(analgesics[1], "0" + separator + "35", "10");
        QCOMPARE(fixture->Seen(), QStringList{question});

        // A right click on a row deletes its drug once the question is answered with OK. Row 0 is
        // the first analgesic, so the second one is left.
        fixture->AnswerConfirm(QMessageBox::Ok);
        WindowFixture::ClickItem(form->AnalgesicList, 0, Qt::RightButton);
        QCOMPARE(ItemsOf(form->AnalgesicList), analgesics.mid(1));

        // A name not yet in the list is stored without a question. The count of two below stands
        // for the overwrite and the delete.
        Add(newDrug, "3", "50");
        QCOMPARE(Data(), expected);
        QCOMPARE(fixture->Seen().size(), 2);

        // A new window has only the file to go by, so the checks after this show what was stored,
        // not what the old lists had in memory.
        delete fixture->form;
        form = fixture->Start();
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{analgesics[1], newDrug}));
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(TextOf(form->MgPerKgEdit), "0" + separator + "35");
    }

    // Told at start, before the dialog; nothing is listed, and an add says why it stored
    // nothing and leaves the file as it was.
    void filesThatAreNoDrugList_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QString utf16 = "is in UTF-16, which Pellarin does not read: save it as plain text "
                              "(UTF-8)";
        Row("UTF-16", Fixture("utf-16.dat"), utf16);
        // The length is given because the text holds NULs: without it the array would end at the
        // first one.
        Row("UTF-16, big-endian", QByteArray("\xFE\xFF\0A\0\r\0\n", 8), utf16);
        // FF FE alone is also the mark of little-endian UTF-16. Only the two NULs after it tell
        // UTF-32 apart, so that has to be looked for first, or the message would name the wrong
        // encoding.
        Row("UTF-32", QByteArray("\xFF\xFE\0\0A\0\0\0", 8),
            QString("is in UTF-32, which Pellarin does not read: save it as plain text (UTF-8)"));
        Row("NUL bytes", QByteArray("ANALGESIC\r\nMor\0phine\r\n0.2\r\n10\r\n", 30),
            QString("holds NUL bytes: it is not a text file"));
        // Here the NULs follow an unfinished line, and the file is refused. In nulTailIsLeftOut
        // they come after a complete line, or where there is no text at all, and are left out
        // instead.
        Row("NUL bytes after a last line without its line feed",
            QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\0\0\0", 29),
            QString("holds NUL bytes: it is not a text file"));
        Row("CR line ends alone", Fixture("cr-only.dat"),
            QString("ends its lines with CR alone, which Pellarin does not read: save it with "
                    "Windows or Unix line ends"));
        Row("a spreadsheet's CSV export", Fixture("export.csv"),
            QString("holds no drug records: it is not a Pellarin data file"));
    }
    void filesThatAreNoDrugList() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = fixture->Path("drugs.dat");
        fixture->UseDataFile(bytes);
        // The start raises two boxes, the message and then the file dialog. The empty file name
        // stands for Cancel.
        fixture->AnswerMessage();
        fixture->AnswerOpenFile("");
        form = fixture->Start();
        for (const TListBox* list : {form->AnalgesicList, form->AntibioticList})
            QCOMPARE(ItemsOf(list), QStringList{});

        fixture->AnswerMessage();
        Add("Pethidine", "3", "50");
        // The add gives the same reason as the start did, so the refused file and what was wrong
        // with it are still known after Cancel.
        QCOMPARE(fixture->Seen(),
                 (QStringList{"Message: The data file " + path + " " + reason +
                                  ". Choose another file or Cancel.",
                              "OpenFile: ",
                              "Message: The drug Pethidine was not stored: the data file " + path +
                                  " " + reason + "."}));
        QCOMPARE(Data(), bytes);
    }

    // What a power cut can leave of a file that grew: NULs where its new bytes never came. The
    // file is read without them, told once, and the next change writes it without them.
    void nulTailIsLeftOut_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("nuls");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray nuls(512, '\0');
        const QByteArray stock = Fixture("well-formed.dat");
        const QByteArray pethidine = "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n";
        // The new record begins where the NULs began, straight after the last good line, and not
        // behind them.
        Row("add", stock + nuls, 512, "add", stock + pethidine);
        Row("overwrite", stock + nuls, 512, "overwrite",
            QByteArray("ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                       "ANALGESIC\r\nMethadone\r\n0.35\r\n10\r\n"
                       "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"));
        Row("delete", stock + nuls, 512, "delete",
            QByteArray("ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                       "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"));
        // Ctrl-Z ends the text, as in old DOS files. The NULs before it go and the new record
        // takes their place, while the mark and what follows it are kept byte for byte.
        Row("before a Ctrl-Z", stock + nuls + "\x1a" + "old", 512, "add",
            stock + pethidine + "\x1a" + "old");
        // With nothing but NULs the file counts as empty, not as a file that is no drug list, so
        // an add is stored in it.
        Row("a new file that never got its first bytes", QByteArray(34, '\0'), 34, "add",
            pethidine);
        // The message counts the 34 NULs without the three bytes of the mark, and the mark stays
        // in front of the new record.
        Row("after a byte-order mark", Bom + QByteArray(34, '\0'), 34, "add", Bom + pethidine);
    }
    void nulTailIsLeftOut() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, nuls);
        QFETCH(QString, action);
        QFETCH(QByteArray, expected);
        const QString path = fixture->Path("drugs.dat");
        fixture->UseDataFile(bytes);
        fixture->AnswerMessage();
        form = fixture->Start();
        const QStringList analgesics = ItemsOf(form->AnalgesicList);
        // The rows built on the well-formed fixture begin with its first header and list two
        // drugs. The two that hold only NULs, with or without the mark, list none.
        const QStringList listed =
            bytes.startsWith("ANALGESIC") ? QStringList{"Morphine", "Methadone"} : QStringList{};
        QCOMPARE(analgesics, listed);
        // This click comes before the change and must raise no box of its own. In the rows without
        // drugs it lands on an empty list.
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        if (action == "add") {
            Add("Pethidine", "3", "50");
        } else if (action == "overwrite") {
            fixture->AnswerConfirm(QMessageBox::Ok);
            Add("Methadone", "0.35", "10");
        } else {
            fixture->AnswerConfirm(QMessageBox::Ok);
            WindowFixture::ClickItem(form->AnalgesicList, 0, Qt::RightButton);
        }
        QCOMPARE(Data(), expected);
        QCOMPARE(fixture->Seen().first(),
                 "Message: The data file " + path + " ends in " + QString::number(nuls) +
                     " NUL bytes, as a power cut can leave a file. Pellarin reads what comes "
                     "before them, and the next change writes the file without them.");
        // The message at the start is the only box of an add. Overwrite and delete each bring
        // their question as a second one.
        QCOMPARE(fixture->Seen().size(), action == "add" ? 1 : 2);

        // The change has written the file without its NULs, so this start has nothing to tell and
        // the count stays as it was.
        delete fixture->form;
        form = fixture->Start();
        QCOMPARE(fixture->Seen().size(), action == "add" ? 1 : 2);
    }

    // Another running copy changes the file: this one's lists follow within about a second,
    // each keeping its selected drug, and what was typed stays as it was.
    void listsFollowTheFile() {
        fixture->UseDataFile(Fixture("well-formed.dat"));
        form = fixture->Start();
        WindowFixture::ClickItem(form->AnalgesicList, 1);
        WindowFixture::Type(form->KilosEdit, "4");
        // The dose is mg per kg times kilos, divided by mg per ml: 0.3 * 4 / 10 = 0.12.
        const QStringList typed{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit),
                                TextOf(form->Dose)};
        QCOMPARE(typed, (QStringList{"0.3", "10", "0.12"}));

        // Deleting Morphine moves Methadone from row 1 to row 0. The selection must go with the
        // drug: kept by row number it would point past the end of the list.
        RunCopy({"delete", fixture->Path("drugs.dat"), "1"});
        QTRY_COMPARE_WITH_TIMEOUT(ItemsOf(form->AnalgesicList), QStringList{"Methadone"}, 3000);
        QCOMPARE(form->AnalgesicList->ItemIndex(), 0);
        RunCopy({"add", fixture->Path("drugs.dat"), "Sed", "1"});
        // This waits on the sedatives, which were empty before, so the analgesics are checked only
        // after the lists have really been filled again.
        QTRY_COMPARE_WITH_TIMEOUT(ItemsOf(form->SedativeList), QStringList{"Sed001"}, 3000);
        QCOMPARE(ItemsOf(form->AnalgesicList), QStringList{"Methadone"});
        QCOMPARE(form->AnalgesicList->ItemIndex(), 0);
        QCOMPARE(
            (QStringList{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)}),
            typed);
    }

    // The drug whose rates are shown follows another copy's change of its record: read afresh
    // when it changed, and gone with it when it went; each time the user is told.
    void shownDrugFollowsAnotherCopy() {
        fixture->UseDataFile(Fixture("well-formed.dat"));
        form = fixture->Start();
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        WindowFixture::Type(form->KilosEdit, "20");
        // 0.2 * 20 / 10 = 0.4.
        QCOMPARE(
            (QStringList{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)}),
            (QStringList{"0.2", "10", "0.4"}));

        // The box comes from the watch on the file while the test waits, not from a click, so its
        // answer has to be ready before the copy runs.
        fixture->AnswerMessage();
        RunCopy({"overwrite", fixture->Path("drugs.dat"), "1"});
        QTRY_COMPARE_WITH_TIMEOUT(fixture->Seen().size(), 1, 3000);
        QCOMPARE(
            fixture->Seen(),
            QStringList{"Message: The stored rates of Morphine were changed in the data file " +
                        fixture->Path("drugs.dat") +
                        ": the fields now show 1 mg/kg and 10 mg/ml, and the dose is worked "
                        "out from them."});
        // The kilos typed before still count: 1 * 20 / 10 = 2.
        QCOMPARE(
            (QStringList{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)}),
            (QStringList{"1", "10", "2"}));
        QCOMPARE(form->AnalgesicList->ItemIndex(), 0);

        fixture->AnswerMessage();
        RunCopy({"delete", fixture->Path("drugs.dat"), "1"});
        QTRY_COMPARE_WITH_TIMEOUT(fixture->Seen().size(), 2, 3000);
        QCOMPARE(fixture->Seen().last(), "Message: Morphine is no longer in the data file " +
                                             fixture->Path("drugs.dat") + ".");
        QCOMPARE(ItemsOf(form->AnalgesicList), QStringList{"Methadone"});
        // Methadone has moved up into the row Morphine had, but it must not become selected by
        // that: the user never chose it.
        QCOMPARE(form->AnalgesicList->ItemIndex(), -1);
        QCOMPARE(
            (QStringList{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)}),
            (QStringList{"", "", ""}));
        // The kilos are still there, but without rates there is no dose, and printing has to
        // refuse instead of giving out a sheet with an empty one.
        fixture->AnswerMessage();
        form->Print1->trigger();
        QCOMPARE(fixture->Seen().last(),
                 "Message: Nothing to print: Dose Needed is empty (no drug's rates are shown).");
    }

    // Moved away (a share unmounted, say), the file is told once; the lists keep what it held,
    // and follow it again once it is back.
    void dataFileGoneAndBack() {
        fixture->UseDataFile(Fixture("well-formed.dat"));
        form = fixture->Start();
        WindowFixture::ClickItem(form->AnalgesicList, 1);
        WindowFixture::Type(form->KilosEdit, "20");
        QCOMPARE(TextOf(form->Dose), "0.6");
        const QString path = fixture->Path("drugs.dat");

        fixture->AnswerMessage();
        // Renaming takes the file away in one step, so the window can't meet a half-written or
        // emptied file on the way.
        QVERIFY(QFile::rename(path, fixture->Path("moved.dat")));
        QTRY_COMPARE_WITH_TIMEOUT(fixture->Seen().size(), 1, 3000);
        QCOMPARE(fixture->Seen(),
                 QStringList{"Message: The data file " + path +
                             " was not found: it may have been moved, renamed or deleted. The "
                             "lists show the drugs it held when it was last read; no drug's rates "
                             "can be shown until it can be read again."});
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
        QCOMPARE(
            (QStringList{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)}),
            (QStringList{"", "", ""}));
        // A click while the file is away has to read the record, fails, and tells why with the
        // system's own error. The lists stay, as they are all the user has left of the file.
        fixture->AnswerMessage();
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(fixture->Seen().last(), "Message: The rates of Morphine cannot be read: could not "
                                         "open " +
                                             path + ": No such file or directory.");
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));

        // The new content is written under the other name and then moved into place, so the
        // watched path goes from missing to complete at once.
        fixture->WriteFile("moved.dat",
                           Fixture("well-formed.dat") + "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n");
        QVERIFY(QFile::rename(fixture->Path("moved.dat"), path));
        QTRY_COMPARE_WITH_TIMEOUT(ItemsOf(form->AnalgesicList),
                                  (QStringList{"Morphine", "Methadone", "Pethidine"}), 3000);
        WindowFixture::ClickItem(form->AnalgesicList, 2);
        // The kilos outlasted the file's absence: 3 * 20 / 50 = 1.2. The count after this shows
        // that the return itself raised no box.
        QCOMPARE(TextOf(form->Dose), "1.2");
        QCOMPARE(fixture->Seen().size(), 2);
    }

    // A file that holds a drug twice is told at start, not again at each change the lists
    // follow, but again where it comes to hold another.
    void duplicatesToldOncePerState() {
        fixture->UseDataFile(Fixture("well-formed.dat") + "ANALGESIC\r\nMorphine\r\n0.4\r\n10\r\n");
        fixture->AnswerMessage();
        form = fixture->Start();
        const QString told = "Message: The data file " + fixture->Path("drugs.dat") +
                             " holds some drugs more than once in one list: %1. Each row shows the "
                             "rates of its own record. Tidy the file so that each drug is in it "
                             "once.";
        QCOMPARE(fixture->Seen(), QStringList{told.arg("Morphine twice in the Analgesic list")});
        // One Sed001 is no duplicate, so the set of duplicates is the same as at the start. The
        // wait for the sedative list makes sure the change has been taken in before the count is
        // checked.
        fixture->WriteFile("drugs.dat",
                           fixture->ReadFile("drugs.dat") + "SEDATIVE\r\nSed001\r\n1\r\n2.5\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(ItemsOf(form->SedativeList), QStringList{"Sed001"}, 3000);
        QCOMPARE(fixture->Seen().size(), 1);

        // The second Sed001 makes a new set. The message then names all the duplicates, Morphine
        // among them, not just the one that was added.
        fixture->AnswerMessage();
        fixture->WriteFile("drugs.dat",
                           fixture->ReadFile("drugs.dat") + "SEDATIVE\r\nSed001\r\n2\r\n2.5\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(fixture->Seen().size(), 2, 3000);
        QCOMPARE(fixture->Seen().last(), told.arg("Morphine twice in the Analgesic list; Sed001 "
                                                  "twice in the Sedative list"));
    }

    // A click on a drug another copy deleted before the list followed: no rates of the drug
    // shown before stay beside its name.
    void drugDeletedByAnotherCopy() {
        fixture->UseDataFile(Fixture("well-formed.dat"));
        form = fixture->Start();
        // The long delay keeps the lists from following during the test, so the click below meets
        // a row whose record is already gone.
        form->DataFileWatch->SetDelay(60000);
        WindowFixture::ClickItem(form->AnalgesicList, 1);
        WindowFixture::Type(form->KilosEdit, "4");
        RunCopy({"delete", fixture->Path("drugs.dat"), "1"});

        fixture->AnswerMessage();
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        QCOMPARE(fixture->Seen(), QStringList{"Message: Morphine is no longer in the data file " +
                                              fixture->Path("drugs.dat") + "."});
        QCOMPARE(
            (QStringList{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)}),
            (QStringList{"", "", ""}));
        // The click itself brought the list up to date, since the watch is still held off.
        // Methadone now stands in the clicked row and is not selected.
        QCOMPARE(ItemsOf(form->AnalgesicList), QStringList{"Methadone"});
        QCOMPARE(form->AnalgesicList->ItemIndex(), -1);
    }

    // The menu's data file: on OK the lists come from the chosen file, on Cancel nothing
    // changes.
    void dataFileChangedFromTheMenu() {
        fixture->UseDataFile(Fixture("well-formed.dat"));
        fixture->WriteFile("other.dat", "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n");
        form = fixture->Start();
        // The first round is the Cancel: both the lists and the stored path must be as before.
        fixture->AnswerOpenFile("");
        form->DataFile1->trigger();
        QCOMPARE(ItemsOf(form->AnalgesicList), (QStringList{"Morphine", "Methadone"}));
        QCOMPARE(fixture->StoredSetting(), QVariant(fixture->Path("drugs.dat")));

        // Rates have to be on show before the file is changed, or the check that they are cleared
        // would prove nothing.
        WindowFixture::ClickItem(form->AnalgesicList, 0);
        fixture->AnswerOpenFile(fixture->Path("other.dat"));
        form->DataFile1->trigger();
        // Morphine's rates do not stay beside the other file's drugs.
        QCOMPARE(
            (QStringList{TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)}),
            (QStringList{"", "", ""}));
        QCOMPARE(ItemsOf(form->AnalgesicList), QStringList{});
        QCOMPARE(ItemsOf(form->SedativeList), QStringList{"Diazepam"});
        QCOMPARE(fixture->StoredSetting(), QVariant(fixture->Path("other.dat")));
        // The add must go to the file just chosen, not to the one the window started with.
        Add("Pethidine", "3", "50");
        QCOMPARE(fixture->ReadFile("other.dat"),
                 QByteArray("SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"
                            "ANALGESIC\r\nPethidine\r\n3\r\n50\r\n"));
        QCOMPARE(fixture->Seen(), (QStringList{"OpenFile: ", "OpenFile: "}));
    }

    // Growing an empty file to 300 * 2^20 bytes fills it with NULs, yet the message speaks of its
    // size. The size is therefore judged before the content, which would have given another
    // reason.
    void fileFarTooLargeIsNotRead() {
        const QString path = fixture->Path("drugs.dat");
        fixture->UseDataFile("");
        QVERIFY(QFile::resize(path, 300LL << 20));
        fixture->AnswerMessage();
        fixture->AnswerOpenFile("");
        form = fixture->Start();
        QCOMPARE(fixture->Seen(), (QStringList{"Message: The data file " + path +
                                                   " is 300 MiB, far larger than any drug list "
                                                   "(at most 256 MiB). Choose another file or "
                                                   "Cancel.",
                                               "OpenFile: "}));
        QCOMPARE(ItemsOf(form->AnalgesicList), QStringList{});
    }

    // Told by its length alone (a box showing a path of a megabyte takes ages to lay out), and
    // forgotten: after Cancel no file of that path is tried.
    void pathTooLongIsRefusedAtOnce_data() {
        QTest::addColumn<int>("length");
        // Linux allows a path 4096 bytes with its closing NUL, so 4095 is the longest that can be
        // tried at all and 4096 the first to be refused by length.
        Row("4095 bytes: tried, not found", 4095);
        Row("4096 bytes", 4096);
        Row("a megabyte", 1 << 20);
    }
    void pathTooLongIsRefusedAtOnce() {
        QFETCH(int, length);
        // Path("d") without its last letter is the test's folder with the separator at its end,
        // and the rest is filled up with d: a folder of 20 characters gets 4075 of them for a
        // length of 4095.
        const QString folder = fixture->Path("d").chopped(1);
        const QString path = folder + QString(length - folder.size(), 'd');
        // The path goes straight into the settings, as no file with such a name can be made.
        fixture->StoreSetting(path);
        fixture->AnswerMessage();
        fixture->AnswerOpenFile("");
        form = fixture->Start();
        fixture->AnswerMessage();
        Add("Pethidine", "3", "50");
        const QString told =
            length < 4096 ? "Message: The data file " + path +
                                " was not found: it may have been moved, renamed or deleted. "
                                "Choose another file or Cancel."
                          : "Message: The data file path stored in the settings is " +
                                QString::number(length) +
                                " characters long, longer than any path. Choose another file "
                                "or Cancel.";
        // At 4095 the path is still known, and opening it fails because its last part alone is
        // longer than a file name may be. From 4096 on the path was dropped, so the add finds no
        // file chosen.
        const QString notStored =
            length < 4096 ? "Message: The drug Pethidine was not stored: could not open " + path +
                                ": File name too long."
                          : "Message: The drug Pethidine was not stored: no data file was chosen "
                            "when Pellarin started.";
        QCOMPARE(fixture->Seen(), (QStringList{told, "OpenFile: ", notStored}));
    }

    void nameTheFilesCodePageCannotHold() {
        const QByteArray bytes = Fixture("windows-1252.dat");
        fixture->UseDataFile(bytes);
        form = fixture->Start();
        fixture->AnswerMessage();
        Add(QString::fromUtf8("\u0141\u00f3d\u017a"), "3", "50");
        QCOMPARE(fixture->Seen(),
                 QStringList{QString::fromUtf8("Message: The drug \u0141\u00f3d\u017a was not "
                                               "stored: the data file ") +
                             fixture->Path("drugs.dat") +
                             " is written in Windows-1252, which cannot hold this name."});
        QCOMPARE(Data(), bytes);
    }
};

// The macro gives the program its main, with the application object that widgets and the clipboard
// need. The moc file is included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestDataFiles)
#include "test_datafiles.moc"
