// SPDX-License-Identifier: GPL-3.0-or-later
// How long the user waits, set beside the least the same work can cost: start-up beside a bare
// window, every file operation beside the raw read or the raw copy of the same file. Each pair
// is measured in turn within one iteration, so the ratio holds however busy the machine is.
#include "mainform/Mainform.h"
#include "platform/dialogs.h"
#include "platform/forms.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

const char* const Headers[] = {"ANALGESIC", "ANTIBIOTIC", "PREMED",
                               "SEDATIVE",  "STEROID",    "NON-STEROID"};
// The page of the last record, a sorted list.
constexpr int LastPage = 1;
const std::string LastName = "Zolazepam last";
const std::string NewName = "Newdrug bench";

std::string& WorkDir() {
    static std::string dir;
    return dir;
}

// Records of made-up names in mixed case, unique by a serial number, in random categories.
std::string MakeRecords(int count) {
    static const char* const parts[] = {"mor", "phi", "ne",  "car", "pro", "fen", "ami", "cil",
                                        "lin", "dex", "ame", "tha", "son", "med", "eto", "mid",
                                        "ine", "ket", "ami", "ace", "pro", "maz", "xyl", "azi"};
    static const char* const values[] = {"0.2", "10", "0.05", "2", "15", "180", "0.025", "5"};
    std::mt19937 random(42);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(count) * 48);
    for (int i = 0; i < count - 1; ++i) {
        std::string name;
        const int syllables = 2 + static_cast<int>(random() % 3);
        for (int s = 0; s < syllables; ++s)
            name += parts[random() % std::size(parts)];
        if (random() % 2)
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        name += ' ';
        name += std::to_string(i);
        bytes += std::string(Headers[random() % 6]) + "\r\n" + name + "\r\n" +
                 values[random() % 8] + "\r\n" + values[random() % 8] + "\r\n";
    }
    bytes += std::string(Headers[LastPage]) + "\r\n" + LastName + "\r\n0.2\r\n10\r\n";
    return bytes;
}

