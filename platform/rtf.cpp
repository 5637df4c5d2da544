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
#include <map>
#include <string_view>
#include <unordered_map>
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
    Binary,
};

struct WordInfo {
    Word word;
    int value = 0; // the character, alignment or code page the word stands for
};

const std::unordered_map<std::string_view, WordInfo>& words() {
    static const std::unordered_map<std::string_view, WordInfo> table = {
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
        {"bin", {Word::Binary}},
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
    return table;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

class Reader {
public:
    Reader(const QByteArray& data, QTextDocument& document)
        : data_(data), cursor_(&document), stack_(1) {}

    void Run() {
        cursor_.beginEditBlock();
        while (pos_ < data_.size() && !finished_) {
            const char c = data_[pos_++];
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                CloseGroup();
                break;
            case '\\':
                Control();
                break;
            case '\r':
            case '\n':
                break;
            default:
                TextByte(static_cast<unsigned char>(c));
                break;
            }
        }
        Flush();
        cursor_.endEditBlock();
    }

private:
    State& state() { return stack_.back(); }
    Destination destination() const {
        return skipFrom_ > 0 ? Destination::Skip : stack_.back().destination;
    }
    bool formattingAllowed() const { return overflow_ == 0; }

    void OpenGroup() {
        Flush();
        fallbackLeft_ = 0;
        if (overflow_ > 0 || static_cast<int>(stack_.size()) > kMaxDepth) {
            ++overflow_;
        } else {
            stack_.push_back(stack_.back());
        }
    }

    void CloseGroup() {
        Flush();
        fallbackLeft_ = 0;
        if (overflow_ > 0) {
            if (skipFrom_ == overflow_) {
                skipFrom_ = 0;
            }
            --overflow_;
            return;
        }
        if (state().destination == Destination::FontTable && !fontName_.isEmpty()) {
            CommitFont();
        }
        if (stack_.size() > 1) {
            stack_.pop_back();
        }
        // Whatever follows the outermost group is not part of the document.
        finished_ = stack_.size() == 1;
    }

    void Control() {
        if (pos_ >= data_.size()) {
            return;
        }
        const char c = data_[pos_];
        if (isLetter(c)) {
            ControlWord();
        } else if (c == '\'') {
            ++pos_;
            int value = 0;
            int digits = 0;
            while (digits < 2 && pos_ < data_.size() && HexValue(data_[pos_]) >= 0) {
                value = value * 16 + HexValue(data_[pos_++]);
                ++digits;
            }
            if (digits == 2) {
                TextByte(static_cast<unsigned char>(value), true);
            }
        } else {
            ++pos_;
            Symbol(c);
        }
    }

    void ControlWord() {
        const qsizetype start = pos_;
        while (pos_ < data_.size() && isLetter(data_[pos_])) {
            ++pos_;
        }
        const std::string_view name(data_.constData() + start, pos_ - start);
        bool negative = false;
        if (pos_ + 1 < data_.size() && data_[pos_] == '-' && IsDigit(data_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        bool hasParameter = false;
        long long value = 0;
        while (pos_ < data_.size() && IsDigit(data_[pos_])) {
            hasParameter = true;
            value = std::min(value * 10 + (data_[pos_++] - '0'), kMaxParameter);
        }
        if (pos_ < data_.size() && data_[pos_] == ' ') {
            ++pos_;
        }
        const int parameter = static_cast<int>(negative ? -value : value);
        const auto found = words().find(name);
        if (found == words().end()) {
            CountFallback();
            return;
        }
        Apply(found->second, hasParameter, parameter);
    }

    // Returns true when the item only stands in for the character of a preceding \u.
    bool CountFallback() {
        if (fallbackLeft_ == 0) {
            return false;
        }
        --fallbackLeft_;
        return true;
    }

    void Symbol(char c) {
        if (CountFallback()) {
            return;
        }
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

    void Apply(const WordInfo& info, bool hasParameter, int parameter) {
        if (info.word == Word::Binary) {
            const qsizetype length = hasParameter ? std::max(parameter, 0) : 0;
            pos_ += std::min(length, data_.size() - pos_);
            CountFallback();
            return;
        }
        if (CountFallback()) {
            return;
        }
        DecodePending();
        const bool on = !hasParameter || parameter != 0;
        switch (info.word) {
        case Word::Character:
            Character(info.value);
            break;
        case Word::Paragraph:
            Paragraph();
            break;
        case Word::Unicode:
            if (hasParameter) {
                Unicode(parameter);
            }
            break;
        case Word::CodePage:
            codePage_ = info.value;
            break;
        case Word::AnsiCodePage:
            if (hasParameter) {
                codePage_ = parameter;
            }
            break;
        case Word::DefaultFont:
            defaultFont_ = hasParameter ? parameter : 0;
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
                ApplyFormatting(info, hasParameter, parameter, on);
            } else {
                ApplyTableEntry(info, hasParameter ? parameter : 0);
            }
            break;
        }
    }

    void ApplyFormatting(const WordInfo& info, bool hasParameter, int parameter, bool on) {
        if (!formattingAllowed()) {
            return;
        }
        Flush();
        State& s = state();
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

    void ApplyTableEntry(const WordInfo& info, int parameter) {
        const int component = std::clamp(parameter, 0, 255);
        if (destination() == Destination::FontTable) {
            if (info.word == Word::Font) {
                if (!fontName_.isEmpty()) {
                    CommitFont();
                }
                tableFont_ = std::max(parameter, 0);
                tableCharset_ = -1;
            } else if (info.word == Word::FontCharset) {
                tableCharset_ = parameter;
            }
        } else if (destination() == Destination::ColourTable) {
            if (info.word == Word::Red) {
                red_ = component;
            } else if (info.word == Word::Green) {
                green_ = component;
            } else if (info.word == Word::Blue) {
                blue_ = component;
            }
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
        if (CountFallback()) {
            return;
        }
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
                CommitFont();
            } else if (fontName_.size() < kMaxFontNameBytes) {
                fontName_.append(static_cast<char>(b));
            }
            break;
        case Destination::ColourTable:
            if (b == ';' && !escaped) {
                CommitColour();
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

    void CommitFont() {
        if (tableFont_ >= 0 && (fonts_.size() < kMaxTableEntries || fonts_.count(tableFont_))) {
            const int codePage = codePageOfCharset(tableCharset_, codePage_);
            fonts_[tableFont_] = {decode(fontName_, codePage).trimmed(), tableCharset_};
        }
        fontName_.clear();
    }

    void CommitColour() {
        if (colours_.size() < kMaxTableEntries) {
            const bool given = red_ >= 0 || green_ >= 0 || blue_ >= 0;
            colours_.push_back(
                given ? QColor(std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0))
                      : QColor());
        }
        red_ = green_ = blue_ = -1;
    }

    const Font* currentFont() const {
        const int font = stack_.back().font >= 0 ? stack_.back().font : defaultFont_;
        const auto found = fonts_.find(font);
        return found == fonts_.end() ? nullptr : &found->second;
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
        if (s.colour > 0 && s.colour < static_cast<int>(colours_.size()) &&
            colours_[s.colour].isValid()) {
            format.setForeground(colours_[s.colour]);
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

    const QByteArray& data_;
    qsizetype pos_ = 0;
    QTextCursor cursor_;
    std::vector<State> stack_; // the bottom entry stands outside the outermost group
    int overflow_ = 0;         // groups open beyond kMaxDepth
    int skipFrom_ = 0;         // the overflow level where a skipped destination began
    bool finished_ = false;
    int fallbackLeft_ = 0;
    int codePage_ = 1252;
    int defaultFont_ = 0;
    std::map<int, Font> fonts_;
    int tableFont_ = -1;
    int tableCharset_ = -1;
    QByteArray fontName_;
    std::vector<QColor> colours_;
    int red_ = -1;
    int green_ = -1;
    int blue_ = -1;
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
    Reader(data, document).Run();
}
