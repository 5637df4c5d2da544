// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/viewdialog.h"

#include "platform/dialogs.h"
#include "platform/findedit.h"
#include "platform/strings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Shows rows in a read-only table inside a modal dialog and turns the user's selection back into a
// row index. Rows are hidden, not removed, when the find text changes, so an index keeps its
// meaning for the caller. Loading rows and choosing the filter columns both end by filtering
// again, so either may come first. The buttons and the final result ask the same selection check,
// which refuses a hidden row. Opening a folder goes through one replaceable function, held in a
// static that is made on first use.
std::function<bool(const std::string&)>& FolderHook() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}

} // namespace

TViewDialog::TViewDialog(const std::string& title, const std::string& text,
                         const std::vector<std::string>& columns)
    : QDialog(QApplication::activeWindow()), caption(new QLabel(ToQString(text), this)),
      findLabel(new QLabel(this)), find(new TFindEdit(this)),
      table(new QTableWidget(0, static_cast<int>(columns.size()), this)), buttons(new QHBoxLayout) {
    setWindowTitle(ToQString(title));
    setSizeGripEnabled(true);
    caption->setWordWrap(true);
    caption->setBuddy(table);
    SetUpRowsTable(*table, title, columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    find->setObjectName(QStringLiteral("FindRows"));
    findLabel->setBuddy(find);
    // Hidden explicitly, because Execute() asks isHidden() where the focus goes; that is already
    // right before the dialog itself is on screen.
    findLabel->hide();
    find->hide();
    connect(find, &QLineEdit::textChanged, this, &TViewDialog::Filter);

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findLabel);
    findRow->addWidget(find);
    // The stretch and Close stay the last two items of this layout: the methods that add buttons
    // count back from its end.
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(findRow);
    layout->addWidget(table);
    layout->addLayout(buttons);
    resize(760, 400);
}

// A row shorter than the titles gets empty cells, and values past the last title are left out. The
// table owns its items, so setting new ones deletes those they replace.
void TViewDialog::SetRows(const std::vector<std::vector<std::string>>& rows) {
    table->setRowCount(static_cast<int>(rows.size()));
    for (int at = 0; at < table->rowCount(); ++at) {
        const std::vector<std::string>& row = rows[static_cast<size_t>(at)];
        for (int column = 0; column < table->columnCount(); ++column) {
            const size_t c = static_cast<size_t>(column);
            table->setItem(at, column,
                           new QTableWidgetItem(c < row.size() ? ToQString(row[c]) : QString()));
        }
    }
    table->resizeColumnsToContents();
    if (table->rowCount() > 0)
        table->setCurrentCell(0, 0);
    // New rows must meet the text already in the find field; this may also move the selection off
    // row 0.
    Filter();
}

void TViewDialog::SetFilter(const std::string& label, const std::vector<size_t>& columns) {
    findLabel->setText(ToQString(label));
    filtered = columns;
    findLabel->show();
    find->show();
    Filter();
}

QPushButton* TViewDialog::AddButton(const std::string& text, const std::string& name,
                                    std::function<void(int)> action) {
    auto* button = new QPushButton(ToQString(text), this);
    button->setObjectName(ToQString(name));
    // In a dialog a push button is otherwise auto-default, and Enter could then run the action.
    button->setAutoDefault(false);
    // The selection is looked up at each click, not when the button is made, so the action must
    // itself handle -1.
    connect(button, &QPushButton::clicked, this,
            [this, action = std::move(action)] { action(Selected()); });
    // With only the stretch and Close, count() is 2 and the button goes in at 0; the next finds 3
    // and goes in at 1. Buttons thus stand in the order they were added.
    buttons->insertWidget(buttons->count() - 2, button);
    return button;
}

QPushButton* TViewDialog::AddChooseButton(const std::string& text, const std::string& name) {
    auto* button = new QPushButton(ToQString(text), this);
    button->setObjectName(ToQString(name));
    // Without a selected row the click does nothing and the dialog stays open.
    connect(button, &QPushButton::clicked, this, [this] {
        if (Selected() >= 0)
            accept();
    });
    buttons->insertWidget(buttons->count() - 2, button);
    return button;
}

int TViewDialog::Execute() {
    (find->isHidden() ? static_cast<QWidget*>(table) : find)->setFocus();
    // The selection is read after the dialog has closed, while the table still holds its rows.
    return ExecModal(*this) == QDialog::Accepted ? Selected() : -1;
}

std::vector<int> TViewDialog::ShownRows() const {
    std::vector<int> shown;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!table->isRowHidden(row))
            shown.push_back(row);
    return shown;
}

// The current cell alone is not enough: clearSelection() in Filter() leaves it where it was, so
// the item must also be selected. Column 0 speaks for the whole row.
int TViewDialog::Selected() const {
    const int row = table->currentRow();
    return row >= 0 && !table->isRowHidden(row) && table->item(row, 0) &&
                   table->item(row, 0)->isSelected()
               ? row
               : -1;
}

void TViewDialog::Filter() {
    const QString wanted = find->text();
    int first = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        bool shown = wanted.isEmpty();
        // One matching column is enough. The null check covers a column number the table does not
        // have.
        for (const size_t column : filtered) {
            const QTableWidgetItem* item = table->item(row, static_cast<int>(column));
            shown = shown || (item && item->text().contains(wanted, Qt::CaseInsensitive));
        }
        table->setRowHidden(row, !shown);
        if (shown && first < 0)
            first = row;
    }
    // The selection stays in sight: where it went, the first row shown takes it.
    const int current = table->currentRow();
    if (current < 0 || table->isRowHidden(current)) {
        if (first >= 0)
            table->setCurrentCell(first, 0);
        else
            table->clearSelection();
    }
}

bool OpenFolder(const std::string& folder) {
    if (FolderHook())
        return FolderHook()(folder);
    // fromLocalFile keeps characters such as # part of the path, where parsing it as a URL would
    // cut it there.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(folder)));
}

// An empty function brings the desktop's own handling back, as OpenFolder() tests the hook before
// calling it.
void SetOpenFolderHook(std::function<bool(const std::string&)> hook) {
    FolderHook() = std::move(hook);
}
