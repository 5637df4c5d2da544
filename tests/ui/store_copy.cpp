// SPDX-License-Identifier: GPL-3.0-or-later
// Another running copy of the program for the store tests.
//   store_copy add <data file> <prefix> <count>
//     builds the window offscreen with its own settings, says "ready", waits for a line on
//     its input, then adds <count> sedatives <prefix>001.. through the window, answering no
//     dialog; fails when any dialog came or its list does not hold what it added.
//   store_copy overwrite <data file> <count>
//     the same, but stores the mg/kg values 1..<count> for the analgesic Morphine, answering
//     each question whether to overwrite with OK.
//   store_copy delete <data file> <count>
//     the same, but deletes the first analgesic of the list <count> times, answering each
//     question with OK.
//   store_copy crash <data file> add|overwrite|delete <step>
//     the same for one change (Pethidine 3/50 added, Morphine overwritten with 0.5/20, or
//     Methadone deleted, on the analgesic page); each step of the file's writing takes a
//     little time, and before the named step (Create, Write, Sync, ...) it says "at" and
//     waits a moment longer, for the store tests to kill it there.
//     With STORE_COPY_NO_HARD_LINKS set, the version a change replaces is kept as a copy, as on
//     a file system without hard links.
//   store_copy hold <data file>
//     takes the lock beside the data file, says "locked" and keeps it until its input ends.
//   store_copy print <data file> <workstation> <count> <folder>
//     builds the window as ward <workstation>, says "ready", waits for a line on its input,
//     then prints the dose of the first analgesic for 20 kg <count> times, each to a PDF file in
//     <folder>, saying "printed" after each; fails when any other dialog came.
//   store_copy follow <data file> <name> <ms>
//     builds the window, says "ready", waits for a line on its input, then waits up to <ms>
//     for the sedative <name> to be listed (another copy adds it) and says after how long.
#include "window_fixture.h"

#include "drugs/history_seams.h"
#include "platform/filelock.h"
#include "platform/stamp_seams.h"
#include "platform/textfile.h"
#include "platform/textfile_seams.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void Store(TForm1* form, const QString& name, const QString& mgPerKg, const QString& mgPerMl) {
    WindowFixture::Type(form->NewDrug, name);
    WindowFixture::Type(form->MgPerKgEdit, mgPerKg);
    WindowFixture::Type(form->MgPerMlEdit, mgPerMl);
    QTest::mouseClick(form->AddToListButton, Qt::LeftButton);
}

int Run(const QString& dataFile, const QString& page, TListBox* TForm1::*list,
        const std::function<void(WindowFixture&, TForm1*)>& work,
        const std::function<QStringList(QStringList)>& itemsAfter) {
    WindowFixture fixture;
    fixture.StoreSetting(dataFile);
    TForm1* form = fixture.Start();
    WindowFixture::ClickTab(form->PageControl, page);
    const QStringList before = ItemsOf(form->*list);

    Say("ready");
    std::string go;
    std::getline(std::cin, go);
    work(fixture, form);

    QString problems = fixture.Problems();
    if (ItemsOf(form->*list) != itemsAfter(before))
        problems += "\nthe list does not hold what it should: " + ItemsOf(form->*list).join(", ");
    if (!problems.isEmpty()) {
        std::cerr << problems.toStdString() << std::endl;
        return 1;
    }
    return 0;
}

int Add(const QString& dataFile, const QString& prefix, int count) {
    QStringList added;
    for (int i = 1; i <= count; ++i)
        added << prefix + QString::number(i).rightJustified(3, '0');
    return Run(
        dataFile, "Sedative", &TForm1::SedativeList,
        [&](WindowFixture&, TForm1* form) {
            for (int i = 1; i <= count; ++i)
                Store(form, added[i - 1], QString::number(i), "2.5");
        },
        [&](const QStringList& before) { return before + added; });
}

int Overwrite(const QString& dataFile, int count) {
    return Run(
        dataFile, "Analgesic", &TForm1::AnalgesicList,
        [&](WindowFixture& fixture, TForm1* form) {
            for (int i = 1; i <= count; ++i) {
                fixture.AnswerConfirm(QMessageBox::Ok);
                Store(form, "Morphine", QString::number(i), "10");
            }
        },
        [](const QStringList& before) { return before; });
}

