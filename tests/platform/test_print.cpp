// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/print.h"

#include "platform/dialogs.h"
#include "platform/print_seams.h"
#include "platform/richedit.h"
#include "table.h"

#include <QDir>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef PELLARIN_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {

// Blocks for up to 20 seconds and keeps standard output alone. A tool that is missing or fails
// early gives an empty or short string, not an error, so the helpers that parse this text each
// decide what an empty answer means.
QString Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The path starts from this source file's own, fixed at compile time, so the fixtures are read
// from the source tree and need no copy beside the built test.
QString Fixture(const QString& name) {
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../fixtures/rtf/" + name;
}

// When pdfinfo prints no page count, the capture is empty and toInt gives 0. A PDF that is absent
// or unreadable so counts as 0 pages and fails a comparison with the number expected.
int PdfPages(const QString& pdf) {
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(Output("pdfinfo", {pdf})).captured(1).toInt();
}

// A word on a page as pdftotext finds it: its box in points from the paper's top left corner.
struct Word {
    QString text;
    // Pages count from 1; 0 marks a word that Find did not find.
    int page = 0;
    QRectF box;
};

// Reads pdftotext's -bbox output line by line: a page element comes before the words on it, so
// counting those elements tells which page a word is on. The text is taken as it stands in the
// markup, so a character such as an ampersand keeps its escaped form.
QList<Word> PdfWords(const QString& pdf) {
    QList<Word> words;
    int page = 0;
    const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>)re");
    for (const QString& line : Output("pdftotext", {"-bbox", pdf, "-"}).split('\n')) {
        if (line.contains("<page "))
            ++page;
        const QRegularExpressionMatch found = word.match(line);
        // The text is the fifth capture; the first four are the box's left, top, right and bottom.
        if (found.hasMatch())
            words.append(
                {found.captured(5), page,
                 QRectF(QPointF(found.captured(1).toDouble(), found.captured(2).toDouble()),
                        QPointF(found.captured(3).toDouble(), found.captured(4).toDouble()))});
    }
    return words;
}

// Gives the first match in the order pdftotext lists the words, so a text looked up here should
// occur once on its page or be wanted at its first place. A miss returns page 0, a box up and left
// of the paper and a text that names the missing word for failure messages.
Word Find(const QList<Word>& words, const QString& text, int page = 1) {
    for (const Word& word : words)
        if (word.text == text && word.page == page)
            return word;
    return {"<no " + text + ">", 0, QRectF(-100, -100, 0, 0)};
}

// The page's lines as a reader sees them: the words of each line, in order, one space apart.
QStringList PdfLines(const QString& pdf, int page) {
    QStringList lines;
    // The same number as first and last page limits the output to that page. With -layout, texts
    // at one height stay on one line, so a label and its value after a tab read as one: "Dose:
    // 0.32 ml".
    const QString text = Output("pdftotext", {"-layout", "-f", QString::number(page), "-l",
                                              QString::number(page), pdf, "-"});
    // simplified() also strips the form feed that ends a page, so it does not count as a last
    // line.
    for (const QString& line : text.split('\n'))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    return lines;
}

// The colour of the paper at a point, in points from its top left corner.
QString PdfPixel(const QString& pdf, QPointF at) {
    QProcess process;
    // At 72 dots an inch one pixel is one point, so places from PdfWords can be passed in
    // unchanged. The crop is a single pixel of page 1, and with no output name given pdftoppm
    // writes the image to standard output.
    process.start("pdftoppm", {"-r", "72", "-f", "1", "-l", "1", "-x", QString::number(int(at.x())),
                               "-y", QString::number(int(at.y())), "-W", "1", "-H", "1", pdf});
    process.waitForFinished(20000);
    const QByteArray ppm = process.readAllStandardOutput();
    // Too short to hold a pixel, as when the tool did not run; the text returned equals no colour
    // name.
    if (ppm.size() < 3)
        return "<no pixel>";
    // The PPM header varies in length but the image is one pixel, so its red, green and blue are
    // the last three bytes. The casts matter where char is signed: a byte of 255 would otherwise
    // reach QColor as -1.
    return QColor(quint8(ppm[ppm.size() - 3]), quint8(ppm[ppm.size() - 2]),
                  quint8(ppm[ppm.size() - 1]))
        .name();
}

