// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf_builder.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace rtf {

// Builds Qt text documents from a stream of rich text tokens: the caller's document for the body,
// and a new one for each header or footer that opens. OnGroupOpen, OnGroupClose and OnToken drive
// it, and a stack of State copies holds each group's formatting and its destination, which decides
// what a byte or word does. Text gathers in pendingBytes, is decoded into pendingText and enters a
// document in Flush with the formatting then on top of the stack, so pending text must be flushed
// before that formatting changes. Finish has to run after the last token, as it closes the edit
// block opened here and fills in the page lengths and body formats.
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
    // The loop starts after Body, so an empty last paragraph of the body stays.
    for (int story = Header; story < StoryCount; ++story) {
        if (!targets[story].document)
            continue;
        QTextCursor end(targets[story].document);
        end.movePosition(QTextCursor::End);
        const QTextBlock previous = end.block().previous();
        // A block of length 1 holds only its separator, so it is empty. The frame check keeps the
        // block that follows a table, where the previous block lies inside the last cell and
        // cannot be merged with this one.
        if (end.block().length() == 1 && previous.isValid() &&
            QTextCursor(previous).currentFrame() == end.currentFrame())
            end.deletePreviousChar();
    }
    // The order must match the index that page length words carry in info->value, since
    // ControlWord fills pageLengths by that index.
    int* const fields[] = {&page.paperWidth,  &page.paperHeight, &page.marginLeft,
                           &page.marginRight, &page.marginTop,   &page.marginBottom,
                           &page.headerY,     &page.footerY};
    // A section's length wins over the document's whenever it was given, even as 0: {1440, 0}
    // gives 0, {1440, -1} gives 1440, and {-1, -1} stays -1.
    for (int i = 0; i < PageLengthCount; ++i)
        *fields[i] = pageLengths[i][1] >= 0 ? pageLengths[i][1] : pageLengths[i][0];
    // A State holds only numbers for its font and colour, so these formats are worked out at the
    // end, when the tables they refer to have been read.
    const State body = bodyStyleFound ? bodyStyle : State();
    page.bodyCharFormat = CharFormat(body);
    page.bodyBlockFormat = BlockFormat(body);
    // Without a \deftab the layout's own default stands, as it always has here.
    for (const Target& target : targets)
        if (target.document && page.defaultTab > 0) {
            // defaultTextOption returns a copy, so the changed option has to be set back.
            QTextOption option = target.document->defaultTextOption();
            option.setTabStopDistance(page.defaultTab * UnitsPerTwip());
            target.document->setDefaultTextOption(option);
        }
}

bool DocumentBuilder::Built() {
    // The count goes up before the test: the 10,000th call still returns true, the next returns
    // false. Paragraph then returns before adding a block.
    if (++built <= MaxBuiltParagraphs)
        return true;
    page.cutShort = true;
    finished = true;
    return false;
}

// The new group starts as a copy of the one around it, so its changes end when the copy is popped.
// With the bottom entry the stack holds 101 states after 100 open groups; the 101st group is only
// counted in overflow. A brace also ends the run of fallback items after a Unicode character.
void DocumentBuilder::OnGroupOpen() {
    SkipIfIgnorable();
    Flush();
    fallbackLeft = 0;
    if (overflow > 0 || static_cast<int>(stack.size()) > MaxDepth) {
        ++overflow;
        return;
    }
    stack.push_back(stack.back());
    // A style starts from the defaults, not from what the document has set so far.
    if (stack.back().destination == Destination::Stylesheet &&
        static_cast<int>(stack.size()) == stylesheetDepth + 1) {
        // With the stylesheet's group at stack size 3, each style opens at size 4 and is reset
        // here; a group nested in a style, at size 5, keeps that style's formatting.
        const State outer = stack.back();
        stack.back() = State();
        stack.back().destination = outer.destination;
        stack.back().story = outer.story;
    }
}

void DocumentBuilder::OnGroupClose() {
    SkipIfIgnorable();
    // Nested groups copy the listText flag, so only the outermost group that has it ends the list
    // text. This must come before Flush, because EndListText trims what is still pending.
    if (overflow == 0 && CurrentState().listText &&
        (stack.size() < 2 || !stack[stack.size() - 2].listText))
        EndListText();
    Flush();
    fallbackLeft = 0;
    if (overflow > 0) {
        // Skipping ends with the group it began in: if it began at overflow level 2, closing level
        // 3 leaves skipFrom alone and closing level 2 clears it.
        if (skipFrom == overflow)
            skipFrom = 0;
        --overflow;
        return;
    }
    if (CurrentState().destination == Destination::FontTable)
        fonts.CommitNamed(codePage);
    // Only a group directly inside the stylesheet counts, and the first match is kept. Style 0 is
    // also State's default, so a style group that gives no number matches too.
    if (CurrentState().destination == Destination::Stylesheet &&
        static_cast<int>(stack.size()) == stylesheetDepth + 1 && CurrentState().paragraphStyle &&
        CurrentState().style == 0 && !bodyStyleFound) {
        bodyStyle = CurrentState();
        bodyStyle.destination = Destination::Text;
        bodyStyleFound = true;
    }
    if (!fields.empty()) {
        OpenField& field = fields.back();
        // A result without any text has not triggered InsertField, so the field goes in when the
        // result's outermost group closes. This has to precede EndField below.
        if (CurrentState().destination == Destination::FieldResult && stack.size() > 1 &&
            stack[stack.size() - 2].destination != Destination::FieldResult && !field.inserted)
            InsertField(field);
        if (static_cast<int>(stack.size()) == field.depth)
            EndField();
    }
    // Worked out before the pop, because it compares the closing group with its parent. The
    // picture is inserted after the pop, with the surrounding group's state on top of the stack.
    const bool pictureEnds = stack.size() > 1 &&
                             CurrentState().destination == Destination::Picture &&
                             stack[stack.size() - 2].destination != Destination::Picture;
    // The bottom entry stays even when there are more closing braces than opening ones, so
    // stack.back() remains valid.
    if (stack.size() > 1)
        stack.pop_back();
    if (pictureEnds)
        InsertPicture();
    // Whatever follows the outermost group is not part of the document.
    finished = stack.size() == 1;
}

