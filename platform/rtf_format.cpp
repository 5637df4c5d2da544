// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf_builder.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <algorithm>

namespace rtf {

void DocumentBuilder::ApplyFormatting(const WordInfo& info, bool hasParameter, int parameter) {
    if (!FormattingAllowed())
        return;
    Flush();
    State& s = CurrentState();
    const bool on = !hasParameter || parameter != 0;
    switch (info.word) {
    case Word::ParagraphDefaults:
        s.alignment = Qt::AlignLeft;
        s.leftIndent = s.rightIndent = s.firstIndent = s.spaceBefore = s.spaceAfter = 0;
        s.inTable = false;
        break;
    case Word::Plain: {
        const State defaults;
        s.bold = defaults.bold;
        s.italic = defaults.italic;
        s.underline = defaults.underline;
        s.halfPoints = defaults.halfPoints;
        s.font = defaults.font;
        s.colour = defaults.colour;
        break;
    }
    case Word::Bold:
        s.bold = on;
        break;
    case Word::Italic:
        s.italic = on;
        break;
    case Word::Underline:
        s.underline = on;
        break;
    case Word::UnderlineNone:
        s.underline = false;
        break;
    case Word::FontSize:
        s.halfPoints =
            hasParameter && parameter > 0 ? std::min(parameter, MaxHalfPoints) : DefaultHalfPoints;
        break;
    case Word::Font:
        s.font = hasParameter ? std::max(parameter, 0) : 0;
        break;
    case Word::Colour:
        s.colour = hasParameter ? std::max(parameter, 0) : 0;
        break;
    case Word::Align:
        s.alignment = Qt::Alignment(info.value);
        break;
    case Word::UnicodeSkip:
        s.unicodeSkip = hasParameter ? std::clamp(parameter, 0, MaxUnicodeSkip) : 1;
        break;
    case Word::ParagraphLength: {
        const int length = std::clamp(parameter, -MaxPictureTwips, MaxPictureTwips);
        int* const fields[] = {&s.leftIndent, &s.rightIndent, &s.firstIndent, &s.spaceBefore,
                               &s.spaceAfter};
        *fields[info.value] = info.value == FirstIndent ? length : std::max(length, 0);
        break;
    }
    case Word::InTable:
        s.inTable = true;
        break;
    case Word::NestingLevel:
        s.inTable = parameter > 0;
        break;
    default:
        break;
    }
}

const Font* DocumentBuilder::CurrentFont() const {
    return fonts.Find(stack.back().font >= 0 ? stack.back().font : defaultFont);
}

QTextCharFormat DocumentBuilder::CharFormat() const {
    const State& s = stack.back();
    QTextCharFormat format;
    format.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(s.italic);
    format.setFontUnderline(s.underline);
    format.setFontPointSize(s.halfPoints / 2.0);
    // A symbol font's bullets are read as characters of their own, shown in any font.
    if (const Font* font = CurrentFont();
        font && !font->family.isEmpty() && CodePageOfCharset(font->charset, 0) != SymbolCodePage)
        format.setFontFamilies(QStringList{font->family});
    if (const QColor colour = colours.At(s.colour); colour.isValid())
        format.setForeground(colour);
    return format;
}

// A paragraph keeps the page break it begins with.
QTextBlockFormat DocumentBuilder::BlockFormat(const QTextCursor& cursor) const {
    QTextBlockFormat format = BlockFormat();
    format.setPageBreakPolicy(cursor.blockFormat().pageBreakPolicy());
    return format;
}

QTextBlockFormat DocumentBuilder::BlockFormat() const {
    const State& s = stack.back();
    QTextBlockFormat format;
    format.setAlignment(s.alignment);
    if (s.leftIndent != 0)
        format.setLeftMargin(s.leftIndent * UnitsPerTwip());
    if (s.rightIndent != 0)
        format.setRightMargin(s.rightIndent * UnitsPerTwip());
    if (s.firstIndent != 0)
        format.setTextIndent(s.firstIndent * UnitsPerTwip());
    if (s.spaceBefore != 0)
        format.setTopMargin(s.spaceBefore * UnitsPerTwip());
    if (s.spaceAfter != 0)
        format.setBottomMargin(s.spaceAfter * UnitsPerTwip());
    return format;
}

} // namespace rtf
