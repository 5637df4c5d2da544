// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wrappedlabel.h"

#include <QEvent>
#include <QTimer>

#include <cmath>

namespace {

double Luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// A red that stands out from the ground by more than 4.5:1: darker on a light ground, lighter on
// a dark one, as far as it takes.
QColor WarningColour(const QColor& ground) {
    constexpr double wanted = 4.6;
    const bool lightGround = Luminance(ground) > 0.18;
    double lightness = lightGround ? 0.40 : 0.70;
    QColor colour;
    for (int step = 0; step < 50; ++step) {
        colour = QColor::fromHslF(0.0, 0.9, lightness);
        if (ContrastRatio(colour, ground) >= wanted)
            return colour;
        lightness += lightGround ? -0.02 : 0.02;
        lightness = std::clamp(lightness, 0.0, 1.0);
    }
    return lightGround ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TWrappedLabel::TWrappedLabel(QWidget* parent) : QLabel(parent), TControl(this) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

void TWrappedLabel::Loaded() {
    TControl::Loaded();
    warning = property("Warning").toBool();
    whole = text();
    Colour();
    Fit();
}

void TWrappedLabel::SetCaption(const std::string& caption, bool announce) {
    const QString next = ToQString(caption);
    if (next == whole)
        return;
    whole = next;
    Fit();
    setAccessibleDescription(whole);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    UpdateAccessibility(described);
    // Once the handler that set it is done, so that what it announced (a new dose) does not cut
    // the warning short; only the latest of several is said.
    toBeSaid = warning && announce && !whole.isEmpty();
    if (!toBeSaid || announcing)
        return;
    announcing = true;
    QTimer::singleShot(0, this, [this] {
        announcing = false;
        if (toBeSaid)
            Announce(this, FromQString(whole));
        toBeSaid = false;
    });
}

QSize TWrappedLabel::sizeHint() const {
    // Its room is what the form gave it; the text is fitted into that.
    return size();
}

void TWrappedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void TWrappedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        Colour();
    if (event->type() == QEvent::FontChange)
        Fit();
}

void TWrappedLabel::Fit() {
    const auto fits = [this](const QString& text) {
        return QLabel::heightForWidth(width()) <= height() || text.isEmpty();
    };
    setText(whole);
    if (fits(whole)) {
        setToolTip(QString());
        return;
    }
    // The longest beginning that fits with an ellipsis after it.
    qsizetype low = 0;
    qsizetype high = whole.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        setText(whole.left(middle).trimmed() + QChar(0x2026));
        if (fits(text()))
            low = middle;
        else
            high = middle - 1;
    }
    setText(whole.left(low).trimmed() + QChar(0x2026));
    setToolTip(whole);
}

void TWrappedLabel::Colour() {
    if (!warning || colouring)
        return;
    colouring = true;
    QPalette colours = palette();
    const QColor ground = colours.color(QPalette::Active, QPalette::Window);
    const QColor colour = WarningColour(ground);
    colours.setColor(QPalette::Active, QPalette::WindowText, colour);
    colours.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    setPalette(colours);
    colouring = false;
}