// Each entry is passed to Lines->Add on its own. Several tests look up words from here
// ("ANALGESIC", "Morphine", "Dose: 0.32 ml"), so a change of wording must be made there too.
const char* const ReportLines[] = {"\n",
                                   "Type:\tANALGESIC",
                                   "Name:\tMorphine",
                                   "mg/kg:\t5",
                                   "conc:\t\t50",
                                   "weight:\t3.25",
                                   "\n",
                                   "mg/kg * weight:\t16.25",
                                   "/concentration:\t50",
                                   "\n",
                                   "Dose:\t0.32 ml",
                                   ""};

} // namespace

// The tests print through the same calls as a report, to a PDF in a temporary folder, and judge
// the result by what command-line tools read from that PDF. CurrentPrinter() keeps its settings
// from one test to the next, so each test sets format and file before it prints; the clock,
// progress delay and modal hook are put back by cleanup().
class TestPrint : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString Write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        // A failure here ends the whole run, as a test without its input file could only give a
        // misleading result.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return file.fileName();
    }
    // The template with the report's lines and as many more after them, printed to a PDF.
    QString PrintReport(const QString& templateFile, int moreLines = 0) {
        TRichEdit edit;
        edit.Lines->LoadFromFile(templateFile.toStdString());
        for (const char* line : ReportLines)
            edit.Lines->Add(line);
        // The numbering lets a test tell from the last line of a page where the text was broken.
        for (int i = 1; i <= moreLines; ++i)
            edit.Lines->Add("more " + std::to_string(i));
        // Named after the template, so a second print of the same template replaces the first.
        // Read one PDF before printing its template again.
        const QString pdf = dir.filePath(QFileInfo(templateFile).baseName() + ".pdf");
        CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter().setOutputFileName(pdf);
        edit.Print("Calculation");
        return pdf;
    }

private slots:
    void init() {
        // Runs before each test and each data row. The fixed time makes printed dates predictable:
        // the rows for docx-header.rtf expect 19.12.2026.
        SetPrintClock([] { return QDateTime(QDate(2026, 12, 19), QTime(10, 5)); });
    }
    // Runs after each test and data row, also after a failed one. The hooks set below capture
    // local variables by reference, so one left in place would touch variables that are gone.
    void cleanup() {
        SetPrintClock(nullptr);
        SetProgressDelay(500);
        SetModalHook(nullptr);
    }

    void bannerPrintsOnItsColourAndItsTableInsideThePage();
    void pageFieldsTakeEachPagesNumber_data();
    void pageFieldsTakeEachPagesNumber();
    void tabsAndIndentsStandWhereLibreOfficePutsThem();
    void reportLinesTakeTheBodyStyle();
    void noBlankSheet_data();
    void noBlankSheet();
    void templatesThatCannotPrintAreRefused_data();
    void templatesThatCannotPrintAreRefused();
    void progressDialogCancelsThePrint();
    void progressDialogShowsAndPrintsEveryPage();
    void queueOwnWord();
};

