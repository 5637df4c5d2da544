// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/print.h"

#include "platform/dialogs.h"
#include "platform/print_layout.h"
#include "platform/print_seams.h"
#include "platform/stamp.h"
#include "platform/strings.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The one printer shared by CurrentPrinter and ReplacePrinter. Empty until one of them fills it,
// and emptied again when the application goes.
std::unique_ptr<QPrinter>& PrinterSlot() {
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

// An empty function means that no clock was set, and PrintDocument then takes StampClock.
std::function<QDateTime()>& Clock() {
    static std::function<QDateTime()> clock;
    return clock;
}

int& ProgressDelay() {
    static int delay = 500;
    return delay;
}

// What a file that says nothing of its paper gets: the rich-text format's own defaults.
constexpr int DefaultMargins[4] = {1800, 1440, 1800, 1440}; // left, top, right, bottom
// Serves for the footer's distance from the lower edge as well. Like the other measures here it is
// in twips, 1440 to the inch.
constexpr int DefaultHeaderY = 720;
// One inch and 22 inches: SetPaper brings each side of the paper into this range.
constexpr int MinPaper = 1440;
constexpr int MaxPaper = 31680;
// Less room than this between the header and the footer holds no line of a report.
constexpr int MinBodyTwips = 720;

// What a template is refused for whose text could run past where Qt's layout would never end.
constexpr const char* TooTall = "at the sizes and spacing it is set in, its text could fill far "
                                "more paper than a report's page";

// A negative value means that the file gave none. The limit holds for the fallback too: with a
// limit of 480, a missing margin of 1800 becomes 480.
int Given(int value, int fallback, int limit) {
    return std::min(value >= 0 ? value : fallback, limit);
}

// Everything laid out for one printer: the page's parts and where they go, in device units.
struct Sheet {
    // These measures run from the paper's upper left corner, not from the printable area, so they
    // are right only while the printer is in full-page mode.
    double left = 0;
    double width = 0;
    double top = 0;
    double bottom = 0;
    double headerTop = 0;
    // Where the footer ends, not where it starts: it grows upwards from here.
    double footerBottom = 0;
    // A header or footer may be null, so test it before asking for its size.
    std::unique_ptr<QTextDocument> header, footer, firstHeader, firstFooter, content;
    int pages = 0;
};

// Paper without a positive width and height leaves the printer's own paper as it is.
void SetPaper(QPrinter& printer, const RtfPage& page) {
    if (page.paperWidth <= 0 || page.paperHeight <= 0)
        return;
    const int width = std::clamp(page.paperWidth, MinPaper, MaxPaper);
    const int height = std::clamp(page.paperHeight, MinPaper, MaxPaper);
    printer.setPageOrientation(width > height ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The size is given short side first and the orientation turns it. Paper of 15840 by 12240
    // twips becomes 612 by 792 points, landscape; 20 twips make a point.
    printer.setPageSize(QPageSize(QSizeF(std::min(width, height), std::max(width, height)) / 20,
                                  QPageSize::Point, QString(), QPageSize::FuzzyMatch));
}

void SetFields(QTextDocument* document, int page, int pages, const QDateTime& time) {
    if (!document || !HasFields(*document))
        return;
    SetRtfFieldValues(*document, {page, pages, time});
    // New values can have other widths, so the whole text is marked for a fresh layout.
    document->markContentsDirty(0, document->characterCount());
}

// The body goes between the margins, below the header and above the footer; the page count is
// what the content needs, its fields worked out with it. Returns why it cannot be, or empty.
std::string LayOut(Sheet& sheet, QPrinter& printer, const QTextDocument& body, const RtfPage& page,
                   const QDateTime& time) {
    // Device units per twip: at 1200 dots per inch this is 0.833, and a margin of 1800 twips
    // becomes 1500 units.
    const double dots = printer.resolution() / 1440.0;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // Back to twips, as the limits below are compared with the file's values. A third of the paper
    // at most for each margin leaves at least a third for the text.
    const int paperWidth = int(paper.width() / dots);
    const int paperHeight = int(paper.height() / dots);
    sheet.left = Given(page.marginLeft, DefaultMargins[0], paperWidth / 3) * dots;
    const double right = Given(page.marginRight, DefaultMargins[2], paperWidth / 3) * dots;
    sheet.width = paper.width() - sheet.left - right;

    // These checks must stay ahead of the first LaidOut call, since laying out is the very step
    // that might not end.
    const double dpi = printer.logicalDpiY();
    for (const auto& part : {page.header, page.footer, page.firstHeader, page.firstFooter})
        if (part && !RtfFitsLayout(*part, dpi, false))
            return TooTall;
    if (!RtfFitsLayout(body, dpi, true))
        return TooTall;
    sheet.header = LaidOut(page.header.get(), printer, sheet.width, page);
    sheet.footer = LaidOut(page.footer.get(), printer, sheet.width, page);
    sheet.firstHeader = LaidOut(page.firstHeader.get(), printer, sheet.width, page);
    sheet.firstFooter = LaidOut(page.firstFooter.get(), printer, sheet.width, page);
    // The page count is not known yet, so 1 of 1 stands in to let the heights be measured.
    // DrawPage sets the real numbers.
    for (QTextDocument* part :
         {sheet.header.get(), sheet.footer.get(), sheet.firstHeader.get(), sheet.firstFooter.get()})
        SetFields(part, 1, 1, time);
    sheet.headerTop = Given(page.headerY, DefaultHeaderY, paperHeight / 3) * dots;
    sheet.footerBottom =
        paper.height() - Given(page.footerY, DefaultHeaderY, paperHeight / 3) * dots;
    sheet.top = Given(page.marginTop, DefaultMargins[1], paperHeight / 3) * dots;
    sheet.bottom =
        paper.height() - Given(page.marginBottom, DefaultMargins[3], paperHeight / 3) * dots;
    // A tall header pushes the body down: one starting at 720 twips and 1000 high moves a top
    // margin of 1440 to 1720. The first page's header counts for every page, so that all have the
    // same body height.
    for (const auto* part : {sheet.header.get(), sheet.firstHeader.get()})
        if (part)
            sheet.top = std::max(sheet.top, sheet.headerTop + part->size().height());
    for (const auto* part : {sheet.footer.get(), sheet.firstFooter.get()})
        if (part)
            sheet.bottom = std::min(sheet.bottom, sheet.footerBottom - part->size().height());
    if (sheet.bottom - sheet.top < MinBodyTwips * dots)
        return "its page header and footer fill the page, leaving no room for the report";

    const double height = sheet.bottom - sheet.top;
    sheet.content = LaidOut(&body, printer, sheet.width, page, height);
    // The fields show the page count, and its digits can change the count by moving text. So it is
    // set and measured again until it stays the same, for three passes at most; without fields one
    // pass will do.
    const bool fields = HasFields(*sheet.content);
    // Page numbers take the room of the widest, so the layout does not change with the page.
    for (int pass = 0; pass < (fields ? 3 : 1); ++pass) {
        // The whole layout first: a position asked for before it may not be the final one.
        const int laidOut = std::max(sheet.content->pageCount(), 1);
        // The small deduction keeps a text that just fills its pages from getting an empty one. At
        // a height of 1000, a bottom of 2000 gives 2 pages and 2010 gives 3; an empty text still
        // gets 1.
        const int needed = int(ContentBottom(*sheet.content) / height - 0.001) + 1;
        const int pages = std::clamp(needed, 1, laidOut);
        if (pass > 0 && pages == sheet.pages)
            break;
        sheet.pages = pages;
        if (fields)
            SetFields(sheet.content.get(), pages, pages, time);
    }
    if (sheet.pages > MaxPrintPages)
        return "the report would take " + std::to_string(sheet.pages) + " pages, and " +
               std::to_string(MaxPrintPages) + " is the most Pellarin prints";
    return {};
}

// Needs a sheet that LayOut has accepted. The index i counts from 0, the printed numbers from 1.
void DrawPage(QPainter& painter, QPrinter& printer, Sheet& sheet, const RtfPage& page, int i,
              const QDateTime& time) {
    // On a title page only the first-page parts count: where one is null, the ordinary header or
    // footer does not take its place.
    const bool first = i == 0 && page.titlePage;
    QTextDocument* const header = first ? sheet.firstHeader.get() : sheet.header.get();
    QTextDocument* const footer = first ? sheet.firstFooter.get() : sheet.footer.get();
    SetFields(header, i + 1, sheet.pages, time);
    SetFields(footer, i + 1, sheet.pages, time);
    // Unlike SetFields this does not mark the text as changed. A new layout here could move the
    // page breaks between one page and the next.
    if (HasFields(*sheet.content))
        SetRtfFieldValues(*sheet.content, {i + 1, sheet.pages, time});
    const double height = sheet.bottom - sheet.top;
    Draw(painter, header, {sheet.left, sheet.headerTop});
    if (footer)
        Draw(painter, footer, {sheet.left, sheet.footerBottom - footer->size().height()});
    // The whole content is one tall strip, moved up by a body height per page and clipped to one.
    // With height 1000 and top 100, page index 2 is drawn from -1900, so that strip 2000 to 3000
    // lands at 100 to 1100.
    Draw(painter, sheet.content.get(), {sheet.left, sheet.top - i * height},
         QRectF(0, i * height, sheet.width, height));
    // A file without a footer of its own gets the page number where Qt puts it, unless its
    // header numbers the pages.
    if (!page.footer && !page.firstFooter && !(header && HasFields(*header))) {
        const QFont numberFont(sheet.content->defaultFont(), &printer);
        painter.setFont(numberFont);
        const QString number = QString::number(i + 1);
        const QFontMetricsF metrics(numberFont, &printer);
        // Ends at the right margin, with the top of its line five points below the body.
        painter.drawText(QPointF(sheet.left + sheet.width - metrics.horizontalAdvance(number),
                                 sheet.bottom + metrics.ascent() + 5 * printer.resolution() / 72.0),
                         number);
    }
}

std::string Where(const QPrinter& printer) {
    return FromQString(printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName()
                                                                     : printer.printerName());
}

// Does not return. The format and the name are read first, because ReplacePrinter may destroy the
// very printer this reference names; callers must not use it afterwards.
[[noreturn]] void Fail(QPrinter& printer, const std::string& refusal) {
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    const std::string where = Where(printer);
    ReplacePrinter();
    if (toFile)
        throw EPrinter(where.empty() ? "No file was chosen to print to"
                                     : "Cannot print to file " + where);
    throw EPrinter("Cannot print on printer " + where + (refusal.empty() ? "" : ": " + refusal));
}

} // namespace

// Passing an empty function brings StampClock back. The trial layout in CannotPrint does not use
// this clock.
void SetPrintClock(std::function<QDateTime()> clock) {
    Clock() = std::move(clock);
}

void SetProgressDelay(int milliseconds) {
    ProgressDelay() = milliseconds;
}

// Makes a trial layout without painting and gives the reason for a refusal, or an empty string.
// The counts are compared first, so that a template far too large is refused before the costly
// layout.
std::string CannotPrint(const QTextDocument& body, const RtfPage& page, QPrinter& printer,
                        const std::string& templateName) {
    const std::string start = "The template " + templateName + " cannot be printed: ";
    if (page.picturesTooLarge > 0)
        return start + "it holds a picture of more than 25 million pixels";
    if (page.pictures > MaxPictures)
        return start + "it holds " + std::to_string(page.pictures) + " pictures, and " +
               std::to_string(MaxPictures) + " is the most Pellarin prints";
    if (page.cutShort || body.characterCount() > MaxCharacters || body.blockCount() > MaxParagraphs)
        return start + "it holds far more text than a report's page";
    // SetPaper changes the printer, so its page layout is kept and put back: asking must leave no
    // trace on the next job.
    const QPageLayout layout = printer.pageLayout();
    SetPaper(printer, page);
    Sheet sheet;
    const std::string why = LayOut(sheet, printer, body, page, QDateTime::currentDateTime());
    printer.setPageLayout(layout);
    return why.empty() ? why : start + why;
}

// True when the job was handed over, false when the user broke it off; a failure raises EPrinter.
// The steps before painter.begin set up the printer and must come first.
bool PrintDocument(QPrinter& printer, const QTextDocument& body, const RtfPage& page,
                   const std::string& title) {
    // Read once, so that a time field shows the same moment on every page.
    const QDateTime time = Clock() ? Clock()() : StampClock();
    printer.setDocName(ToQString(title));
    SetPaper(printer, page);
    Sheet sheet;
    if (const std::string why = LayOut(sheet, printer, body, page, time); !why.empty())
        throw EPrinter("The report cannot be printed: " + why);

    const bool fullPage = printer.fullPage();
    // Puts the painter's origin at the paper's corner, from which the sheet is measured. The old
    // setting is put back on every way out once the painter is done.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        printer.setFullPage(fullPage);
        Fail(printer, {});
    }
    bool written = true;
    const bool done = RunWithProgress(
        "Printing the report...", sheet.pages,
        [&](int i) {
            // begin has already opened the first page, so newPage is asked for only from the
            // second on. After a failure the remaining pages are passed over.
            if (!written || (i > 0 && !printer.newPage())) {
                written = false;
                return;
            }
            DrawPage(painter, printer, sheet, page, i, time);
        },
        ProgressDelay());
    if (!done) {
        // Must come before end, which would otherwise finish the job and send off the pages drawn
        // so far.
        printer.abort();
        painter.end();
        printer.setFullPage(fullPage);
        // Half a report is no report: a file begun for it goes.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        return false;
    }
    // end stands first so that it runs even when a page has failed; the other way round, the &&
    // would skip it.
    written = painter.end() && written;
    printer.setFullPage(fullPage);
    // A job that never started can be left active, one that could not be written in error.
    if (!written || printer.printerState() != QPrinter::Idle)
        Fail(printer, {});
    const QueueWord word = AskQueue(printer);
    if (!word.refusal.empty())
        Fail(printer, word.refusal);
    // A paused queue is no failure: the job has been accepted, so the user is told and the result
    // is still true.
    if (word.paused)
        ShowMessage("The printer " + Where(printer) +
                    " is paused: the report waits in its queue until it is resumed.");
    return true;
}

// The reference holds only until the next ReplacePrinter, which a failed print also calls, so ask
// again for each job and do not keep it.
QPrinter& CurrentPrinter() {
    if (!PrinterSlot()) {
        ReplacePrinter();
        // The printer's engine must go before the application that loaded it.
        qAddPostRoutine([] { PrinterSlot().reset(); });
    }
    return *PrinterSlot();
}

// The old printer and its settings go, and references to it with them. The new one is built before
// the old is destroyed.
void ReplacePrinter() {
    PrinterSlot() = std::make_unique<QPrinter>(QPrinter::HighResolution);
}
