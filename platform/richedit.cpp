#include "platform/richedit.h"

#include "platform/dialogs.h"
#include "platform/errortexts.h"
#include "platform/rtf.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>

namespace {

std::unique_ptr<QPrinter>& PrinterSlot() {
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

// A printer whose job failed to start can stay marked as busy and refuse every later
// setting, so the next print dialog starts from a fresh one.
void ReplacePrinter() {
    PrinterSlot() = std::make_unique<QPrinter>(QPrinter::HighResolution);
}

} // namespace

void TRichEditStrings::LoadFromFile(const std::string& fileName) {
    QFile file(ToQString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileText(fileName));
    ReadRtf(file.readAll(), *edit->document());
}

void TRichEditStrings::Add(const std::string& line) {
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    // The empty block after the last paragraph end is where the next paragraph goes; a
    // last paragraph that holds text (a file without a closing paragraph end) is closed.
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock();
    QString text = ToQString(line);
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    cursor.insertText(text);
    cursor.insertBlock();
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
    // Qt reports no failure of its own: a job that never started is left active, one that
    // could not be written is in error.
    if (printer.printerState() == QPrinter::Idle)
        return;
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    const std::string where =
        FromQString(toFile ? printer.outputFileName() : printer.printerName());
    ReplacePrinter();
    if (toFile)
        throw EPrinter(where.empty() ? "No file was chosen to print to"
                                     : "Cannot print to file " + where);
    throw EPrinter("Cannot print on printer " + where);
}

TPrintDialog::TPrintDialog(QObject* owner) : QObject(owner) {}

bool TPrintDialog::Execute() {
    QPrintDialog dialog(&CurrentPrinter(), QApplication::activeWindow());
    return ExecModal(dialog) == QDialog::Accepted;
}

QPrinter& CurrentPrinter() {
    if (!PrinterSlot()) {
        ReplacePrinter();
        // The printer's engine must go before the application that loaded it.
        qAddPostRoutine([] { PrinterSlot().reset(); });
    }
    return *PrinterSlot();
}