// A banner of white text on a coloured paragraph, and a table LibreOffice wrote three times as
// wide as the paper: the colour is on paper, the table within the margins.
void TestPrint::bannerPrintsOnItsColourAndItsTableInsideThePage() {
    const QString pdf = PrintReport(Fixture("libreoffice-banner.rtf"));
    const QList<Word> words = PdfWords(pdf);

    const Word banner = Find(words, "HARBOUR");
    // QCOMPARE allows doubles only a tiny relative difference, so this place is held exactly,
    // unlike the columns below, which have a tolerance.
    QCOMPARE(banner.box.left(), 56.7);
    // Sampled at the word's middle height but at x 400, away from its letters, to read the
    // paragraph's background and not the white text.
    QCOMPARE(PdfPixel(pdf, {400, banner.box.center().y()}), QStringLiteral("#1f4e79"));
    const Word head = Find(words, "Telephone");
    // 20 points past the end of the word, for the same reason: the shading of the head cell and
    // not a letter.
    QCOMPARE(PdfPixel(pdf, {head.box.right() + 20, head.box.center().y()}),
             QStringLiteral("#c0c0c0"));
    // The right margin is 567 twips, 28.35 points in from the paper's edge at 595.
    QVERIFY2(Find(words, "960321").box.right() < 595 - 28.35, qPrintable(head.text));
    // Columns keep their shares (72% and 28%): the heads centred where LibreOffice puts them.
    QVERIFY2(qAbs(Find(words, "Practice").box.left() - 220.0) < 2.9,
             qPrintable(QString::number(Find(words, "Practice").box.left())));
    // The tolerance is about a millimetre, as in the tab test.
    QVERIFY2(qAbs(head.box.left() - 469.9) < 2.9, qPrintable(QString::number(head.box.left())));
    // A table laid out at its written width or with stray space after it could push content onto a
    // second sheet.
    QCOMPARE(PdfPages(pdf), 1);
}

void TestPrint::pageFieldsTakeEachPagesNumber_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("moreLines");
    // Two entries for each page: the first line shows a page header where the template has one,
    // the last line a footer or the end of the text.
    QTest::addColumn<QStringList>("firstPage"); // its first and last lines
    QTest::addColumn<QStringList>("lastPage");

    // 40 further lines do not fit on the first page: it ends at "more 34", which leaves "more 35"
    // to "more 40" for the second. The total in the header must be 2 on both pages, though the
    // template itself has one page.
    Row("a one-page template whose report spills onto a second page", "docx-header.rtf", 40,
        QStringList{"Harbour Vets \u2013 19.12.2026 \u2013 Seite 1 von 2", "more 34"},
        QStringList{"Harbour Vets \u2013 19.12.2026 \u2013 Seite 2 von 2", "more 40"});
    // Here the first page is also the last, so both expectations are the same.
    Row("the same on one page", "docx-header.rtf", 0,
        QStringList{"Harbour Vets \u2013 19.12.2026 \u2013 Seite 1 von 1", "Dose: 0.32 ml"},
        QStringList{"Harbour Vets \u2013 19.12.2026 \u2013 Seite 1 von 1", "Dose: 0.32 ml"});
    // The number is in the footer here, so it is the last line of each page, while the second page
    // opens with "Harbour Vets" gone and the text going on at "more 34".
    Row("AbiWord's fields without results", "abiword.rtf", 60,
        QStringList{"Harbour Vets", "Page 1 of 2"}, QStringList{"more 34", "Page 2 of 2"});
    Row("latex2rtf's page word", "latex2rtf.rtf", 0, QStringList{"Harbour Vets", "1"},
        QStringList{"Harbour Vets", "1"});
}

void TestPrint::pageFieldsTakeEachPagesNumber() {
    QFETCH(QString, file);
    QFETCH(int, moreLines);
    QFETCH(QStringList, firstPage);
    QFETCH(QStringList, lastPage);
    const QString pdf = PrintReport(Fixture(file), moreLines);
    // The count from pdfinfo picks the last page to read, so a wrong number of pages also shows up
    // as wrong lines.
    const int pages = PdfPages(pdf);
    const QStringList first = PdfLines(pdf, 1);
    const QStringList last = PdfLines(pdf, pages);
    // value() gives an empty string for an index out of range, so a page without text fails the
    // comparison and does not crash. The outer parentheses keep the commas inside the braces from
    // being read as further macro arguments.
    QCOMPARE((QStringList{first.value(0), first.value(first.size() - 1)}), firstPage);
    QCOMPARE((QStringList{last.value(0), last.value(last.size() - 1)}), lastPage);
}

