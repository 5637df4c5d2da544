// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf.h"

#include "platform/digits.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QScreen>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Deeper groups are read with the formatting of the deepest kept level: their formatting
// words are ignored, while their text, breaks and skipped destinations still count. The
// memory used is the same however deep the input goes.
constexpr int MaxDepth = 100;
constexpr long long MaxParameter = 1'000'000'000;
constexpr int MaxTableEntries = 4096;
constexpr int MaxFontNameBytes = 256;
constexpr int DefaultHalfPoints = 24;
constexpr int MaxHalfPoints = 3276;
constexpr int MaxUnicodeSkip = 255;
constexpr char16_t Undefined = 0xFFFD;

constexpr int SymbolCodePage = 42;
constexpr int MaxDecoders = 64;

// A symbol font's bytes are glyphs, not letters; lists use two of them as bullets.
QString DecodeSymbol(const QByteArray& bytes) {
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text)
        if (c.unicode() == 0xB7)
            c = QChar(0x2022);
        else if (c.unicode() == 0xA7)
            c = QChar(0x25AA);
    return text;
}

QStringDecoder* DecoderFor(int codePage) {
    static std::map<int, std::unique_ptr<QStringDecoder>> decoders;
    auto found = decoders.find(codePage);
    if (found == decoders.end()) {
        if (decoders.size() >= MaxDecoders)
            decoders.clear();
        auto decoder = std::make_unique<QStringDecoder>(
            QByteArray("windows-" + QByteArray::number(codePage)).constData(),
            QStringDecoder::Flag::Stateless);
        found = decoders.emplace(codePage, decoder->isValid() ? std::move(decoder) : nullptr).first;
    }
    return found->second.get();
}

// Code pages go through the system's converters; one that none knows falls back to
// Windows-1252, so Western text still reads. A byte a code page leaves unassigned shows as
// U+FFFD, never as an invisible control character.
QString Decode(const QByteArray& bytes, int codePage) {
    if (codePage == SymbolCodePage)
        return DecodeSymbol(bytes);
    if (codePage == 28591)
        return QString::fromLatin1(bytes);
    QString text;
    if (codePage == 65001) {
        text = QString::fromUtf8(bytes);
    } else {
        QStringDecoder* decoder = DecoderFor(codePage);
        if (!decoder)
            decoder = DecoderFor(1252);
        text = decoder ? decoder->decode(bytes) : QString::fromLatin1(bytes);
    }
    for (QChar& c : text)
        if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
            c = QChar(Undefined);
    return text;
}

int CodePageOfCharset(int charset, int documentCodePage) {
    switch (charset) {
    case 2:
        return SymbolCodePage;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default: // ANSI, default and symbol fonts follow the document
        return documentCodePage;
    }
}

// Characters that QTextDocument gives a structural meaning (frame marks, object
// placeholders) and unpaired surrogates must not come from a file.
QString Sanitised(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate() || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 ||
                 c == QChar::ObjectReplacementCharacter)
            text[i] = QChar(Undefined);
    }
    return text;
}

void ReadPlainText(const QByteArray& data, QTextDocument& document) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    if (utf8.hasError())
        text = Decode(data, 1252);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    document.setPlainText(Sanitised(text));
}

enum class Destination {
    Text,
    FontTable,
    ColourTable,
    Skip,
    Picture,
    ShapeProperty, // a shape's property group: only its name and value count
    PropertyName,
    ShapePicture, // the value of a shape's picture property: the picture and nothing else
};

// Where text goes: the body or one of the page's headers and footers.
enum Story { Body, Header, Footer, FirstHeader, FirstFooter, StoryCount };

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
};

struct Font {
    QString family;
    int charset = -1;
};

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
};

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
    {"listtext", {Word::TextDestination}},
    {"pntext", {Word::TextDestination}},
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
    {"stylesheet", {Word::SkipDestination}},
    {"info", {Word::SkipDestination}},
    {"object", {Word::SkipDestination}},
    {"nonshppict", {Word::SkipDestination}},
    {"shprslt", {Word::SkipDestination}},
    {"pn", {Word::SkipDestination}},
    {"fldinst", {Word::SkipDestination}},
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

