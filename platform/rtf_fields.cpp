// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf_builder.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace rtf {

namespace {

// Handles fields: StartField opens one, StartFieldResult and EndField parse its instruction, and
// InsertField writes a recognised one into the document as a single object character that carries
// its kind and date picture as format properties. The value is not stored as text. FieldHandler
// asks FieldText for it whenever the layout measures or paints the object. FieldText reads the
// page, page count and time that SetRtfFieldValues leaves in the document's dynamic properties
// under these three names. A document must have the handler registered through
// RegisterFieldObjects before these objects take up space or draw.
const char* const PageValue = "rtfFieldPage";
const char* const PagesValue = "rtfFieldPages";
const char* const TimeValue = "rtfFieldTime";

// The words of an instruction, a quoted one as one word without its quotes.
QStringList InstructionWords(const QString& instruction) {
    // For example, DATE \@ "d MMMM yyyy" gives three words: DATE, \@ and d MMMM yyyy. Blanks
    // inside quotes stay in the word, and empty quotes add no word. An unclosed quote runs to the
    // end of the instruction.
    QStringList words;
    QString word;
    bool quoted = false;
    for (const QChar c : instruction) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (c.isSpace() && !quoted) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

// The date picture after \\@, quoted or up to the next blank; a character escaped with a
// backslash stands for itself.
QString PictureOf(const QString& instruction) {
    const qsizetype switchAt = instruction.indexOf(QLatin1String("\\@"));
    if (switchAt < 0)
        return {};
    QString rest = instruction.mid(switchAt + 2).trimmed();
    const bool quoted = rest.startsWith(u'"');
    if (quoted)
        rest = rest.mid(1);
    QString picture;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if ((quoted && c == u'"') || (!quoted && c.isSpace()))
            break;
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c == u'\\' && i + 1 < rest.size()) {
            const QChar escaped = rest.at(++i);
            // Qt would read a bare letter as part of the date, so an escaped one is put in Qt's
            // single quotes: HH\h mm becomes HH'h' mm.
            picture += escaped.isLetter() ? QStringLiteral("'%1'").arg(escaped) : QString(escaped);
        } else {
            picture += c;
        }
    }
    return picture;
}

// A word processor's date picture in Qt's terms: the letters mean the same but for AM/PM.
QString DatePicture(QString picture) {
    // So h:mm AM/PM becomes h:mm AP. The two spellings are replaced separately because Qt writes
    // upper case for AP and lower case for ap.
    picture.replace(QLatin1String("AM/PM"), QLatin1String("AP"));
    picture.replace(QLatin1String("am/pm"), QLatin1String("ap"));
    return picture;
}

QString FieldText(const QTextDocument& document, const QTextFormat& format) {
    // Missing properties fall back to page 1 of 1 and to the current time, read afresh at each
    // call, so a document shown without SetRtfFieldValues still has something to display.
    const QVariant page = document.property(PageValue);
    const QVariant pages = document.property(PagesValue);
    const QDateTime time = document.property(TimeValue).isValid()
                               ? document.property(TimeValue).toDateTime()
                               : QDateTime::currentDateTime();
    const QString picture = format.stringProperty(FieldPictureProperty);
    switch (format.intProperty(FieldKindProperty)) {
    case PageField:
        return QString::number(page.isValid() ? page.toInt() : 1);
    case PagesField:
        return QString::number(pages.isValid() ? pages.toInt() : 1);
    case DateField:
        // Without a picture only the date part is shown. With one, the whole date and time is
        // passed, so a date field's picture may also ask for hours, and a time field's for the
        // day.
        return picture.isEmpty() ? QLocale().toString(time.date(), QLocale::ShortFormat)
                                 : QLocale().toString(time, DatePicture(picture));
    case TimeField:
        return picture.isEmpty() ? QLocale().toString(time.time(), QLocale::ShortFormat)
                                 : QLocale().toString(time, DatePicture(picture));
    default:
        return {};
    }
}

