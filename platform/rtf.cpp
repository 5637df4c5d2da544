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
constexpr int kMaxDepth = 100;
constexpr long long kMaxParameter = 1'000'000'000;
constexpr int kMaxTableEntries = 4096;
constexpr int kMaxFontNameBytes = 256;
constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276;
constexpr int kMaxUnicodeSkip = 255;
constexpr char16_t kUndefined = 0xFFFD;

constexpr std::array<char16_t, 32> kCp1252From80 = {
    0x20AC,     kUndefined, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,
    0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
    kUndefined, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,
    0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178,
};

// 0xC0-0xFF are the Cyrillic capitals and small letters in alphabetical order.
constexpr std::array<char16_t, 64> kCp1251From80 = {
    0x0402, 0x0403, 0x201A,     0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C,     0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, kUndefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408,     0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE,     0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116,     0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Code pages without a decoder here fall back to Windows-1252: Western text still reads,
// and nothing is lost that a missing decoder could have shown.
QString decode(const QByteArray& bytes, int codePage) {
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
        if (codePage == 1251 && b >= 0xC0) {
            text += QChar(0x0410 + (b - 0xC0));
        } else if (codePage == 1251 && b >= 0x80) {
            text += QChar(kCp1251From80[b - 0x80]);
        } else if (b >= 0x80 && b < 0xA0) {
            text += QChar(kCp1252From80[b - 0x80]);
        } else {
            text += QChar(b);
        }
    }
    return text;
}

int codePageOfCharset(int charset, int documentCodePage) {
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
QString sanitised(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate() || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 ||
                   c == QChar::ObjectReplacementCharacter) {
            text[i] = QChar(kUndefined);
        }
    }
    return text;
}

void readPlainText(const QByteArray& data, QTextDocument& document) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    if (utf8.hasError()) {
        text = decode(data, 1252);
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    document.setPlainText(sanitised(text));
}

enum class Destination { Text, FontTable, ColourTable, Skip };

