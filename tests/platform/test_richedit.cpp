// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richedit.h"

#include "table.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

namespace {

// Paragraphs joined by \n; a line break inside a paragraph stays U+2028.
QString Paragraphs(const TRichEdit& edit) {
    // toRawText keeps the two separators apart, where toPlainText would turn both into \n. Nothing
    // follows the last paragraph, so a text that ends in \n has an empty paragraph at its end.
    return edit.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// Without -layout the text comes in reading order, which is enough to look for lines. No PDF gives
// an empty string.
QString PdfText(const QString& pdf) {
    QProcess process;
    process.start("pdftotext", {pdf, "-"});
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfInfo(const QString& pdf, const QString& field) {
    QProcess process;
    process.start("pdfinfo", {pdf});
    process.waitForFinished(20000);
    // The colon is part of the match, so "Page" does not find the line for "Page size". The
    // padding after it is trimmed.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed();
    return "<no " + field + ">";
}

// Waits up to 20 seconds; a tool that does not run gives an empty string.
QString Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString Fixture(const QString& name) {
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../fixtures/rtf/" + name;
}

// An unreadable file gives a text that names its path, so a failed row shows the cause.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll()
                                          : QByteArray("<cannot read " + path.toUtf8() + ">");
}

// Each picture of the PDF as "width x height pixels, x-ppi x y-ppi": the ppi tell the size printed.
QStringList PdfImages(const QString& pdf) {
    QStringList images;
    const QStringList lines = Output("pdfimages", {"-list", pdf}).split('\n');
    // The first two lines are the column heads and a rule. In the rest, columns 3 and 4 are the
    // size in pixels and 12 and 13 the pixels per inch, counted from 0.
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(' ');
        // Passes over the empty piece after the last line break.
        if (f.size() >= 14)
            images << f[3] + "x" + f[4] + " " + f[12] + "x" + f[13];
    }
    return images;
}

// The lines of each page as a reader sees them, spacing made one space.
QList<QStringList> PdfPages(const QString& pdf) {
    QList<QStringList> pages;
    // pdftotext ends each page with a form feed, so the split leaves an empty piece at the end.
    // Pages without text are dropped along with it, so an index here counts the pages that have
    // some.
    for (const QString& page : Output("pdftotext", {"-layout", pdf, "-"}).split('\f')) {
        QStringList lines;
        for (const QString& line : page.split('\n'))
            if (!line.simplified().isEmpty())
                lines << line.simplified();
        if (!lines.isEmpty())
            pages << lines;
    }
    return pages;
}

// Where a word first stands on the page, in points from the paper's top left corner.
QPointF PdfWordAt(const QString& pdf, const QString& word) {
    const QString xml = Output("pdftotext", {"-bbox", pdf, "-"});
    // The word is escaped because it may hold characters with a meaning in a pattern. With no
    // match the place is (-1, -1), which is off the paper.
    const QRegularExpression box(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">)re" +
        QRegularExpression::escape(word) + "</word>");
    const QRegularExpressionMatch found = box.match(xml);
    return found.hasMatch() ? QPointF(found.captured(1).toDouble(), found.captured(2).toDouble())
                            : QPointF(-1, -1);
}

// Changes the printer that all tests share, and must be called before Print. The setting stays
// until the next call.
void PrintTo(const QString& pdf) {
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
}

} // namespace

// Most tests look at the document in memory through Paragraphs() after loading and adding lines;
// the later ones print it with PrintTo and Print and read the PDF back with command-line tools.
// Each test makes its own TRichEdit, but the printer and the temporary folder are shared.
class TestRichEdit : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString Write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        // Ends the whole run on failure, as the test would otherwise load a missing or partial
        // template.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return file.fileName();
    }

private slots:
    void addedLinesAreParagraphs_data();
    void addedLinesAreParagraphs();
    void addedLinesTakeTheBodyStyle_data();
    void addedLinesTakeTheBodyStyle();
    void loadReplacesContent();
    void placeholdersTakeTheirValues_data();
    void placeholdersTakeTheirValues();
    void reportParagraphTakesTheLines_data();
    void reportParagraphTakesTheLines();
    void placeholdersOfAWordProcessorsTemplate();
    void loadThatCannotOpenRaisesAndKeepsContent_data();
    void loadThatCannotOpenRaisesAndKeepsContent();
    void printsEveryPageAsOneTitledJob();
    void printFailureRaisesAndNextPrintWorks_data();
    void printFailureRaisesAndNextPrintWorks();
    void printsLetterheadOnTheTemplatesPaper();
    void printsPicturesTablesAndFirstPageHeader();
};