// LibreOffice's own print of the same template puts these words at these places, to within a
// millimetre (2.83 points).
void TestPrint::tabsAndIndentsStandWhereLibreOfficePutsThem() {
    const QList<Word> words = PdfWords(PrintReport(Fixture("docx-header.rtf")));
    // Left edges in points. They cover text at the margin, an indent ("Check" at 74.8) and text
    // after tab stops.
    const QList<std::pair<QString, double>> places = {
        {"Owner:", 56.8}, {"no.", 523.4},  {"Left", 56.8},   {"Middle", 281.6},
        {"Right", 513.0}, {"Check", 74.8}, {"Harbour", 56.8}};
    for (const auto& [text, x] : places)
        QVERIFY2(qAbs(Find(words, text).box.left() - x) < 2.83,
                 qPrintable(text + " at " + QString::number(Find(words, text).box.left())));
    // The right tab's leader fills the gap with dots.
    bool dots = false;
    // pdftotext reports the leader as a word of dots. It counts if it starts with six dots, begins
    // right of x 90 and ends before "Record", so dots elsewhere on the page do not pass for the
    // leader.
    for (const Word& word : words)
        dots = dots || (word.text.startsWith("......") && word.box.left() > 90 &&
                        word.box.right() < Find(words, "Record").box.left());
    QVERIFY(dots);

    // A second template has its own PDF name, so this print leaves the first one alone.
    const QList<Word> heading = PdfWords(PrintReport(Fixture("libreoffice-heading.rtf")));
    QVERIFY2(qAbs(Find(heading, "Harbour").box.left() - 56.8) < 2.83,
             qPrintable(QString::number(Find(heading, "Harbour").box.left())));
}

// After latex2rtf's template, which ends in a bold 16-point heading, and pandoc's, whose last
// paragraph keeps 9 points after it, the report is in the body style: 10 and 12 points, lines
// one line apart.
void TestPrint::reportLinesTakeTheBodyStyle() {
    const QList<Word> latex = PdfWords(PrintReport(Fixture("latex2rtf.rtf")));
    const QRectF heading = Find(latex, "calculation").box;
    const QRectF type = Find(latex, "ANALGESIC").box;
    // 10 points against 16 is a ratio of 0.625, under the 0.7 allowed; report lines that took on
    // the heading's size would give about 1.
    QVERIFY2(type.height() < 0.7 * heading.height(),
             qPrintable(QStringLiteral("%1 %2").arg(type.height()).arg(heading.height())));
    // These two lines follow each other in ReportLines, so the distance between their tops is one
    // line's pitch.
    QVERIFY(Find(latex, "Morphine").box.top() - type.top() < 13);

    const QList<Word> pandoc = PdfWords(PrintReport(Fixture("pandoc-letterhead.rtf")));
    // A 12-point line that also kept the 9 points after it would come to 21 or more, well over the
    // limit of 15.
    const double spacing = Find(pandoc, "Morphine").box.top() - Find(pandoc, "ANALGESIC").box.top();
    QVERIFY2(spacing < 15, qPrintable(QString::number(spacing)));
}

