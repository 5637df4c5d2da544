// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/print_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

namespace {

// The layout scales vertical lengths, pictures, tables and tab stops to the device, but leaves a
// paragraph's indents in screen units.
void ScaleIndents(QTextDocument& document, qreal scale, qreal width) {
    // Each length that has to change is worked out first, and the format is written back only when
    // one differs. Left, right and first-line indents are multiplied by the scale, so 48 units at
    // a scale of 12.5 become 600 dots. Tab stops stay in screen units because the layout scales
    // those itself.
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const qreal left = format.leftMargin() * scale;
        const qreal right = format.rightMargin() * scale;
        const qreal indent = format.textIndent() * scale;
        QList<QTextOption::Tab> tabs = format.tabPositions();
        // A stop at the margin itself would wrap what it aligns onto the next line.
        const qreal lineEnd = (width - left - right - std::max(indent, qreal(0))) / scale - 0.5;
        // The limit is in screen units like the stops. With a width of 6000 dots, a left indent of
        // 600 and a scale of 12.5 it is 5400 / 12.5 - 0.5 = 431.5, so a stop at 432 moves to 431.5
        // and one at 200 stays.
        for (QTextOption::Tab& tab : tabs)
            tab.position = std::min(tab.position, lineEnd);
        if (left == 0 && right == 0 && indent == 0 && tabs == format.tabPositions())
            continue;
        format.setLeftMargin(left);
        format.setRightMargin(right);
        format.setTextIndent(indent);
        format.setTabPositions(tabs);
        cursor.setPosition(block.position());
        // This replaces the whole block format, so it must start from the block's own one, which
        // also carries the leaders that DrawLeaders reads later.
        cursor.setBlockFormat(format);
    }
}

// A row wider than the text, as some writers save a table meant to fill the page, is fitted to
// it keeping each column's share.
void FitTables(QTextDocument& document, qreal scale, qreal width) {
    // Only frames directly under the root are visited, so a table inside another table's cell
    // keeps its widths.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        QList<QTextLength> columns = format.columnWidthConstraints();
        qreal total = 0;
        for (const QTextLength& column : columns)
            total += column.type() == QTextLength::FixedLength ? column.rawValue() : 0;
        // Padding stands on both sides of each column. Three columns of 200 units with a padding
        // of 4 need 600 + 24 = 624 units, which at a scale of 12.5 is 7800 dots and too wide for
        // 7500.
        const qreal spare = 2 * format.cellPadding() * columns.size();
        if (columns.isEmpty() || (total + spare) * scale <= width)
            continue;
        // Fixed columns of 200 and 600 units, 800 in total, become 25 and 75 percent.
        for (QTextLength& column : columns)
            column = QTextLength(QTextLength::PercentageLength, column.rawValue() / total * 100);
        format.setColumnWidthConstraints(columns);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(format);
    }
}

// Where the block's lines are measured from, in the document's coordinates.
QPointF LineOrigin(QAbstractTextDocumentLayout& layout, const QTextBlock& block) {
    return layout.blockBoundingRect(block).topLeft();
}

// The leader of the tab stop a tab reaches from x, in the layout's units as the line holds them.
QChar LeaderAt(const QTextBlock& block, const QString& leaders, qreal from, qreal scale) {
    const QList<QTextOption::Tab> tabs = block.blockFormat().tabPositions();
    // Stops and leaders run in parallel by index. The half dot of tolerance keeps a stop lying
    // right where the tab starts from being taken as the one it reaches. The null character
    // returned at the end means no leader.
    for (qsizetype i = 0; i < tabs.size() && i < leaders.size(); ++i)
        if (tabs[i].position * scale > from + 0.5)
            return leaders[i];
    return {};
}

