// SPDX-License-Identifier: GPL-3.0-or-later
// What the user does, through the window's own handlers, and the file operations timed beside
// their raw work in this process.
#include "bench.h"

#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <algorithm>
#include <memory>
#include <sys/resource.h>

namespace Bench {

// ---- What the user does, through the window's own handlers ----------------------------------

Answers::Answers() {
    SetModalHook([this](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box || box->icon() != QMessageBox::Question) {
            messages << (box ? box->text() : dialog.windowTitle());
            return int(QMessageBox::Ok);
        }
        if (!replaying)
            asked.append({box->text(), box->defaultButton()
                                           ? box->standardButton(box->defaultButton())
                                           : QMessageBox::NoButton});
        ShowAndWait(box);
        box->hide();
        return int(QMessageBox::Ok);
    });
}

Answers::~Answers() {
    SetModalHook(nullptr);
}

double Answers::QuestionSeconds() {
    replaying = true;
    const auto start = Clock::now();
    for (const Question& question : asked)
        MessageDlg(question.text.toStdString(), TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0,
                   question.defaultButton == QMessageBox::Cancel ? mbCancel : TMsgDlgBtn{});
    const double seconds = Seconds(start);
    asked.clear();
    replaying = false;
    return seconds;
}

TListBox* LastList(TForm1& form) {
    return form.AntibioticList;
}

int RowOf(TListBox* list, const std::string& name) {
    for (int i = 0; i < list->Items->Count(); ++i)
        if (list->Items->Strings(i) == name)
            return i;
    return -1;
}

void SelectLast(TForm1& form) {
    LastList(form)->SetItemIndex(RowOf(LastList(form), LastName));
}

void AddNew(TForm1& form) {
    form.NewDrug->SetText(NewName);
    form.MgPerKgEdit->SetText("1.5");
    form.MgPerMlEdit->SetText("20");
    form.AddToListButtonClick(nullptr);
}

// Alternates the stored mg/kg, so that every overwrite changes the file.
void OverwriteLast(TForm1& form) {
    static int turn = 0;
    form.NewDrug->SetText(LastName);
    form.MgPerKgEdit->SetText(++turn % 2 ? "0.3" : "0.2");
    form.MgPerMlEdit->SetText("10");
    form.AddToListButtonClick(nullptr);
}

// A right click on the item, then OK.
void DeleteNamed(TForm1& form, const std::string& name) {
    TListBox* list = LastList(form);
    const QModelIndex item = list->Items->index(RowOf(list, name));
    list->scrollTo(item);
    const QPoint at = list->visualRect(item).center();
    form.ListMouseDown(list, TMouseButton::mbRight, ssRight, at.x(), at.y());
}

void DeleteLast(TForm1& form) {
    DeleteNamed(form, LastName);
}

// ---- File operations in this process ---------------------------------------------------------

// A window shown on the data file, as after start-up; the file keeps its bytes between runs.
struct Session {
    const DataFile& file;
    Answers answers;
    std::unique_ptr<TForm1> form;

    explicit Session(int records) : file(DataFileOf(records)) {
        WriteBytes(file.path, file.bytes);
        UseDataFile(file.path);
        form = std::make_unique<TForm1>(nullptr);
        ShowAndWait(form.get());
        form->PageControl->SetActivePageIndex(LastPage);
        QCoreApplication::processEvents();
    }
    // The window follows the file put back as it follows another copy's change, at once rather
    // than when its watch would tell it.
    void Restore() {
        WriteBytes(file.path, file.bytes);
        form->DataFileWatch->Acknowledge();
        form->DataFileWatch->OnChange(nullptr);
        QCoreApplication::processEvents();
    }
    bool Failed(benchmark::State& state) {
        if (answers.messages.isEmpty())
            return false;
        state.SkipWithError(answers.messages.join(" | ").toStdString().c_str());
        return true;
    }
};

// Each costs some microseconds here, and a change may touch megabytes of memory it has not yet.
long MinorFaults() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

template <class Mine, class Raw, class Between>
void Paired(benchmark::State& state, Session& session, Mine mine, Raw raw, Between between) {
    double a = 0, b = 0, asking = 0, faults = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        raw();
        const double rawSeconds = Seconds(start);
        const long faultsBefore = MinorFaults();
        start = Clock::now();
        mine();
        const double total = Seconds(start);
        faults += static_cast<double>(MinorFaults() - faultsBefore);
        const double question = session.answers.QuestionSeconds();
        const double mySeconds = std::max(total - question, 0.0);
        if (session.Failed(state))
            return;
        between();
        session.answers.Forget();
        state.SetIterationTime(mySeconds);
        a += mySeconds;
        b += rawSeconds;
        asking += question;
    }
    state.counters["ratio"] = a / b;
    state.counters["raw_ms"] = benchmark::Counter(b * 1000, benchmark::Counter::kAvgIterations);
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.counters["question_ms"] =
        benchmark::Counter(asking * 1000, benchmark::Counter::kAvgIterations);
}

// Building the window minus building it on an empty file: the loading of the lists.
void LoadDrugLists(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const DataFile& file = DataFileOf(records);
    const DataFile& empty = DataFileOf(0);
    Answers answers;
    double a = 0, b = 0;
    for (auto _ : state) {
        UseDataFile(empty.path);
        auto start = Clock::now();
        auto form = std::make_unique<TForm1>(nullptr);
        const double bare = Seconds(start);
        form.reset();
        UseDataFile(file.path);
        start = Clock::now();
        form = std::make_unique<TForm1>(nullptr);
        const double full = Seconds(start);
        form.reset();
        start = Clock::now();
        RawRead(file.path);
        const double raw = Seconds(start);
        state.SetIterationTime(std::max(full - bare, 0.0));
        a += std::max(full - bare, 0.0);
        b += raw;
    }
    state.counters["ratio"] = a / b;
    state.counters["raw_ms"] = benchmark::Counter(b * 1000, benchmark::Counter::kAvgIterations);
}

void LookUp(benchmark::State& state) {
    Session session(static_cast<int>(state.range(0)));
    SelectLast(*session.form);
    Paired(
        state, session, [&] { session.form->GetRates(nullptr); },
        [&] { RawRead(session.file.path); }, [] {});
}

// The drug added goes again through the window, which leaves the file as it was and shows no
// rates of a drug it no longer lists.
void Add(benchmark::State& state) {
    Session session(static_cast<int>(state.range(0)));
    Paired(
        state, session, [&] { AddNew(*session.form); }, [&] { RawReplace(session.file.path); },
        [&] { DeleteNamed(*session.form, NewName); });
}

void Overwrite(benchmark::State& state) {
    Session session(static_cast<int>(state.range(0)));
    Paired(
        state, session, [&] { OverwriteLast(*session.form); },
        [&] { RawReplace(session.file.path); }, [] {});
}

void Delete(benchmark::State& state) {
    Session session(static_cast<int>(state.range(0)));
    Paired(
        state, session, [&] { DeleteLast(*session.form); }, [&] { RawReplace(session.file.path); },
        [&] { session.Restore(); });
}

} // namespace Bench
