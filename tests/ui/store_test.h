// SPDX-License-Identifier: GPL-3.0-or-later
// What the store tests share: the data file they start on, the questions they expect, and the
// window test whose init and cleanup also watch the lock.
#pragma once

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

// How a name comes into New Drug: typed, or from the clipboard, as text with line breaks can.
enum class Entry { Typed, Pasted };

// Two analgesics, an antibiotic between them.
inline const QByteArray Stock = "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                "ANTIBIOTIC\r\nCefalexin\r\n15\r\n50\r\n"
                                "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n";

// The question before an analgesic is overwritten, with the values as the file holds them.
inline QString OverwriteQuestion(const QString& name, const QString& mgPerKg,
                                 const QString& mgPerMl) {
    return "Found " + name + "\n in ANALGESIC\n list!\nMg. per Kg.\n" + mgPerKg +
           "\nConcentration:\n" + mgPerMl + "\nOverwrite?";
}

inline const QString MorphineQuestion = OverwriteQuestion("Morphine", "0.2", "10");

// What the start tells of a file that holds drugs more than once in a list, %1 for its path.
inline QString Duplicates(const QString& which) {
    return "Message: The data file %1 holds some drugs more than once in one list: " + which +
           ". Each row shows the rates of its own record. Tidy the file so that each drug is in it "
           "once.";
}

inline int SelectedRow(const TListBox* list) {
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

inline TListBox* ListOf(TForm1* form, const QString& page) {
    if (page == "Analgesic")
        return form->AnalgesicList;
    if (page == "Antibiotic")
        return form->AntibioticList;
    if (page == "Sedative")
        return form->SedativeList;
    qFatal("no list for %s", qPrintable(page));
}

// The second running copy is built beside this test.
inline QString StoreCopy() {
    return QCoreApplication::applicationDirPath() + "/store_copy";
}

inline QMessageBox::StandardButton Button(const QString& answer) {
    return answer == "OK" ? QMessageBox::Ok : QMessageBox::Cancel;
}

// Notes every message box made while the lock file beside the data file exists: no copy may
// keep the others waiting on a user.
class LockWatch : public QObject {
public:
    QString lockFile;
    QStringList boxesUnderLock;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange && qobject_cast<QMessageBox*>(watched) &&
            QFileInfo::exists(lockFile))
            boxesUnderLock << static_cast<QWidget*>(watched)->windowTitle();
        return false;
    }
};

Q_DECLARE_METATYPE(Entry)

// Its own init and cleanup stand in for the base's: they also watch the lock and reset the
// write faults.
class StoreTest : public WindowTest {
    Q_OBJECT

protected:
    TForm1* form = nullptr;
    LockWatch watch;
    bool lockHeldElsewhere = false;

    TForm1* Start(const QByteArray& bytes, const QString& page = "Analgesic",
                  const QString& name = "drugs.dat") {
        fixture->UseDataFile(bytes, name);
        form = fixture->Start();
        if (page != "Analgesic")
            WindowFixture::ClickTab(form->PageControl, page);
        return form;
    }
    // The same, where the start tells of drugs listed more than once: the first of what the test
    // expects to be shown, which is then taken off it.
    void StartTelling(const QByteArray& bytes, const QString& page, QStringList& shown) {
        const bool tells = !shown.isEmpty() && shown.first().startsWith(Duplicates("").left(30));
        if (tells)
            fixture->AnswerMessage();
        Start(bytes, page);
        if (!tells)
            return;
        QCOMPARE(fixture->Seen().value(0), shown.takeFirst().arg(DataPath()));
        fixture->shown.removeFirst();
    }
    // The program started again on the same data file, as the next day.
    TForm1* Restart() {
        delete fixture->form;
        form = fixture->Start();
        return form;
    }
    QByteArray Data() const { return fixture->ReadFile("drugs.dat"); }
    QString DataPath() const { return fixture->Path("drugs.dat"); }

