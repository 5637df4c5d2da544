// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, each run in a child process of its own: the program's window beside a bare one.
#include "bench.h"

#include "platform/dialogs.h"
#include "platform/forms.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Bench {

// ---- Start-up, in a child process of its own, to the first paint of the window --------------

class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void ShowAndWait(QWidget* window) {
    FirstPaint watch;
    window->installEventFilter(&watch);
    window->show();
    const auto start = Clock::now();
    while (!watch.painted && Seconds(start) < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window->removeEventFilter(&watch);
}

// The child's own peak, on its standard output. Its rusage would not do: a child spawned from a
// large parent inherits the parent's peak.
[[noreturn]] void ExitWithPeak(int code) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            std::printf("%s\n", line.c_str() + 6);
    std::fflush(stdout);
    ::_exit(code);
}

// Set up as the program sets itself up, with an ordinary window of about as many controls.
[[noreturn]] void BareWindowChild(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    QMainWindow window;
    auto* tabs = new QTabWidget;
    for (int i = 0; i < 7; ++i) {
        auto* page = new QWidget;
        if (i == 0) {
            auto* layout = new QVBoxLayout(page);
            for (int e = 0; e < 10; ++e)
                layout->addWidget(new QLineEdit(QString::number(e)));
        }
        tabs->addTab(page, "Page " + QString::number(i));
    }
    window.setCentralWidget(tabs);
    window.resize(322, 400);
    ShowAndWait(&window);
    ExitWithPeak(0);
}

// The entry point's steps, up to the window on the screen; with "changes", then a look-up and
// one change of each kind, for the peak of memory.
[[noreturn]] void ProgramChild(int argc, char** argv, bool changes) {
    QApplication qtApplication(argc, argv);
    TApplication application;
    Application->Initialize();
    Application->SetTitle("Pellarin");
    // A dialog at start-up means the setup is wrong; it would wait for ever.
    SetModalHook([](QDialog& dialog) -> int {
        std::fprintf(stderr, "unexpected dialog: %s\n", qPrintable(dialog.windowTitle()));
        ExitWithPeak(2);
    });
    Application->CreateForm(Form1);
    ShowAndWait(Form1);
    if (changes) {
        Answers answers;
        Form1->PageControl->SetActivePageIndex(LastPage);
        SelectLast(*Form1);
        Form1->GetRates(nullptr);
        AddNew(*Form1);
        OverwriteLast(*Form1);
        DeleteLast(*Form1);
        if (!answers.messages.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(answers.messages.join("\n")));
            ExitWithPeak(1);
        }
    }
    ExitWithPeak(0);
}

struct ChildRun {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

ChildRun RunChild(const char* mode) {
    char self[] = "/proc/self/exe";
    char child[] = "--child";
    std::string modeText = mode;
    char* argv[] = {self, child, modeText.data(), nullptr};
    ChildRun run;
    // What Qt says in the child stays out of the table; a failing child's words are shown.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = WorkDir() + "/child.log";
    const std::string peak = WorkDir() + "/child.peak";
    posix_spawn_file_actions_addopen(&actions, 1, peak.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid;
    const int spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = Seconds(start);
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    double kib = 0;
    std::ifstream(peak) >> kib;
    run.peakMiB = kib / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) {
        std::ifstream in(log);
        std::fprintf(stderr, "the %s child failed:\n%s\n", mode,
                     std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }
    return run;
}

// Beside two floors: a bare window of about as many controls, and the program's own form shown
// on an empty data file, whose widgets are the program's own cost whatever the file holds.
void StartUp(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string& path = DataFileOf(records).path;
    const std::string& emptyPath = DataFileOf(0).path;
    double mine = 0, bare = 0, empty = 0, myCpu = 0, bareCpu = 0, emptyCpu = 0, peak = 0,
           barePeak = 0;
    for (auto _ : state) {
        const ChildRun a = RunChild("bare");
        UseDataFile(emptyPath);
        const ChildRun e = RunChild("program");
        UseDataFile(path);
        const ChildRun b = RunChild("program");
        if (!a.ok || !e.ok || !b.ok) {
            state.SkipWithError("a child failed");
            return;
        }
        state.SetIterationTime(b.seconds);
        mine += b.seconds;
        bare += a.seconds;
        empty += e.seconds;
        myCpu += b.cpuSeconds;
        bareCpu += a.cpuSeconds;
        emptyCpu += e.cpuSeconds;
        peak = std::max(peak, b.peakMiB);
        barePeak = std::max(barePeak, a.peakMiB);
    }
    state.counters["ratio"] = mine / bare;
    state.counters["cpu_ratio"] = myCpu / bareCpu;
    state.counters["empty_ratio"] = mine / empty;
    state.counters["empty_cpu_ratio"] = myCpu / emptyCpu;
    state.counters["bare_ms"] = benchmark::Counter(bare * 1000, benchmark::Counter::kAvgIterations);
    state.counters["empty_ms"] =
        benchmark::Counter(empty * 1000, benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = peak;
    state.counters["over_bare_MiB"] = peak - barePeak;
}

// The peak of memory once the user has also looked a drug up and made one change of each kind.
void PeakAfterChanges(benchmark::State& state) {
    const DataFile& file = DataFileOf(static_cast<int>(state.range(0)));
    UseDataFile(file.path);
    double peak = 0, barePeak = 0;
    for (auto _ : state) {
        const ChildRun a = RunChild("bare");
        const ChildRun b = RunChild("changes");
        WriteBytes(file.path, file.bytes);
        if (!a.ok || !b.ok) {
            state.SkipWithError("a child failed");
            return;
        }
        state.SetIterationTime(b.seconds);
        peak = std::max(peak, b.peakMiB);
        barePeak = std::max(barePeak, a.peakMiB);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["over_bare_MiB"] = peak - barePeak;
}

} // namespace Bench
