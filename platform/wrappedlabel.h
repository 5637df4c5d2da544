// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls.h"

#include <QLabel>

#include <string>

// A caption of a few lines in a room of its own: wrapped at words and, where it does not fit,
// cut at the room's end with an ellipsis, the whole of it then in its tool tip. A warning (the
// form's property Warning) is drawn in a colour that keeps at least 4.5:1 against the window's
// background in every palette, and each new text of one is announced to a screen reader, after
// what the event that set it announced itself. Its accessible description is always the whole
// text.
class TWrappedLabel : public QLabel, public TControl {
    Q_OBJECT
public:
    explicit TWrappedLabel(QWidget* parent = nullptr);
    std::string Caption() const { return FromQString(whole); }
    // announce: where false, a new warning is not announced (what set it tells the same).
    void SetCaption(const std::string& caption, bool announce = true);
    void Loaded() override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Fit();
    void Colour();

    QString whole;
    bool warning = false;
    bool colouring = false;
    bool announcing = false; // an announcement waits for the handler to end
    bool toBeSaid = false;   // and the text now shown is to be said then
};

// The contrast ratio of two colours, 1 to 21, as accessibility guidelines define it.
double ContrastRatio(const QColor& a, const QColor& b);