void TestPrint::noBlankSheet_data() {
    QTest::addColumn<QString>("file");
    // Used when the file name is empty; such a row prints its own RTF without the report's lines.
    QTest::addColumn<QByteArray>("rtf"); // in place of a fixture
    QTest::addColumn<int>("pages");

    Row("pandoc", "pandoc-letterhead.rtf", QByteArray(), 1);
    Row("latex2rtf", "latex2rtf.rtf", QByteArray(), 1);
    // The paper leaves 16838 - 2 * 1440 = 13958 twips for text. The 12000 before "Bottom" fit with
    // its line, but the 3000 after it already pass the end, and two empty paragraphs add 3000
    // each. None of that may open a second page.
    Row("space after the last lines", "",
        QByteArray(
            "{\\rtf1\\paperw11906\\paperh16838\\margt1440\\margb1440 Top\\par"
            "{\\pard\\sb12000\\sa3000 Bottom\\par}{\\pard\\sa3000\\par}{\\pard\\sa3000\\par}}"),
        1);
    // A break with nothing after it must not give a blank sheet.
    Row("a page break at the end", "", QByteArray("{\\rtf1 Top\\par\\page}"), 1);
    // The counterpart: text after the break does need its page, so dropping breaks altogether
    // would fail here.
    Row("a page break before text", "", QByteArray("{\\rtf1 Top\\par\\page Second\\par}"), 2);
}

// The report has as many pages as its content needs: empty paragraphs and the space they keep
// after the last line take no sheet of their own.
void TestPrint::noBlankSheet() {
    QFETCH(QString, file);
    QFETCH(QByteArray, rtf);
    QFETCH(int, pages);
    TRichEdit edit;
    edit.Lines->LoadFromFile(
        (file.isEmpty() ? Write("template.rtf", rtf) : Fixture(file)).toStdString());
    // The inline templates are printed as they are, so that the space or break at their end stays
    // the last thing in the document.
    if (!file.isEmpty())
        for (const char* line : ReportLines)
            edit.Lines->Add(line);
    // All rows share this file; each print replaces the one before.
    const QString pdf = dir.filePath("sheets.pdf");
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
    edit.Print("Calculation");
    QCOMPARE(PdfPages(pdf), pages);
}