// Qt's layout leaves a tab as blank space, so this goes over the laid-out lines again and fills
// the gap of each tab that has a leader. It needs the finished layout, since every position comes
// from the lines themselves.
void DrawLeaders(QPainter& painter, QTextDocument& document, const QRectF& clip) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    QPaintDevice* device = layout->paintDevice();
    const qreal scale = device ? device->logicalDpiY() / (UnitsPerTwip() * 1440) : 1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString leaders = block.blockFormat().stringProperty(RtfTabLeaders);
        const QRectF box = layout->blockBoundingRect(block);
        if (leaders.isEmpty() || (clip.isValid() && !box.intersects(clip)))
            continue;
        const QTextLayout* lines = block.layout();
        const QPointF origin = LineOrigin(*layout, block);
        const QString text = block.text();
        for (int l = 0; l < lines->lineCount(); ++l) {
            const QTextLine line = lines->lineAt(l);
            for (int i = line.textStart(); i < line.textStart() + line.textLength(); ++i) {
                if (text.at(i) != u'\t')
                    continue;
                const qreal start = line.cursorToX(i);
                const qreal end = line.cursorToX(i + 1);
                // cursorToX counts from the layout's origin while tab stops count from the start
                // of the line, hence the subtraction of line.x().
                const QChar leader = LeaderAt(block, leaders, start - line.x(), scale);
                if (leader.isNull() || leader.unicode() == 0)
                    continue;
                QTextCursor at(block);
                // A cursor reports the format of the character before it, so it has to stand after
                // the tab to give the tab's own font.
                at.setPosition(block.position() + i + 1);
                const QFont font(at.charFormat().font().resolve(document.defaultFont()), device);
                const QFontMetricsF metrics(font, device);
                const qreal advance = metrics.horizontalAdvance(leader);
                // One leader fewer than would fit keeps the row clear of the text on both sides. A
                // gap of 100 dots and an advance of 8 give 12 - 1 = 11 leaders, drawn from 92 dots
                // before the gap's end to 4 dots before it.
                const int count = advance > 0 ? int((end - start) / advance) - 1 : 0;
                if (count <= 0)
                    continue;
                painter.save();
                painter.setFont(font);
                painter.drawText(QPointF(origin.x() + end - (count + 0.5) * advance,
                                         origin.y() + line.y() + line.ascent()),
                                 QString(count, leader));
                painter.restore();
            }
        }
    }
}

// A paragraph of spaces alone counts as unseen unless it has a background. A picture counts as
// seen, because the character that stands for an object in the text is not white space.
bool Visible(const QTextBlock& block) {
    return !block.text().trimmed().isEmpty() ||
           block.blockFormat().hasProperty(QTextFormat::BackgroundBrush);
}

} // namespace

std::unique_ptr<QTextDocument> LaidOut(const QTextDocument* source, QPaintDevice& device,
                                       qreal width, const RtfPage& page, qreal pageHeight) {
    if (!source)
        return nullptr;
    // All the changes below go to the clone, so the source can be laid out again for another width
    // or device.
    std::unique_ptr<QTextDocument> copy(source->clone());
    RegisterRtfObjects(*copy);
    if (page.defaultTab > 0) {
        QTextOption option = copy->defaultTextOption();
        // The tab distance is given in twips: 720 of them are 48 units on a 96 dpi screen. Zero or
        // less leaves Qt's own distance.
        option.setTabStopDistance(page.defaultTab * UnitsPerTwip());
        copy->setDefaultTextOption(option);
    }
    // UnitsPerTwip() * 1440 is the screen's dpi, so a 1200 dpi printer beside a 96 dpi screen
    // gives 12.5.
    const qreal scale = device.logicalDpiY() / (UnitsPerTwip() * 1440);
    ScaleIndents(*copy, scale, width);
    FitTables(*copy, scale, width);
    copy->documentLayout()->setPaintDevice(&device);
    // Qt's own margin would narrow the text within the width and shift it from the point it is
    // drawn at.
    copy->setDocumentMargin(0);
    // Laid out on pages from the start: without them, Qt's layout stops ending far sooner.
    if (pageHeight > 0)
        copy->setPageSize(QSizeF(width, pageHeight));
    else
        copy->setTextWidth(width);
    return copy;
}

void Draw(QPainter& painter, QTextDocument* document, QPointF at, const QRectF& clip) {
    if (!document)
        return;
    painter.save();
    painter.translate(at);
    QAbstractTextDocumentLayout::PaintContext context;
    // The context starts with the application's palette, whose text colour may be a light one
    // under a dark theme.
    context.palette.setColor(QPalette::Text, Qt::black);
    if (clip.isValid()) {
        // Set after the translation, so the clip is taken in the document's coordinates.
        painter.setClipRect(clip);
        // A line that starts right at the clip's lower edge belongs to the next page only.
        context.clip = clip.adjusted(0, 0, 0, -1);
    }
    document->documentLayout()->draw(&painter, context);
    DrawLeaders(painter, *document, context.clip);
    painter.restore();
}

// Walks back from the last block to the first one that shows. A block in a table ends the search
// at the table's lower edge even when its cell is empty. For other text the last line's bottom
// counts, without the space below the paragraph. A document with nothing to see gives 0.
qreal ContentBottom(const QTextDocument& document) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.lastBlock(); block.isValid(); block = block.previous()) {
        QTextFrame* frame = QTextCursor(block).currentFrame();
        if (qobject_cast<QTextTable*>(frame))
            return layout->frameBoundingRect(frame).bottom();
        const QTextLayout* lines = block.layout();
        if (!Visible(block) || lines->lineCount() == 0)
            continue;
        const QTextLine last = lines->lineAt(lines->lineCount() - 1);
        return LineOrigin(*layout, block).y() + last.y() + last.height();
    }
    return 0;
}

bool HasFields(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().objectType() == RtfFieldObject)
                return true;
    return false;
}
