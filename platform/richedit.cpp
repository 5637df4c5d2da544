#include "platform/richedit.h"

#include "platform/dialogs.h"
#include "platform/rtf.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextCursor>

void TRichEditStrings::LoadFromFile(const std::string& fileName) {
    QFile file(ToQString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file " + fileName);
    ReadRtf(file.readAll(), *edit->document());
}

void TRichEditStrings::Add(const std::string& line) {
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    if (!edit->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(ToQString(line));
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
}

void TRichEdit::Print(const std::string& title) {
    QPrinter& printer = CurrentPrinter();
    printer.setDocName(ToQString(title));
    document()->print(&printer);
}

TPrintDialog::TPrintDialog(QObject* owner) : QObject(owner) {}

bool TPrintDialog::Execute() {
    QPrintDialog dialog(&CurrentPrinter(), QApplication::activeWindow());
    return ExecModal(dialog) == QDialog::Accepted;
}

QPrinter& CurrentPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}