// Synced, so that no later fsync of the program's pays for this write.
void WriteBytes(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A practice's dose ranges beside every data file: 10,000 rows, 2,000 drugs of five species
// each, the last drug's among them, so that every dose worked out is looked up and checked.
std::string MakeRanges() {
    static const char* const species[] = {"", "dog", "cat", "rabbit", "horse"};
    std::mt19937 random(7);
    std::string bytes = "Category\tDrug\tSpecies\tLowest mg/kg\tHighest mg/kg\tLimit "
                        "mg/kg\tMost mg\tNever\tNote\r\n";
    bytes.reserve(10000 * 64);
    for (int i = 0; i < 10000; ++i) {
        const bool last = i >= 10000 - 5;
        const std::string drug = last ? LastName : "Drug " + std::to_string(i / 5);
        const char* const category = last ? Headers[LastPage] : Headers[random() % 6];
        bytes += std::string(category) + "\t" + drug + "\t" + species[i % 5] + "\t0,1\t0.5\t1\t" +
                 std::to_string(10 + random() % 90) + "\t\tIV or IM, every 4 h.\r\n";
    }
    return bytes;
}

struct DataFile {
    std::string path;
    std::string bytes;
};

const DataFile& DataFileOf(int records) {
    static std::map<int, DataFile> files;
    auto [it, made] = files.try_emplace(records);
    if (made) {
        it->second.path = WorkDir() + "/drugs-" + std::to_string(records) + ".dat";
        it->second.bytes = records ? MakeRecords(records) : std::string();
        WriteBytes(it->second.path, it->second.bytes);
        static const std::string ranges = MakeRanges();
        WriteBytes(WorkDir() + "/drugs-" + std::to_string(records) + ".ranges", ranges);
    }
    return it->second;
}

void UseDataFile(const std::string& path) {
    QSettings settings("Quillfen", "Pellarin");
    settings.setValue("filename/doserates", QString::fromStdString(path));
    settings.sync();
}

// The raw work: a sequential read of every line, as a plain C program would do it (one thread,
// so no stream locks).
size_t RawRead(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char line[80];
    size_t lines = 0;
    while (::fgets_unlocked(line, sizeof line, file))
        ++lines;
    std::fclose(file);
    return lines;
}

// The raw work of a change: a copy of the file beside it, synced, renamed over a scratch copy,
// the folder synced.
void RawReplace(const std::string& path) {
    const std::string target = path + ".raw";
    const std::string temp = path + ".raw.new";
    std::vector<char> buffer(1 << 16);
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
        if (::write(out, buffer.data(), static_cast<size_t>(n)) != n)
            break;
    ::fsync(out);
    ::close(out);
    ::close(in);
    ::rename(temp.c_str(), target.c_str());
    const size_t slash = path.rfind('/');
    const int folder = ::open(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
}

// ---- What the user does, through the window's own handlers ----------------------------------

// Answers every question with OK and keeps every other message, which the benchmark then
// reports as an error.
struct Answers {
    QStringList messages;
    Answers() {
        SetModalHook([this](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (!box || box->icon() != QMessageBox::Question)
                messages << (box ? box->text() : dialog.windowTitle());
            return int(QMessageBox::Ok);
        });
    }
    ~Answers() { SetModalHook(nullptr); }
};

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
void DeleteLast(TForm1& form) {
    TListBox* list = LastList(form);
    const QModelIndex item = list->Items->index(RowOf(list, LastName));
    list->scrollTo(item);
    const QPoint at = list->visualRect(item).center();
    form.ListMouseDown(list, TMouseButton::mbRight, ssRight, at.x(), at.y());
}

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

void StartUp(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    UseDataFile(DataFileOf(records).path);
    double mine = 0, bare = 0, myCpu = 0, bareCpu = 0, peak = 0, barePeak = 0;
    for (auto _ : state) {
        const ChildRun a = RunChild("bare");
        const ChildRun b = RunChild("program");
        if (!a.ok || !b.ok) {
            state.SkipWithError("a child failed");
            return;
        }
        state.SetIterationTime(b.seconds);
        mine += b.seconds;
        bare += a.seconds;
        myCpu += b.cpuSeconds;
        bareCpu += a.cpuSeconds;
        peak = std::max(peak, b.peakMiB);
        barePeak = std::max(barePeak, a.peakMiB);
    }
    state.counters["ratio"] = mine / bare;
    state.counters["cpu_ratio"] = myCpu / bareCpu;
    state.counters["bare_ms"] = benchmark::Counter(bare * 1000, benchmark::Counter::kAvgIterations);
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
    TListBox* List() const { return LastList(*form); }
    void Restore() {
        WriteBytes(file.path, file.bytes);
        QCoreApplication::processEvents();
    }
    bool Failed(benchmark::State& state) {
        if (answers.messages.isEmpty())
            return false;
        state.SkipWithError(answers.messages.join(" | ").toStdString().c_str());
        return true;
    }
};

template <class Mine, class Raw, class Between>
void Paired(benchmark::State& state, Session& session, Mine mine, Raw raw, Between between) {
    double a = 0, b = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        raw();
        const double rawSeconds = Seconds(start);
        start = Clock::now();
        mine();
        const double mySeconds = Seconds(start);
        if (session.Failed(state))
            return;
        between();
        state.SetIterationTime(mySeconds);
        a += mySeconds;
        b += rawSeconds;
    }
    state.counters["ratio"] = a / b;
    state.counters["raw_ms"] = benchmark::Counter(b * 1000, benchmark::Counter::kAvgIterations);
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

void Add(benchmark::State& state) {
    Session session(static_cast<int>(state.range(0)));
    Paired(
        state, session, [&] { AddNew(*session.form); }, [&] { RawReplace(session.file.path); },
        [&] {
            session.List()->Items->Delete(RowOf(session.List(), NewName));
            session.Restore();
        });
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
        [&] {
            session.Restore();
            session.List()->Items->Add(LastName);
            QCoreApplication::processEvents();
        });
}

// ---- The summary: every ratio in one table ---------------------------------------------------

struct Figures {
    std::map<std::string, std::map<int, std::vector<double>>> values; // "name:counter" -> records
};

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    Figures figures;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            const int records = std::stoi(run.run_name.args);
            for (const auto& [counter, value] : run.counters)
                figures.values[name + ":" + counter][records].push_back(value.value);
        }
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PrintSummary(const Figures& figures, const std::vector<int>& sizes) {
    const struct {
        const char* title;
        const char* key;
        const char* format;
    } rows[] = {
        {"start-up / bare window", "StartUp:ratio", "%.2fx"},
        {"the same in CPU time", "StartUp:cpu_ratio", "%.2fx"},
        {"LoadDrugLists / raw read", "LoadDrugLists:ratio", "%.2fx"},
        {"look-up of the last drug / raw read", "LookUp:ratio", "%.2fx"},
        {"add / raw copy + fsync + rename + folder fsync", "Add:ratio", "%.2fx"},
        {"overwrite / same", "Overwrite:ratio", "%.2fx"},
        {"delete / same", "Delete:ratio", "%.2fx"},
        {"peak memory over the bare window", "StartUp:over_bare_MiB", "%+.0f MiB"},
        {"the same after a look-up and a change of each kind", "PeakAfterChanges:over_bare_MiB",
         "%+.0f MiB"},
    };
    std::printf("\n| | ");
    for (int n : sizes)
        std::printf("%s | ", n >= 1000000 ? "1M" : (std::to_string(n / 1000) + "k").c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < sizes.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const auto& row : rows) {
        std::printf("| %s | ", row.title);
        const auto found = figures.values.find(row.key);
        for (int n : sizes) {
            if (found == figures.values.end() || !found->second.count(n)) {
                std::printf("- | ");
                continue;
            }
            char cell[32];
            std::snprintf(cell, sizeof cell, row.format, Median(found->second.at(n)));
            std::printf("%s | ", cell);
        }
        std::printf("\n");
    }
    const auto startUp = figures.values.find("StartUp:bare_ms");
    if (startUp != figures.values.end() && startUp->second.count(1000000) &&
        startUp->second.count(100000)) {
        const auto& ratio = figures.values.at("StartUp:ratio");
        std::printf("\nstart-up at 1M / start-up at 100k: %.1fx\n",
                    Median(ratio.at(1000000)) * Median(startUp->second.at(1000000)) /
                        (Median(ratio.at(100000)) * Median(startUp->second.at(100000))));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        if (std::strcmp(argv[2], "bare") == 0)
            BareWindowChild(argc, argv);
        ProgramChild(argc, argv, std::strcmp(argv[2], "changes") == 0);
    }

    std::vector<int> sizes = {1000, 10000, 100000};
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--1m") == 0)
            sizes.push_back(1000000);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());

    // Everything the benchmark writes, the settings included, stays in a folder of its own.
    char folder[] = "/tmp/pellarin-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    WorkDir() = folder;
    ::setenv("XDG_CONFIG_HOME", (WorkDir() + "/config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string runtime = WorkDir() + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The offscreen platform says this at every window shown.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (!text.contains("propagateSizeHints"))
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        });

    QApplication qtApplication(count, args.data());
    TApplication application;
    Application->Initialize();
    Application->SetTitle("Pellarin");

    const std::pair<const char*, void (*)(benchmark::State&)> families[] = {
        {"StartUp", StartUp}, {"LoadDrugLists", LoadDrugLists}, {"LookUp", LookUp},
        {"Add", Add},         {"Overwrite", Overwrite},         {"Delete", Delete},
    };
    for (int n : sizes) {
        for (const auto& [name, function] : families)
            benchmark::RegisterBenchmark(name, function)
                ->Arg(n)
                ->MinTime(name == std::string("StartUp") ? 3 : 0.5)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PeakAfterChanges", PeakAfterChanges)
            ->Arg(n)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary(reporter.figures, sizes);

    std::error_code ignored;
    std::filesystem::remove_all(WorkDir(), ignored);
    return 0;
}
