// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/findedit.h"

#include <QKeyEvent>

// Supports searching in a list: a plain Escape is consumed here only while there is text to clear,
// and any other key goes on to TEdit.
void TFindEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        !text().isEmpty()) {
        SetText("");
        event->accept();
        return;
    }
    TEdit::keyPressEvent(event);
}

void ShowOnlyMatching(TListBox* list, const std::string& text) {
    const QString wanted = ToQString(text);
    const int selected = list->ItemIndex();
    for (int row = 0; row < list->Items->Count(); ++row) {
        const bool hide =
            row != selected && !wanted.isEmpty() &&
            !list->Items->index(row).data().toString().contains(wanted, Qt::CaseInsensitive);
        // Rows already in the right state are left alone, so a repeated call with the same text
        // changes nothing.
        if (list->isRowHidden(row) != hide)
            list->setRowHidden(row, hide);
    }
}
