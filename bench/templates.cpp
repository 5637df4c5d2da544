// SPDX-License-Identifier: GPL-3.0-or-later
// What a hostile or unusual template costs on Print: the time from the click to the refusal or to
// the finished PDF, and the memory at its peak, each case in a process of its own so one peak does
// not hide another. Reading a table is timed at several sizes, to show it grows in proportion.
#include "platform/print.h"
#include "platform/richedit.h"
#include "platform/rtf.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QByteArray Png(int width, int height, bool noise) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (noise) {
        QRandomGenerator random(7);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = random.generate() | 0xff000000u;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray Rows(int count) {
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < count; ++i)
        rtf += "\\trowd\\cellx2000\\intbl row " + QByteArray::number(i) + "\\cell\\row\n";
    return rtf + "\\pard after\\par}";
}

struct Case {
    const char* name;
    std::function<QByteArray()> make;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"the sample letterhead", [] { return QByteArray(); }},
        {"400 page-size pictures (0.2 MB)",
         [] {
             const QByteArray picture = "{\\pict\\pngblip\\picwgoal11000\\pichgoal14000 " +
                                        Png(60, 30, false).toHex() + "}\\par\n";
             return "{\\rtf1 " + picture.repeated(400) + "}";
         }},
        {"a table of 900 one-cell rows", [] { return Rows(900); }},
        {"a table of 2,000 one-cell rows", [] { return Rows(2000); }},
        {"a table of 8,000 one-cell rows", [] { return Rows(8000); }},
        {"a table of 16,000 one-cell rows", [] { return Rows(16000); }},
        {"a table of 100,000 one-cell rows", [] { return Rows(100000); }},
        {"a page header taller than the page",
         [] {
             return "{\\rtf1{\\header{\\pict\\pngblip\\picwgoal1440\\pichgoal40000 " +
                    Png(60, 30, false).toHex() + "}\\par}Body\\par}";
         }},
        {"a 10 MB photograph",
         [] {
             return "{\\rtf1{\\pict\\pngblip\\picwgoal8000\\pichgoal8000 " +
                    Png(1290, 1290, true).toHex() + "}\\par}";
         }},
        {"a 50 MB template", [] { return "{\\rtf1 " + QByteArray(50 << 20, 'x') + "}"; }},
        {"a picture that unpacks to 100 megapixels",
         [] {
             return "{\\rtf1{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 " +
                    Png(10000, 10000, false).toHex() + "}\\par}";
         }},
    };
    return cases;
}

// The high-water mark of this process alone: getrusage's keeps the parent's from before exec.
long PeakKilobytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// One case, in this process: Print as the window does it, to a PDF: the check, then the print.
int RunCase(const QString& file, const QString& pdf) {
    const std::string templateFile = file.toStdString();
    const auto start = Clock::now();
    std::string outcome = "printed";
    try {
        CheckTemplate(templateFile, "T");
        TRichEdit edit;
        edit.Lines->LoadFromFile(templateFile);
        for (const char* line : {"Type:\tANALGESIC", "Name:\tMorphine", "Dose:\t0.32 ml"})
            edit.Lines->Add(line);
        CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter().setOutputFileName(pdf);
        edit.Print("Calculation");
    } catch (const Exception& e) {
        outcome = "refused: " + e.Message.substr(e.Message.find(':') + 2);
    }
    std::printf("%.3f %ld %s\n", Since(start), PeakKilobytes(), outcome.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString sample = QString(PELLARIN_SOURCE_DIR) + "/report/dose_rate_report.rtf";
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == "--case")
        return RunCase(arguments[2], arguments[3]);

    QTemporaryDir folder;
    std::printf("%-42s %9s %10s  %s\n", "template", "seconds", "peak MiB", "outcome");
    for (size_t i = 0; i < Cases().size(); ++i) {
        // Made here, so what making it costs is not the case's.
        QString file = sample;
        if (i > 0) {
            file = folder.filePath("case.rtf");
            QFile out(file);
            const QByteArray bytes = Cases()[i].make();
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return 2;
        }
        QProcess child;
        child.start(application.applicationFilePath(),
                    {"--case", file, folder.filePath("case.pdf")});
        child.waitForFinished(600000);
        const QStringList result = QString::fromUtf8(child.readAllStandardOutput()).split(' ');
        if (result.size() < 3) {
            std::printf("%-42s failed\n", Cases()[i].name);
            continue;
        }
        std::printf("%-42s %9s %10.0f  %s", Cases()[i].name, qPrintable(result[0]),
                    result[1].toDouble() / 1024, qPrintable(result.mid(2).join(' ')));
    }

    // Reading alone, the part that grew with the square of a table's rows.
    std::printf("\n%-42s %9s\n", "reading a table", "seconds");
    for (const int rows : {2000, 4000, 8000, 100000}) {
        const QByteArray rtf = Rows(rows);
        QTextDocument document;
        const auto start = Clock::now();
        ReadRtf(rtf, document);
        std::printf("%-42s %9.3f\n", qPrintable(QString("%1 one-cell rows").arg(rows)),
                    Since(start));
    }
    return 0;
}
