// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richedit.h"

#include "platform/dialogs.h"
#include "platform/errortexts.h"
#include "platform/print.h"
#include "platform/rtf.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// Fills a rich edit from a template, puts lines and values into it and passes it on to be printed.
// Loading replaces both the content and Page, so additions and replacements have to come after it.
// Add takes its formats from Page, ReplacePlaceholders also goes through Page's headers and
// footers, and Print hands over content and Page together. The print dialog and Print meet in the
// shared CurrentPrinter.
void TRichEditStrings::LoadFromFile(const std::string& fileName) {
    QFile file(ToQString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileText(fileName));
    RegisterRtfObjects(*edit->document());
    edit->Page = ReadRtf(file.readAll(), *edit->document());
}

namespace {

// A line as a paragraph holds it: its line breaks stay inside it.
QString ParagraphText(const std::string& line) {
    QString text = ToQString(line);
    // The pair is replaced first, so that "a\r\nb" gets one line break and not two.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    return text;
}

// The formatting of the character just after the cursor's selection starts.
QTextCharFormat FirstCharFormat(const QTextCursor& found) {
    QTextCursor first(found.document());
    // A cursor reports the format of the character before it, hence the step past the first one.
    first.setPosition(found.selectionStart() + 1);
    return first.charFormat();
}

void Replace(QTextDocument& document, const QString& placeholder, const QString& value) {
    QTextCursor found = document.find(placeholder, 0, QTextDocument::FindCaseSensitively);
    while (!found.isNull()) {
        // The value replaces the selected placeholder. It does not go through ParagraphText, so a
        // line feed in it starts a new paragraph.
        found.insertText(value, FirstCharFormat(found));
        // The search goes on after the inserted text, so a value that contains its own placeholder
        // does not loop for ever.
        found = document.find(placeholder, found, QTextDocument::FindCaseSensitively);
    }
}

} // namespace

void TRichEditStrings::Add(const std::string& line) {
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    // The empty block after the last paragraph end is where the next paragraph goes; a
    // last paragraph that holds text (a file without a closing paragraph end) is closed. The
    // line takes the template's body style, whatever its last paragraph left set.
    const RtfPage& page = edit->Page;
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock(page.bodyBlockFormat, page.bodyCharFormat);
    cursor.setBlockFormat(page.bodyBlockFormat);
    cursor.setBlockCharFormat(page.bodyCharFormat);
    cursor.setCharFormat(page.bodyCharFormat);
    cursor.insertText(ParagraphText(line), page.bodyCharFormat);
    // Leaves the empty block that the next call fills: adding "a" and then "b" to an empty
    // document ends with "a", "b" and an empty paragraph.
    cursor.insertBlock(page.bodyBlockFormat, page.bodyCharFormat);
}

TRichEdit::TRichEdit(QWidget* parent)
    : QTextEdit(parent), TControl(this), Lines(new TRichEditStrings(this)) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

TRichEdit::~TRichEdit() {
    delete Lines;
}

void TRichEdit::Clear() {
    clear();
    // Without this the headers, footers and margins of the last file would be printed around new
    // content.
    Page = RtfPage();
}

void TRichEdit::ReplacePlaceholders(
    const std::vector<std::pair<std::string, std::string>>& values) {
    QTextDocument* const parts[] = {document(), Page.header.get(), Page.footer.get(),
                                    Page.firstHeader.get(), Page.firstFooter.get()};
    // The pairs are applied in their order within each part, so a placeholder that an earlier
    // value brings in is replaced by a later pair. Parts the page does not have are null and
    // skipped.
    for (QTextDocument* part : parts)
        for (const auto& [placeholder, value] : values)
            if (part)
                Replace(*part, ToQString(placeholder), ToQString(value));
}

bool TRichEdit::ReplaceParagraph(const std::string& placeholder,
                                 const std::vector<std::string>& lines) {
    const QTextCursor found =
        document()->find(ToQString(placeholder), 0, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return false;
    const QTextBlock block = found.block();
    const QTextBlockFormat blockFormat = block.blockFormat();
    // Both formats are read before the text is removed, since the placeholder's characters carry
    // the one needed here.
    const QTextCharFormat charFormat = FirstCharFormat(found);
    QTextCursor cursor(block);
    cursor.beginEditBlock();
    // Selects the paragraph's text but not its end, so any text around the placeholder goes too
    // while the block itself stays for the first line. With no lines at all an empty paragraph
    // remains and the result is still true.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockCharFormat(charFormat);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Three lines need only two new blocks, because the old paragraph's end closes the last
        // one.
        if (i > 0)
            cursor.insertBlock(blockFormat, charFormat);
        cursor.insertText(ParagraphText(lines[i]), charFormat);
    }
    cursor.endEditBlock();
    return true;
}

bool TRichEdit::Print(const std::string& title) {
    return PrintDocument(CurrentPrinter(), *document(), Page, title);
}

void CheckTemplate(const std::string& fileName, const std::string& shownName) {
    QFile file(ToQString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileText(fileName));
    // The size is checked before reading, so a huge file is never loaded into memory. Half a
    // megabyte is added to round the figure shown: 20.6 MB reads as 21.
    if (file.size() > MaxTemplateBytes)
        throw ETemplate("The template " + shownName + " cannot be printed: it is " +
                        std::to_string((file.size() + 512 * 1024) / (1024 * 1024)) + " MB, and " +
                        std::to_string(MaxTemplateBytes / (1024 * 1024)) +
                        " MB is the most Pellarin prints");
    QTextDocument document;
    const RtfPage page = ReadRtf(file.readAll(), document);
    if (const std::string why = CannotPrint(document, page, CurrentPrinter(), shownName);
        !why.empty())
        throw ETemplate(why);
}

TPrintDialog::TPrintDialog(QObject* owner) : QObject(owner) {}

bool TPrintDialog::Execute() {
    QPrintDialog dialog(&CurrentPrinter(), QApplication::activeWindow());
    return ExecModal(dialog) == QDialog::Accepted;
}
