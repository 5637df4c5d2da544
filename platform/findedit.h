// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls.h"

#include <string>

// An edit for a text to look for: Escape empties it.
class TFindEdit : public TEdit {
    Q_OBJECT
public:
    explicit TFindEdit(QWidget* parent = nullptr) : TEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows only the items of a list whose text, as the list shows it, holds the given text (case
// ignored); all of them for an empty one. The selected item always stays in sight. Items are
// hidden, never taken out, so every index still names the item it did.
void ShowOnlyMatching(TListBox* list, const std::string& text);
