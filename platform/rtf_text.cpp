// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf_text.h"

#include <QStringDecoder>
#include <QTextDocument>

#include <map>
#include <memory>

namespace rtf {

namespace {

// Turns bytes into text by code page, maps font charsets to code pages and loads plain text into a
// document. Decode handles symbol fonts, Latin-1 and UTF-8 itself and takes the other decoders
// from a cache of at most this many entries.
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
        // Clearing destroys the decoders, so a pointer returned earlier must not be kept across
        // calls.
        if (decoders.size() >= MaxDecoders)
            decoders.clear();
        auto decoder = std::make_unique<QStringDecoder>(
            QByteArray("windows-" + QByteArray::number(codePage)).constData(),
            QStringDecoder::Flag::Stateless);
        // An unsupported code page is stored as null, so it isn't tried anew each time. Decode
        // then falls back to 1252, and to Latin-1 if that is missing too.
        found = decoders.emplace(codePage, decoder->isValid() ? std::move(decoder) : nullptr).first;
    }
    return found->second.get();
}

} // namespace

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
    // Results in the control range 0x80 to 0x9F are no printable characters and are marked as
    // undefined.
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

QString Sanitised(QString text) {
    // Valid surrogate pairs are stepped over whole. Lone halves are replaced, as are 0xFDD0 and
    // 0xFDD1, which QTextDocument uses as frame marks, and the character that stands for an
    // embedded object.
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
    // Text that isn't valid UTF-8 is decoded again from the start as 1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    if (utf8.hasError())
        text = Decode(data, 1252);
    // Pairs go first; otherwise each \r\n would become two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    document.setPlainText(Sanitised(text));
}

} // namespace rtf
