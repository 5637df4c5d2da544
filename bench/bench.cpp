// SPDX-License-Identifier: GPL-3.0-or-later
// How long the user waits, set beside the least the same work can cost: start-up beside a bare
// window, every file operation beside the raw read or the raw copy of the same file. Each pair
// is measured in turn within one iteration, so the ratio holds however busy the machine is.
#include "bench.h"

#include "platform/forms.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Bench;

namespace {

// ---- The summary: every ratio in one table ---------------------------------------------------

struct Figures {
    // One value is added for each run reported, so with repetitions "Add:ratio" at 1000 holds
    // several, and the summary takes their median.
    std::map<std::string, std::map<int, std::vector<double>>> values; // "name:counter" -> records
};

// Prints the usual console table as the runs come in and keeps their counters on the side, so that
// PrintSummary can set them out once all have finished.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    Figures figures;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // An aggregate row of repeated runs would count as one more sample, and a run ended by
            // SkipWithError has no figures to keep; its cell in the summary stays a dash.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            // The arguments come as text, "1000" for Arg(1000). stoi throws on an empty text, so
            // every benchmark registered in main needs exactly one Arg.
            const int records = std::stoi(run.run_name.args);
            for (const auto& [counter, value] : run.counters)
                figures.values[name + ":" + counter][records].push_back(value.value);
        }
    }
};

// Takes a copy, so sorting leaves the recorded order alone. The list must not be empty; ReportRuns
// makes an entry only as it adds a value to it.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // An even count has two middle values: 1, 2, 3, 10 gives (2 + 3) / 2 = 2.5.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PrintSummary(const Figures& figures, const std::vector<int>& sizes) {
    // Each key must match a name registered in main and a counter that benchmark sets, or its row
    // shows only dashes. Each format takes one double.
    const struct {
        const char* title;
        const char* key;
        const char* format;
    } rows[] = {
        {"start-up / bare window", "StartUp:ratio", "%.2fx"},
        {"the same in CPU time", "StartUp:cpu_ratio", "%.2fx"},
        {"start-up / the same form shown with an empty list", "StartUp:empty_ratio", "%.2fx"},
        {"the same in CPU time", "StartUp:empty_cpu_ratio", "%.2fx"},
        {"LoadDrugLists / raw read", "LoadDrugLists:ratio", "%.2fx"},
        {"look-up of the last drug / raw read", "LookUp:ratio", "%.2fx"},
        {"add / raw copy + fsync + rename + folder fsync", "Add:ratio", "%.2fx"},
        {"overwrite / same", "Overwrite:ratio", "%.2fx"},
        {"delete / same", "Delete:ratio", "%.2fx"},
        {"raw copy + fsync + rename + folder fsync, ms", "Overwrite:raw_ms", "%.2f"},
        {"overwrite's question box, left out above, ms", "Overwrite:question_ms", "%.2f"},
        {"delete's question box, left out above, ms", "Delete:question_ms", "%.2f"},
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
            // A benchmark filtered out on the command line or ended by an error leaves no value
            // for this size.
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
    // The ratio times the bare window's time gives back the start-up time: 2.0 at 50 ms is 100 ms.
    // StartUp sets both counters together, so the look-ups with at() find the ratio wherever
    // bare_ms is present.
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

// RunChild starts this same executable again with "--child" and a mode. That is settled first,
// before a child could make a work folder of its own; the settings folder and platform reach it
// through the parent's environment.
int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        // Neither child function returns, so "bare" does not run on into the program's window.
        if (std::strcmp(argv[2], "bare") == 0)
            BareWindowChild(argc, argv);
        ProgramChild(argc, argv, std::strcmp(argv[2], "changes") == 0);
    }

    // "--1m" is taken out of the arguments here, since the benchmark library would refuse it as
    // unrecognized.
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
    // Set before any data file is made or child started, as their paths are built from it. The
    // variables below must precede QApplication, which reads them as it starts.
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
        // Manual time, because each body also runs the raw work and reports only the program's
        // share. StartUp launches three processes an iteration and so gets longer to settle.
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

    // With an error code, a failed removal does not throw after the results are printed.
    std::error_code ignored;
    std::filesystem::remove_all(WorkDir(), ignored);
    return 0;
}
