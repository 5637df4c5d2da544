// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tabledialog.h"

#include "platform/dialogs.h"
#include "platform/strings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds a modal editor around a table whose columns are fixed at construction. A caller fills it
// with SetRows, runs Execute and then reads Rows; the table itself holds the only copy of the
// data. Each row's tag travels in its first cell, so it stays with the row when others are added
// or removed.
TTableDialog::TTableDialog(const std::string& title, const std::string& text,
                           const std::vector<std::string>& columns)
    : QDialog(QApplication::activeWindow()), caption(new QLabel(ToQString(text), this)),
      table(new QTableWidget(0, static_cast<int>(columns.size()), this)),
      add(new QPushButton(QStringLiteral("&Add row"), this)),
      remove(new QPushButton(QStringLiteral("&Remove row"), this)) {
    setWindowTitle(ToQString(title));
    setSizeGripEnabled(true);
    caption->setWordWrap(true);
    caption->setBuddy(table);
    SetUpRowsTable(*table, title, columns);
    // Typing into a cell replaces it, as in a spreadsheet.
    table->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    add->setObjectName(QStringLiteral("AddRowButton"));
    remove->setObjectName(QStringLiteral("RemoveRowButton"));
    // Return confirms the dialog, never adds or removes a row.
    add->setAutoDefault(false);
    remove->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &TTableDialog::AddRow);
    connect(remove, &QPushButton::clicked, this, &TTableDialog::RemoveRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Made without a parent: addLayout below hands it to the dialog's layout, which then owns it.
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(table);
    layout->addLayout(rowButtons);
    layout->addWidget(buttons);
    resize(680, 280);
}

void TTableDialog::SetRows(const std::vector<Row>& rows) {
    // Drops the earlier rows and their items, so a second call replaces the content instead of
    // adding to it.
    table->setRowCount(0);
    for (const Row& row : rows) {
        const int at = table->rowCount();
        table->insertRow(at);
        for (int column = 0; column < table->columnCount(); ++column) {
            const size_t c = static_cast<size_t>(column);
            // With three columns, a row of two texts gets an empty third cell, and a fourth text
            // would be dropped.
            auto* item = new QTableWidgetItem(c < row.cells.size() ? ToQString(row.cells[c]) : "");
            if (column == 0)
                item->setData(Qt::UserRole, row.tag);
            table->setItem(at, column, item);
        }
    }
    table->resizeColumnsToContents();
    if (table->rowCount() > 0)
        table->setCurrentCell(0, 0);
}

// Texts come back in the locale's encoding, so even an untouched cell can differ in bytes from
// what SetRows was given: a lone byte 0xE9 returns as two bytes under UTF-8.
std::vector<TTableDialog::Row> TTableDialog::Rows() const {
    std::vector<Row> rows;
    for (int at = 0; at < table->rowCount(); ++at) {
        Row row;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(at, column);
            row.cells.push_back(item ? FromQString(item->text()) : std::string());
            // Without a stored number the tag keeps its default of -1, the same as for an added
            // row.
            if (column == 0 && item && item->data(Qt::UserRole).isValid())
                row.tag = item->data(Qt::UserRole).toInt();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool TTableDialog::Execute() {
    table->setFocus();
    const bool confirmed = ExecModal(*this) == QDialog::Accepted;
    // A cell still being typed into counts as typed: leaving it keeps its text. (Return in a
    // cell both keeps it, later, and presses OK, at once.)
    table->setCurrentIndex(QModelIndex());
    return confirmed;
}

// The new row goes to the end, whichever row is current, and its first cell becomes current so
// that typing starts there.
void TTableDialog::AddRow() {
    const int at = table->rowCount();
    table->insertRow(at);
    for (int column = 0; column < table->columnCount(); ++column) {
        auto* item = new QTableWidgetItem;
        if (column == 0)
            item->setData(Qt::UserRole, -1);
        table->setItem(at, column, item);
    }
    table->setCurrentCell(at, 0);
    table->setFocus();
}

// The row's tag goes with its items, so a caller sees a removal by the tag no longer turning up in
// Rows.
void TTableDialog::RemoveRow() {
    const int at = table->currentRow();
    // No cell is current, as in an empty table.
    if (at < 0)
        return;
    table->removeRow(at);
    const int rows = table->rowCount();
    // The row that moved up into the gap becomes current, or the new last one: of three rows,
    // removing index 0 selects 0, removing index 2 selects 1.
    if (rows > 0)
        table->setCurrentCell(at < rows ? at : rows - 1, 0);
    table->setFocus();
}