void TestPrint::templatesThatCannotPrintAreRefused_data() {
    QTest::addColumn<QByteArray>("rtf");
    // The exact message, with T for the name given to CheckTemplate; an empty one means that the
    // template must be accepted.
    QTest::addColumn<QString>("message");

    // RTF holds picture data as hexadecimal text, so the file's bytes are converted before they go
    // into the templates below.
    const QByteArray logo = [] {
        QFile file(Fixture("logo.png"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toHex() : QByteArray();
    }();
    QByteArray pictures = "{\\rtf1 ";
    // Each picture is 11000 by 14000 twips, or 550 by 700 points, from a small file: the number
    // and printed size are large, not the data.
    for (int i = 0; i < 400; ++i)
        pictures += "{\\pict\\pngblip\\picwgoal11000\\pichgoal14000 " + logo + "}\\par ";
    Row("400 page-size pictures", pictures + "}",
        QString("The template T cannot be printed: it holds 400 pictures, and 100 is the most "
                "Pellarin prints"));
    // Each piece ends in a page break, and the last break opens no page, so 30 pieces make 30
    // pages.
    QByteArray pages = "{\\rtf1 ";
    for (int i = 0; i < 30; ++i)
        pages += "Page " + QByteArray::number(i) + "\\page ";
    Row("30 pages", pages + "}",
        QString("The template T cannot be printed: the report would take 30 pages, and 20 is the "
                "most Pellarin prints"));
    // The paper is 4000 twips high, or 200 points, and the header's picture 30000 twips, or 1500
    // points, so no height is left for the body.
    Row("a page header taller than the page",
        "{\\rtf1\\paperh4000{\\header{\\pict\\pngblip\\picwgoal1440\\pichgoal30000 " + logo +
            "}\\par}Body}",
        QString("The template T cannot be printed: its page header and footer fill the page, "
                "leaving no room for the report"));
    QByteArray rows = "{\\rtf1 ";
    for (int i = 0; i < 25000; ++i)
        rows += "\\trowd\\cellx2000\\intbl r\\cell\\row";
    Row("a table of 25000 rows", rows + "}",
        QString("The template T cannot be printed: it holds far more text than a report's page"));
    // Laid out, these would never end.
    const QString tooTall("The template T cannot be printed: at the sizes and spacing it is set "
                          "in, its text could fill far more paper than a report's page");
    // \fs counts half points, so 3276 is 1638 points. The cell is 4320 twips, or 216 points, wide:
    // narrower than one such letter, so each of the 2000 letters needs a very tall line of its
    // own.
    Row("a table cell of 2000 letters at 1638 pt",
        "{\\rtf1\\trowd\\cellx4320\\cellx8640\\intbl\\fs3276 " + QByteArray(2000, 'a') +
            "\\cell b\\cell\\row}",
        tooTall);
    QByteArray spaced = "{\\rtf1 ";
    // 31680 twips are 22 inches, kept both before and after each paragraph.
    for (int i = 0; i < 1500; ++i)
        spaced += "\\pard\\sb31680\\sa31680 x\\par ";
    Row("1500 paragraphs 44 inches apart", spaced + "}", tooTall);
    // The same trap in a page header, which shows that the check covers the header's text as well
    // as the body's.
    Row("a page header's table cell of 2000 letters at 1638 pt",
        "{\\rtf1{\\header\\trowd\\cellx4320\\intbl\\fs3276 " + QByteArray(2000, 'a') +
            "\\cell\\row}Body}",
        tooTall);
    // The sentence has 64 characters with its last space, and 125 * 64 = 8000. At the usual size
    // such a text must pass, so the check weighs size and spacing and not length alone.
    QByteArray letter = "{\\rtf1 ";
    for (int i = 0; i < 125; ++i)
        letter += "Sed ut perspiciatis unde omnis iste natus error sit voluptatem. ";
    Row("a letter of 8000 characters at 12 pt prints", letter + "}", QString());
    // The size is reported in whole megabytes; the few bytes of RTF around the 17 MB do not change
    // the number.
    Row("17 MB", "{\\rtf1 " + QByteArray(17 * 1024 * 1024, 'x') + "}",
        QString("The template T cannot be printed: it is 17 MB, and 16 MB is the most Pellarin "
                "prints"));
    Row("a letterhead prints", QByteArray("{\\rtf1 Harbour Vets\\par}"), QString());
}

void TestPrint::templatesThatCannotPrintAreRefused() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, message);
    const QString file = Write("refused.rtf", rtf);
    // Stays empty when nothing is raised, which is what the rows for accepted templates expect.
    QString raised;
    try {
        // The check alone is called: nothing is printed, so a template that could not be laid out
        // in reasonable time never reaches the printer here.
        CheckTemplate(file.toStdString(), "T");
    } catch (const ETemplate& e) {
        raised = QString::fromStdString(e.Message);
    }
    QCOMPARE(raised, message);
}

// With the dialog shown at once, a click on Cancel ends the job: no file is left of it.
void TestPrint::progressDialogCancelsThePrint() {
    // With the usual delay a short job could end before the dialog is due, and the hook would see
    // nothing.
    SetProgressDelay(0);
    QStringList seen;
    // Stands in for showing the dialog: it notes the label and progress, then answers as Cancel
    // would without running the dialog.
    SetModalHook([&](QDialog& dialog) {
        if (auto* progress = qobject_cast<QProgressDialog*>(&dialog))
            seen << progress->labelText() + " " + QString::number(progress->value()) + "/" +
                        QString::number(progress->maximum());
        return int(QDialog::Rejected);
    });
    TRichEdit edit;
    for (int i = 1; i <= 150; ++i)
        edit.Lines->Add("line " + std::to_string(i));
    const QString pdf = dir.filePath("cancelled.pdf");
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);

    // Cancelling is told by the return value and not by an exception.
    QCOMPARE(edit.Print("Calculation"), false);
    // A single entry means that one dialog came up. It stood at page 1 of the 3 that 150 lines
    // take, so the job was stopped on the way and not after its end.
    QCOMPARE(seen, QStringList{"Printing the report... 1/3"});
    QVERIFY(!QFile::exists(pdf));
}

