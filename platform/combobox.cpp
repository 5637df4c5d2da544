// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/combobox.h"

#include <QLineEdit>
#include <QSignalBlocker>

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent), TControl(this) {
    // Typing and choosing both change the text; only a real change is told.
    connect(this, &QComboBox::currentTextChanged, this, &TComboBox::Changed);
}

// A setter may get here twice, by Qt's signal and by its own call; the second finds the text
// already told. It is noted before OnChange runs, so a handler that sets the same text again does
// not start another round.
void TComboBox::Changed() {
    if (currentText() == told)
        return;
    told = currentText();
    Fire(OnChange, this);
}

std::string TComboBox::Text() const {
    return FromQString(currentText());
}

void TComboBox::SetText(const std::string& text) {
    const QString next = ToQString(text);
    const int item = findText(next);
    if (item < 0 && isEditable())
        setCurrentText(next);
    else
        setCurrentIndex(item);
    Changed();
}

// While other text is typed, currentIndex() can still name the item chosen before, so the text
// itself is looked up.
int TComboBox::ItemIndex() const {
    return isEditable() ? findText(currentText()) : currentIndex();
}

void TComboBox::SetItemIndex(int index) {
    setCurrentIndex(index >= -1 && index < count() ? index : -1);
    Changed();
}

std::string TComboBox::Item(int index) const {
    return FromQString(itemText(index));
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
    const QString was = currentText();
    {
        // Clearing and refilling pass through other texts, as the first item added becomes the
        // current one. None of them is told; Changed() then compares only the final text.
        const QSignalBlocker quiet(this);
        clear();
        for (const std::string& item : items)
            addItem(ToQString(item));
        if (isEditable())
            setCurrentText(was);
        else
            setCurrentIndex(findText(was));
    }
    Changed();
}

bool TComboBox::BindEvent(const std::string& event, const TEventHandler& handler) {
    return event == "OnChange" && Take(handler, OnChange);
}
