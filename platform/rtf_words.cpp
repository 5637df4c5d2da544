// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf_words.h"

#include <QChar>
#include <Qt>

#include <iterator>
#include <unordered_map>
#include <utility>

namespace rtf {

namespace {

// Maps the names of RTF control words to what a reader should do with them, so that many spellings
// share one kind. FindWord looks a name up in an index built from this table, and the kind it
// gives can then go to IsDestination. The value's meaning depends on the kind: a character for
// Character, a slot for ParagraphLength, two packed choices for Shade. For clshdng that is
// ShadePercent + CellShade * 3 = 2 + 2 * 3 = 8, which 8 % 3 and 8 / 3 take apart again. Keep names
// unique, as which of two equal ones the index would keep is unspecified.
constexpr std::pair<std::string_view, WordInfo> Words[] = {
    {"par", {Word::Paragraph}},
    {"sect", {Word::Paragraph}},
    {"page", {Word::PageBreak}},
    {"row", {Word::Row}},
    {"line", {Word::Character, QChar::LineSeparator}},
    {"tab", {Word::Character, '\t'}},
    {"cell", {Word::Cell}},
    {"emdash", {Word::Character, 0x2014}},
    {"endash", {Word::Character, 0x2013}},
    {"emspace", {Word::Character, 0x2003}},
    {"enspace", {Word::Character, 0x2002}},
    {"bullet", {Word::Character, 0x2022}},
    {"lquote", {Word::Character, 0x2018}},
    {"rquote", {Word::Character, 0x2019}},
    {"ldblquote", {Word::Character, 0x201C}},
    {"rdblquote", {Word::Character, 0x201D}},
    {"pard", {Word::ParagraphDefaults}},
    {"plain", {Word::Plain}},
    {"b", {Word::Bold}},
    {"i", {Word::Italic}},
    {"ul", {Word::Underline}},
    {"uld", {Word::Underline}},
    {"uldash", {Word::Underline}},
    {"uldb", {Word::Underline}},
    {"ulth", {Word::Underline}},
    {"ulw", {Word::Underline}},
    {"ulwave", {Word::Underline}},
    {"ulnone", {Word::UnderlineNone}},
    {"fs", {Word::FontSize}},
    {"f", {Word::Font}},
    {"cf", {Word::Colour}},
    {"ql", {Word::Align, Qt::AlignLeft}},
    {"qc", {Word::Align, Qt::AlignHCenter}},
    {"qr", {Word::Align, Qt::AlignRight}},
    {"qj", {Word::Align, Qt::AlignJustify}},
    {"li", {Word::ParagraphLength, LeftIndent}},
    {"lin", {Word::ParagraphLength, LeftIndent}},
    {"ri", {Word::ParagraphLength, RightIndent}},
    {"rin", {Word::ParagraphLength, RightIndent}},
    {"fi", {Word::ParagraphLength, FirstIndent}},
    {"sb", {Word::ParagraphLength, SpaceBefore}},
    {"sa", {Word::ParagraphLength, SpaceAfter}},
    {"intbl", {Word::InTable}},
    {"itap", {Word::NestingLevel}},
    {"trowd", {Word::RowDefaults}},
    {"cellx", {Word::CellRight}},
    {"clbrdrt", {Word::BorderSide, CellTop}},
    {"clbrdrl", {Word::BorderSide, CellLeft}},
    {"clbrdrb", {Word::BorderSide, CellBottom}},
    {"clbrdrr", {Word::BorderSide, CellRight}},
    {"trbrdrt", {Word::BorderSide, RowTop}},
    {"trbrdrl", {Word::BorderSide, RowLeft}},
    {"trbrdrb", {Word::BorderSide, RowBottom}},
    {"trbrdrr", {Word::BorderSide, RowRight}},
    {"trbrdrh", {Word::BorderSide, RowInnerH}},
    {"trbrdrv", {Word::BorderSide, RowInnerV}},
    {"brdrt", {Word::BorderSide, ParagraphBorder}},
    {"brdrl", {Word::BorderSide, ParagraphBorder}},
    {"brdrb", {Word::BorderSide, ParagraphBorder}},
    {"brdrr", {Word::BorderSide, ParagraphBorder}},
    {"box", {Word::BorderSide, ParagraphBorder}},
    {"brdrs", {Word::BorderStyle}},
    {"brdrth", {Word::BorderStyle}},
    {"brdrdb", {Word::BorderStyle}},
    {"brdrdot", {Word::BorderStyle}},
    {"brdrdash", {Word::BorderStyle}},
    {"brdrhair", {Word::BorderStyle}},
    {"brdrsh", {Word::BorderStyle}},
    {"brdrnone", {Word::BorderNone}},
    {"brdrw", {Word::BorderWidth}},
    {"brdrcf", {Word::BorderColour}},
    {"pict", {Word::Picture}},
    {"pngblip", {Word::PictureFormat, Png}},
    {"jpegblip", {Word::PictureFormat, Jpeg}},
    {"wmetafile", {Word::PictureFormat, Unshown}},
    {"emfblip", {Word::PictureFormat, Unshown}},
    {"macpict", {Word::PictureFormat, Unshown}},
    {"pmmetafile", {Word::PictureFormat, Unshown}},
    {"dibitmap", {Word::PictureFormat, Unshown}},
    {"wbitmap", {Word::PictureFormat, Unshown}},
    {"picw", {Word::PictureLength, PicWidth}},
    {"pich", {Word::PictureLength, PicHeight}},
    {"picwgoal", {Word::PictureLength, GoalWidth}},
    {"pichgoal", {Word::PictureLength, GoalHeight}},
    {"picscalex", {Word::PictureLength, ScaleX}},
    {"picscaley", {Word::PictureLength, ScaleY}},
    {"shp", {Word::Shape}},
    {"shpinst", {Word::TextDestination}},
    {"shptxt", {Word::TextDestination}},
    {"shppict", {Word::TextDestination}},
    {"sp", {Word::ShapeProperty}},
    {"sn", {Word::ShapePropertyName}},
    {"sv", {Word::ShapePropertyValue}},
    {"shpleft", {Word::ShapeBound, ShapeLeft}},
    {"shptop", {Word::ShapeBound, ShapeTop}},
    {"shpright", {Word::ShapeBound, ShapeRight}},
    {"shpbottom", {Word::ShapeBound, ShapeBottom}},
    {"listtext", {Word::ListText}},
    {"pntext", {Word::ListText}},
    {"header", {Word::StoryDestination, Header}},
    {"headerl", {Word::StoryDestination, Header}},
    {"headerr", {Word::StoryDestination, Header}},
    {"headerf", {Word::StoryDestination, FirstHeader}},
    {"footer", {Word::StoryDestination, Footer}},
    {"footerl", {Word::StoryDestination, Footer}},
    {"footerr", {Word::StoryDestination, Footer}},
    {"footerf", {Word::StoryDestination, FirstFooter}},
    {"titlepg", {Word::TitlePage}},
    {"paperw", {Word::PageLength, PaperWidth}},
    {"paperh", {Word::PageLength, PaperHeight}},
    {"margl", {Word::PageLength, MarginLeft}},
    {"margr", {Word::PageLength, MarginRight}},
    {"margt", {Word::PageLength, MarginTop}},
    {"margb", {Word::PageLength, MarginBottom}},
    {"pgwsxn", {Word::PageLength, PaperWidth, 1}},
    {"pghsxn", {Word::PageLength, PaperHeight, 1}},
    {"marglsxn", {Word::PageLength, MarginLeft, 1}},
    {"margrsxn", {Word::PageLength, MarginRight, 1}},
    {"margtsxn", {Word::PageLength, MarginTop, 1}},
    {"margbsxn", {Word::PageLength, MarginBottom, 1}},
    {"headery", {Word::PageLength, HeaderY, 1}},
    {"footery", {Word::PageLength, FooterY, 1}},
    {"u", {Word::Unicode}},
    {"uc", {Word::UnicodeSkip}},
    {"ansi", {Word::CodePage, 1252}},
    {"mac", {Word::CodePage, 10000}},
    {"pc", {Word::CodePage, 437}},
    {"pca", {Word::CodePage, 850}},
    {"ansicpg", {Word::AnsiCodePage}},
    {"deff", {Word::DefaultFont}},
    {"fonttbl", {Word::FontTable}},
    {"colortbl", {Word::ColourTable}},
    {"fcharset", {Word::FontCharset}},
    {"red", {Word::Red}},
    {"green", {Word::Green}},
    {"blue", {Word::Blue}},
    {"stylesheet", {Word::Stylesheet}},
    {"info", {Word::SkipDestination}},
    {"object", {Word::SkipDestination}},
    {"nonshppict", {Word::SkipDestination}},
    {"shprslt", {Word::SkipDestination}},
    {"pn", {Word::SkipDestination}},
    {"field", {Word::Field}},
    {"fldinst", {Word::FieldInstruction}},
    {"fldrslt", {Word::FieldResult}},
    {"chpgn", {Word::PageNumber}},
    {"s", {Word::StyleNumber}},
    {"cs", {Word::OtherStyle}},
    {"ds", {Word::OtherStyle}},
    {"ts", {Word::OtherStyle}},
    {"cbpat", {Word::Shade, ShadeBackground + ParagraphShade * 3}},
    {"cfpat", {Word::Shade, ShadePattern + ParagraphShade * 3}},
    {"shading", {Word::Shade, ShadePercent + ParagraphShade * 3}},
    {"chcbpat", {Word::Shade, ShadeBackground + CharacterShade * 3}},
    {"chcfpat", {Word::Shade, ShadePattern + CharacterShade * 3}},
    {"chshdng", {Word::Shade, ShadePercent + CharacterShade * 3}},
    {"clcbpat", {Word::Shade, ShadeBackground + CellShade * 3}},
    {"clcfpat", {Word::Shade, ShadePattern + CellShade * 3}},
    {"clshdng", {Word::Shade, ShadePercent + CellShade * 3}},
    {"highlight", {Word::Highlight}},
    {"tx", {Word::TabPosition}},
    {"tqr", {Word::TabKind, RightTab}},
    {"tqc", {Word::TabKind, CentreTab}},
    {"tqdec", {Word::TabKind, DecimalTab}},
    {"tldot", {Word::TabLeader, '.'}},
    {"tlmdot", {Word::TabLeader, 0x00B7}},
    {"tlhyph", {Word::TabLeader, '-'}},
    {"tlul", {Word::TabLeader, '_'}},
    {"tlth", {Word::TabLeader, '_'}},
    {"tleq", {Word::TabLeader, '='}},
    {"tb", {Word::BarTab}},
    {"deftab", {Word::DefaultTab}},
    {"footnote", {Word::SkipDestination}},
    {"listtable", {Word::SkipDestination}},
    {"listoverridetable", {Word::SkipDestination}},
    {"revtbl", {Word::SkipDestination}},
    {"rsidtbl", {Word::SkipDestination}},
    {"filetbl", {Word::SkipDestination}},
    {"generator", {Word::SkipDestination}},
    {"themedata", {Word::SkipDestination}},
    {"colorschememapping", {Word::SkipDestination}},
    {"latentstyles", {Word::SkipDestination}},
    {"datastore", {Word::SkipDestination}},
    {"xmlnstbl", {Word::SkipDestination}},
};

} // namespace

// Judges the kind, not the name, so a name new to the table is covered once its entry uses one of
// the kinds below. A name must first be found by FindWord: "shppict" gives TextDestination and so
// true, "b" gives Bold and so false. A name the table lacks has no kind to pass in, so the caller
// has to deal with it before coming here.
bool IsDestination(Word word) {
    switch (word) {
    case Word::FontTable:
    case Word::ColourTable:
    // True here says only that the name is known as a destination, not that its content is text to
    // show. Names as different as "info", "footnote" and "themedata" share this kind, so a caller
    // that must tell them from TextDestination has to look at the kind itself.
    case Word::SkipDestination:
    case Word::TextDestination:
    case Word::ListText:
    case Word::Stylesheet:
    case Word::Field:
    case Word::FieldInstruction:
    case Word::FieldResult:
    // One kind serves all headers and footers; which story is meant stands in the entry's value,
    // which this function does not see. "headerl" and "headerr" both carry Header, while "headerf"
    // carries FirstHeader.
    case Word::StoryDestination:
    // Only the word that opens the picture counts. Those that describe it, such as "pngblip" or
    // "picwgoal", have kinds of their own and fall to the default.
    case Word::Picture:
    case Word::Shape:
    case Word::ShapeProperty:
    case Word::ShapePropertyName:
    case Word::ShapePropertyValue:
        return true;
    // Formatting, characters, lengths and table words end up here. So does a kind newly added to
    // Word, and with a default present compilers do not usually warn about the missing case: a new
    // destination kind must be added above by hand.
    default:
        return false;
    }
}

// Expects the bare name as the tokenizer cuts it, without backslash or parameter: \li720 is looked
// up as "li", and the 720 stays in the token while the entry's value tells that the left indent is
// meant. The match is exact and case-sensitive, so "PAR" is not "par". The result is null for a
// name the table lacks.
const WordInfo* FindWord(std::string_view name) {
    // Built once, on the first call, which the language makes safe even when threads race for it;
    // after that it is only read. The keys are views of string literals, which live as long as the
    // program, so no name is copied. An entry whose name came from a temporary string would leave
    // a dangling key.
    static const std::unordered_map<std::string_view, WordInfo> index(std::begin(Words),
                                                                      std::end(Words));
    const auto found = index.find(name);
    // The pointer leads into the index, not into the table. As the index never changes after it is
    // built, the pointer stays good across later calls, and callers may keep it without owning it.
    return found == index.end() ? nullptr : &found->second;
}

} // namespace rtf