struct State {
    Destination destination = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = kDefaultHalfPoints;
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

constexpr std::pair<std::string_view, WordInfo> kWords[] = {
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

const WordInfo* findWord(std::string_view name) {
    static const std::unordered_map<std::string_view, WordInfo> index(std::begin(kWords),
                                                                      std::end(kWords));
    const auto found = index.find(name);
    return found == index.end() ? nullptr : &found->second;
}

bool isLetter(char c) {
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
    Tokenizer(std::string_view data, Handler& handler) : data_(data), handler_(handler) {}

    void Run() {
        while (pos_ < data_.size() && !handler_.Finished()) {
            const size_t start = pos_++;
            switch (data_[start]) {
            case '{':
                handler_.OnGroupOpen();
                break;
            case '}':
                handler_.OnGroupClose();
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
    bool atEnd() const { return pos_ >= data_.size(); }

    void Text(size_t start) {
        pos_ = std::min(data_.find_first_of("{}\\\r\n", start), data_.size());
        handler_.OnToken({Token::Kind::Text, data_.substr(start, pos_ - start)});
    }

    void Control() {
        if (atEnd()) {
            return;
        }
        const char c = data_[pos_];
        if (isLetter(c)) {
            ControlWord();
        } else if (c == '\'') {
            ++pos_;
            EscapedByte();
        } else {
            ++pos_;
            handler_.OnToken({.kind = Token::Kind::Symbol, .byte = c});
        }
    }

    // An escape cut short yields no token at all.
    void EscapedByte() {
        int value = 0;
        int digits = 0;
        while (digits < 2 && !atEnd() && HexValue(data_[pos_]) >= 0) {
            value = value * 16 + HexValue(data_[pos_++]);
            ++digits;
        }
        if (digits == 2) {
            handler_.OnToken({.kind = Token::Kind::Byte, .byte = static_cast<char>(value)});
        }
    }

    void ControlWord() {
        const size_t start = pos_;
        while (!atEnd() && isLetter(data_[pos_])) {
            ++pos_;
        }
        Token token{Token::Kind::Word, data_.substr(start, pos_ - start)};
        ReadParameter(token);
        if (!atEnd() && data_[pos_] == ' ') {
            ++pos_;
        }
        if (token.text == "bin") {
            const size_t length = token.hasParameter ? std::max(token.parameter, 0) : 0;
            pos_ += std::min(length, data_.size() - pos_);
            token.kind = Token::Kind::Binary;
        }
        handler_.OnToken(token);
    }

    void ReadParameter(Token& token) {
        bool negative = false;
        if (pos_ + 1 < data_.size() && data_[pos_] == '-' && IsDigit(data_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        long long value = 0;
        while (!atEnd() && IsDigit(data_[pos_])) {
            token.hasParameter = true;
            value = std::min(value * 10 + (data_[pos_++] - '0'), kMaxParameter);
        }
        token.parameter = static_cast<int>(negative ? -value : value);
    }

    std::string_view data_;
    size_t pos_ = 0;
    Handler& handler_;
};

// An entry's name is complete at ';', at the next \f or at the end of its group; the bytes are
// decoded then, once its charset is known.
class FontTable {
public:
    void Select(int number, int documentCodePage) {
        CommitNamed(documentCodePage);
        number_ = std::max(number, 0);
        charset_ = -1;
    }
    void SetCharset(int charset) { charset_ = charset; }
    void AddNameByte(char b) {
        if (name_.size() < kMaxFontNameBytes) {
            name_.append(b);
        }
    }
    void CommitNamed(int documentCodePage) {
        if (!name_.isEmpty()) {
            Commit(documentCodePage);
        }
    }
    void Commit(int documentCodePage) {
        if (number_ >= 0 && (fonts_.size() < kMaxTableEntries || fonts_.count(number_))) {
            const int codePage = codePageOfCharset(charset_, documentCodePage);
            fonts_[number_] = {decode(name_, codePage).trimmed(), charset_};
        }
        name_.clear();
    }
    const Font* Find(int number) const {
        const auto found = fonts_.find(number);
        return found == fonts_.end() ? nullptr : &found->second;
    }

private:
    std::map<int, Font> fonts_;
    int number_ = -1;
    int charset_ = -1;
    QByteArray name_;
};

class ColourTable {
public:
    void Set(Word component, int value) {
        const int level = std::clamp(value, 0, 255);
        if (component == Word::Red) {
            red_ = level;
        } else if (component == Word::Green) {
            green_ = level;
        } else if (component == Word::Blue) {
            blue_ = level;
        }
    }
    // An entry without components is the automatic colour.
    void Commit() {
        if (colours_.size() < kMaxTableEntries) {
            const bool given = red_ >= 0 || green_ >= 0 || blue_ >= 0;
            colours_.push_back(
                given ? QColor(std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0))
                      : QColor());
        }
        red_ = green_ = blue_ = -1;
    }
    // Invalid for the automatic colour: index 0, an empty entry or an index past the table.
    QColor At(int index) const {
        return index > 0 && index < static_cast<int>(colours_.size()) ? colours_[index] : QColor();
    }

private:
    std::vector<QColor> colours_;
    int red_ = -1;
    int green_ = -1;
    int blue_ = -1;
};

// The tokenizer's handler: keeps the group stack and the tables, and writes text to the document
// a run at a time.
class DocumentBuilder {
public:
    explicit DocumentBuilder(QTextDocument& document) : cursor_(&document), stack_(1) {
        cursor_.beginEditBlock();
    }

    void Finish() {
        Flush();
        cursor_.endEditBlock();
    }

    bool Finished() const { return finished_; }

    void OnGroupOpen() {
        Flush();
        fallbackLeft_ = 0;
        if (overflow_ > 0 || static_cast<int>(stack_.size()) > kMaxDepth) {
            ++overflow_;
        } else {
            stack_.push_back(stack_.back());
        }
    }

    void OnGroupClose() {
        Flush();
        fallbackLeft_ = 0;
        if (overflow_ > 0) {
            if (skipFrom_ == overflow_) {
                skipFrom_ = 0;
            }
            --overflow_;
            return;
        }
        if (state().destination == Destination::FontTable) {
            fonts_.CommitNamed(codePage_);
        }
        if (stack_.size() > 1) {
            stack_.pop_back();
        }
        // Whatever follows the outermost group is not part of the document.
        finished_ = stack_.size() == 1;
    }

    void OnToken(Token token) {
        if (SkipFallback(token)) {
            return;
        }
        switch (token.kind) {
        case Token::Kind::Text:
            for (const char b : token.text) {
                TextByte(static_cast<unsigned char>(b));
            }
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
    State& state() { return stack_.back(); }
    Destination destination() const {
        return skipFrom_ > 0 ? Destination::Skip : stack_.back().destination;
    }
    bool formattingAllowed() const { return overflow_ == 0; }

    // After \uN the next items stand in for the character for readers without Unicode: each
    // token counts as one, except text, which counts byte by byte. Returns true when nothing of
    // the token is left.
    bool SkipFallback(Token& token) {
        if (fallbackLeft_ == 0) {
            return false;
        }
        if (token.kind != Token::Kind::Text) {
            --fallbackLeft_;
            return true;
        }
        const size_t skipped = std::min(static_cast<size_t>(fallbackLeft_), token.text.size());
        token.text.remove_prefix(skipped);
        fallbackLeft_ -= static_cast<int>(skipped);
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
        const WordInfo* info = findWord(token.text);
        if (!info) {
            return;
        }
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
            if (token.hasParameter) {
                Unicode(token.parameter);
            }
            break;
        case Word::CodePage:
            codePage_ = info->value;
            break;
        case Word::AnsiCodePage:
            if (token.hasParameter) {
                codePage_ = token.parameter;
            }
            break;
        case Word::DefaultFont:
            defaultFont_ = parameter;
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
            if (destination() == Destination::Text) {
                ApplyFormatting(*info, token.hasParameter, token.parameter);
            } else {
                ApplyTableEntry(info->word, parameter);
            }
            break;
        }
    }

    void ApplyFormatting(const WordInfo& info, bool hasParameter, int parameter) {
        if (!formattingAllowed()) {
            return;
        }
        Flush();
        State& s = state();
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
            s.halfPoints = hasParameter && parameter > 0 ? std::min(parameter, kMaxHalfPoints)
                                                         : kDefaultHalfPoints;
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
            s.unicodeSkip = hasParameter ? std::clamp(parameter, 0, kMaxUnicodeSkip) : 1;
            break;
        default:
            break;
        }
    }

    void ApplyTableEntry(Word word, int parameter) {
        if (destination() == Destination::FontTable) {
            if (word == Word::Font) {
                fonts_.Select(parameter, codePage_);
            } else if (word == Word::FontCharset) {
                fonts_.SetCharset(parameter);
            }
        } else if (destination() == Destination::ColourTable) {
            colours_.Set(word, parameter);
        }
    }

    void StartDestination(Destination destination) {
        Flush();
        if (overflow_ > 0) {
            if (skipFrom_ == 0) {
                skipFrom_ = overflow_;
            }
        } else if (state().destination != Destination::Skip) {
            state().destination = destination;
        }
    }

    void TextByte(unsigned char b, bool escaped = false) {
        switch (destination()) {
        case Destination::Text:
            if (b == '\t') {
                Character(u'\t');
            } else if (b >= 0x20) {
                pendingBytes_.append(static_cast<char>(b));
            }
            break;
        case Destination::FontTable:
            if (b == ';' && !escaped) {
                fonts_.Commit(codePage_);
            } else {
                fonts_.AddNameByte(static_cast<char>(b));
            }
            break;
        case Destination::ColourTable:
            if (b == ';' && !escaped) {
                colours_.Commit();
            }
            break;
        case Destination::Skip:
            break;
        }
    }

    void Character(char16_t c) {
        if (destination() == Destination::Text) {
            DecodePending();
            pendingText_ += QChar(c);
        }
    }

    void Unicode(int value) {
        if (value < 0) {
            value += 65536;
        }
        Character(value >= 0 && value <= 0xFFFF ? char16_t(value) : kUndefined);
        fallbackLeft_ = state().unicodeSkip;
    }

    void Paragraph() {
        if (destination() != Destination::Text) {
            return;
        }
        Flush();
        cursor_.setBlockFormat(blockFormat());
        cursor_.insertBlock(blockFormat(), charFormat());
    }

    const Font* currentFont() const {
        return fonts_.Find(stack_.back().font >= 0 ? stack_.back().font : defaultFont_);
    }

    QTextCharFormat charFormat() const {
        const State& s = stack_.back();
        QTextCharFormat format;
        format.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(s.italic);
        format.setFontUnderline(s.underline);
        format.setFontPointSize(s.halfPoints / 2.0);
        if (const Font* font = currentFont(); font && !font->family.isEmpty()) {
            format.setFontFamilies(QStringList{font->family});
        }
        if (const QColor colour = colours_.At(s.colour); colour.isValid()) {
            format.setForeground(colour);
        }
        return format;
    }

    QTextBlockFormat blockFormat() const {
        QTextBlockFormat format;
        format.setAlignment(stack_.back().alignment);
        return format;
    }

    void DecodePending() {
        if (pendingBytes_.isEmpty()) {
            return;
        }
        const Font* font = currentFont();
        pendingText_ +=
            decode(pendingBytes_, codePageOfCharset(font ? font->charset : -1, codePage_));
        pendingBytes_.clear();
    }

    void Flush() {
        DecodePending();
        if (pendingText_.isEmpty()) {
            return;
        }
        if (cursor_.blockFormat().alignment() != stack_.back().alignment) {
            cursor_.setBlockFormat(blockFormat());
        }
        cursor_.insertText(sanitised(pendingText_), charFormat());
        pendingText_.clear();
    }

    QTextCursor cursor_;
    std::vector<State> stack_; // the bottom entry stands outside the outermost group
    int overflow_ = 0;         // groups open beyond kMaxDepth
    int skipFrom_ = 0;         // the overflow level where a skipped destination began
    bool finished_ = false;
    int fallbackLeft_ = 0;
    int codePage_ = 1252;
    int defaultFont_ = 0;
    FontTable fonts_;
    ColourTable colours_;
    QByteArray pendingBytes_;
    QString pendingText_;
};

} // namespace

void ReadRtf(const QByteArray& data, QTextDocument& document) {
    document.clear();
    if (!data.startsWith("{\\rtf")) {
        readPlainText(data, document);
        return;
    }
    DocumentBuilder builder(document);
    Tokenizer(std::string_view(data.constData(), data.size()), builder).Run();
    builder.Finish();
}