int Delete(const QString& dataFile, int count) {
    return Run(
        dataFile, "Analgesic", &TForm1::AnalgesicList,
        [&](WindowFixture& fixture, TForm1* form) {
            for (int i = 0; i < count; ++i) {
                fixture.AnswerConfirm(QMessageBox::Ok);
                WindowFixture::ClickItem(form->AnalgesicList, 0, Qt::RightButton);
            }
        },
        [&](const QStringList& before) { return before.mid(count); });
}

int Crash(const QString& dataFile, const QString& action, const QString& step) {
    if (qEnvironmentVariableIsSet("STORE_COPY_NO_HARD_LINKS"))
        SetHardLinks(false);
    const char* const steps[] = {"Create", "Permissions", "Write", "Sync",
                                 "Close",  "Rename",      "Unlock"};
    SetWriteFault([step, steps](WriteStep at) {
        if (step == steps[int(at)]) {
            Say("at");
            ::usleep(2000);
        } else {
            ::usleep(300);
        }
        return false;
    });
    return Run(
        dataFile, "Analgesic", &TForm1::AnalgesicList,
        [&](WindowFixture& fixture, TForm1* form) {
            if (action == "add") {
                Store(form, "Pethidine", "3", "50");
            } else if (action == "overwrite") {
                fixture.AnswerConfirm(QMessageBox::Ok);
                Store(form, "Morphine", "0.5", "20");
            } else {
                fixture.AnswerConfirm(QMessageBox::Ok);
                WindowFixture::ClickItem(form->AnalgesicList, 1, Qt::RightButton);
            }
        },
        [&](QStringList before) {
            if (action == "add")
                before << "Pethidine";
            else if (action == "delete")
                before.removeAt(1);
            return before;
        });
}

int Follow(const QString& dataFile, const QString& name, int ms) {
    QElapsedTimer clock;
    return Run(
        dataFile, "Sedative", &TForm1::SedativeList,
        [&](WindowFixture&, TForm1* form) {
            clock.start();
            while (!ItemsOf(form->SedativeList).contains(name) && clock.elapsed() < ms)
                QTest::qWait(20);
            std::printf("listed after %lld ms\n", static_cast<long long>(clock.elapsed()));
            std::fflush(stdout);
        },
        [&](const QStringList& before) { return before + QStringList{name}; });
}

int Print(const QString& dataFile, const QString& workstation, int count, const QString& folder) {
    return Run(
        dataFile, "Analgesic", &TForm1::AnalgesicList,
        [&](WindowFixture& fixture, TForm1* form) {
            SetStampNames(workstation.toStdString(), "anna");
            WindowFixture::ClickItem(form->AnalgesicList, 0);
            WindowFixture::Type(form->KilosEdit, "20");
            WindowFixture::Type(form->PatientEdit, "Rex of " + workstation);
            for (int i = 1; i <= count; ++i) {
                fixture.AnswerPrint(folder + "/" + workstation + "-" + QString::number(i) + ".pdf");
                form->Print1->trigger();
                Say("printed");
            }
        },
        [](const QStringList& before) { return before; });
}

int Hold(const QString& dataFile) {
    FileLock lock(dataFile.toStdString());
    if (!lock.TryLock(0))
        return 2;
    Say("locked");
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 5 && args[1] == "add")
        return Add(args[2], args[3], args[4].toInt());
    if (args.size() == 4 && args[1] == "overwrite")
        return Overwrite(args[2], args[3].toInt());
    if (args.size() == 4 && args[1] == "delete")
        return Delete(args[2], args[3].toInt());
    if (args.size() == 5 && args[1] == "crash")
        return Crash(args[2], args[3], args[4]);
    if (args.size() == 3 && args[1] == "hold")
        return Hold(args[2]);
    if (args.size() == 6 && args[1] == "print")
        return Print(args[2], args[3], args[4].toInt(), args[5]);
    if (args.size() == 5 && args[1] == "follow")
        return Follow(args[2], args[3], args[4].toInt());
    std::cerr << "usage: store_copy add <data file> <prefix> <count> | overwrite <data file> "
                 "<count> | delete <data file> <count> | crash <data file> <action> <step> | hold "
                 "<data file> | print <data file> <workstation> <count> <folder> | follow <data "
                 "file> <name> <ms>"
              << std::endl;
    return 2;
}
