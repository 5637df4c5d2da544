// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls.h"

#include <QComboBox>

#include <string>
#include <vector>

// A choice of items, or (where Editable) a text that may also be typed. OnChange runs when
// Text changes, by the user or from code, to its end before the change returns, and only when
// it really changes.
class TComboBox : public QComboBox, public TControl {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);

    std::string Text() const;
    // In a choice that cannot be typed in, a text no item has selects none.
    void SetText(const std::string& text);
    // Where Editable, the item that the text is, typed or chosen; -1 where none is.
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const { return count(); }
    std::string Item(int index) const;
    // The items anew; the text stays what it was where it can.
    void SetItems(const std::vector<std::string>& items);
    bool BindEvent(const std::string& event, const TEventHandler& handler) override;

    TNotifyEvent OnChange;

private:
    void Changed();

    QString told;
};
