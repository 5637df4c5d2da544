// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf_builder.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <algorithm>

namespace rtf {

// Turns formatting words into changes of the current State, and a State into Qt's character and
// block formats. ApplyFormatting flushes pending text before it touches the state, so text already
// read keeps the format it was read under. Colours and fonts are held as table numbers and looked
// up only when CharFormat or BlockFormat runs. Lengths stay in twips until then and are scaled by
// UnitsPerTwip. Parameters are clamped as they are stored, so the later steps can rely on their
// ranges.
void DocumentBuilder::ApplyFormatting(const WordInfo& info, bool hasParameter, int parameter) {
    if (!FormattingAllowed())
        return;
    Flush();
    State& s = CurrentState();
    // A switch word without a parameter, or with any but 0, turns the property on; only an
    // explicit 0 turns it off.
    const bool on = !hasParameter || parameter != 0;
    switch (info.word) {
    case Word::ParagraphDefaults:
        // Only paragraph properties go back to their defaults; bold, font, colour and the like are
        // left to Plain.
        s.alignment = Qt::AlignLeft;
        s.leftIndent = s.rightIndent = s.firstIndent = s.spaceBefore = s.spaceAfter = 0;
        s.inTable = false;
        s.paragraphShade = Shade();
        s.tabCount = 0;
        s.nextTab = TabStop();
        s.style = 0;
        break;
    case Word::Plain: {
        // The values come from a fresh State, so a change to its initial values is followed here.
        // Paragraph settings and unicodeSkip are left alone.
        const State defaults;
        s.bold = defaults.bold;
        s.italic = defaults.italic;
        s.underline = defaults.underline;
        s.halfPoints = defaults.halfPoints;
        s.font = defaults.font;
        s.colour = defaults.colour;
        s.characterShade = defaults.characterShade;
        s.highlight = defaults.highlight;
        break;
    }
    case Word::Shade:
        ApplyShade(s, info.value, hasParameter, parameter);
        break;
    case Word::Highlight:
        // Negative numbers become 0, which the colour table answers with an invalid colour,
        // meaning none.
        s.highlight = hasParameter ? std::max(parameter, 0) : 0;
        break;
    case Word::TabKind:
        // Kind and leader wait in nextTab until TabPosition completes the stop, so they must come
        // before it.
        s.nextTab.kind = static_cast<TabKind>(info.value);
        break;
    case Word::TabLeader:
        s.nextTab.leader = static_cast<char16_t>(info.value);
        break;
    case Word::TabPosition:
        AddTab(s, parameter);
        break;
    case Word::BarTab:
        // A bar tab adds no stop; it only discards the kind and leader gathered so far.
        s.nextTab = TabStop();
        break;
    case Word::StyleNumber:
        s.style = std::max(parameter, 0);
        break;
    case Word::OtherStyle:
        s.paragraphStyle = false;
        break;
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
        // The word's value is an index into this list, so its order must match the enumerators.
        // Only the first-line indent may be negative, which makes a hanging indent; the other
        // lengths stop at 0.
        int* const fields[] = {&s.leftIndent, &s.rightIndent, &s.firstIndent, &s.spaceBefore,
                               &s.spaceAfter};
        *fields[info.value] = info.value == FirstIndent ? length : std::max(length, 0);
        break;
    }
    case Word::InTable:
        s.inTable = true;
        break;
    case Word::NestingLevel:
        // Level 0 takes the paragraph out of the table, after which WritingCursor leaves it.
        s.inTable = parameter > 0;
        break;
    default:
        break;
    }
}

const Font* DocumentBuilder::FontOf(const State& s) const {
    // A negative number means no font was chosen and selects the default one. The result is null
    // when the table has no such entry, so callers must check it.
    return fonts.Find(s.font >= 0 ? s.font : defaultFont);
}

// A pattern's share of its colour over the background, as a word processor mixes them on screen.
QColor DocumentBuilder::ShadeColour(const Shade& shade) const {
    const QColor background = colours.At(shade.background);
    // With no pattern the background alone counts, and it may be invalid, which callers take as no
    // shading.
    if (shade.percent <= 0)
        return background;
    const QColor under = background.isValid() ? background : QColor(Qt::white);
    const QColor patternColour = colours.At(shade.pattern);
    const QColor over = patternColour.isValid() ? patternColour : QColor(Qt::black);
    const double share = std::min(shade.percent, 10000) / 10000.0;
    // Black at 2500, a quarter, over white gives 255 + (0 - 255) * 0.25 = 191.25, so each channel
    // is 191.
    const auto mix = [share](int a, int b) { return qRound(a + (b - a) * share); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                  mix(under.blue(), over.blue()));
}

