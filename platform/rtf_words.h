// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace rtf {

// Where text goes: the body or one of the page's headers and footers.
enum Story { Body, Header, Footer, FirstHeader, FirstFooter, StoryCount };

enum class Word {
    Character,
    Paragraph,
    PageBreak,
    ParagraphDefaults,
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    FontSize,
    Font,
    Colour,
    Align,
    Unicode,
    UnicodeSkip,
    CodePage,
    AnsiCodePage,
    DefaultFont,
    FontTable,
    ColourTable,
    SkipDestination,
    TextDestination,
    StoryDestination,
    FontCharset,
    Red,
    Green,
    Blue,
    ParagraphLength,
    InTable,
    NestingLevel,
    Cell,
    Row,
    RowDefaults,
    CellRight,
    BorderSide,
    BorderStyle,
    BorderNone,
    BorderWidth,
    BorderColour,
    Picture,
    PictureFormat,
    PictureLength,
    Shape,
    ShapeProperty,
    ShapePropertyName,
    ShapePropertyValue,
    ShapeBound,
    PageLength,
    TitlePage,
    Shade,       // a paragraph's, a character's or a cell's: value is ShadeWhat + ShadeOf * 3
    Highlight,   // a character's highlight, a colour table entry
    TabPosition, // \tx: a tab stop of the kind and leader given before it
    TabKind,     // \tqr, \tqc, \tqdec
    TabLeader,   // \tldot, ...
    BarTab,      // \tb: no stop for text
    DefaultTab,  // \deftab
    ListText,    // the number or bullet a list paragraph starts with
    Stylesheet,
    StyleNumber, // \s: a paragraph style; others (\cs, \ds, \ts) are not the body's
    OtherStyle,
    Field,
    FieldInstruction,
    FieldResult,
    PageNumber, // \chpgn
};

enum ShadeWhat { ShadeBackground, ShadePattern, ShadePercent };
enum ShadeOf { ParagraphShade, CharacterShade, CellShade };
enum TabKind { LeftTab, RightTab, CentreTab, DecimalTab };

enum ParagraphLength { LeftIndent, RightIndent, FirstIndent, SpaceBefore, SpaceAfter };
enum PictureFormat { NoPicture, Png, Jpeg, Unshown };
enum PictureLength { PicWidth, PicHeight, GoalWidth, GoalHeight, ScaleX, ScaleY };
enum ShapeBound { ShapeLeft, ShapeTop, ShapeRight, ShapeBottom };
enum PageLength {
    PaperWidth,
    PaperHeight,
    MarginLeft,
    MarginRight,
    MarginTop,
    MarginBottom,
    HeaderY,
    FooterY,
    PageLengthCount,
};
// Borders of a cell's sides, then of a row's outer sides and its inner lines.
enum BorderSide {
    CellTop,
    CellLeft,
    CellBottom,
    CellRight,
    RowTop,
    RowLeft,
    RowBottom,
    RowRight,
    RowInnerH,
    RowInnerV,
    ParagraphBorder,
};

struct WordInfo {
    Word word;
    int value = 0;   // the character, alignment, code page, story or length the word stands for
    int section = 0; // page lengths: 1 for a section's own, which go before the document's
};

// After \* a group is read only when its first word is a destination known here.
bool IsDestination(Word word);
const WordInfo* FindWord(std::string_view name);

} // namespace rtf