// In the expected texts the final \n stands for the empty paragraph that Add leaves after its
// line.
void TestRichEdit::addedLinesAreParagraphs_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");

    Row("empty content", QByteArray(), QStringList{"a", "b"}, "a\nb\n");
    Row("empty line", QByteArray(), QStringList{"a", "", "b"}, "a\n\nb\n");
    // A line feed inside a line becomes a line break and not a new paragraph, so one call of Add
    // makes one paragraph.
    Row("line feed stays inside its line", QByteArray(), QStringList{"a", "\n", "b"},
        "a\n\u2028\nb\n");
    // CR LF counts as one break and a lone CR as one too: two breaks for three letters.
    Row("CR LF and CR too", QByteArray(), QStringList{"a\r\nb\rc"}, "a\u2028b\u2028c\n");
    Row("file ending with a paragraph end", QByteArray("{\\rtf1 x\\par}"), QStringList{"y"},
        "x\ny\n");
    // Without a closing \par the added line still starts a paragraph of its own, so the result
    // equals that of the row before.
    Row("file ending inside a paragraph", QByteArray("{\\rtf1 x}"), QStringList{"y"}, "x\ny\n");
    // The blank line of the template is kept above the report.
    Row("file ending with a blank line", QByteArray("{\\rtf1 x\\par\\par}"), QStringList{"y"},
        "x\n\ny\n");
    Row("plain text file", QByteArray("x\r\n"), QStringList{"y"}, "x\ny\n");
}

void TestRichEdit::addedLinesAreParagraphs() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    TRichEdit edit;
    // A null array means no file at all. An empty but not null one would still be loaded, hence
    // isNull and not isEmpty.
    if (!file.isNull())
        edit.Lines->LoadFromFile(Write("template.rtf", file).toStdString());
    for (const QString& line : lines)
        edit.Lines->Add(line.toStdString());
    QCOMPARE(Paragraphs(edit), text);
}

void TestRichEdit::addedLinesTakeTheBodyStyle_data() {
    QTest::addColumn<QByteArray>("file");
    // points, bold, alignment, space after (layout units)
    QTest::addColumn<QString>("format");

    // Whatever the last paragraph leaves set: here 11 points, before this a template's last
    // paragraph gave its size to the report.
    Row("no style sheet: the defaults",
        QByteArray("{\\rtf1 \\qc\\b\\fs36 Title\\par\\pard\\plain\\fs22\\sa180\\par}"),
        QString("12 normal left 0"));
    // \fs20 is 10 points. \sa60 is 60 twips or 3 points, which at 96 units an inch makes the 4
    // expected here. The title's centring, bold and 16 points must not carry over.
    Row("the body style",
        QByteArray("{\\rtf1{\\stylesheet{\\s0\\fs20\\sa60 Normal;}}\\qc\\b\\fs32 Title\\par}"),
        QString("10 normal left 4"));
    Row("latex2rtf ends bold in 16 points", Read(Fixture("latex2rtf.rtf")),
        QString("10 normal justify 0"));
}

void TestRichEdit::addedLinesTakeTheBodyStyle() {
    QFETCH(QByteArray, file);
    TRichEdit edit;
    edit.Lines->LoadFromFile(Write("template.rtf", file).toStdString());
    edit.Lines->Add("Dose:\t1 ml");

    // The last block is the empty one after the added line, so the line itself is the one before.
    const QTextBlock line = edit.document()->lastBlock().previous();
    QCOMPARE(line.text(), QStringLiteral("Dose:\t1 ml"));
    QTextCursor cursor(line);
    // A cursor reports the format of the character before it, so it has to pass the first one to
    // describe the line's text.
    cursor.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat character = cursor.charFormat();
    QTEST(QStringLiteral("%1 %2 %3 %4")
              .arg(character.fontPointSize())
              .arg(character.fontWeight() == QFont::Bold ? "bold" : "normal")
              .arg(line.blockFormat().alignment() == Qt::AlignJustify ? "justify"
                   : line.blockFormat().alignment() == Qt::AlignLeft  ? "left"
                                                                      : "other")
              .arg(line.blockFormat().bottomMargin()),
          "format");
}

