// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf.h"

#include "platform/rtf_builder.h"
#include "platform/rtf_text.h"
#include "platform/rtf_tokenizer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <string_view>

using namespace rtf;

// Turns a template's bytes into a document with its page settings, and estimates how tall that
// document can get without laying it out. ReadRtf takes data without the RTF opening as plain
// text, and otherwise runs the tokenizer into a builder, which is finished after the run.
// RtfHeightBound adds up blocks and frames in twips, and RtfFitsLayout turns the sum into dots and
// holds it against a limit. This function ties document units to twips for all of them, at 96 /
// 1440 when there is no screen.
double UnitsPerTwip() {
    // Qt lays documents out in the screen's logical dots and scales them to a printer's.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return (screen ? qRound(screen->logicalDotsPerInchY()) : 96) / 1440.0;
}

RtfPage ReadRtf(const QByteArray& data, QTextDocument& document) {
    document.clear();
    RtfPage page;
    if (!data.startsWith("{\\rtf")) {
        ReadPlainText(data, document);
        return page;
    }
    DocumentBuilder builder(document, page);
    Tokenizer(std::string_view(data.constData(), data.size()), builder).Run();
    builder.Finish();
    return page;
}

namespace {

// Taller than any font's line, a fallback font's for a script the font lacks included.
constexpr double EmsPerLine = 3;

double Twips(double units) {
    return units / UnitsPerTwip();
}

// The two sums are kept apart because only the first is doubled at the end.
struct Bound {
    double laidOut = 0; // what a page break before a line that does not fit can double
    double breaks = 0;  // the pages that breaks asked for add
};

void AddBreak(Bound& bound, QTextFormat::PageBreakFlags policy) {
    if (policy != QTextFormat::PageBreak_Auto)
        bound.breaks += MaxPictureTwips;
}

double Em(const QTextCharFormat& format, const QFont& defaultFont) {
    const QFont font = format.font().resolve(defaultFont);
    // A point is 20 twips, so 12 points give 240. A font sized in pixels reports no positive point
    // size and is converted from its pixels.
    return font.pointSizeF() > 0 ? font.pointSizeF() * 20 : Twips(font.pixelSize());
}

void AddBlock(Bound& bound, const QTextBlock& block, const QFont& defaultFont) {
    double em = Em(block.charFormat(), defaultFont);
    double picture = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        em = std::max(em, Em(format, defaultFont));
        picture = std::max(picture, Twips(format.doubleProperty(QTextFormat::ImageHeight)));
    }
    const QTextBlockFormat format = block.blockFormat();
    double line = EmsPerLine * em + picture;
    const double given = format.lineHeight();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // A line height below 100 percent is taken as 100, so a format can raise the estimate but
        // not lower it.
        line *= std::max(given / 100, 1.0);
        break;
    case QTextBlockFormat::FixedHeight:
    case QTextBlockFormat::MinimumHeight:
        line = std::max(line, Twips(given));
        break;
    case QTextBlockFormat::LineDistanceHeight:
        line += Twips(std::max(given, 0.0));
        break;
    default:
        break;
    }
    // Counts each character as if it stood on a line of its own. The length includes the
    // paragraph's end, so an empty paragraph still counts one line, and ten characters at 12
    // points give 11 * 3 * 240 = 7920 twips.
    bound.laidOut += block.length() * line + Twips(format.topMargin() + format.bottomMargin());
    AddBreak(bound, format.pageBreakPolicy());
}

// Adds only what surrounds the text, as the blocks inside frames and cells are already counted by
// the walk over the document.
void AddFrame(Bound& bound, QTextFrame& frame) {
    const QTextFrameFormat format = frame.frameFormat();
    bound.laidOut += Twips(format.topMargin() + format.bottomMargin() +
                           2 * (format.border() + format.padding()));
    AddBreak(bound, format.pageBreakPolicy());
    if (const auto* table = qobject_cast<const QTextTable*>(&frame)) {
        const QTextTableFormat tableFormat = table->format();
        bound.laidOut += Twips(tableFormat.cellSpacing()) * (table->rows() + 1);
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCellFormat cell = table->cellAt(r, c).format().toTableCellFormat();
                // Sums the cells of a row as though they were stacked. A merged cell is counted
                // once for each grid place it covers.
                bound.laidOut +=
                    Twips(2 * tableFormat.cellPadding() + cell.topPadding() + cell.bottomPadding() +
                          cell.topBorder() + cell.bottomBorder());
            }
    }
    for (QTextFrame* child : frame.childFrames())
        AddFrame(bound, *child);
}

} // namespace

double RtfHeightBound(const QTextDocument& document) {
    Bound bound;
    const QFont defaultFont = document.defaultFont();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        AddBlock(bound, block, defaultFont);
    AddFrame(bound, *document.rootFrame());
    // With no margins, 7920 twips of text and no breaks give 15840.
    return 2 * (bound.laidOut + Twips(2 * document.documentMargin())) + bound.breaks;
}

bool RtfFitsLayout(const QTextDocument& document, double dotsPerInch, bool paged) {
    // Twips become the device's dots here: 15840 twips at 1200 dpi are 13200.
    return RtfHeightBound(document) * dotsPerInch / 1440 <=
           (paged ? MaxPagedLayoutUnits : MaxUnpagedLayoutUnits);
}