void DocumentBuilder::OnToken(Token token) {
    // Fallback items are dropped before anything else looks at them, so a skipped word or symbol
    // has no effect.
    if (SkipFallback(token))
        return;
    if (ignorable && !(token.kind == Token::Kind::Word && IsKnownDestination(token.text)))
        SkipIfIgnorable();
    // Cleared before the switch, because Symbol may set it again for this very token.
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
        // Binary data is already raw bytes and goes straight in, while picture text passes through
        // PictureDigit. Outside a picture it is dropped.
        if (CurrentDestination() == Destination::Picture)
            picture.data.append(token.text.data(), static_cast<qsizetype>(token.text.size()));
        break;
    }
}

Destination DocumentBuilder::CurrentDestination() const {
    // Groups beyond MaxDepth have no State of their own, so skipFrom has to override the
    // destination of the deepest kept group.
    return skipFrom > 0 ? Destination::Skip : stack.back().destination;
}

bool DocumentBuilder::IsKnownDestination(std::string_view name) {
    const WordInfo* info = FindWord(name);
    return info && IsDestination(info->word);
}

// A group marked \* whose first word is no destination known here is skipped whole.
void DocumentBuilder::SkipIfIgnorable() {
    // The group open and close handlers call this too, so a \* followed directly by a brace skips
    // the group it stands in.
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
    // With fallbackLeft at 1, "?abc" becomes "abc" and is still handled. With 3, "ab" is used up
    // and 1 is left for the next token.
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
    // A backslash before a line end means the same as a paragraph mark.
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
    // Pending bytes belong to the font and code page in force when they arrived, and the word may
    // change either. Decoding alone is enough here, so a word that leaves the formatting as it is
    // does not split the run.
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
    case Word::ListText:
        if (destination == Destination::Text && FormattingAllowed()) {
            // Earlier text must go in before the flag is set, or EndListText would trim it as part
            // of the number. listWritten is reset for the list text that starts here.
            Flush();
            CurrentState().listText = true;
            listWritten = false;
        }
        break;
    case Word::Stylesheet:
        StartDestination(Destination::Stylesheet);
        if (FormattingAllowed())
            stylesheetDepth = static_cast<int>(stack.size());
        break;
    case Word::Field:
        if (destination == Destination::Text)
            StartField();
        break;
    case Word::FieldInstruction:
        // An instruction counts only in a group one level inside its field: for a field at depth
        // 3, at stack size 4. Elsewhere it is skipped, which keeps its text out of the document.
        StartDestination(!fields.empty() && destination == Destination::Text &&
                                 fields.back().depth == static_cast<int>(stack.size()) - 1
                             ? Destination::FieldInstruction
                             : Destination::Skip);
        break;
    case Word::FieldResult:
        if (destination == Destination::Text)
            StartFieldResult();
        break;
    case Word::PageNumber:
        if (destination == Destination::Text) {
            // This word has no group, instruction or stored result, so a temporary field is
            // inserted and never joins the list of open ones.
            OpenField number;
            number.kind = PageField;
            InsertField(number);
        }
        break;
    case Word::DefaultTab:
        if (destination == Destination::Text && parameter > 0)
            page.defaultTab = std::min(parameter, MaxPictureTwips);
        break;
    case Word::Shape:
        // Without this reset, a shape that gives no bounds would take those of the shape before
        // it.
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
        // Name bytes are appended, so the name must start empty for the comparison with "pib" to
        // hold for this property alone.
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
        // Negative values become 0, because -1 means that no length was given. info->section
        // selects the document's slot or the section's.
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
        // A style's formatting is read to know the body's; a field's result gives its value's.
        if (destination == Destination::Text || destination == Destination::Stylesheet ||
            destination == Destination::FieldResult)
            ApplyFormatting(*info, token.hasParameter, token.parameter);
        else
            ApplyTableEntry(info->word, parameter);
        break;
    }
}

// Serves the destinations that ControlWord does not pass to ApplyFormatting; outside the font and
// colour tables the word does nothing.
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