void TestRichEdit::loadReplacesContent() {
    TRichEdit edit;
    edit.Lines->Add("old");
    edit.Lines->LoadFromFile(Write("template.rtf", "{\\rtf1 new\\par}").toStdString());
    QCOMPARE(Paragraphs(edit), QStringLiteral("new\n"));
    // An emptied document still has one empty paragraph, which Paragraphs() gives as an empty
    // string.
    edit.Clear();
    QCOMPARE(Paragraphs(edit), QString());
}

void TestRichEdit::placeholdersTakeTheirValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    Row("each, however often", QByteArray("{\\rtf1 \\{a\\} and \\{b\\}, \\{a\\} again\\par}"),
        "Rex and dog, Rex again\n");
    // A word processor saves a word edited in two goes as two runs.
    Row("across runs of formatting", QByteArray("{\\rtf1 x {\\b \\{a}{\\i \\}} y\\par}"),
        "x Rex y\n");
    Row("an empty value", QByteArray("{\\rtf1 [\\{c\\}]\\par}"), "[]\n");
    Row("a value that holds a placeholder", QByteArray("{\\rtf1 \\{d\\}\\par}"), "{a} \u00e9\n");
    // A name without a value stays in the text as it was written.
    Row("none", QByteArray("{\\rtf1 \\{patient\\}\\par}"), "{patient}\n");
}

void TestRichEdit::placeholdersTakeTheirValues() {
    QFETCH(QByteArray, file);
    TRichEdit edit;
    edit.Lines->LoadFromFile(Write("template.rtf", file).toStdString());
    edit.ReplacePlaceholders({{"{a}", "Rex"}, {"{b}", "dog"}, {"{c}", ""}, {"{d}", "{a} \u00e9"}});
    QTEST(Paragraphs(edit), "text");
}

void TestRichEdit::reportParagraphTakesTheLines_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("text");
    // The one paragraph becomes three: a lone line break, the text and an empty paragraph. The
    // neighbours stay as they are.
    Row("between two paragraphs", QByteArray("{\\rtf1 Head\\par \\{report\\}\\par Signed\\par}"),
        true, "Head\n\u2028\nType:\tX\n\nSigned\n");
    // Other text in the same paragraph, here "Here: " and the exclamation mark, goes with it.
    Row("the whole paragraph goes", QByteArray("{\\rtf1 Head\\par Here: \\{report\\}!\\par}"), true,
        "Head\n\u2028\nType:\tX\n\n");
    // Later paragraphs with the same placeholder are left for the reader to see.
    Row("the first of two", QByteArray("{\\rtf1 \\{report\\}\\par \\{report\\}\\par}"), true,
        "\u2028\nType:\tX\n\n{report}\n");
    // False tells the caller that there was no place for the lines, and the text is unchanged.
    Row("none", QByteArray("{\\rtf1 Head\\par}"), false, "Head\n");
}

void TestRichEdit::reportParagraphTakesTheLines() {
    QFETCH(QByteArray, file);
    TRichEdit edit;
    edit.Lines->LoadFromFile(Write("template.rtf", file).toStdString());
    // The result tells whether the placeholder was found. The expected value is read straight from
    // the row's data, without a local variable.
    QCOMPARE(edit.ReplaceParagraph("{report}", {"\n", "Type:\tX", ""}),
             *static_cast<const bool*>(QTest::qData("replaced", QMetaType::Bool)));
    QTEST(Paragraphs(edit), "text");
}