void TestPrint::progressDialogShowsAndPrintsEveryPage() {
    SetProgressDelay(0);
    int shown = 0;
    SetModalHook([&](QDialog& dialog) {
        shown += qobject_cast<QProgressDialog*>(&dialog) != nullptr;
        // Unlike the cancel test, the dialog really runs, so the pages must be printed while its
        // event loop is active and it must close by itself.
        return dialog.exec();
    });
    TRichEdit edit;
    for (int i = 1; i <= 150; ++i)
        edit.Lines->Add("line " + std::to_string(i));
    const QString pdf = dir.filePath("progress.pdf");
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);

    QCOMPARE(edit.Print("Calculation"), true);
    QCOMPARE(shown, 1);
    QCOMPARE(PdfPages(pdf), 3);
    QCOMPARE(PdfLines(pdf, 3).value(PdfLines(pdf, 3).size() - 2), QStringLiteral("line 150"));
}

// A CUPS scheduler of the test's own: configuration, spool, logs and socket in a folder of its
// own, so a scheduler of the machine and its queues take no part; stopped when it goes.
class LocalCups {
public:
    // Empty when it runs, else why it cannot.
    QString Start() {
        // findExecutable given folders searches those and not PATH, which for an ordinary user
        // often lacks the sbin folders.
        const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin"});
        if (cupsd.isEmpty() || QStandardPaths::findExecutable("lpadmin", {"/usr/sbin"}).isEmpty())
            return "CUPS is not installed (Debian's cups and printer-driver-cups-pdf)";
        // The configuration below points into these folders, so they are made before the scheduler
        // starts.
        for (const char* sub : {"spool", "tmp", "cache", "state", "log"})
            QDir().mkpath(folder.filePath(sub));
        // FileDevice Yes is needed for the queues of queueOwnWord, which print to a file device;
        // CUPS refuses those by default.
        Write("cups-files.conf",
              "ServerRoot " + Path("") + "\nRequestRoot " + Path("spool") + "\nTempDir " +
                  Path("tmp") + "\nCacheDir " + Path("cache") + "\nStateDir " + Path("state") +
                  "\nErrorLog " + Path("log/error_log") + "\nAccessLog " + Path("log/access_log") +
                  "\nPageLog " + Path("log/page_log") +
                  "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n"
                  "FileDevice Yes\n");
        // It listens on a socket file and no network port. The default policy lets all operations
        // through without a password, so lpadmin works for the user who runs the tests.
        Write("cupsd.conf", "Listen " + Socket() +
                                "\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                "  </Limit>\n</Policy>\n");
        // -f keeps cupsd in the foreground, as a child of this process that the destructor can
        // stop.
        scheduler.start(cupsd, {"-f", "-c", Path("cupsd.conf"), "-s", Path("cups-files.conf")});
        // Asks up to 100 times with 100 ms between, so at least 10 seconds before giving up. A
        // scheduler that has already ended is reported at once with its own words.
        for (int i = 0; i < 100 && !Run("lpstat", {"-r"}).contains("is running"); ++i) {
            if (scheduler.state() == QProcess::NotRunning)
                return "cupsd did not start: " + scheduler.readAllStandardError();
            // qWait keeps events running, which lets the QProcess notice that cupsd has ended.
            QTest::qWait(100);
        }
        // The loop ends on success and on running out of tries alike, so the question is put once
        // more.
        if (!Run("lpstat", {"-r"}).contains("is running"))
            return "cupsd did not answer on " + Socket();
        return {};
    }
    // Asks cupsd to stop, and kills it if it is still there after 5 seconds. The wait at the end
    // matters: its folder is removed right after this.
    ~LocalCups() {
        if (scheduler.state() != QProcess::NotRunning) {
            scheduler.terminate();
            if (!scheduler.waitForFinished(5000))
                scheduler.kill();
            scheduler.waitForFinished(5000);
        }
    }
    QString Socket() const { return Path("cups.sock"); }
    // A CUPS command against this scheduler alone.
    QString Run(const QString& program, QStringList arguments) const {
        QProcess process;
        // -h comes before the command's own arguments and names the socket, so no call reaches the
        // machine's scheduler. Errors are added to the output, so a failed command explains itself
        // in the skip messages.
        process.start(program, QStringList{"-h", Socket()} + arguments);
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }

private:
    QString Path(const QString& name) const { return folder.filePath(name); }
    void Write(const QString& name, const QString& text) const {
        QFile file(Path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            qFatal("cannot write %s", qPrintable(name));
    }
    // Declared before the process, so it is destroyed after it: the files go once the scheduler
    // has ended.
    QTemporaryDir folder;
    QProcess scheduler;
};

// A queue that is paused takes the job and holds it: the user is told. One that refuses jobs
// gives its own reason, as CUPS tells it.
void TestPrint::queueOwnWord() {
#ifndef PELLARIN_HAVE_CUPS
    QSKIP("built without CUPS's library (Debian's libcups2-dev)");
#else
    LocalCups cups;
    // A machine without a usable CUPS skips the test with the reason.
    if (const QString why = cups.Start(); !why.isEmpty())
        QSKIP(qPrintable("no local print system to test with: " + why));
    const QString ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
    // -E after -p enables the queue and makes it accept jobs, so each then differs in one respect
    // alone. The device /dev/null swallows what is printed.
    for (const char* queue : {"paused", "refusing"})
        cups.Run("lpadmin", {"-p", queue, "-E", "-v", "file:///dev/null", "-P", ppd});
    // Disabling stops the printing but still accepts jobs; rejecting turns new jobs away with the
    // reason given. These are the two cases under test.
    cups.Run("cupsdisable", {"paused"});
    cups.Run("cupsreject", {"-r", "Out of toner", "refusing"});
    const QString queues = cups.Run("lpstat", {"-a"});
    // lpstat -a tells about accepting, so the paused queue must still be listed as accepting.
    if (!queues.contains("paused accepting") || !queues.contains("refusing not accepting"))
        QSKIP(qPrintable("the local print system took no queues: " + queues));
    // From here the CUPS library in this process talks to the test's scheduler; the printer is
    // replaced after that, since the queues named below were made there.
    cupsSetServer(cups.Socket().toUtf8().constData());
    ReplacePrinter();
    QStringList messages;
    SetModalHook([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            messages << box->text();
        return int(QMessageBox::Ok);
    });
    TRichEdit edit;
    edit.Lines->Add("report");

    CurrentPrinter().setPrinterName("paused");
    // True is expected even though nothing comes out yet: the queue has taken the job.
    const bool printed = edit.Print("Calculation");
    CurrentPrinter().setPrinterName("refusing");
    const QString refused = Raised<EPrinter>([&] { edit.Print("Calculation"); });
    // The jobs are read and the server and printer put back before the first check, as a failing
    // check returns from the function at once and would leave later code with a scheduler that is
    // gone.
    const QString jobs = cups.Run("lpstat", {"-o"});
    cupsSetServer(nullptr);
    ReplacePrinter();

    QVERIFY(printed);
    QCOMPARE(messages, QStringList{"The printer paused is paused: the report waits in its queue "
                                   "until it is resumed."});
    // The first job of a new scheduler has number 1, so this also shows that the job went to this
    // scheduler.
    QVERIFY2(jobs.startsWith("paused-1 "), qPrintable(jobs));
    QCOMPARE(refused, "Cannot print on printer refusing: Destination \"refusing\" is not accepting "
                      "jobs. The queue says: Out of toner");
#endif
}

// Print shows dialogs, so the tests need the application object with widgets that QTEST_MAIN
// makes.
QTEST_MAIN(TestPrint)
#include "test_print.moc"
