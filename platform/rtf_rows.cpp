// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf_builder.h"

#include <QBrush>
#include <QTextBlock>
#include <QTextTable>

#include <algorithm>

namespace rtf {

// Collects the definition of a table row and builds Qt tables from it as text arrives.
// RowDefinition fills cells and rowBorders; the border pointer marks the side that the following
// style, width and colour words describe. Writing goes through WritingCursor, which calls
// EnterCell or LeaveTable as the state demands. EnterCell creates the table or opens the next row
// and formats it from the definition held at that moment, so a row must be defined before its
// first content. Cell moves on a column, and Row only closes the row.
void DocumentBuilder::RowDefinition(Word word, int value, bool hasParameter, int parameter) {
    switch (word) {
    case Word::RowDefaults:
        cells.clear();
        cell = CellDefinition();
        rowBorders = {};
        border = nullptr;
        break;
    case Word::CellRight:
        // This word ends a cell's definition, so its borders and shade must come first. The value
        // is the position of the right edge, not a width.
        cell.right = std::clamp(parameter, 0, MaxRowTwips);
        if (static_cast<int>(cells.size()) < MaxColumns)
            cells.push_back(cell);
        cell = CellDefinition();
        // The pointer still refers to the reused cell, so it is cleared to keep a late border word
        // from styling the next one.
        border = nullptr;
        break;
    case Word::BorderSide:
        // Values up to CellRight index the cell's own sides, and those up to RowInnerV the row's,
        // counted from RowTop. Others leave no side selected, and the words that follow are
        // ignored.
        border = value <= CellRight   ? &cell.sides[value]
                 : value <= RowInnerV ? &rowBorders[value - RowTop]
                                      : nullptr;
        if (border)
            *border = Border();
        break;
    case Word::BorderStyle:
        if (border)
            border->shown = true;
        break;
    case Word::BorderNone:
        if (border)
            border->shown = false;
        break;
    case Word::BorderWidth:
        if (border && hasParameter)
            border->width = std::clamp(parameter, 1, 1440);
        break;
    case Word::BorderColour:
        if (border)
            border->colour = std::max(parameter, 0);
        break;
    default:
        break;
    }
}

// A cell's last paragraph ends with the cell, so a paragraph mark just before it (as
// some writers put one) leaves no empty line.
void DocumentBuilder::Cell() {
    if (CurrentDestination() != Destination::Text)
        return;
    Flush();
    if (!Built())
        return;
    Target& target = CurrentTarget();
    // An empty cell has had no text to open the row or the table, so it is done here before the
    // column is counted.
    EnterCell(target);
    const QTextTableCell current = target.table->cellAt(target.row, target.column);
    QTextCursor end = current.lastCursorPosition();
    // The empty last paragraph goes only if the cell has another; a cell's sole paragraph must
    // stay.
    if (end.block().text().isEmpty() && end.block() != current.firstCursorPosition().block())
        end.deletePreviousChar();
    // The column may now equal the table's column count; EnterCell deals with that if more content
    // comes in the same row.
    ++target.column;
    target.cursor = current.lastCursorPosition();
}

void DocumentBuilder::Row() {
    if (CurrentDestination() != Destination::Text)
        return;
    Flush();
    Target& target = CurrentTarget();
    // No row is added yet. The next EnterCell does it, so the end of the last row leaves no empty
    // one behind.
    target.rowOpen = false;
    target.column = 0;
}

// Where the next text goes: into the table's current cell while the paragraph is in a table,
// else after the table.
QTextCursor& DocumentBuilder::WritingCursor() {
    Target& target = CurrentTarget();
    if (CurrentState().inTable)
        EnterCell(target);
    else if (target.table)
        LeaveTable(target);
    return target.cursor;
}

void DocumentBuilder::EnterCell(Target& target) {
    if (!target.table) {
        // A table goes after the paragraph before it, not after an empty one.
        QTextCursor& cursor = target.cursor;
        // A block of length 1 holds nothing but its separator. The previous block must be in the
        // same frame, or the deletion would reach for a table that ends just above.
        const QTextBlock previous = cursor.block().previous();
        if (cursor.block().length() == 1 && previous.isValid() &&
            QTextCursor(previous).currentFrame() == cursor.currentFrame())
            cursor.deletePreviousChar();
        // Text can be in a table without any cell having been defined; it then gets a single
        // column.
        const int columns = std::max(1, static_cast<int>(cells.size()));
        target.table = target.cursor.insertTable(1, columns, TableFormat(columns));
        target.row = 0;
        target.column = 0;
        target.rowOpen = true;
        FormatRow(target);
    } else if (!target.rowOpen) {
        // Each new row makes Qt rebuild the table's grid: rows are added as many at a time as
        // there are already, so a table of n rows costs a few rebuilds, not n.
        if (target.row + 1 >= target.table->rows())
            target.table->appendRows(target.table->rows());
        // Rows grow 1, 2, 4, 8: the fifth row is opened after three additions and leaves three
        // spare rows, which DropSpareRows removes.
        ++target.row;
        target.column = 0;
        target.rowOpen = true;
        FormatRow(target);
    }
    // A row with more cells than the table widens it by a column. Once MaxColumns is reached,
    // further cells all go into the last column.
    if (target.column >= target.table->columns()) {
        if (target.table->columns() < MaxColumns)
            target.table->appendColumns(1);
        target.column = target.table->columns() - 1;
    }
    // The cursor moves only if it is in another cell, so text being added to the current one
    // continues where it stopped.
    const QTextTableCell current = target.table->cellAt(target.row, target.column);
    if (target.table->cellAt(target.cursor) != current)
        target.cursor = current.lastCursorPosition();
}

void DocumentBuilder::LeaveTable(Target& target) {
    // Spare rows go first, so that the last position belongs to the last used row. The block after
    // it is the one that follows the table.
    DropSpareRows(target);
    target.cursor = target.table->lastCursorPosition();
    target.cursor.movePosition(QTextCursor::NextBlock);
    target.table = nullptr;
}

void DocumentBuilder::DropSpareRows(Target& target) {
    // The current row is the last one used, so everything below it is spare.
    const int used = target.row + 1;
    if (target.table && target.table->rows() > used)
        target.table->removeRows(used, target.table->rows() - used);
}

QTextTableFormat DocumentBuilder::TableFormat(int columns) const {
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(CellPaddingTwips * UnitsPerTwip());
    format.setAlignment(Qt::AlignLeft);
    // Qt takes one width per column, so the widths are set only when each column has a definition.
    if (static_cast<int>(cells.size()) == columns)
        format.setColumnWidthConstraints(ColumnWidths());
    return format;
}

QList<QTextLength> DocumentBuilder::ColumnWidths() const {
    QList<QTextLength> widths;
    int left = 0;
    // Edges at 1440 and 4320 give widths of 1440 and 2880. An edge that doesn't pass those before
    // it gives a width of one twip, and left keeps the furthest edge.
    for (const CellDefinition& c : cells) {
        widths << QTextLength(QTextLength::FixedLength,
                              std::max(c.right - left, 1) * UnitsPerTwip());
        left = std::max(left, c.right);
    }
    return widths;
}

void DocumentBuilder::FormatRow(Target& target) const {
    QTextTable& table = *target.table;
    // Columns beyond the row's definition, or definitions beyond the table's columns, are left
    // out.
    const int columns = std::min(static_cast<int>(cells.size()), table.columns());
    // Widths belong to the whole table, so the first row sets them and later rows don't change
    // them.
    if (target.row == 0 && columns == table.columns() && columns > 0) {
        QTextTableFormat format = table.format();
        format.setColumnWidthConstraints(ColumnWidths());
        table.setFormat(format);
    }
    for (int c = 0; c < columns; ++c) {
        const auto& sides = cells[c].sides;
        const auto choose = [](const Border& own, const Border& row) {
            return own.shown ? own : row;
        };
        // The order is top, left, bottom, right, as in sides. A side the cell doesn't show takes
        // the row's border: the outer one at the row's ends, the inner vertical one between cells.
        // The top uses the inner horizontal border from the second row on, if it is shown.
        const std::array<Border, 4> shown = {
            choose(sides[0], rowBorders[RowInnerH - RowTop].shown && target.row > 0
                                 ? rowBorders[RowInnerH - RowTop]
                                 : rowBorders[RowTop - RowTop]),
            choose(sides[1],
                   c == 0 ? rowBorders[RowLeft - RowTop] : rowBorders[RowInnerV - RowTop]),
            choose(sides[2], rowBorders[RowBottom - RowTop]),
            choose(sides[3], c == columns - 1 ? rowBorders[RowRight - RowTop]
                                              : rowBorders[RowInnerV - RowTop]),
        };
        QTextTableCellFormat format;
        const auto style = [](const Border& b) {
            return b.shown ? QTextFrameFormat::BorderStyle_Solid
                           : QTextFrameFormat::BorderStyle_None;
        };
        const auto width = [](const Border& b) { return b.shown ? b.width * UnitsPerTwip() : 0; };
        const auto brush = [this](const Border& b) {
            // An automatic colour comes back invalid and is drawn black.
            const QColor colour = colours.At(b.colour);
            return QBrush(colour.isValid() ? colour : QColor(Qt::black));
        };
        format.setTopBorder(width(shown[0]));
        format.setTopBorderStyle(style(shown[0]));
        format.setTopBorderBrush(brush(shown[0]));
        format.setLeftBorder(width(shown[1]));
        format.setLeftBorderStyle(style(shown[1]));
        format.setLeftBorderBrush(brush(shown[1]));
        format.setBottomBorder(width(shown[2]));
        format.setBottomBorderStyle(style(shown[2]));
        format.setBottomBorderBrush(brush(shown[2]));
        format.setRightBorder(width(shown[3]));
        format.setRightBorderStyle(style(shown[3]));
        format.setRightBorderBrush(brush(shown[3]));
        if (const QColor shade = ShadeColour(cells[c].shade); shade.isValid())
            format.setBackground(shade);
        table.cellAt(target.row, c).setFormat(format);
    }
}

} // namespace rtf