// Flush does not look at the destination, so earlier text must go in before the switch. Beyond
// MaxDepth every requested destination is skipped, and a level already noted in skipFrom stands. A
// group being skipped stays skipped, so a destination nested in it cannot bring its content back.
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
    // Indexed by Story, so the order must match that enum. Body's document is set from the start,
    // so the check above turns Body away before its null slot is reached. The page owns the new
    // document; the target only points to it.
    std::shared_ptr<QTextDocument>* const documents[] = {nullptr, &page.header, &page.footer,
                                                         &page.firstHeader, &page.firstFooter};
    *documents[story] = std::make_shared<QTextDocument>();
    QTextDocument& document = **documents[story];
    targets[story].document = &document;
    targets[story].cursor = QTextCursor(&document);
    State& s = CurrentState();
    // The story lives in the group's State, so closing the group sends writing back to the body.
    // The copied inTable flag may come from a body table, which this document does not have.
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
        // Only a plain semicolon ends an entry; an escaped one becomes part of the font name.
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
    case Destination::FieldInstruction:
        // This destination is entered only while a field is open, so back() is valid. Bytes beyond
        // the limit are dropped.
        if (fields.back().instruction.size() < MaxFieldInstruction)
            fields.back().instruction.append(static_cast<char>(b));
        break;
    case Destination::FieldResult:
        // The stored result itself is not kept: its first byte puts the field's object in, with
        // the formatting reached by then.
        if (!fields.back().inserted)
            InsertField(fields.back());
        break;
    case Destination::Skip:
    case Destination::ShapeProperty:
    case Destination::ShapePicture:
    case Destination::Stylesheet:
        break;
    }
}

void DocumentBuilder::Character(char16_t c) {
    if (CurrentDestination() == Destination::Text) {
        // Bytes that came earlier must be decoded first, or this character would land in front of
        // them.
        DecodePending();
        pendingText += QChar(c);
    } else if (CurrentDestination() == Destination::FieldResult && !fields.back().inserted) {
        InsertField(fields.back());
    }
}

// A list text of blanks and tabs alone (written before a paragraph that has no number) would
// only push the paragraph in.
void DocumentBuilder::EndListText() {
    DecodePending();
    // Once part of the list text is in the document, what is pending is no longer its start, so
    // its blanks must stay.
    if (listWritten)
        return;
    // The number or bullet stands at the paragraph's start, as word processors draw it.
    qsizetype blanks = 0;
    while (blanks < pendingText.size() && pendingText.at(blanks) == u' ')
        ++blanks;
    // Only leading spaces go: "  1." and a tab keeps the tab after the number, while a space and a
    // tab leave just the tab, and the next test clears that.
    pendingText.remove(0, blanks);
    if (pendingText.trimmed().isEmpty())
        pendingText.clear();
}

void DocumentBuilder::Unicode(int value) {
    // Values above 32767 are written as negative 16-bit numbers: -3913 + 65536 = 61623, which is
    // 0xF0B7 and becomes the bullet 0x2022 below.
    if (value < 0)
        value += 65536;
    // Bullets of a symbol font, written as the private-use characters that font maps them to.
    if (value == 0xF0B7)
        value = 0x2022;
    else if (value == 0xF0A7)
        value = 0x25AA;
    Character(value >= 0 && value <= 0xFFFF ? char16_t(value) : Undefined);
    fallbackLeft = CurrentState().unicodeSkip;
}

void DocumentBuilder::Paragraph(bool newPage) {
    if (CurrentDestination() != Destination::Text)
        return;
    Flush();
    if (!Built())
        return;
    QTextCursor& cursor = WritingCursor();
    // The formatting in force at the mark is that of the paragraph it ends, so it is applied here
    // even if the paragraph is empty and Flush wrote nothing.
    cursor.setBlockFormat(BlockFormat(cursor));
    // The next paragraph starts with the same formatting; if words change it, Flush or that
    // paragraph's own mark sets it anew.
    QTextBlockFormat next = BlockFormat();
    if (newPage)
        next.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(next, CharFormat());
}

void DocumentBuilder::DecodePending() {
    if (pendingBytes.isEmpty())
        return;
    const Font* font = FontOf(stack.back());
    // Bytes are decoded as a run, so both halves of a double-byte character reach Decode together
    // even when they came as separate tokens. Without a known font the charset is passed as -1,
    // along with the document's code page.
    pendingText += Decode(pendingBytes, CodePageOfCharset(font ? font->charset : -1, codePage));
    pendingBytes.clear();
}

void DocumentBuilder::Flush() {
    DecodePending();
    if (pendingText.isEmpty())
        return;
    QTextCursor& cursor = WritingCursor();
    // The format is compared with one made for this cursor, which keeps the page break the block
    // begins with, and is set only when it differs.
    if (cursor.blockFormat() != BlockFormat(cursor))
        cursor.setBlockFormat(BlockFormat(cursor));
    cursor.insertText(Sanitised(pendingText), CharFormat());
    pendingText.clear();
    // Tells EndListText that the start of the list text can no longer be trimmed.
    if (CurrentState().listText)
        listWritten = true;
}

} // namespace rtf
