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

void TRichEditStrings::LoadFromFile(const std::string& fileName) {
    QFile file(ToQString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileText(fileName));
    RegisterRtfObjects(*edit->document());
    edit->Page = ReadRtf(file.readAll(), *edit->document());
}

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
    QString text = ToQString(line);
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    cursor.insertText(text, page.bodyCharFormat);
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
    Page = RtfPage();
}

bool TRichEdit::Print(const std::string& title) {
    return PrintDocument(CurrentPrinter(), *document(), Page, title);
}

void CheckTemplate(const std::string& fileName, const std::string& shownName) {
    QFile file(ToQString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileText(fileName));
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