// Saved by LibreOffice from placeholders.fodt: {patient} in a bold and an italic run, {date} in
// the page header, {report} in a paragraph of its own style, indented in 10 points.
void TestRichEdit::placeholdersOfAWordProcessorsTemplate() {
    TRichEdit edit;
    edit.Lines->LoadFromFile(Fixture("placeholders.rtf").toStdString());
    // One call has to reach the page header too, where {date} stands.
    edit.ReplacePlaceholders({{"{patient}", "Rex"},
                              {"{owner}", "J. Smith"},
                              {"{species}", "dog"},
                              {"{date}", "2025-03-04 10:11"}});
    QVERIFY(edit.ReplaceParagraph("{report}", {"\n", "Dose:\t1 ml", ""}));
    QCOMPARE(Paragraphs(edit), "Dose calculation for Rex\nOwner or record: J. Smith; species: "
                               "dog\n\u2028\nDose:\t1 ml\n\nChecked by: ______________________\n");
    // Stops the test if the template gave no header, before the next line follows the pointer.
    QVERIFY(edit.Page.header);
    QCOMPARE(edit.Page.header->toPlainText(), "Harbour Vets, printed 2025-03-04 10:11");

    const QTextBlock patient = edit.document()->firstBlock();
    QTextCursor rex(patient);
    // Set just behind the R of "Rex", so charFormat describes that letter. The value is bold
    // because the placeholder's first run was, although its other run is italic.
    rex.setPosition(patient.position() + int(strlen("Dose calculation for R")));
    QCOMPARE(rex.charFormat().fontWeight(), QFont::Bold);
    // The blocks are the title, the owner line, the line break from "\n" and then the dose.
    const QTextBlock dose = patient.next().next().next();
    QCOMPARE(dose.text(), "Dose:\t1 ml");
    QTextCursor inDose(dose);
    inDose.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(inDose.charFormat().fontPointSize(), 10.0);
    QVERIFY(dose.blockFormat().leftMargin() > 0);
    // The line break's paragraph has the same indent, so the format of the replaced paragraph goes
    // to each line and not just to the first.
    QCOMPARE(dose.blockFormat().leftMargin(), patient.next().next().blockFormat().leftMargin());
}

void TestRichEdit::loadThatCannotOpenRaisesAndKeepsContent_data() {
    QTest::addColumn<QString>("name");
    Row("missing", "no_such_template.rtf");
    // A folder exists but cannot be read as a file, so a test for existence alone would not be
    // enough.
    Row("folder", ".");
}

void TestRichEdit::loadThatCannotOpenRaisesAndKeepsContent() {
    QFETCH(QString, name);
    TRichEdit edit;
    edit.Lines->Add("kept");
    QCOMPARE(Raised<EFOpenError>([&] { edit.Lines->LoadFromFile(name.toStdString()); }),
             "Cannot open file " + name);
    // The old text is still there, so a load must not clear the document before the file is open.
    QCOMPARE(Paragraphs(edit), QStringLiteral("kept\n"));
}

void TestRichEdit::printsEveryPageAsOneTitledJob() {
    TRichEdit edit;
    for (int i = 1; i <= 150; ++i)
        edit.Lines->Add("line " + std::to_string(i));
    const QString pdf = dir.filePath("long.pdf");
    PrintTo(pdf);

    edit.Print("Calculation");

    QCOMPARE(PdfInfo(pdf, "Title"), QStringLiteral("Calculation"));
    // At least two pages in one file show that the page break did not start a new job.
    QVERIFY(PdfInfo(pdf, "Pages").toInt() >= 2);
    const QString text = PdfText(pdf);
    QVERIFY(text.contains("line 1\n"));
    QVERIFY(text.contains("line 150\n"));
}

void TestRichEdit::printFailureRaisesAndNextPrintWorks_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");

    // The folder in this path is never made, so the file cannot be created.
    const QString unwritable = dir.filePath("missing folder/out.pdf");
    Row("unwritable file", unwritable, "Cannot print to file " + unwritable);
    Row("no file chosen", "", "No file was chosen to print to");
}

void TestRichEdit::printFailureRaisesAndNextPrintWorks() {
    QFETCH(QString, output);
    QFETCH(QString, message);
    TRichEdit edit;
    edit.Lines->Add("report");
    PrintTo(output);

    QCOMPARE(Raised<EPrinter>([&] { edit.Print("Calculation"); }), message);

    // The same edit prints again after the failure, so the failed job must leave neither it nor
    // the shared printer unusable.
    const QString pdf = dir.filePath("after.pdf");
    PrintTo(pdf);
    edit.Print("Calculation");
    QCOMPARE(PdfText(pdf).trimmed().split('\n').first(), QStringLiteral("report"));
}