void DocumentBuilder::ApplyShade(State& s, int value, bool hasParameter, int parameter) {
    // One value holds both the target and the part: divided by 3 it picks from this list, and the
    // remainder picks the part. So 7 means the cell's shade, part 1. The cell's shade belongs to
    // the row being defined, not to the state.
    Shade* const shades[] = {&s.paragraphShade, &s.characterShade, &cell.shade};
    Shade& shade = *shades[value / 3];
    const int given = hasParameter ? std::max(parameter, 0) : 0;
    switch (value % 3) {
    case ShadeBackground:
        shade.background = given;
        break;
    case ShadePattern:
        shade.pattern = given;
        break;
    default:
        shade.percent = std::min(given, 10000);
        break;
    }
}

void DocumentBuilder::AddTab(State& s, int position) {
    if (s.tabCount < MaxTabs) {
        TabStop tab = s.nextTab;
        tab.position = std::clamp(position, 0, MaxPictureTwips);
        s.tabs[s.tabCount++] = tab;
    }
    // The pending stop is reset even when the list is full, so a dropped stop's kind and leader
    // don't pass to the next one.
    s.nextTab = TabStop();
}

QTextCharFormat DocumentBuilder::CharFormat(const State& s) const {
    QTextCharFormat format;
    format.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(s.italic);
    format.setFontUnderline(s.underline);
    // Sizes are counted in half points, so 21 gives 10.5 points.
    format.setFontPointSize(s.halfPoints / 2.0);
    // A symbol font's bullets are read as characters of their own, shown in any font.
    if (const Font* font = FontOf(s);
        font && !font->family.isEmpty() && CodePageOfCharset(font->charset, 0) != SymbolCodePage)
        format.setFontFamilies(QStringList{font->family});
    if (const QColor colour = colours.At(s.colour); colour.isValid())
        format.setForeground(colour);
    // Character shading takes precedence; the highlight is used only where there is no shading.
    const QColor highlight = colours.At(s.highlight);
    if (const QColor shade = ShadeColour(s.characterShade); shade.isValid())
        format.setBackground(shade);
    else if (highlight.isValid())
        format.setBackground(highlight);
    return format;
}

// A paragraph keeps the page break it begins with.
QTextBlockFormat DocumentBuilder::BlockFormat(const QTextCursor& cursor) const {
    QTextBlockFormat format = BlockFormat();
    // The state knows nothing of page breaks, so the policy is copied from the block the cursor is
    // in.
    format.setPageBreakPolicy(cursor.blockFormat().pageBreakPolicy());
    return format;
}

QTextBlockFormat DocumentBuilder::BlockFormat(const State& s) const {
    QTextBlockFormat format;
    format.setAlignment(s.alignment);
    // Lengths of 0 are left unset rather than written as explicit zero margins.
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
    if (const QColor shade = ShadeColour(s.paragraphShade); shade.isValid())
        format.setBackground(shade);
    // A word processor measures tab stops from the margin, the layout from where the first line
    // starts. A hanging first line's tab goes to the indent where no stop comes before it.
    const int lineStart = s.leftIndent + s.firstIndent;
    QList<QTextOption::Tab> tabs;
    QString leaders;
    // Looks for a stop after the start of the first line and no further than the indent. When
    // there is none, the stop added below comes before all the others kept, so it is the first one
    // reached.
    const auto stopBeforeIndent = [&] {
        for (int i = 0; i < s.tabCount; ++i)
            if (s.tabs[i].position > lineStart && s.tabs[i].position <= s.leftIndent)
                return true;
        return false;
    };
    if (s.firstIndent < 0 && !stopBeforeIndent()) {
        tabs << QTextOption::Tab(-s.firstIndent * UnitsPerTwip(), QTextOption::LeftTab);
        // The leaders hold one character for each entry of tabs, at the same index. Whatever adds
        // a stop must add a leader too, a null one if it has none.
        leaders += QChar(0);
    }
    for (int i = 0; i < s.tabCount; ++i) {
        const TabStop& tab = s.tabs[i];
        if (tab.position <= lineStart)
            continue;
        // Indexed by the tab's kind, so the order must follow the TabKind enumerators.
        constexpr QTextOption::TabType types[] = {QTextOption::LeftTab, QTextOption::RightTab,
                                                  QTextOption::CenterTab,
                                                  QTextOption::DelimiterTab};
        tabs << QTextOption::Tab((tab.position - lineStart) * UnitsPerTwip(), types[tab.kind],
                                 tab.kind == DecimalTab ? QChar(u'.') : QChar());
        leaders += QChar(tab.leader);
    }
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    // The property is set only if at least one stop has a real leader; a string of nulls alone is
    // dropped.
    if (leaders.contains(QRegularExpression(QStringLiteral("[^\\x{0}]"))))
        format.setProperty(RtfTabLeaders, leaders);
    return format;
}

} // namespace rtf
