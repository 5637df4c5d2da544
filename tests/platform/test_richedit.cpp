#include "platform/richedit.h"

#include "table.h"

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

namespace {

// Paragraphs joined by \n; a line break inside a paragraph stays U+2028.
QString Paragraphs(const TRichEdit& edit) {
    return edit.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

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
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed();
    return "<no " + field + ">";
}

void PrintTo(const QString& pdf) {
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
}

} // namespace

class TestRichEdit : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString Write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return file.fileName();
    }

private slots:
    void addedLinesAreParagraphs_data();
    void addedLinesAreParagraphs();
    void addedLinesTakeTheLastParagraphsFormat();
    void loadReplacesContent();
    void loadThatCannotOpenRaisesAndKeepsContent_data();
    void loadThatCannotOpenRaisesAndKeepsContent();
    void printsEveryPageAsOneTitledJob();
    void printFailureRaisesAndNextPrintWorks_data();
    void printFailureRaisesAndNextPrintWorks();
};

void TestRichEdit::addedLinesAreParagraphs_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");

    Row("empty content", QByteArray(), QStringList{"a", "b"}, "a\nb\n");
    Row("empty line", QByteArray(), QStringList{"a", "", "b"}, "a\n\nb\n");
    Row("line feed stays inside its line", QByteArray(), QStringList{"a", "\n", "b"},
        "a\n\u2028\nb\n");
    Row("CR LF and CR too", QByteArray(), QStringList{"a\r\nb\rc"}, "a\u2028b\u2028c\n");
    Row("file ending with a paragraph end", QByteArray("{\\rtf1 x\\par}"), QStringList{"y"},
        "x\ny\n");
    Row("file ending inside a paragraph", QByteArray("{\\rtf1 x}"), QStringList{"y"}, "x\ny\n");
    Row("file ending with a blank line", QByteArray("{\\rtf1 x\\par\\par}"), QStringList{"y"},
        "x\n\ny\n");
    Row("plain text file", QByteArray("x\r\n"), QStringList{"y"}, "x\ny\n");
}

void TestRichEdit::addedLinesAreParagraphs() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    TRichEdit edit;
    if (!file.isNull())
        edit.Lines->LoadFromFile(Write("template.rtf", file).toStdString());
    for (const QString& line : lines)
        edit.Lines->Add(line.toStdString());
    QCOMPARE(Paragraphs(edit), text);
}

void TestRichEdit::addedLinesTakeTheLastParagraphsFormat() {
    TRichEdit edit;
    edit.Lines->LoadFromFile(
        Write("template.rtf", "{\\rtf1 \\qc\\b\\fs36 Title\\par\\pard\\plain\\fs22\\par}")
            .toStdString());
    edit.Lines->Add("Dose:\t1 ml");

    const QTextBlock line = edit.document()->lastBlock().previous();
    QCOMPARE(line.text(), QStringLiteral("Dose:\t1 ml"));
    QCOMPARE(int(line.blockFormat().alignment()), int(Qt::AlignLeft));
    QTextCursor cursor(line);
    cursor.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Normal));
    QCOMPARE(cursor.charFormat().fontPointSize(), 11.0);
}

void TestRichEdit::loadReplacesContent() {
    TRichEdit edit;
    edit.Lines->Add("old");
    edit.Lines->LoadFromFile(Write("template.rtf", "{\\rtf1 new\\par}").toStdString());
    QCOMPARE(Paragraphs(edit), QStringLiteral("new\n"));
    edit.Clear();
    QCOMPARE(Paragraphs(edit), QString());
}

void TestRichEdit::loadThatCannotOpenRaisesAndKeepsContent_data() {
    QTest::addColumn<QString>("name");
    Row("missing", "no_such_template.rtf");
    Row("folder", ".");
}

void TestRichEdit::loadThatCannotOpenRaisesAndKeepsContent() {
    QFETCH(QString, name);
    TRichEdit edit;
    edit.Lines->Add("kept");
    QCOMPARE(Raised<EFOpenError>([&] { edit.Lines->LoadFromFile(name.toStdString()); }),
             "Cannot open file " + name);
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
    QVERIFY(PdfInfo(pdf, "Pages").toInt() >= 2);
    const QString text = PdfText(pdf);
    QVERIFY(text.contains("line 1\n"));
    QVERIFY(text.contains("line 150\n"));
}

void TestRichEdit::printFailureRaisesAndNextPrintWorks_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");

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

    const QString pdf = dir.filePath("after.pdf");
    PrintTo(pdf);
    edit.Print("Calculation");
    QCOMPARE(PdfText(pdf).trimmed().split('\n').first(), QStringLiteral("report"));
}

QTEST_MAIN(TestRichEdit)
#include "test_richedit.moc"
