// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/richedit.h"

#include "platform/dialogs.h"
#include "platform/errortexts.h"
#include "platform/rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <memory>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <dlfcn.h>
#endif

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

// What a file that says nothing of its paper gets: the rich-text format's own defaults.
constexpr int DefaultMargins[4] = {1800, 1440, 1800, 1440}; // left, top, right, bottom
constexpr int DefaultHeaderY = 720;
constexpr int MinPaper = 1440;
constexpr int MaxPaper = 31680;

int Given(int value, int fallback, int limit) {
    return std::min(value >= 0 ? value : fallback, limit);
}

// A copy laid out for the printer: Qt scales the screen units of its lengths to the printer's.
std::unique_ptr<QTextDocument> LaidOut(const QTextDocument* source, QPrinter& printer,
                                       qreal width) {
    if (!source)
        return nullptr;
    std::unique_ptr<QTextDocument> copy(source->clone());
    RegisterRtfObjects(*copy);
    copy->documentLayout()->setPaintDevice(&printer);
    copy->setDocumentMargin(0);
    copy->setTextWidth(width);
    return copy;
}

void Draw(QPainter& painter, QTextDocument* document, QPointF at, const QRectF& clip = {}) {
    if (!document)
        return;
    painter.save();
    painter.translate(at);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    if (clip.isValid()) {
        painter.setClipRect(clip);
        // A line that starts right at the clip's lower edge belongs to the next page only.
        context.clip = clip.adjusted(0, 0, 0, -1);
    }
    document->documentLayout()->draw(&painter, context);
    painter.restore();
}

// The body goes between the margins, moved clear of a header or footer taller than its margin.
bool PrintPages(QPrinter& printer, const QTextDocument& body, const RtfPage& page) {
    if (page.paperWidth > 0 && page.paperHeight > 0) {
        const int width = std::clamp(page.paperWidth, MinPaper, MaxPaper);
        const int height = std::clamp(page.paperHeight, MinPaper, MaxPaper);
        printer.setPageOrientation(width > height ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setPageSize(QPageSize(QSizeF(std::min(width, height), std::max(width, height)) / 20,
                                      QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    }
    const bool fullPage = printer.fullPage();
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        printer.setFullPage(fullPage);
        return false;
    }
    const double dots = printer.resolution() / 1440.0;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const int paperWidth = int(paper.width() / dots);
    const int paperHeight = int(paper.height() / dots);
    const double left = Given(page.marginLeft, DefaultMargins[0], paperWidth / 3) * dots;
    const double right = Given(page.marginRight, DefaultMargins[2], paperWidth / 3) * dots;
    const double width = paper.width() - left - right;

    const auto header = LaidOut(page.header.get(), printer, width);
    const auto footer = LaidOut(page.footer.get(), printer, width);
    const auto firstHeader = LaidOut(page.firstHeader.get(), printer, width);
    const auto firstFooter = LaidOut(page.firstFooter.get(), printer, width);
    const double headerTop = Given(page.headerY, DefaultHeaderY, paperHeight / 3) * dots;
    const double footerBottom =
        paper.height() - Given(page.footerY, DefaultHeaderY, paperHeight / 3) * dots;
    double top = Given(page.marginTop, DefaultMargins[1], paperHeight / 3) * dots;
    double bottom =
        paper.height() - Given(page.marginBottom, DefaultMargins[3], paperHeight / 3) * dots;
    for (const auto* document : {header.get(), firstHeader.get()})
        if (document)
            top = std::max(top, headerTop + document->size().height());
    for (const auto* document : {footer.get(), firstFooter.get()})
        if (document)
            bottom = std::min(bottom, footerBottom - document->size().height());
    // Headers and footers that fill the page leave the body a third of it.
    bottom = std::max(bottom, top + paper.height() / 3);

    const auto content = LaidOut(&body, printer, width);
    const double height = bottom - top;
    content->setPageSize(QSizeF(width, height));
    const QFont numberFont(content->defaultFont(), &printer);
    const int pages = content->pageCount();
    bool written = true;
    for (int i = 0; i < pages && written; ++i) {
        if (i > 0 && !printer.newPage()) {
            written = false;
            break;
        }
        const bool first = i == 0 && page.titlePage;
        QTextDocument* const pageHeader = first ? firstHeader.get() : header.get();
        QTextDocument* const pageFooter = first ? firstFooter.get() : footer.get();
        Draw(painter, pageHeader, {left, headerTop});
        if (pageFooter)
            Draw(painter, pageFooter, {left, footerBottom - pageFooter->size().height()});
        Draw(painter, content.get(), {left, top - i * height},
             QRectF(0, i * height, width, height));
        // A file without a footer of its own gets the page number where Qt puts it.
        if (!page.footer && !page.firstFooter) {
            painter.setFont(numberFont);
            const QString number = QString::number(i + 1);
            const QFontMetricsF metrics(numberFont, &printer);
            painter.drawText(QPointF(left + width - metrics.horizontalAdvance(number),
                                     bottom + metrics.ascent() + 5 * printer.resolution() / 72.0),
                             number);
        }
    }
    written = painter.end() && written;
    printer.setFullPage(fullPage);
    return written;
}

// Qt hands a finished job to CUPS and drops its answer. The answer stays behind as the library's
// last status in this thread: a queue that rejects jobs (cupsreject) or a server that fails them
// is found out there. Empty when the job was taken or nothing is known.
std::string PrintSystemRefusal(const QPrinter& printer) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return {};
    void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!cups)
        return {};
    using LastError = int (*)();
    using LastErrorString = const char* (*)();
    const auto lastError = reinterpret_cast<LastError>(dlsym(cups, "cupsLastError"));
    const auto lastErrorString =
        reinterpret_cast<LastErrorString>(dlsym(cups, "cupsLastErrorString"));
    constexpr int firstIppError = 0x0400;
    std::string refusal;
    if (lastError && lastError() >= firstIppError) {
        const char* reason = lastErrorString ? lastErrorString() : nullptr;
        refusal = reason && *reason ? reason : "the print system refused the job";
    }
    dlclose(cups);
    return refusal;
#else
    Q_UNUSED(printer);
    return {};
#endif
}

} // namespace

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
    Page = RtfPage();
}

void TRichEdit::Print(const std::string& title) {
    QPrinter& printer = CurrentPrinter();
    printer.setDocName(ToQString(title));
    const bool written = PrintPages(printer, *document(), Page);
    // A job that never started can be left active, one that could not be written in error.
    const std::string refusal =
        written && printer.printerState() == QPrinter::Idle ? PrintSystemRefusal(printer) : "";
    if (written && printer.printerState() == QPrinter::Idle && refusal.empty())
        return;
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    const std::string where =
        FromQString(toFile ? printer.outputFileName() : printer.printerName());
    ReplacePrinter();
    if (toFile)
        throw EPrinter(where.empty() ? "No file was chosen to print to"
                                     : "Cannot print to file " + where);
    throw EPrinter("Cannot print on printer " + where + (refusal.empty() ? "" : ": " + refusal));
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