// After \* a group is read only when its first word is a destination known here.
bool IsDestination(Word word) {
    switch (word) {
    case Word::FontTable:
    case Word::ColourTable:
    case Word::SkipDestination:
    case Word::TextDestination:
    case Word::StoryDestination:
    case Word::Picture:
    case Word::Shape:
    case Word::ShapeProperty:
    case Word::ShapePropertyName:
    case Word::ShapePropertyValue:
        return true;
    default:
        return false;
    }
}

const WordInfo* FindWord(std::string_view name) {
    static const std::unordered_map<std::string_view, WordInfo> index(std::begin(Words),
                                                                      std::end(Words));
    const auto found = index.find(name);
    return found == index.end() ? nullptr : &found->second;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct Token {
    enum class Kind { Text, Word, Symbol, Byte, Binary };
    Kind kind;
    std::string_view text = {}; // Text: a run of plain bytes; Word: the name; Binary: the data
    bool hasParameter = false;
    int parameter = 0;
    char byte = 0; // Symbol: the character after the backslash; Byte: the value of \'hh
};

// Splits the data into groups and tokens for a handler with OnGroupOpen(), OnGroupClose(),
// OnToken(Token) and Finished(). It knows no word's meaning except \bin's: the raw data that
// follows may hold any byte, braces included. Line ends outside a control mean nothing and are
// dropped here.
template <typename Handler> class Tokenizer {
public:
    Tokenizer(std::string_view bytes, Handler& target) : data(bytes), handler(target) {}

    void Run() {
        while (pos < data.size() && !handler.Finished()) {
            const size_t start = pos++;
            switch (data[start]) {
            case '{':
                handler.OnGroupOpen();
                break;
            case '}':
                handler.OnGroupClose();
                break;
            case '\\':
                Control();
                break;
            case '\r':
            case '\n':
                break;
            default:
                Text(start);
                break;
            }
        }
    }

private:
    bool AtEnd() const { return pos >= data.size(); }

    void Text(size_t start) {
        pos = std::min(data.find_first_of("{}\\\r\n", start), data.size());
        handler.OnToken({Token::Kind::Text, data.substr(start, pos - start)});
    }

    void Control() {
        if (AtEnd())
            return;
        const char c = data[pos];
        if (IsLetter(c)) {
            ControlWord();
        } else if (c == '\'') {
            ++pos;
            EscapedByte();
        } else {
            ++pos;
            handler.OnToken({.kind = Token::Kind::Symbol, .byte = c});
        }
    }

    // An escape cut short yields no token at all.
    void EscapedByte() {
        int value = 0;
        int digits = 0;
        while (digits < 2 && !AtEnd() && HexValue(data[pos]) >= 0) {
            value = value * 16 + HexValue(data[pos++]);
            ++digits;
        }
        if (digits == 2)
            handler.OnToken({.kind = Token::Kind::Byte, .byte = static_cast<char>(value)});
    }

    void ControlWord() {
        const size_t start = pos;
        while (!AtEnd() && IsLetter(data[pos]))
            ++pos;
        Token token{Token::Kind::Word, data.substr(start, pos - start)};
        ReadParameter(token);
        if (!AtEnd() && data[pos] == ' ')
            ++pos;
        if (token.text == "bin") {
            const size_t length = token.hasParameter ? std::max(token.parameter, 0) : 0;
            token.text = data.substr(pos, std::min(length, data.size() - pos));
            pos += token.text.size();
            token.kind = Token::Kind::Binary;
        }
        handler.OnToken(token);
    }

    void ReadParameter(Token& token) {
        bool negative = false;
        if (pos + 1 < data.size() && data[pos] == '-' && IsDigit(data[pos + 1])) {
            negative = true;
            ++pos;
        }
        long long value = 0;
        while (!AtEnd() && IsDigit(data[pos])) {
            token.hasParameter = true;
            value = std::min(value * 10 + (data[pos++] - '0'), MaxParameter);
        }
        token.parameter = static_cast<int>(negative ? -value : value);
    }

    std::string_view data;
    size_t pos = 0;
    Handler& handler;
};

// An entry's name is complete at ';', at the next \f or at the end of its group; the bytes are
// decoded then, once its charset is known.
class FontTable {
public:
    void Select(int entry, int documentCodePage) {
        CommitNamed(documentCodePage);
        number = std::max(entry, 0);
        charset = -1;
    }
    void SetCharset(int value) { charset = value; }
    void AddNameByte(char b) {
        if (name.size() < MaxFontNameBytes)
            name.append(b);
    }
    void CommitNamed(int documentCodePage) {
        if (!name.isEmpty())
            Commit(documentCodePage);
    }
    void Commit(int documentCodePage) {
        if (number >= 0 && (fonts.size() < MaxTableEntries || fonts.count(number))) {
            const int codePage = CodePageOfCharset(charset, documentCodePage);
            fonts[number] = {Decode(name, codePage).trimmed(), charset};
        }
        name.clear();
    }
    const Font* Find(int entry) const {
        const auto found = fonts.find(entry);
        return found == fonts.end() ? nullptr : &found->second;
    }

private:
    std::map<int, Font> fonts;
    int number = -1;
    int charset = -1;
    QByteArray name;
};

class ColourTable {
public:
    void Set(Word component, int value) {
        const int level = std::clamp(value, 0, 255);
        if (component == Word::Red)
            red = level;
        else if (component == Word::Green)
            green = level;
        else if (component == Word::Blue)
            blue = level;
    }
    // An entry without components is the automatic colour.
    void Commit() {
        if (colours.size() < MaxTableEntries) {
            const bool given = red >= 0 || green >= 0 || blue >= 0;
            colours.push_back(
                given ? QColor(std::max(red, 0), std::max(green, 0), std::max(blue, 0)) : QColor());
        }
        red = green = blue = -1;
    }
    // Invalid for the automatic colour: index 0, an empty entry or an index past the table.
    QColor At(int index) const {
        return index > 0 && index < static_cast<int>(colours.size()) ? colours[index] : QColor();
    }

private:
    std::vector<QColor> colours;
    int red = -1;
    int green = -1;
    int blue = -1;
};

constexpr int MaxColumns = 63;
constexpr int MaxPictureTwips = 31680; // 22 inches: larger than any paper
constexpr int MaxPercent = 1000;
constexpr int DefaultBorderTwips = 10;
constexpr double CellPaddingTwips = 60;
constexpr int BlankObject = QTextFormat::UserObject + 1;

// A picture that cannot be shown here: its place, and nothing in it.
class BlankHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override {
        QSizeF size(format.doubleProperty(QTextFormat::ImageWidth),
                    format.doubleProperty(QTextFormat::ImageHeight));
        // As for images: lengths are screen units, scaled to a printer's resolution.
        if (const QPaintDevice* device = document->documentLayout()->paintDevice())
            size *= device->logicalDpiY() / (UnitsPerTwip() * 1440);
        return size;
    }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

struct Border {
    bool shown = false;
    int width = DefaultBorderTwips;
    int colour = 0;
};

struct CellDefinition {
    int right = 0;
    std::array<Border, 4> sides; // top, left, bottom, right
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
    DocumentBuilder(QTextDocument& document, RtfPage& result) : stack(1), page(result) {
        targets[Body].document = &document;
        targets[Body].cursor = QTextCursor(&document);
        targets[Body].cursor.beginEditBlock();
        pageLengths.fill({-1, -1});
    }

    // The paragraph mark that ends a header or footer leaves no empty line below it.
    void Finish() {
        Flush();
        targets[Body].cursor.endEditBlock();
        for (int story = Header; story < StoryCount; ++story) {
            if (!targets[story].document)
                continue;
            QTextCursor end(targets[story].document);
            end.movePosition(QTextCursor::End);
            const QTextBlock previous = end.block().previous();
            if (end.block().length() == 1 && previous.isValid() &&
                QTextCursor(previous).currentFrame() == end.currentFrame())
                end.deletePreviousChar();
        }
        int* const fields[] = {&page.paperWidth,  &page.paperHeight, &page.marginLeft,
                               &page.marginRight, &page.marginTop,   &page.marginBottom,
                               &page.headerY,     &page.footerY};
        for (int i = 0; i < PageLengthCount; ++i)
            *fields[i] = pageLengths[i][1] >= 0 ? pageLengths[i][1] : pageLengths[i][0];
    }

    bool Finished() const { return finished; }

    void OnGroupOpen() {
        SkipIfIgnorable();
        Flush();
        fallbackLeft = 0;
        if (overflow > 0 || static_cast<int>(stack.size()) > MaxDepth)
            ++overflow;
        else
            stack.push_back(stack.back());
    }

    void OnGroupClose() {
        SkipIfIgnorable();
        Flush();
        fallbackLeft = 0;
        if (overflow > 0) {
            if (skipFrom == overflow)
                skipFrom = 0;
            --overflow;
            return;
        }
        if (CurrentState().destination == Destination::FontTable)
            fonts.CommitNamed(codePage);
        const bool pictureEnds = stack.size() > 1 &&
                                 CurrentState().destination == Destination::Picture &&
                                 stack[stack.size() - 2].destination != Destination::Picture;
        if (stack.size() > 1)
            stack.pop_back();
        if (pictureEnds)
            InsertPicture();
        // Whatever follows the outermost group is not part of the document.
        finished = stack.size() == 1;
    }

    void OnToken(Token token) {
        if (SkipFallback(token))
            return;
        if (ignorable && !(token.kind == Token::Kind::Word && IsKnownDestination(token.text)))
            SkipIfIgnorable();
        ignorable = false;
        switch (token.kind) {
        case Token::Kind::Text:
            for (const char b : token.text)
                TextByte(static_cast<unsigned char>(b));
            break;
        case Token::Kind::Word:
            ControlWord(token);
            break;
        case Token::Kind::Symbol:
            Symbol(token.byte);
            break;
        case Token::Kind::Byte:
            TextByte(static_cast<unsigned char>(token.byte), true);
            break;
        case Token::Kind::Binary:
            if (CurrentDestination() == Destination::Picture)
                picture.data.append(token.text.data(), static_cast<qsizetype>(token.text.size()));
            break;
        }
    }

private:
    State& CurrentState() { return stack.back(); }
    Destination CurrentDestination() const {
        return skipFrom > 0 ? Destination::Skip : stack.back().destination;
    }
    bool FormattingAllowed() const { return overflow == 0; }
    Target& CurrentTarget() { return targets[stack.back().story]; }

    static bool IsKnownDestination(std::string_view name) {
        const WordInfo* info = FindWord(name);
        return info && IsDestination(info->word);
    }

    // A group marked \* whose first word is no destination known here is skipped whole.
    void SkipIfIgnorable() {
        if (ignorable) {
            ignorable = false;
            StartDestination(Destination::Skip);
        }
    }

    // After \uN the next items stand in for the character for readers without Unicode: each
    // token counts as one, except text, which counts byte by byte. Returns true when nothing of
    // the token is left.
    bool SkipFallback(Token& token) {
        if (fallbackLeft == 0)
            return false;
        if (token.kind != Token::Kind::Text) {
            --fallbackLeft;
            return true;
        }
        const size_t skipped = std::min(static_cast<size_t>(fallbackLeft), token.text.size());
        token.text.remove_prefix(skipped);
        fallbackLeft -= static_cast<int>(skipped);
        return token.text.empty();
    }

    void Symbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            TextByte(static_cast<unsigned char>(c), true);
            break;
        case '~':
            Character(QChar::Nbsp);
            break;
        case '-':
            Character(QChar::SoftHyphen);
            break;
        case '_':
            Character(0x2011);
            break;
        case '*':
            ignorable = true;
            break;
        case '\r':
        case '\n':
            Paragraph();
            break;
        default:
            break;
        }
    }

    void ControlWord(const Token& token) {
        const WordInfo* info = FindWord(token.text);
        if (!info)
            return;
        DecodePending();
        const int parameter = token.hasParameter ? token.parameter : 0;
        const Destination destination = CurrentDestination();
        switch (info->word) {
        case Word::Character:
            Character(info->value);
            break;
        case Word::Paragraph:
            Paragraph();
            break;
        case Word::PageBreak:
            Paragraph(true);
            break;
        case Word::Cell:
            Cell();
            break;
        case Word::Row:
            Row();
            break;
        case Word::Unicode:
            if (token.hasParameter)
                Unicode(token.parameter);
            break;
        case Word::CodePage:
            codePage = info->value;
            break;
        case Word::AnsiCodePage:
            if (token.hasParameter)
                codePage = token.parameter;
            break;
        case Word::DefaultFont:
            defaultFont = parameter;
            break;
        case Word::FontTable:
            StartDestination(Destination::FontTable);
            break;
        case Word::ColourTable:
            StartDestination(Destination::ColourTable);
            break;
        case Word::SkipDestination:
            StartDestination(Destination::Skip);
            break;
        case Word::TextDestination:
            break;
        case Word::Shape:
            shapeBounds = {};
            break;
        case Word::StoryDestination:
            StartStory(static_cast<Story>(info->value));
            break;
        case Word::Picture:
            if (destination == Destination::Text || destination == Destination::ShapePicture) {
                picture = Picture();
                StartDestination(Destination::Picture);
            } else {
                StartDestination(Destination::Skip);
            }
            break;
        case Word::ShapeProperty:
            propertyName.clear();
            StartDestination(destination == Destination::Text ? Destination::ShapeProperty
                                                              : Destination::Skip);
            break;
        case Word::ShapePropertyName:
            StartDestination(destination == Destination::ShapeProperty ? Destination::PropertyName
                                                                       : Destination::Skip);
            break;
        case Word::ShapePropertyValue:
            // Of a shape's properties only its picture is shown.
            StartDestination(destination == Destination::ShapeProperty && propertyName == "pib"
                                 ? Destination::ShapePicture
                                 : Destination::Skip);
            break;
        case Word::ShapeBound:
            if (destination == Destination::Text)
                shapeBounds[info->value] = parameter;
            break;
        case Word::PictureFormat:
            if (destination == Destination::Picture)
                picture.format = static_cast<PictureFormat>(info->value);
            break;
        case Word::PictureLength:
            if (destination == Destination::Picture)
                picture.lengths[info->value] = std::max(parameter, 0);
            break;
        case Word::PageLength:
            if (destination == Destination::Text && token.hasParameter)
                pageLengths[info->value][info->section] = std::max(parameter, 0);
            break;
        case Word::TitlePage:
            if (destination == Destination::Text)
                page.titlePage = !token.hasParameter || parameter != 0;
            break;
        case Word::RowDefaults:
        case Word::CellRight:
        case Word::BorderSide:
        case Word::BorderStyle:
        case Word::BorderNone:
        case Word::BorderWidth:
        case Word::BorderColour:
            if (destination == Destination::Text)
                RowDefinition(info->word, info->value, token.hasParameter, parameter);
            break;
        default:
            if (destination == Destination::Text)
                ApplyFormatting(*info, token.hasParameter, token.parameter);
            else
                ApplyTableEntry(info->word, parameter);
            break;
        }
    }

    void ApplyFormatting(const WordInfo& info, bool hasParameter, int parameter) {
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
            s.halfPoints = hasParameter && parameter > 0 ? std::min(parameter, MaxHalfPoints)
                                                         : DefaultHalfPoints;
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

    void ApplyTableEntry(Word word, int parameter) {
        if (CurrentDestination() == Destination::FontTable) {
            if (word == Word::Font)
                fonts.Select(parameter, codePage);
            else if (word == Word::FontCharset)
                fonts.SetCharset(parameter);
        } else if (CurrentDestination() == Destination::ColourTable) {
            colours.Set(word, parameter);
        }
    }

    void StartDestination(Destination destination) {
        Flush();
        if (overflow > 0) {
            if (skipFrom == 0)
                skipFrom = overflow;
        } else if (CurrentState().destination != Destination::Skip) {
            CurrentState().destination = destination;
        }
    }

    // A header or footer is read once: a later section's does not replace the first one.
    void StartStory(Story story) {
        if (CurrentDestination() != Destination::Text || overflow > 0 ||
            CurrentState().story != Body || targets[story].document) {
            StartDestination(Destination::Skip);
            return;
        }
        Flush();
        std::shared_ptr<QTextDocument>* const documents[] = {nullptr, &page.header, &page.footer,
                                                             &page.firstHeader, &page.firstFooter};
        *documents[story] = std::make_shared<QTextDocument>();
        QTextDocument& document = **documents[story];
        targets[story].document = &document;
        targets[story].cursor = QTextCursor(&document);
        State& s = CurrentState();
        s.story = story;
        s.inTable = false;
    }

    void RowDefinition(Word word, int value, bool hasParameter, int parameter) {
        switch (word) {
        case Word::RowDefaults:
            cells.clear();
            cell = CellDefinition();
            rowBorders = {};
            border = nullptr;
            break;
        case Word::CellRight:
            cell.right = std::clamp(parameter, 0, MaxPictureTwips);
            if (static_cast<int>(cells.size()) < MaxColumns)
                cells.push_back(cell);
            cell = CellDefinition();
            border = nullptr;
            break;
        case Word::BorderSide:
            border = value <= CellRight   ? &cell.sides[value]
                     : value <= RowInnerV ? &rowBorders[value - RowTop]
                                          : nullptr;
            if (border)
                *border = Border();
            break;
        case Word::BorderStyle:
            if (border)
                border->shown = true;
            break;
        case Word::BorderNone:
            if (border)
                border->shown = false;
            break;
        case Word::BorderWidth:
            if (border && hasParameter)
                border->width = std::clamp(parameter, 1, 1440);
            break;
        case Word::BorderColour:
            if (border)
                border->colour = std::max(parameter, 0);
            break;
        default:
            break;
        }
    }

    void TextByte(unsigned char b, bool escaped = false) {
        switch (CurrentDestination()) {
        case Destination::Text:
            if (b == '\t')
                Character(u'\t');
            else if (b >= 0x20)
                pendingBytes.append(static_cast<char>(b));
            break;
        case Destination::FontTable:
            if (b == ';' && !escaped)
                fonts.Commit(codePage);
            else
                fonts.AddNameByte(static_cast<char>(b));
            break;
        case Destination::ColourTable:
            if (b == ';' && !escaped)
                colours.Commit();
            break;
        case Destination::Picture:
            PictureDigit(b);
            break;
        case Destination::PropertyName:
            if (b > ' ' && propertyName.size() < MaxFontNameBytes)
                propertyName.append(static_cast<char>(b));
            break;
        case Destination::Skip:
        case Destination::ShapeProperty:
        case Destination::ShapePicture:
            break;
        }
    }

    void PictureDigit(unsigned char b) {
        const int value = HexValue(static_cast<char>(b));
        if (value < 0)
            return;
        if (picture.highNibble < 0) {
            picture.highNibble = value;
        } else {
            picture.data.append(static_cast<char>(picture.highNibble * 16 + value));
            picture.highNibble = -1;
        }
    }

    // A picture takes the size the file gives it: its goal size, or its shape's, or its own at
    // the screen's resolution; then the scaling. One that cannot be shown keeps its place blank.
    void InsertPicture() {
        if (picture.format == NoPicture || CurrentDestination() == Destination::Skip)
            return;
        QImage image;
        if (picture.format == Png || picture.format == Jpeg)
            image.loadFromData(picture.data, picture.format == Png ? "PNG" : "JPEG");
        const auto& l = picture.lengths;
        const int shapeWidth = shapeBounds[ShapeRight] - shapeBounds[ShapeLeft];
        const int shapeHeight = shapeBounds[ShapeBottom] - shapeBounds[ShapeTop];
        double width = l[GoalWidth];
        double height = l[GoalHeight];
        if (width <= 0 || height <= 0) {
            if (shapeWidth > 0 && shapeHeight > 0) {
                width = shapeWidth;
                height = shapeHeight;
            } else if (!image.isNull()) {
                width = image.width() / UnitsPerTwip();
                height = image.height() / UnitsPerTwip();
            }
        }
        const auto scale = [](int percent) {
            return percent > 0 ? std::min(percent, MaxPercent) / 100.0 : 1.0;
        };
        width = std::min(width * scale(l[ScaleX]), double(MaxPictureTwips));
        height = std::min(height * scale(l[ScaleY]), double(MaxPictureTwips));
        if (width <= 0 || height <= 0)
            return;
        QTextCursor& cursor = WritingCursor();
        QTextImageFormat format;
        format.merge(CharFormat());
        format.setWidth(width * UnitsPerTwip());
        format.setHeight(height * UnitsPerTwip());
        if (image.isNull()) {
            format.setObjectType(BlankObject);
        } else {
            const QString name = QStringLiteral("rtf-picture:%1").arg(++pictures);
            CurrentTarget().document->addResource(QTextDocument::ImageResource, QUrl(name), image);
            format.setName(name);
        }
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        shapeBounds = {};
    }

    void Character(char16_t c) {
        if (CurrentDestination() == Destination::Text) {
            DecodePending();
            pendingText += QChar(c);
        }
    }

    void Unicode(int value) {
        if (value < 0)
            value += 65536;
        Character(value >= 0 && value <= 0xFFFF ? char16_t(value) : Undefined);
        fallbackLeft = CurrentState().unicodeSkip;
    }

    void Paragraph(bool newPage = false) {
        if (CurrentDestination() != Destination::Text)
            return;
        Flush();
        QTextCursor& cursor = WritingCursor();
        cursor.setBlockFormat(BlockFormat(cursor));
        QTextBlockFormat next = BlockFormat();
        if (newPage)
            next.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cursor.insertBlock(next, CharFormat());
    }

    // A cell's last paragraph ends with the cell, so a paragraph mark just before it (as
    // some writers put one) leaves no empty line.
    void Cell() {
        if (CurrentDestination() != Destination::Text)
            return;
        Flush();
        Target& target = CurrentTarget();
        EnterCell(target);
        const QTextTableCell current = target.table->cellAt(target.row, target.column);
        QTextCursor end = current.lastCursorPosition();
        if (end.block().text().isEmpty() && end.block() != current.firstCursorPosition().block())
            end.deletePreviousChar();
        ++target.column;
        target.cursor = current.lastCursorPosition();
    }

    void Row() {
        if (CurrentDestination() != Destination::Text)
            return;
        Flush();
        Target& target = CurrentTarget();
        target.rowOpen = false;
        target.column = 0;
    }

    // Where the next text goes: into the table's current cell while the paragraph is in a table,
    // else after the table.
    QTextCursor& WritingCursor() {
        Target& target = CurrentTarget();
        if (CurrentState().inTable)
            EnterCell(target);
        else if (target.table)
            LeaveTable(target);
        return target.cursor;
    }

    void EnterCell(Target& target) {
        if (!target.table) {
            // A table goes after the paragraph before it, not after an empty one.
            QTextCursor& cursor = target.cursor;
            const QTextBlock previous = cursor.block().previous();
            if (cursor.block().length() == 1 && previous.isValid() &&
                QTextCursor(previous).currentFrame() == cursor.currentFrame())
                cursor.deletePreviousChar();
            const int columns = std::max(1, static_cast<int>(cells.size()));
            target.table = target.cursor.insertTable(1, columns, TableFormat(columns));
            target.row = 0;
            target.column = 0;
            target.rowOpen = true;
            FormatRow(target);
        } else if (!target.rowOpen) {
            target.table->appendRows(1);
            target.row = target.table->rows() - 1;
            target.column = 0;
            target.rowOpen = true;
            FormatRow(target);
        }
        if (target.column >= target.table->columns()) {
            if (target.table->columns() < MaxColumns)
                target.table->appendColumns(1);
            target.column = target.table->columns() - 1;
        }
        const QTextTableCell current = target.table->cellAt(target.row, target.column);
        if (target.table->cellAt(target.cursor) != current)
            target.cursor = current.lastCursorPosition();
    }

    void LeaveTable(Target& target) {
        target.cursor = target.table->lastCursorPosition();
        target.cursor.movePosition(QTextCursor::NextBlock);
        target.table = nullptr;
    }

    QTextTableFormat TableFormat(int columns) const {
        QTextTableFormat format;
        format.setBorderCollapse(true);
        format.setBorder(0);
        format.setCellSpacing(0);
        format.setCellPadding(CellPaddingTwips * UnitsPerTwip());
        format.setAlignment(Qt::AlignLeft);
        if (static_cast<int>(cells.size()) == columns)
            format.setColumnWidthConstraints(ColumnWidths());
        return format;
    }

    QList<QTextLength> ColumnWidths() const {
        QList<QTextLength> widths;
        int left = 0;
        for (const CellDefinition& c : cells) {
            widths << QTextLength(QTextLength::FixedLength,
                                  std::max(c.right - left, 1) * UnitsPerTwip());
            left = std::max(left, c.right);
        }
        return widths;
    }

    void FormatRow(Target& target) const {
        QTextTable& table = *target.table;
        const int columns = std::min(static_cast<int>(cells.size()), table.columns());
        if (target.row == 0 && columns == table.columns() && columns > 0) {
            QTextTableFormat format = table.format();
            format.setColumnWidthConstraints(ColumnWidths());
            table.setFormat(format);
        }
        for (int c = 0; c < columns; ++c) {
            const auto& sides = cells[c].sides;
            const auto choose = [](const Border& own, const Border& row) {
                return own.shown ? own : row;
            };
            const std::array<Border, 4> shown = {
                choose(sides[0], rowBorders[RowInnerH - RowTop].shown && target.row > 0
                                     ? rowBorders[RowInnerH - RowTop]
                                     : rowBorders[RowTop - RowTop]),
                choose(sides[1],
                       c == 0 ? rowBorders[RowLeft - RowTop] : rowBorders[RowInnerV - RowTop]),
                choose(sides[2], rowBorders[RowBottom - RowTop]),
                choose(sides[3], c == columns - 1 ? rowBorders[RowRight - RowTop]
                                                  : rowBorders[RowInnerV - RowTop]),
            };
            QTextTableCellFormat format;
            const auto style = [](const Border& b) {
                return b.shown ? QTextFrameFormat::BorderStyle_Solid
                               : QTextFrameFormat::BorderStyle_None;
            };
            const auto width = [](const Border& b) {
                return b.shown ? b.width * UnitsPerTwip() : 0;
            };
            const auto brush = [this](const Border& b) {
                const QColor colour = colours.At(b.colour);
                return QBrush(colour.isValid() ? colour : QColor(Qt::black));
            };
            format.setTopBorder(width(shown[0]));
            format.setTopBorderStyle(style(shown[0]));
            format.setTopBorderBrush(brush(shown[0]));
            format.setLeftBorder(width(shown[1]));
            format.setLeftBorderStyle(style(shown[1]));
            format.setLeftBorderBrush(brush(shown[1]));
            format.setBottomBorder(width(shown[2]));
            format.setBottomBorderStyle(style(shown[2]));
            format.setBottomBorderBrush(brush(shown[2]));
            format.setRightBorder(width(shown[3]));
            format.setRightBorderStyle(style(shown[3]));
            format.setRightBorderBrush(brush(shown[3]));
            table.cellAt(target.row, c).setFormat(format);
        }
    }

    const Font* CurrentFont() const {
        return fonts.Find(stack.back().font >= 0 ? stack.back().font : defaultFont);
    }

    QTextCharFormat CharFormat() const {
        const State& s = stack.back();
        QTextCharFormat format;
        format.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(s.italic);
        format.setFontUnderline(s.underline);
        format.setFontPointSize(s.halfPoints / 2.0);
        // A symbol font's bullets are read as characters of their own, shown in any font.
        if (const Font* font = CurrentFont(); font && !font->family.isEmpty() &&
                                              CodePageOfCharset(font->charset, 0) != SymbolCodePage)
            format.setFontFamilies(QStringList{font->family});
        if (const QColor colour = colours.At(s.colour); colour.isValid())
            format.setForeground(colour);
        return format;
    }

    // A paragraph keeps the page break it begins with.
    QTextBlockFormat BlockFormat(const QTextCursor& cursor) const {
        QTextBlockFormat format = BlockFormat();
        format.setPageBreakPolicy(cursor.blockFormat().pageBreakPolicy());
        return format;
    }

    QTextBlockFormat BlockFormat() const {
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

    void DecodePending() {
        if (pendingBytes.isEmpty())
            return;
        const Font* font = CurrentFont();
        pendingText += Decode(pendingBytes, CodePageOfCharset(font ? font->charset : -1, codePage));
        pendingBytes.clear();
    }

    void Flush() {
        DecodePending();
        if (pendingText.isEmpty())
            return;
        QTextCursor& cursor = WritingCursor();
        if (cursor.blockFormat() != BlockFormat(cursor))
            cursor.setBlockFormat(BlockFormat(cursor));
        cursor.insertText(Sanitised(pendingText), CharFormat());
        pendingText.clear();
    }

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
};

} // namespace

double UnitsPerTwip() {
    // Qt lays documents out in the screen's logical dots and scales them to a printer's.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return (screen ? qRound(screen->logicalDotsPerInchY()) : 96) / 1440.0;
}

void RegisterRtfObjects(QTextDocument& document) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (!layout->handlerForObject(BlankObject))
        layout->registerHandler(BlankObject, new BlankHandler(layout));
}

RtfPage ReadRtf(const QByteArray& data, QTextDocument& document) {
    document.clear();
    RtfPage page;
    if (!data.startsWith("{\\rtf")) {
        ReadPlainText(data, document);
        return page;
    }
    DocumentBuilder builder(document, page);
    Tokenizer(std::string_view(data.constData(), data.size()), builder).Run();
    builder.Finish();
    return page;
}

#include "rtf.moc"
