// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/rtf.h"
#include "platform/rtf_tables.h"
#include "platform/rtf_tokenizer.h"
#include "platform/rtf_words.h"

#include <QList>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextLength>

#include <array>
#include <string_view>
#include <vector>

class QAbstractTextDocumentLayout;
class QTextTable;

namespace rtf {

// Deeper groups are read with the formatting of the deepest kept level: their formatting
// words are ignored, while their text, breaks and skipped destinations still count. The
// memory used is the same however deep the input goes.
constexpr int MaxDepth = 100;
constexpr int DefaultHalfPoints = 24;
constexpr int MaxHalfPoints = 3276;
constexpr int MaxUnicodeSkip = 255;

enum class Destination {
    Text,
    FontTable,
    ColourTable,
    Skip,
    Picture,
    ShapeProperty, // a shape's property group: only its name and value count
    PropertyName,
    ShapePicture, // the value of a shape's picture property: the picture and nothing else
    Stylesheet,
    FieldInstruction,
    FieldResult, // a field's stored result where the field is worked out when printed
};

// A background: a colour, or a pattern colour laid over it in hundredths of a percent.
struct Shade {
    int background = 0;
    int pattern = 0;
    int percent = 0;
};

struct TabStop {
    int position = 0; // twips from the left margin
    TabKind kind = LeftTab;
    char16_t leader = 0;
};
constexpr int MaxTabs = 32;

struct State {
    Destination destination = Destination::Text;
    Story story = Body;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = DefaultHalfPoints;
    int font = -1; // the document's default font
    int colour = 0;
    int unicodeSkip = 1;
    Qt::Alignment alignment = Qt::AlignLeft;
    // Paragraph lengths in twips.
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    bool inTable = false;
    Shade paragraphShade;
    Shade characterShade;
    int highlight = 0;
    std::array<TabStop, MaxTabs> tabs = {};
    int tabCount = 0;
    TabStop nextTab; // the kind and leader given for the next \tx
    bool listText = false;
    int style = 0;
    bool paragraphStyle = true;
};

constexpr int MaxColumns = 63;
constexpr int MaxPictureTwips = 31680; // 22 inches: larger than any paper
// Rows may be written far wider than the paper (as relative widths), to be fitted to it.
constexpr int MaxRowTwips = 131072;
constexpr int MaxPercent = 1000;
constexpr int DefaultBorderTwips = 10;
constexpr double CellPaddingTwips = 60;
constexpr int BlankObject = QTextFormat::UserObject + 1;
constexpr int FieldObject = RtfFieldObject;
constexpr int FieldKindProperty = QTextFormat::UserProperty + 2;
constexpr int FieldPictureProperty = QTextFormat::UserProperty + 3;
constexpr int FieldStoredProperty = QTextFormat::UserProperty + 4;
constexpr int MaxFieldInstruction = 256;
// Reading stops after this many paragraphs and cells: a document that long is no template, and
// the rest would only cost time.
constexpr int MaxBuiltParagraphs = 10'000;
// Pictures are decoded while the template is read: beyond these the rest keep their place blank,
// and the template is refused for printing.
constexpr qint64 MaxPicturePixels = 25'000'000;
constexpr qint64 MaxAllPicturePixels = 60'000'000;

enum FieldKind { NoField, PageField, PagesField, DateField, TimeField };

// A field being read: the group it opened, its instruction, and whether its value has gone in.
struct OpenField {
    int depth = 0;
    QByteArray instruction;
    FieldKind kind = NoField;
    QString picture;
    bool inserted = false;
};

void RegisterFieldObjects(QAbstractTextDocumentLayout& layout);

struct Border {
    bool shown = false;
    int width = DefaultBorderTwips;
    int colour = 0;
};

struct CellDefinition {
    int right = 0;
    std::array<Border, 4> sides; // top, left, bottom, right
    Shade shade;
};

struct Picture {
    PictureFormat format = NoPicture;
    std::array<int, 6> lengths = {0, 0, 0, 0, 100, 100};
    QByteArray data;
    int highNibble = -1;
};

// One of the documents written to, with where writing goes on and the table being filled.
struct Target {
    QTextDocument* document = nullptr;
    QTextCursor cursor;
    QTextTable* table = nullptr;
    int row = 0;
    int column = 0;
    bool rowOpen = false;
};

// The tokenizer's handler: keeps the group stack and the tables, and writes text to the document
// a run at a time.
class DocumentBuilder {
public:
    DocumentBuilder(QTextDocument& document, RtfPage& result);