    void Add(const QString& name, const QString& mgPerKg, const QString& mgPerMl,
             Entry entry = Entry::Typed) {
        if (entry == Entry::Pasted) {
            QGuiApplication::clipboard()->setText(name);
            WindowFixture::Type(form->NewDrug, "");
            QTest::keyClick(form->NewDrug, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(form->NewDrug->text(), name);
        } else {
            WindowFixture::Type(form->NewDrug, name);
        }
        WindowFixture::Type(form->MgPerKgEdit, mgPerKg);
        WindowFixture::Type(form->MgPerMlEdit, mgPerMl);
        QTest::mouseClick(form->AddToListButton, Qt::LeftButton);
    }
    void RightClickBelowItems(TListBox* list) {
        const QPoint below(5, list->viewport()->height() - 3);
        const int count = list->Items->Count();
        QVERIFY(count == 0 || list->visualRect(list->Items->index(count - 1)).bottom() < below.y());
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, below);
    }
    void RightClick(TListBox* list, int row) {
        if (row < 0)
            RightClickBelowItems(list);
        else
            WindowFixture::ClickItem(list, row, Qt::RightButton);
    }
    QStringList Fields() const {
        return {TextOf(form->MgPerKgEdit), TextOf(form->MgPerMlEdit), TextOf(form->Dose)};
    }

    // Another running copy that holds the lock beside the data file.
    void Hold(QProcess& copy) {
        lockHeldElsewhere = true;
        copy.start(StoreCopy(), {"hold", DataPath()});
        QVERIFY(copy.waitForReadyRead(10000));
        QCOMPARE(copy.readLine(), QByteArray("locked\n"));
    }

    // Starts the copies, lets them go at the same moment and waits until both are done.
    void RunCopies(const QList<QStringList>& arguments) {
        std::vector<std::unique_ptr<QProcess>> copies;
        for (const QStringList& args : arguments) {
            copies.push_back(std::make_unique<QProcess>());
            copies.back()->start(StoreCopy(), args);
            QVERIFY(copies.back()->waitForReadyRead(20000));
            QCOMPARE(copies.back()->readLine(), QByteArray("ready\n"));
        }
        for (const auto& copy : copies) {
            copy->write("go\n");
            QVERIFY(copy->waitForBytesWritten(5000));
        }
        for (const auto& copy : copies) {
            QVERIFY(copy->waitForFinished(50000));
            QVERIFY2(copy->exitStatus() == QProcess::NormalExit && copy->exitCode() == 0,
                     copy->readAllStandardError().constData());
        }
    }

private slots:
    void init() {
        fixture = std::make_unique<WindowFixture>();
        watch.lockFile = DataPath() + ".lock";
        watch.boxesUnderLock.clear();
        lockHeldElsewhere = false;
        qApp->installEventFilter(&watch);
        SetLockWait(200);
    }
    void cleanup() {
        qApp->removeEventFilter(&watch);
        SetWriteFault(nullptr);
        SetLockWait(-1);
        QString problems = fixture->Problems();
        if (!lockHeldElsewhere && !watch.boxesUnderLock.isEmpty())
            problems += "\nboxes shown under the lock: " + watch.boxesUnderLock.join(", ");
        form = nullptr;
        fixture.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

// Methadone three times over, as a merged file holds it: each row reads its own record.
inline const QByteArray ThreeMethadones = "ANALGESIC\r\nMethadone\r\n0.2\r\n10\r\n"
                                          "ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\n"
                                          "ANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n"
                                          "SEDATIVE\r\nDiazepam\r\n0.5\r\n5\r\n"
                                          "ANALGESIC\r\nMethadone\r\n0.5\r\n10\r\n"
                                          "SEDATIVE\r\nDiazepam\r\n0.2\r\n5\r\n";
inline const QString ThreeMethadonesTold =
    Duplicates("Methadone 3 times in the Analgesic list; Diazepam twice in the Sedative list");
