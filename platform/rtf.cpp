#include "platform/rtf.h"

#include "platform/digits.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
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

constexpr std::array<char16_t, 32> Cp1252From80 = {
    0x20AC,    Undefined, 0x201A, 0x0192, 0x201E, 0x2026,    0x2020, 0x2021,
    0x02C6,    0x2030,    0x0160, 0x2039, 0x0152, Undefined, 0x017D, Undefined,
    Undefined, 0x2018,    0x2019, 0x201C, 0x201D, 0x2022,    0x2013, 0x2014,
    0x02DC,    0x2122,    0x0161, 0x203A, 0x0153, Undefined, 0x017E, 0x0178,
};

// 0xC0-0xFF are the Cyrillic capitals and small letters in alphabetical order.
constexpr std::array<char16_t, 64> Cp1251From80 = {
    0x0402, 0x0403, 0x201A,    0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C,    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, Undefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408,    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE,    0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116,    0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Code pages without a decoder here fall back to Windows-1252: Western text still reads,
// and nothing is lost that a missing decoder could have shown.
QString Decode(const QByteArray& bytes, int codePage) {
    switch (codePage) {
    case 65001:
        return QString::fromUtf8(bytes);
    case 28591:
        return QString::fromLatin1(bytes);
    default:
        break;
    }
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (codePage == 1251 && b >= 0xC0)
            text += QChar(0x0410 + (b - 0xC0));
        else if (codePage == 1251 && b >= 0x80)
            text += QChar(Cp1251From80[b - 0x80]);
        else if (b >= 0x80 && b < 0xA0)
            text += QChar(Cp1252From80[b - 0x80]);
        else
            text += QChar(b);
    }
    return text;
}

int CodePageOfCharset(int charset, int documentCodePage) {
    switch (charset) {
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

enum class Destination { Text, FontTable, ColourTable, Skip };

struct State {
    Destination destination = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = DefaultHalfPoints;
    int font = -1; // the document's default font
    int colour = 0;
    int unicodeSkip = 1;
    Qt::Alignment alignment = Qt::AlignLeft;
};

struct Font {
    QString family;
    int charset = -1;
};

enum class Word {
    Character,
    Paragraph,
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
    FontCharset,
    Red,
    Green,
    Blue,
};

struct WordInfo {
    Word word;
    int value = 0; // the character, alignment or code page the word stands for
};

constexpr std::pair<std::string_view, WordInfo> Words[] = {
    {"par", {Word::Paragraph}},
    {"sect", {Word::Paragraph}},
    {"page", {Word::Paragraph}},
    {"row", {Word::Paragraph}},
    {"line", {Word::Character, QChar::LineSeparator}},
    {"tab", {Word::Character, '\t'}},
    {"cell", {Word::Character, '\t'}},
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
    {"pict", {Word::SkipDestination}},
    {"object", {Word::SkipDestination}},
    {"nonshppict", {Word::SkipDestination}},
    {"shpinst", {Word::SkipDestination}},
    {"fldinst", {Word::SkipDestination}},
    {"header", {Word::SkipDestination}},
    {"headerl", {Word::SkipDestination}},
    {"headerr", {Word::SkipDestination}},
    {"headerf", {Word::SkipDestination}},
    {"footer", {Word::SkipDestination}},
    {"footerl", {Word::SkipDestination}},
    {"footerr", {Word::SkipDestination}},
    {"footerf", {Word::SkipDestination}},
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
    std::string_view text = {}; // Text: a run of plain bytes; Word: the name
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
            pos += std::min(length, data.size() - pos);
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

// The tokenizer's handler: keeps the group stack and the tables, and writes text to the document
// a run at a time.
class DocumentBuilder {
public:
    explicit DocumentBuilder(QTextDocument& document) : cursor(&document), stack(1) {
        cursor.beginEditBlock();
    }

    void Finish() {
        Flush();
        cursor.endEditBlock();
    }

    bool Finished() const { return finished; }

    void OnGroupOpen() {
        Flush();
        fallbackLeft = 0;
        if (overflow > 0 || static_cast<int>(stack.size()) > MaxDepth)
            ++overflow;
        else
            stack.push_back(stack.back());
    }

    void OnGroupClose() {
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
        if (stack.size() > 1)
            stack.pop_back();
        // Whatever follows the outermost group is not part of the document.
        finished = stack.size() == 1;
    }

    void OnToken(Token token) {
        if (SkipFallback(token))
            return;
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
        case Token::Kind::Binary: // pictures and objects, never shown
            break;
        }
    }

private:
    State& CurrentState() { return stack.back(); }
    Destination CurrentDestination() const {
        return skipFrom > 0 ? Destination::Skip : stack.back().destination;
    }
    bool FormattingAllowed() const { return overflow == 0; }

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
            StartDestination(Destination::Skip);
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
        switch (info->word) {
        case Word::Character:
            Character(info->value);
            break;
        case Word::Paragraph:
            Paragraph();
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
        default:
            if (CurrentDestination() == Destination::Text)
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
        case Destination::Skip:
            break;
        }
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

    void Paragraph() {
        if (CurrentDestination() != Destination::Text)
            return;
        Flush();
        cursor.setBlockFormat(BlockFormat());
        cursor.insertBlock(BlockFormat(), CharFormat());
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
        if (const Font* font = CurrentFont(); font && !font->family.isEmpty())
            format.setFontFamilies(QStringList{font->family});
        if (const QColor colour = colours.At(s.colour); colour.isValid())
            format.setForeground(colour);
        return format;
    }

    QTextBlockFormat BlockFormat() const {
        QTextBlockFormat format;
        format.setAlignment(stack.back().alignment);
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
        if (cursor.blockFormat().alignment() != stack.back().alignment)
            cursor.setBlockFormat(BlockFormat());
        cursor.insertText(Sanitised(pendingText), CharFormat());
        pendingText.clear();
    }

    QTextCursor cursor;
    std::vector<State> stack; // the bottom entry stands outside the outermost group
    int overflow = 0;         // groups open beyond MaxDepth
    int skipFrom = 0;         // the overflow level where a skipped destination began
    bool finished = false;
    int fallbackLeft = 0;
    int codePage = 1252;
    int defaultFont = 0;
    FontTable fonts;
    ColourTable colours;
    QByteArray pendingBytes;
    QString pendingText;
};

} // namespace

void ReadRtf(const QByteArray& data, QTextDocument& document) {
    document.clear();
    if (!data.startsWith("{\\rtf")) {
        ReadPlainText(data, document);
        return;
    }
    DocumentBuilder builder(document);
    Tokenizer(std::string_view(data.constData(), data.size()), builder).Run();
    builder.Finish();
}