// Draws a field's value in the field's own format, on the line's baseline.
class FieldHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override {
        const QFontMetricsF metrics(Font(*document, format), Device(*document));
        // The height is the ascent alone, so the object stands on the baseline and the bottom of
        // its rectangle is where drawObject starts the text.
        return {metrics.horizontalAdvance(FieldText(*document, format)), metrics.ascent()};
    }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                    const QTextFormat& format) override {
        painter->save();
        painter->setFont(Font(*document, format));
        // Without a colour of its own the field keeps the pen the painter came with.
        if (format.hasProperty(QTextFormat::ForegroundBrush))
            painter->setPen(format.toCharFormat().foreground().color());
        painter->drawText(QPointF(rect.left(), rect.bottom()), FieldText(*document, format));
        painter->restore();
    }

private:
    static QPaintDevice* Device(const QTextDocument& document) {
        return document.documentLayout()->paintDevice();
    }
    static QFont Font(const QTextDocument& document, const QTextFormat& format) {
        const QFont font = format.toCharFormat().font().resolve(document.defaultFont());
        QPaintDevice* device = Device(document);
        // Tying the font to the layout's device makes its point size scale to that device's
        // resolution. Measuring and drawing both take the font from here, so they agree.
        return device ? QFont(font, device) : font;
    }
};

} // namespace

void RegisterFieldObjects(QAbstractTextDocumentLayout& layout) {
    // The layout is the handler's parent and deletes it. The check keeps a second call from
    // creating another one.
    if (!layout.handlerForObject(FieldObject))
        layout.registerHandler(FieldObject, new FieldHandler(&layout));
}

void DocumentBuilder::StartField() {
    if (static_cast<int>(fields.size()) < MaxDepth && FormattingAllowed()) {
        fields.emplace_back();
        // The depth of the group stack is kept so that StartFieldResult can tell this field's own
        // result group from one nested deeper.
        fields.back().depth = static_cast<int>(stack.size());
    }
}

// Fields whose value depends on when and where they are printed are worked out then; any other
// shows the result the word processor stored.
void DocumentBuilder::ParseInstruction(OpenField& field) const {
    const QStringList words = InstructionWords(Decode(field.instruction, codePage));
    // An empty instruction gives an empty name, which matches nothing and leaves the kind as it
    // was.
    const QString name = words.value(0).toUpper();
    if (name == QLatin1String("PAGE"))
        field.kind = PageField;
    else if (name == QLatin1String("NUMPAGES") || name == QLatin1String("SECTIONPAGES"))
        field.kind = PagesField;
    else if (name == QLatin1String("DATE") || name == QLatin1String("PRINTDATE"))
        field.kind = DateField;
    else if (name == QLatin1String("TIME"))
        field.kind = TimeField;
    field.picture = PictureOf(Decode(field.instruction, codePage));
}

void DocumentBuilder::StartFieldResult() {
    // The result must lie exactly one level below the field: a field opened at depth 3 accepts it
    // at depth 4 and ignores one at depth 5.
    if (fields.empty() || fields.back().depth != static_cast<int>(stack.size()) - 1)
        return;
    ParseInstruction(fields.back());
    if (fields.back().kind != NoField)
        StartDestination(Destination::FieldResult);
}

// A field without a stored result (as some writers save them) is worked out all the same.
void DocumentBuilder::EndField() {
    // A field must be open here, as back() needs a non-empty list. The inserted flag keeps a field
    // already written from appearing twice.
    OpenField& field = fields.back();
    if (!field.inserted) {
        ParseInstruction(field);
        InsertField(field);
    }
    fields.pop_back();
}

void DocumentBuilder::InsertField(OpenField& field) {
    field.inserted = true;
    if (field.kind == NoField)
        return;
    // Pending text goes into the document first, or it would end up after the field.
    Flush();
    QTextCharFormat format = CharFormat();
    format.setObjectType(FieldObject);
    format.setProperty(FieldKindProperty, int(field.kind));
    if (!field.picture.isEmpty())
        format.setProperty(FieldPictureProperty, field.picture);
    WritingCursor().insertText(QString(QChar::ObjectReplacementCharacter), format);
}

} // namespace rtf

void SetRtfFieldValues(QTextDocument& document, const RtfFieldValues& values) {
    // FieldText reads these again at each paint, so a printing loop can set new values before each
    // page.
    document.setProperty(rtf::PageValue, values.page);
    document.setProperty(rtf::PagesValue, values.pages);
    document.setProperty(rtf::TimeValue, values.time);
}

#include "rtf_fields.moc"
