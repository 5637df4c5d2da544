// SPDX-License-Identifier: GPL-3.0-or-later
// What the parts of the benchmark share: the generated data files, the raw work they are set
// beside, and what the user does through the window's own handlers.
#pragma once

#include "mainform/Mainform.h"

#include <QMessageBox>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

class QWidget;

namespace Bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since);

// The page of the last record, a sorted list.
constexpr int LastPage = 1;
inline const std::string LastName = "Zolazepam last";
inline const std::string NewName = "Newdrug bench";

std::string& WorkDir();

void WriteBytes(const std::string& path, const std::string& bytes);

struct DataFile {
    std::string path;
    std::string bytes;
};

// A generated file of so many records, made once, the last record LastName on LastPage.
const DataFile& DataFileOf(int records);
void UseDataFile(const std::string& path);

size_t RawRead(const std::string& path);
void RawReplace(const std::string& path);

// Answers every question with OK, once its box is shown and painted as a user sees it, and
// keeps every other message, which the benchmark then reports as an error.
struct Answers {
    QStringList messages;
    Answers();
    ~Answers();
    // The seconds the questions asked since the last call take of themselves: each box built,
    // shown, painted and answered once more on its own. A change's figure leaves them out.
    double QuestionSeconds();
    void Forget() { asked.clear(); }

private:
    struct Question {
        QString text;
        QMessageBox::StandardButton defaultButton;
    };
    QList<Question> asked;
    bool replaying = false;
};

TListBox* LastList(TForm1& form);
int RowOf(TListBox* list, const std::string& name);
void SelectLast(TForm1& form);
void AddNew(TForm1& form);
void OverwriteLast(TForm1& form);
void DeleteNamed(TForm1& form, const std::string& name);
void DeleteLast(TForm1& form);

void ShowAndWait(QWidget* window);

// Start-up, in child processes of their own.
[[noreturn]] void BareWindowChild(int argc, char** argv);
[[noreturn]] void ProgramChild(int argc, char** argv, bool changes);
void StartUp(benchmark::State& state);
void PeakAfterChanges(benchmark::State& state);

// File operations in this process.
void LoadDrugLists(benchmark::State& state);
void LookUp(benchmark::State& state);
void Add(benchmark::State& state);
void Overwrite(benchmark::State& state);
void Delete(benchmark::State& state);

} // namespace Bench