// A letterhead as a word processor saves it: name and logo in the page header, an address in
// the footer, A4 with its own margins.
void TestRichEdit::printsLetterheadOnTheTemplatesPaper() {
    TRichEdit edit;
    edit.Lines->LoadFromFile(Fixture("letterhead.rtf").toStdString());
    // 80 lines take two pages of this paper: 48 on the first and 32 on the second.
    for (int i = 1; i <= 80; ++i)
        edit.Lines->Add("line " + std::to_string(i));
    const QString pdf = dir.filePath("letterhead.pdf");
    PrintTo(pdf);

    edit.Print("Calculation");

    QCOMPARE(PdfInfo(pdf, "Page size"), QStringLiteral("595 x 842 pts (A4)"));
    QCOMPARE(PdfInfo(pdf, "Pages"), QStringLiteral("2"));
    const QList<QStringList> pages = PdfPages(pdf);
    // The header comes first on both pages, while the template's own body text, "Dose
    // calculation", stands on the first alone.
    QCOMPARE(pages[0].mid(0, 3),
             QStringList({"Riverside Veterinary Practice", "Dose calculation", "line 1"}));
    QCOMPARE(pages[0].mid(pages[0].size() - 2),
             QStringList({"line 48", "12 Mill Lane, Dunmore \u00b7 Telephone 01632 960123"}));
    QCOMPARE(pages[1].mid(0, 2), QStringList({"Riverside Veterinary Practice", "line 49"}));
    QCOMPARE(pages[1].mid(pages[1].size() - 2),
             QStringList({"line 80", "12 Mill Lane, Dunmore \u00b7 Telephone 01632 960123"}));
    // The logo on both pages: 60 x 30 pixels printed 2 cm wide (76 pixels an inch).
    QCOMPARE(PdfImages(pdf), QStringList({"60x30 77x76", "60x30 77x76"}));
    // The body within the left margin of 1417 twips, below the header.
    const QPointF body = PdfWordAt(pdf, "calculation");
    // 1417 twips / 20 = 70.85 points.
    QVERIFY2(qAbs(PdfWordAt(pdf, "Dose").x() - 70.85) < 1, qPrintable(QString::number(body.x())));
    // The body's top is more than 20 points below the header's, so the two do not overlap.
    QVERIFY(body.y() > PdfWordAt(pdf, "Riverside").y() + 20);
}

void TestRichEdit::printsPicturesTablesAndFirstPageHeader() {
    TRichEdit edit;
    // Takes the logo from the fixture as hexadecimal text, from the PNG signature to the brace
    // that closes the picture group, ready to go into the template below.
    const QByteArray png = [] {
        QFile file(Fixture("letterhead.rtf"));
        file.open(QIODevice::ReadOnly);
        const QByteArray rtf = file.readAll();
        const qsizetype start = rtf.indexOf("89504e47");
        return rtf.mid(start, rtf.indexOf('}', start) - start);
    }();
    edit.Lines->LoadFromFile(
        Write("pictures.rtf", "{\\rtf1\\paperw8391\\paperh11906\\margl720\\margr720\\titlepg"
                              "{\\headerf First page head\\par}{\\header Next page head\\par}"
                              "{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " +
                                  png +
                                  "}"
                                  "{\\pict\\wmetafile8\\picwgoal1440\\pichgoal1440 0100090000}"
                                  "{\\pict\\pngblip\\picscalex50\\picscaley50 " +
                                  png +
                                  "}\\par "
                                  "\\trowd\\clbrdrb\\brdrs\\cellx2000\\cellx4000\\intbl Drug\\cell "
                                  "Morphine\\cell\\row"
                                  "\\pard\\page Second\\par}")
            .toStdString());
    const QString pdf = dir.filePath("pictures.pdf");
    PrintTo(pdf);

    edit.Print("Calculation");

    // 8391 by 11906 twips are 419.55 by 595.3 points.
    QCOMPARE(PdfInfo(pdf, "Page size"), QStringLiteral("420 x 595 pts (A5)"));
    // 60 pixels over one inch, then at half its own size: 60 pixels over 5/16 inch at 96 dpi.
    QCOMPARE(PdfImages(pdf), QStringList({"60x30 60x60", "60x30 192x191"}));
    // The template has no footer, and the page number appears as the last line of each page. The
    // cells of the row share one line.
    QCOMPARE(PdfPages(pdf), QList<QStringList>({{"First page head", "Drug Morphine", "1"},
                                                {"Next page head", "Second", "2"}}));
}

QTEST_MAIN(TestRichEdit)
#include "test_richedit.moc"