    // The paragraph mark that ends a header or footer leaves no empty line below it.
    void Finish();
    bool Finished() const { return finished; }
    void OnGroupOpen();
    void OnGroupClose();
    void OnToken(Token token);

private:
    State& CurrentState() { return stack.back(); }
    Destination CurrentDestination() const;
    bool FormattingAllowed() const { return overflow == 0; }
    Target& CurrentTarget() { return targets[stack.back().story]; }
    static bool IsKnownDestination(std::string_view name);

    // A group marked \* whose first word is no destination known here is skipped whole.
    void SkipIfIgnorable();

    // After \uN the next items stand in for the character for readers without Unicode: each
    // token counts as one, except text, which counts byte by byte. Returns true when nothing of
    // the token is left.
    bool SkipFallback(Token& token);
    void Symbol(char c);
    void ControlWord(const Token& token);
    void ApplyFormatting(const WordInfo& info, bool hasParameter, int parameter);
    void ApplyTableEntry(Word word, int parameter);
    void StartDestination(Destination destination);

    // A header or footer is read once: a later section's does not replace the first one.
    void StartStory(Story story);
    void RowDefinition(Word word, int value, bool hasParameter, int parameter);
    void TextByte(unsigned char b, bool escaped = false);
    void PictureDigit(unsigned char b);

    // A picture takes the size the file gives it: its goal size, or its shape's, or its own at
    // the screen's resolution; then the scaling. One that cannot be shown keeps its place blank.
    void InsertPicture();
    void Character(char16_t c);
    void Unicode(int value);
    void Paragraph(bool newPage = false);

    // A cell's last paragraph ends with the cell, so a paragraph mark just before it (as
    // some writers put one) leaves no empty line.
    void Cell();
    void Row();

    // Where the next text goes: into the table's current cell while the paragraph is in a table,
    // else after the table.
    QTextCursor& WritingCursor();
    void EnterCell(Target& target);
    void LeaveTable(Target& target);
    static void DropSpareRows(Target& target);
    QTextTableFormat TableFormat(int columns) const;
    QList<QTextLength> ColumnWidths() const;
    void FormatRow(Target& target) const;
    const Font* FontOf(const State& s) const;
    QColor ShadeColour(const Shade& shade) const;
    QTextCharFormat CharFormat() const { return CharFormat(stack.back()); }
    QTextCharFormat CharFormat(const State& s) const;

    // A paragraph keeps the page break it begins with.
    QTextBlockFormat BlockFormat(const QTextCursor& cursor) const;
    QTextBlockFormat BlockFormat() const { return BlockFormat(stack.back()); }
    QTextBlockFormat BlockFormat(const State& s) const;
    void ApplyShade(State& s, int value, bool hasParameter, int parameter);
    void AddTab(State& s, int position);

    void StartField();
    void ParseInstruction(OpenField& field) const;
    void EndField();
    void StartFieldResult();
    // Puts in the object that shows the field's value when printed, where its stored result was.
    void InsertField(OpenField& field);
    void EndListText();
    void DecodePending();
    void Flush();
    std::array<Target, StoryCount> targets;
    std::vector<State> stack; // the bottom entry stands outside the outermost group
    RtfPage& page;
    std::array<std::array<int, 2>, PageLengthCount> pageLengths; // the document's, a section's
    int overflow = 0;                                            // groups open beyond MaxDepth
    int skipFrom = 0; // the overflow level where a skipped destination began
    bool finished = false;
    bool ignorable = false; // after \*, until the group's first word
    int fallbackLeft = 0;
    int codePage = 1252;
    int defaultFont = 0;
    FontTable fonts;
    ColourTable colours;
    QByteArray pendingBytes;
    QString pendingText;
    // The row being defined: its cells, the side a border word applies to, the row's borders.
    std::vector<CellDefinition> cells;
    CellDefinition cell;
    std::array<Border, 6> rowBorders = {};
    Border* border = nullptr;
    Picture picture;
    int pictures = 0;
    QByteArray propertyName;
    std::array<int, 4> shapeBounds = {};
    qint64 picturePixels = 0;
    std::vector<OpenField> fields;
    int stylesheetDepth = 0;
    bool bodyStyleFound = false;
    State bodyStyle;
    bool listWritten = false; // text of the list text being read has gone into the document
    int built = 0;            // paragraphs and cells
    bool Built();             // counts one more; false, and reading stops, past the bound
};

} // namespace rtf
