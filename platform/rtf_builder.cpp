// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf_builder.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace rtf {

DocumentBuilder::DocumentBuilder(QTextDocument& document, RtfPage& result)
    : stack(1), page(result) {
    targets[Body].document = &document;
    targets[Body].cursor = QTextCursor(&document);
    targets[Body].cursor.beginEditBlock();
    pageLengths.fill({-1, -1});
}

// The paragraph mark that ends a header or footer leaves no empty line below it.
void DocumentBuilder::Finish() {
    Flush();
    for (Target& target : targets)
        DropSpareRows(target);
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

void DocumentBuilder::OnGroupOpen() {
    SkipIfIgnorable();
    Flush();
    fallbackLeft = 0;
    if (overflow > 0 || static_cast<int>(stack.size()) > MaxDepth)
        ++overflow;
    else
        stack.push_back(stack.back());
}

void DocumentBuilder::OnGroupClose() {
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

void DocumentBuilder::OnToken(Token token) {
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

Destination DocumentBuilder::CurrentDestination() const {
    return skipFrom > 0 ? Destination::Skip : stack.back().destination;
}

bool DocumentBuilder::IsKnownDestination(std::string_view name) {
    const WordInfo* info = FindWord(name);
    return info && IsDestination(info->word);
}

// A group marked \* whose first word is no destination known here is skipped whole.
void DocumentBuilder::SkipIfIgnorable() {
    if (ignorable) {
        ignorable = false;
        StartDestination(Destination::Skip);
    }
}

// After \uN the next items stand in for the character for readers without Unicode: each
// token counts as one, except text, which counts byte by byte. Returns true when nothing of
// the token is left.
bool DocumentBuilder::SkipFallback(Token& token) {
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

void DocumentBuilder::Symbol(char c) {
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

void DocumentBuilder::ControlWord(const Token& token) {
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

void DocumentBuilder::ApplyTableEntry(Word word, int parameter) {
    if (CurrentDestination() == Destination::FontTable) {
        if (word == Word::Font)
            fonts.Select(parameter, codePage);
        else if (word == Word::FontCharset)
            fonts.SetCharset(parameter);
    } else if (CurrentDestination() == Destination::ColourTable) {
        colours.Set(word, parameter);
    }
}

void DocumentBuilder::StartDestination(Destination destination) {
    Flush();
    if (overflow > 0) {
        if (skipFrom == 0)
            skipFrom = overflow;
    } else if (CurrentState().destination != Destination::Skip) {
        CurrentState().destination = destination;
    }
}

// A header or footer is read once: a later section's does not replace the first one.
void DocumentBuilder::StartStory(Story story) {
    if (CurrentDestination() != Destination::Text || overflow > 0 || CurrentState().story != Body ||
        targets[story].document) {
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

void DocumentBuilder::TextByte(unsigned char b, bool escaped) {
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

void DocumentBuilder::Character(char16_t c) {
    if (CurrentDestination() == Destination::Text) {
        DecodePending();
        pendingText += QChar(c);
    }
}

void DocumentBuilder::Unicode(int value) {
    if (value < 0)
        value += 65536;
    Character(value >= 0 && value <= 0xFFFF ? char16_t(value) : Undefined);
    fallbackLeft = CurrentState().unicodeSkip;
}

void DocumentBuilder::Paragraph(bool newPage) {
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

void DocumentBuilder::DecodePending() {
    if (pendingBytes.isEmpty())
        return;
    const Font* font = CurrentFont();
    pendingText += Decode(pendingBytes, CodePageOfCharset(font ? font->charset : -1, codePage));
    pendingBytes.clear();
}

void DocumentBuilder::Flush() {
    DecodePending();
    if (pendingText.isEmpty())
        return;
    QTextCursor& cursor = WritingCursor();
    if (cursor.blockFormat() != BlockFormat(cursor))
        cursor.setBlockFormat(BlockFormat(cursor));
    cursor.insertText(Sanitised(pendingText), CharFormat());
    pendingText.clear();
}

} // namespace rtf
