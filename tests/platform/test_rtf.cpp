// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf.h"

#include "table.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <QtTest>

namespace {

// The document's text with paragraphs joined by \n, keeping line separators and no-break
// spaces that toPlainText() would flatten.
QString Paragraphs(const QTextDocument& document) {
    return document.toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

QString Fixture(const QString& name) {
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../fixtures/rtf/" + name;
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll()
                                          : QByteArray("<cannot read " + path.toUtf8() + ">");
}

const QByteArray Logo = Read(Fixture("logo.png")); // 60 x 30 pixels
const QByteArray LogoHex = Logo.toHex();

// What a reader sees: paragraphs on lines of their own, "|" before each table cell and after
// the table, "[picture]" for a picture, a field worked out when printed as "{PAGE}", "{NUMPAGES}",
// "{DATE picture}" or "{TIME picture}".
QString Shown(const QTextDocument* document) {
    if (!document)
        return "<none>";
    static const QStringList kinds = {"", "PAGE", "NUMPAGES", "DATE", "TIME"};
    QStringList objects;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QString picture = format.stringProperty(QTextFormat::UserProperty + 3);
            for (int i = 0; i < it.fragment().text().count(QChar::ObjectReplacementCharacter); ++i)
                objects << (format.objectType() == RtfFieldObject
                                ? "{" +
                                      kinds.value(
                                          format.intProperty(QTextFormat::UserProperty + 2)) +
                                      (picture.isEmpty() ? "" : " " + picture) + "}"
                                : QStringLiteral("[picture]"));
        }
    QString text;
    qsizetype object = 0;
    for (const QChar c : document->toRawText())
        if (c == QChar::ObjectReplacementCharacter)
            text += objects.value(object++);
        else if (c == QChar::ParagraphSeparator)
            text += u'\n';
        else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            text += u'|';
        else
            text += c;
    return text;
}

// Each picture as "image WxH (pixels)" or "blank WxH", in layout units.
QStringList Pictures(const QTextDocument& document) {
    QStringList pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QString size =
                QStringLiteral("%1x%2")
                    .arg(format.doubleProperty(QTextFormat::ImageWidth), 0, 'f', 1)
                    .arg(format.doubleProperty(QTextFormat::ImageHeight), 0, 'f', 1);
            if (format.isImageFormat()) {
                const QImage image =
                    document
                        .resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))
                        .value<QImage>();
                pictures << QStringLiteral("image %1 (%2x%3)")
                                .arg(size)
                                .arg(image.width())
                                .arg(image.height());
            } else if (format.objectType() != QTextFormat::NoObject) {
                pictures << "blank " + size;
            }
        }
    return pictures;
}

QTextCharFormat FormatAt(const QTextDocument& document, int position) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

QString ColourName(const QTextCharFormat& format) {
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name()
                                                            : QString();
}

QByteArray Nested(int depth, const QByteArray& inner) {
    return QByteArray(depth, '{') + inner + QByteArray(depth, '}');
}

// Accents are spelt with \'hh only: a cut inside a \uN number would name another character.
const QByteArray EveryFeature =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
    "Roman;}}\r\n{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Hidden}}{\\*\\generator Hidden;}\r\n"
    "\\pard\\qc\\b\\fs32 Dose\\b0  r\\'e9sum\\'e9\\par\r\n"
    "\\pard\\ql{\\i italic}\\tab{\\ul under\\ulnone line}\\line{\\f1\\cf2 blue}\\par\r\n"
    "\\qr 5 mg\\~/\\~kg\\_\\-{\\pict\\bin3 {}\\} 2\\'80 \\{x\\}\\\\ \\plain end}";

} // namespace

class TestRtf : public QObject {
    Q_OBJECT

private:
    void CompareText();

private slots:
    void paragraphsAndEscapes_data();
    void paragraphsAndEscapes() { CompareText(); }
    void encodings_data();
    void encodings() { CompareText(); }
    void destinations_data();
    void destinations() { CompareText(); }
    void plainText_data();
    void plainText() { CompareText(); }
    void characterFormat_data();
    void characterFormat();
    void alignment_data();
    void alignment();
    void replacesPreviousContent();
    void deepNesting_data();
    void deepNesting();
    void hugeNumbersAreClamped();
    void everyTruncationReads();
    void randomBytesRead();
    void reportTemplate();
    void writtenByWordProcessors_data();
    void writtenByWordProcessors();
    void tables_data();
    void tables();
    void pictures_data();
    void pictures();
    void paragraphFormat_data();
    void paragraphFormat();
    void pageSetup_data();
    void pageSetup();
    void fields_data();
    void fields();
    void shading_data();
    void shading();
    void tabStops_data();
    void tabStops();
    void bodyStyle_data();
    void bodyStyle();
    void picturesBeyondTheBounds();
    void longTablesRead();
};

void TestRtf::CompareText() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QTextDocument document;
    ReadRtf(rtf, document);
    QCOMPARE(Paragraphs(document), text);
}

void TestRtf::paragraphsAndEscapes_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    Row("one paragraph", QByteArray("{\\rtf1 Dose}"), QStringLiteral("Dose"));
    Row("par", QByteArray("{\\rtf1 One\\par Two}"), QStringLiteral("One\nTwo"));
    Row("closing par leaves empty paragraph", QByteArray("{\\rtf1 One\\par}"),
        QStringLiteral("One\n"));
    Row("line", QByteArray("{\\rtf1 One\\line Two}"), QStringLiteral("One\u2028Two"));
    Row("tab word and tab byte", QByteArray("{\\rtf1 a\\tab b\tc}"), QStringLiteral("a\tb\tc"));
    Row("one delimiting space consumed", QByteArray("{\\rtf1 \\b  bold\\b0\\i x}"),
        QStringLiteral(" boldx"));
    Row("CR and LF ignored", QByteArray("{\\rtf1 mg\r\n/kg\n\\par\r\nnext}"),
        QStringLiteral("mg/kg\nnext"));
    Row("backslash before LF is par", QByteArray("{\\rtf1 One\\\nTwo}"),
        QStringLiteral("One\nTwo"));
    Row("braces and backslash", QByteArray("{\\rtf1 \\{a\\}\\\\b}"), QStringLiteral("{a}\\b"));
    Row("no-break space, optional and non-breaking hyphen",
        QByteArray("{\\rtf1 5\\~mg pot\\-assium K\\_Cl}"),
        QStringLiteral("5\u00a0mg pot\u00adassium K\u2011Cl"));
    Row("typographic words",
        QByteArray("{\\rtf1 \\ldblquote a\\rdblquote  \\lquote b\\rquote  c\\emdash d\\endash "
                   "e\\bullet}"),
        QStringLiteral("\u201ca\u201d \u2018b\u2019 c\u2014d\u2013e\u2022"));
    Row("unknown words ignored, parameter and all",
        QByteArray("{\\rtf1\\lang2057\\widowctrl\\sa-120 Text\\zzz99 more}"),
        QStringLiteral("Textmore"));
    Row("groups do not break text", QByteArray("{\\rtf1 a{b{c}}d}"), QStringLiteral("abcd"));
    Row("text after the outer group ignored", QByteArray("{\\rtf1 in}out{more}"),
        QStringLiteral("in"));
    Row("dash without digits is text", QByteArray("{\\rtf1\\fs- x}"), QStringLiteral("- x"));
    Row("stray closing braces", QByteArray("{\\rtf1 a}}}b"), QStringLiteral("a"));
    Row("control bytes dropped",
        QByteArray("{\\rtf1 a\x01\x1f"
                   "b\\'07c}"),
        QStringLiteral("abc"));
}

void TestRtf::encodings_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    Row("hex escape in 1252", QByteArray("{\\rtf1\\ansi r\\'e9sum\\'E9}"),
        QStringLiteral("r\u00e9sum\u00e9"));
    Row("1252 block 80-9F", QByteArray("{\\rtf1 \\'80\\'93x\\'94\\'85\\'9f}"),
        QStringLiteral("\u20ac\u201cx\u201d\u2026\u0178"));
    Row("1252 unassigned byte", QByteArray("{\\rtf1 a\\'81b}"), QStringLiteral("a\ufffdb"));
    Row("raw 8-bit byte in code page", QByteArray("{\\rtf1 caf\xe9 \x80}"),
        QStringLiteral("caf\u00e9 \u20ac"));
    Row("incomplete hex escapes dropped", QByteArray("{\\rtf1 a\\'zb\\'4}"), QStringLiteral("azb"));
    Row("ansicpg 1251", QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'e5\\'f1}"),
        QStringLiteral("\u041f\u0435\u0441"));
    Row("ansicpg 65001", QByteArray("{\\rtf1\\ansicpg65001 \\'e2\\'82\\'ac \xc3\xa9}"),
        QStringLiteral("\u20ac \u00e9"));
    Row("unknown code page reads as 1252", QByteArray("{\\rtf1\\ansicpg99999 \\'e9\\'80}"),
        QStringLiteral("\u00e9\u20ac"));
    Row("ansicpg 1250", QByteArray("{\\rtf1\\ansi\\ansicpg1250 \\'a3\\'f3d\\'9f}"),
        QStringLiteral("\u0141\u00f3d\u017a"));
    Row("ansicpg 932, two bytes a character", QByteArray("{\\rtf1\\ansicpg932 \\'82\\'a0x}"),
        QStringLiteral("\u3042x"));
    Row("font charset 238 in a 1252 document",
        QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset238 Arial CE;}}\\f0\\'b3\\'f3d\\'9f}"),
        QStringLiteral("\u0142\u00f3d\u017a"));
    Row("symbol font bullet",
        QByteArray("{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}"
                   "{\\pntext\\f1\\'b7\\tab}Item}"),
        QStringLiteral("\u2022\tItem"));
    Row("font charset 204 decodes that font's bytes",
        QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
                   "\\'e4 {\\f1\\'e4\\'e0}\\'e4}"),
        QStringLiteral("\u00e4 \u0434\u0430\u00e4"));
    Row("unicode with fallback skipped", QByteArray("{\\rtf1 5\\u8364?, \\u233 e}"),
        QStringLiteral("5\u20ac, \u00e9"));
    Row("negative unicode", QByteArray("{\\rtf1 \\u-4064?x}"), QStringLiteral("\uf020x"));
    Row("uc2 skips two hex escapes", QByteArray("{\\rtf1\\uc2 \\u8364\\'80\\'80ok}"),
        QStringLiteral("\u20acok"));
    Row("uc0 skips nothing", QByteArray("{\\rtf1\\uc0 \\u8364 ok}"), QStringLiteral("\u20acok"));
    Row("uc is scoped to its group", QByteArray("{\\rtf1{\\uc0 \\u233 a}\\u233 ab}"),
        QStringLiteral("\u00e9a\u00e9b"));
    Row("one stand-in each: word, symbol, binary data, escape, byte; CR and LF none",
        QByteArray("{\\rtf1\\uc5 \\u233\\zzz\\~\\bin2 ab\r\n\\'e9?x}"), QStringLiteral("\u00e9x"));
    Row("fallback ends at a group boundary", QByteArray("{\\rtf1{\\uc3 \\u233 a}bc}"),
        QStringLiteral("\u00e9bc"));
    Row("surrogate pair", QByteArray("{\\rtf1 \\u-10179?\\u-9202?!}"),
        QStringLiteral("\U0001F40E!"));
    Row("lone surrogate replaced", QByteArray("{\\rtf1 a\\u-10179?b}"), QStringLiteral("a\ufffdb"));
    Row("document structure characters replaced", QByteArray("{\\rtf1 \\u64976?\\u65532?}"),
        QStringLiteral("\ufffd\ufffd"));
}

void TestRtf::destinations_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    Row("font and colour tables",
        QByteArray("{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}{\\colortbl;\\red1\\green2\\blue3;}x}"),
        QStringLiteral("x"));
    Row("font table without entry groups",
        QByteArray("{\\rtf1{\\fonttbl\\f0 Arial;\\f1 Courier;}x}"), QStringLiteral("x"));
    Row("ignorable destination", QByteArray("{\\rtf1 a{\\*\\unknown hidden {nested} \\par}b}"),
        QStringLiteral("ab"));
    Row("known non-text destinations, header and footer apart",
        QByteArray("{\\rtf1{\\stylesheet{\\s1 Heading;}}{\\info{\\author Someone}}"
                   "{\\header Head}{\\footer Foot}{\\pict 0a0b}{\\object o}Body}"),
        QStringLiteral("Body"));
    Row("list text shown, numbering definitions not",
        QByteArray("{\\rtf1{\\*\\pn\\pnlvlblt{\\pntxtb x}}{\\pn\\pnlvlbody{\\pntxta .}}"
                   "{\\listtext 1.\\tab}One\\par{\\pntext 2.\\tab}Two}"),
        QStringLiteral("1.\tOne\n2.\tTwo"));
    Row("text box text kept, shape properties and fallback not",
        QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn wzName}{\\sv Box}}"
                   "{\\shptxt Keep cold\\par}}{\\shprslt Keep cold}}b}"),
        QStringLiteral("aKeep cold\nb"));
    Row("known destination after \\* read", QByteArray("{\\rtf1{\\*\\shppict x}{\\*\\zz y}}"),
        QStringLiteral("x"));
    Row("binary data with braces skipped", QByteArray("{\\rtf1{\\pict\\bin4 {{}\\}after}"),
        QStringLiteral("after"));
    Row("binary length past the end", QByteArray("{\\rtf1 a\\bin999 bc}"), QStringLiteral("a"));
    Row("field result shown, instruction hidden",
        QByteArray("{\\rtf1{\\field{\\*\\fldinst MERGEFIELD Owner}{\\fldrslt Mrs Pike}}}"),
        QStringLiteral("Mrs Pike"));
    Row("empty list text before a heading adds nothing",
        QByteArray("{\\rtf1{\\listtext\\pard\\plain \\tab}Harbour Vets\\par}"),
        QStringLiteral("Harbour Vets\n"));
    Row("list text starts at the bullet",
        QByteArray("{\\rtf1{\\listtext\\pard\\plain  \\u61623\\'3f\\tab}Weight\\par"
                   "{\\listtext\\pard\\plain \\u61607\\'3f\\tab}Dose\\par}"),
        QStringLiteral("\u2022\tWeight\n\u25aa\tDose\n"));
    Row("unicode fallback in a skipped group", QByteArray("{\\rtf1{\\*\\x \\u233 ?}ok}"),
        QStringLiteral("ok"));
}

void TestRtf::plainText_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    Row("lines become paragraphs", QByteArray("one\r\ntwo\nthree\rfour"),
        QStringLiteral("one\ntwo\nthree\nfour"));
    Row("trailing newline", QByteArray("one\n"), QStringLiteral("one\n"));
    Row("empty", QByteArray(), QString());
    Row("valid UTF-8", QByteArray("Dosis f\xc3\xbcr \xe2\x82\xac"),
        QStringLiteral("Dosis f\u00fcr \u20ac"));
    Row("UTF-8 byte order mark dropped", QByteArray("\xef\xbb\xbfx"), QStringLiteral("x"));
    Row("otherwise Windows-1252", QByteArray("caf\xe9 \x80 \x93x\x94"),
        QStringLiteral("caf\u00e9 \u20ac \u201cx\u201d"));
    Row("UTF-8 cut inside a character is 1252", QByteArray("a\xc3"), QStringLiteral("a\u00c3"));
    Row("rtf markup not at the start", QByteArray(" {\\rtf1 x}"), QStringLiteral(" {\\rtf1 x}"));
    Row("header cut short", QByteArray("{\\rt"), QStringLiteral("{\\rt"));
}

void TestRtf::characterFormat_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("colour");

    const QByteArray tables = "{\\rtf1\\deff1{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1 "
                              "Arial;}{\\f2 Courier New}}{\\colortbl;\\red255\\green0\\blue0;"
                              "\\red0\\green128\\blue0;;}";

    Row("defaults", QByteArray("{\\rtf1 x}"), 0, false, false, false, 12.0, QString(), QString());
    Row("bold", QByteArray("{\\rtf1 a\\b x}"), 1, true, false, false, 12.0, QString(), QString());
    Row("bold off", QByteArray("{\\rtf1\\b a\\b0 x}"), 1, false, false, false, 12.0, QString(),
        QString());
    Row("bold 1", QByteArray("{\\rtf1\\b1 x}"), 0, true, false, false, 12.0, QString(), QString());
    Row("italic", QByteArray("{\\rtf1\\i x}"), 0, false, true, false, 12.0, QString(), QString());
    Row("italic off", QByteArray("{\\rtf1\\i a\\i0 x}"), 1, false, false, false, 12.0, QString(),
        QString());
    Row("underline", QByteArray("{\\rtf1\\ul x}"), 0, false, false, true, 12.0, QString(),
        QString());
    Row("double underline", QByteArray("{\\rtf1\\uldb x}"), 0, false, false, true, 12.0, QString(),
        QString());
    Row("ulnone", QByteArray("{\\rtf1\\ul a\\ulnone x}"), 1, false, false, false, 12.0, QString(),
        QString());
    Row("ul0", QByteArray("{\\rtf1\\ul a\\ul0 x}"), 1, false, false, false, 12.0, QString(),
        QString());
    Row("font size in half points", QByteArray("{\\rtf1\\fs28 x}"), 0, false, false, false, 14.0,
        QString(), QString());
    Row("odd half points", QByteArray("{\\rtf1\\fs21 x}"), 0, false, false, false, 10.5, QString(),
        QString());
    Row("fs0 means the default", QByteArray("{\\rtf1\\fs40\\fs0 x}"), 0, false, false, false, 12.0,
        QString(), QString());
    Row("group restores", QByteArray("{\\rtf1{\\b\\i\\ul\\fs40\\cf1 a}x}"), 1, false, false, false,
        12.0, QString(), QString());
    Row("group keeps inner formatting", QByteArray("{\\rtf1\\fs20{\\b\\i x}y}"), 0, true, true,
        false, 10.0, QString(), QString());
    Row("plain resets", tables + "\\b\\i\\ul\\fs40\\f0\\cf1 a\\plain x}", 1, false, false, false,
        12.0, QStringLiteral("Arial"), QString());
    Row("default font", tables + "x}", 0, false, false, false, 12.0, QStringLiteral("Arial"),
        QString());
    Row("font selected", tables + "a\\f0 x}", 1, false, false, false, 12.0,
        QStringLiteral("Times New Roman"), QString());
    Row("font name ended by its group", tables + "\\f2 x}", 0, false, false, false, 12.0,
        QStringLiteral("Courier New"), QString());
    Row("font not in table", tables + "\\f7 x}", 0, false, false, false, 12.0, QString(),
        QString());
    Row("colour", tables + "\\cf1 x}", 0, false, false, false, 12.0, QStringLiteral("Arial"),
        QStringLiteral("#ff0000"));
    Row("second colour", tables + "\\cf2 x}", 0, false, false, false, 12.0, QStringLiteral("Arial"),
        QStringLiteral("#008000"));
    Row("cf0 is automatic", tables + "\\cf1 a\\cf0 x}", 1, false, false, false, 12.0,
        QStringLiteral("Arial"), QString());
    Row("empty colour entry is automatic", tables + "\\cf3 x}", 0, false, false, false, 12.0,
        QStringLiteral("Arial"), QString());
    Row("colour past the table", tables + "\\cf9 x}", 0, false, false, false, 12.0,
        QStringLiteral("Arial"), QString());
    Row("table words in text are harmless", QByteArray("{\\rtf1\\red9\\fcharset204 x}"), 0, false,
        false, false, 12.0, QString(), QString());
}

void TestRtf::characterFormat() {
    QFETCH(QByteArray, rtf);
    QFETCH(int, position);
    QTextDocument document;
    ReadRtf(rtf, document);
    const QTextCharFormat format = FormatAt(document, position);
    QCOMPARE(document.toPlainText().at(position), QChar(u'x'));
    QTEST(format.fontWeight() == QFont::Bold, "bold");
    QTEST(format.fontItalic(), "italic");
    QTEST(format.fontUnderline(), "underline");
    QTEST(format.fontPointSize(), "points");
    QTEST(format.fontFamilies().toStringList().value(0), "family");
    QTEST(ColourName(format), "colour");
}

void TestRtf::alignment_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("alignments");
    const int left = Qt::AlignLeft;
    const int centre = Qt::AlignHCenter;
    const int right = Qt::AlignRight;
    const int justify = Qt::AlignJustify;

    Row("each alignment", QByteArray("{\\rtf1\\qc c\\par\\qr r\\par\\qj j\\par\\ql l}"),
        QStringLiteral("c\nr\nj\nl"), QList<int>{centre, right, justify, left});
    Row("alignment carries to the next paragraph", QByteArray("{\\rtf1\\qc a\\par b}"),
        QStringLiteral("a\nb"), QList<int>{centre, centre});
    Row("pard resets", QByteArray("{\\rtf1\\qr a\\par\\pard b}"), QStringLiteral("a\nb"),
        QList<int>{right, left});
    Row("alignment at the paragraph's end wins", QByteArray("{\\rtf1\\qc a\\qr b\\par}"),
        QStringLiteral("ab\n"), QList<int>{right, right});
    Row("empty paragraph aligned", QByteArray("{\\rtf1\\qc\\par\\pard x}"), QStringLiteral("\nx"),
        QList<int>{centre, left});
    Row("group-scoped alignment at the last paragraph", QByteArray("{\\rtf1 a\\par{\\qr b}}"),
        QStringLiteral("a\nb"), QList<int>{left, right});
}

void TestRtf::alignment() {
    QFETCH(QByteArray, rtf);
    QFETCH(QList<int>, alignments);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTEST(Paragraphs(document), "text");
    QList<int> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        found << int(block.blockFormat().alignment());
    QCOMPARE(found, alignments);
}

void TestRtf::replacesPreviousContent() {
    QTextDocument document;
    document.setPlainText(QStringLiteral("old\ntext"));
    ReadRtf("{\\rtf1\\b new}", document);
    QCOMPARE(document.toPlainText(), QStringLiteral("new"));
    ReadRtf("plain", document);
    QCOMPARE(document.toPlainText(), QStringLiteral("plain"));
    QCOMPARE(FormatAt(document, 0).fontWeight(), int(QFont::Normal));
}

void TestRtf::deepNesting_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boldAt");
    QTest::addColumn<int>("notBoldAt");

    Row("formatting within the bound", "{\\rtf1 " + Nested(90, "\\b xx") + " y}",
        QStringLiteral("xx y"), 0, 3);
    Row("beyond the bound: text read, formatting ignored",
        "{\\rtf1\\b " + Nested(150, "\\b0 a\\par b") + "\\b0  y}", QStringLiteral("a\nb y"), 2, 4);
    Row("beyond the bound: destinations still skipped",
        "{\\rtf1 " + Nested(150, "{\\*\\x hidden{deeper}}\\b shown") + "}", QStringLiteral("shown"),
        -1, 0);
    Row("closing braces return to kept levels", "{\\rtf1 " + Nested(120, "a") + "{\\b b}c}",
        QStringLiteral("abc"), 1, 2);
    Row("very deep, never closed", "{\\rtf1 " + QByteArray(200000, '{') + "deep",
        QStringLiteral("deep"), -1, 0);
}

void TestRtf::deepNesting() {
    QFETCH(QByteArray, rtf);
    QFETCH(int, boldAt);
    QFETCH(int, notBoldAt);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTEST(Paragraphs(document), "text");
    if (boldAt >= 0)
        QCOMPARE(FormatAt(document, boldAt).fontWeight(), int(QFont::Bold));
    QCOMPARE(FormatAt(document, notBoldAt).fontWeight(), int(QFont::Normal));
}

void TestRtf::hugeNumbersAreClamped() {
    QTextDocument document;
    ReadRtf("{\\rtf1\\fs99999999999999999999 a\\cf99999999999 b\\u99999999999999999 cd"
            "\\uc-99999999999999\\u233 e\\f-99999999999 f\\ansicpg99999999999999\\'e9}",
            document);
    QCOMPARE(Paragraphs(document), QStringLiteral("ab\ufffdd\u00e9ef\u00e9"));
    QCOMPARE(FormatAt(document, 0).fontPointSize(), 1638.0);
}

void TestRtf::everyTruncationReads() {
    QTextDocument document;
    ReadRtf(EveryFeature, document);
    const QString full = Paragraphs(document);
    QCOMPARE(full, QStringLiteral("Dose r\u00e9sum\u00e9\nitalic\tunderline\u2028blue\n5 "
                                  "mg\u00a0/\u00a0kg\u2011\u00ad 2\u20ac {x}\\ end"));
    QCOMPARE(FormatAt(document, 0).fontPointSize(), 16.0);

    for (qsizetype cut = 0; cut < EveryFeature.size(); ++cut) {
        ReadRtf(EveryFeature.left(cut), document);
        // A \pard cut to \par may add an empty paragraph at the end; the text must not differ.
        QString text = Paragraphs(document);
        while (text.endsWith(u'\n'))
            text.chop(1);
        if (cut >= 5) {
            QVERIFY2(full.startsWith(text),
                     qPrintable(QStringLiteral("cut at %1 read as \"%2\"").arg(cut).arg(text)));
        }
    }
}

void TestRtf::randomBytesRead() {
    static const QByteArrayList pieces = {
        "{",     "}",    "\\",     "\\'",     "\\u",    "-",          "9",           "65535",
        "\\bin", "\\*",  "\\par ", "\\b",     "\\fs",   "\\uc",       "\\f",         ";",
        "\r",    " ",    "x",      "\xe9",    "\\'d8",  "{\\fonttbl", "{\\colortbl", "\\red",
        "\\cf",  "\\qc", "\\pard", "\\plain", "\\line",
    };
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        QByteArray data = round % 2 ? QByteArray("{\\rtf1 ") : QByteArray();
        const int length = random.bounded(400);
        for (int i = 0; i < length; ++i)
            if (round % 3 == 0)
                data += char(random.bounded(256));
            else
                data += pieces.at(random.bounded(int(pieces.size())));
        QTextDocument document;
        ReadRtf(data, document);
        const QString text = document.toRawText();
        QVERIFY2(QStringView(text).isValidUtf16(), data.toPercentEncoding().constData());
        QVERIFY(!text.contains(QChar(0xFDD0)) && !text.contains(QChar(0xFDD1)));
    }
}

void TestRtf::reportTemplate() {
    const QString path = QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                         QStringLiteral("/../../report/dose_rate_report.rtf");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QTextDocument document;
    ReadRtf(file.readAll(), document);

    QCOMPARE(Paragraphs(document),
             QStringLiteral("Dose calculation\n\nPractice: ______________________________\n"
                            "Vet/nurse: ______________________________\tDate: ______________\n"
                            "Doses by body weight \u2013 check each one before giving it.\n\n"));
    const QTextCharFormat heading = FormatAt(document, 0);
    QCOMPARE(heading.fontWeight(), int(QFont::Bold));
    QCOMPARE(heading.fontPointSize(), 18.0);
    QCOMPARE(heading.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    QCOMPARE(int(document.begin().blockFormat().alignment()), int(Qt::AlignHCenter));

    const QTextCharFormat practice = FormatAt(document, document.toPlainText().indexOf(u'P'));
    QCOMPARE(practice.fontWeight(), int(QFont::Normal));
    QCOMPARE(practice.fontPointSize(), 11.0);

    // Report lines are appended to the last, empty and unformatted paragraph.
    const QTextBlock last = document.lastBlock();
    QVERIFY(last.text().isEmpty());
    QCOMPARE(int(last.blockFormat().alignment()), int(Qt::AlignLeft));
    QCOMPARE(last.charFormat().fontWeight(), int(QFont::Normal));
    QCOMPARE(last.charFormat().fontItalic(), false);
}

void TestRtf::writtenByWordProcessors_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");

    Row("letterhead: logo and name in the header", "letterhead.rtf",
        QStringLiteral("Dose calculation\n"),
        QStringLiteral("[picture] Riverside Veterinary Practice"),
        QStringLiteral("12 Mill Lane, Dunmore \u00b7 Telephone 01632 960123"));
    Row("table with borders", "table.rtf",
        QStringLiteral("Before the table|Drug|Morphine|Dose|0.325 ml|Checked by|____|After the "
                       "table\n"),
        QStringLiteral("<none>"), QStringLiteral("<none>"));
    Row("bullets and numbering", "bullets.rtf",
        QStringLiteral("Check before giving:\n\u2022\tWeight\n\u2022\tConcentration\n"
                       "1.\tDraw up\n2.\tGive\n"),
        QStringLiteral("<none>"), QStringLiteral("<none>"));
    Row("text box", "textbox.rtf",
        QStringLiteral("Keep refrigerated\nBefore the box\nAfter the box\n"),
        QStringLiteral("<none>"), QStringLiteral("<none>"));
    Row("pandoc: picture, table, bullets", "pandoc.rtf",
        QStringLiteral("Dose sheet\n[picture]|Drug|Dose|Morphine|0.325 ml|Diazepam|0.5 ml|\n"
                       "\u2022\tWeight\n\u2022\tConcentration\n"),
        QStringLiteral("<none>"), QStringLiteral("<none>"));
    Row("LibreOffice from HTML: a banner, a wide table", "libreoffice-banner.rtf",
        QStringLiteral("HARBOUR VETS|Practice|Telephone|Harbour Veterinary Surgery Porthleven|"
                       "01632 960321|Dose calculation\n"),
        QStringLiteral("<none>"), QStringLiteral("<none>"));
    Row("LibreOffice: a heading with an empty list text", "libreoffice-heading.rtf",
        QStringLiteral("Harbour Vets\nDose calculation\n"), QStringLiteral("<none>"),
        QStringLiteral("<none>"));
    Row("pandoc, standalone", "pandoc-letterhead.rtf",
        QStringLiteral("Harbour Vets\n[picture]|Drug|Dose|Morphine|0.325 ml|\n\u2022\tWeight\n"
                       "\u2022\tConcentration\n"),
        QStringLiteral("<none>"), QStringLiteral("<none>"));
    Row("Central European code page", "cp1250.rtf",
        QStringLiteral("Przychodnia weterynaryjna, \u0141\u00f3d\u017a\n"),
        QStringLiteral("<none>"), QStringLiteral("<none>"));
}

void TestRtf::writtenByWordProcessors() {
    QFETCH(QString, file);
    QTextDocument document;
    const RtfPage page = ReadRtf(Read(Fixture(file)), document);
    QTEST(Shown(&document), "body");
    QTEST(Shown(page.header.get()), "header");
    QTEST(Shown(page.footer.get()), "footer");
    QCOMPARE(Shown(page.firstHeader.get()), QStringLiteral("<none>"));
}

void TestRtf::tables_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("widths");

    Row("written by a word processor", Read(Fixture("table.rtf")),
        QStringList{"Drug:tlbr|Morphine:tlbr", "Dose:tlbr|0.325 ml:tlbr",
                    "Checked by:tlbr|____:tlbr"},
        QString("151.2 302.3"));
    Row("written by pandoc: paragraph marks inside the cells", Read(Fixture("pandoc.rtf")),
        QStringList{"Drug:b|Dose:b", "Morphine:|0.325 ml:", "Diazepam:|0.5 ml:"},
        QString("288.0 288.0"));
    Row("row borders, outer and inner",
        QByteArray(
            "{\\rtf1\\trowd\\trbrdrt\\brdrs\\trbrdrl\\brdrs\\trbrdrb\\brdrs\\trbrdrr"
            "\\brdrs\\trbrdrv\\brdrs\\brdrw30\\cellx1500\\cellx3000\\intbl a\\cell b\\cell\\row"
            "\\trowd\\trbrdrl\\brdrs\\cellx1500\\cellx3000\\intbl c\\cell d\\cell\\row}"),
        QStringList{"a:tlbr|b:tlbr", "c:l|d:"}, QString("100.0 100.0"));
    Row("a paragraph inside a cell stays there",
        QByteArray("{\\rtf1\\trowd\\cellx1500\\cellx3000\\intbl one\\par two\\cell three\\cell"
                   "\\row\\pard after}"),
        QStringList{"one\ntwo:|three:"}, QString("100.0 100.0"));
    Row("more cells than defined, empty cells",
        QByteArray("{\\rtf1\\trowd\\cellx1500\\intbl a\\cell\\cell c\\cell\\row}"),
        QStringList{"a:|:|c:"}, QString("100.0 100.0 100.0"));
    Row("a border taken away",
        QByteArray(
            "{\\rtf1\\trowd\\clbrdrt\\brdrs\\clbrdrl\\brdrnone\\cellx1500\\intbl a\\cell\\row}"),
        QStringList{"a:t"}, QString("100.0"));
}

void TestRtf::tables() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTextTable* table = nullptr;
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if (!table)
            table = qobject_cast<QTextTable*>(frame);
    QVERIFY(table);
    QStringList rows;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            QTextCursor text = cell.firstCursorPosition();
            text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            QString sides;
            if (format.topBorderStyle() == QTextFrameFormat::BorderStyle_Solid)
                sides += 't';
            if (format.leftBorderStyle() == QTextFrameFormat::BorderStyle_Solid)
                sides += 'l';
            if (format.bottomBorderStyle() == QTextFrameFormat::BorderStyle_Solid)
                sides += 'b';
            if (format.rightBorderStyle() == QTextFrameFormat::BorderStyle_Solid)
                sides += 'r';
            cells << text.selectedText().replace(QChar::ParagraphSeparator, u'\n') + ":" + sides;
        }
        rows << cells.join('|');
    }
    QTEST(rows, "rows");
    QStringList widths;
    for (const QTextLength& width : table->format().columnWidthConstraints())
        widths << QString::number(width.rawValue(), 'f', 1);
    QTEST(widths.join(' '), "widths");
}

void TestRtf::pictures_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("text");

    const auto png = [](const QByteArray& words) {
        return "{\\pict\\pngblip" + words + " " + LogoHex + "}";
    };
    Row("goal size in twips", "{\\rtf1 a" + png("\\picwgoal1440\\pichgoal720") + "b}",
        QStringList{"image 96.0x48.0 (60x30)"}, QString("a[picture]b"));
    Row("own size scaled", "{\\rtf1 " + png("\\picw60\\pich30\\picscalex50\\picscaley200") + "}",
        QStringList{"image 30.0x60.0 (60x30)"}, QString("[picture]"));
    Row("binary data",
        "{\\rtf1{\\pict\\pngblip\\picwgoal720\\pichgoal720\\bin" + QByteArray::number(Logo.size()) +
            " " + Logo + "}}",
        QStringList{"image 48.0x48.0 (60x30)"}, QString("[picture]"));
    Row("JPEG written by pandoc", Read(Fixture("pandoc.rtf")),
        QStringList{"image 75.5x37.7 (40x20)"},
        QStringLiteral("Dose sheet\n[picture]|Drug|Dose|Morphine|0.325 ml|Diazepam|0.5 ml|\n"
                       "\u2022\tWeight\n\u2022\tConcentration\n"));
    Row("metafile keeps its place blank",
        QByteArray("{\\rtf1 a{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 "
                   "0100090000}b}"),
        QStringList{"blank 96.0x48.0"}, QString("a[picture]b"));
    Row("picture that cannot be read keeps its place blank",
        QByteArray("{\\rtf1{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 89504e47}}"),
        QStringList{"blank 96.0x96.0"}, QString("[picture]"));
    Row("metafile without a size, picture without a format",
        QByteArray("{\\rtf1 a{\\pict\\emfblip 0100}{\\pict 0a0b}b}"), QStringList{}, QString("ab"));
    Row("shape picture in place of the older one",
        "{\\rtf1{\\*\\shppict" + png("\\picwgoal1440\\pichgoal720") +
            "}{\\nonshppict{\\pict\\wmetafile8\\picwgoal1440\\pichgoal720 00}}}",
        QStringList{"image 96.0x48.0 (60x30)"}, QString("[picture]"));
    Row("shape's picture at the shape's size, its fill not shown",
        "{\\rtf1{\\shp{\\*\\shpinst\\shpleft100\\shptop-600\\shpright1600\\shpbottom150"
        "{\\sp{\\sn fillBlip}{\\sv " +
            png("") + "}}{\\sp{\\sn pib}{\\sv " + png("\\picw1587") + "}}}}}",
        QStringList{"image 100.0x50.0 (60x30)"}, QString("[picture]"));
    Row("absurd sizes bounded",
        "{\\rtf1 " + png("\\picwgoal999999999\\pichgoal1\\picscalex999999\\picscaley0") + "}",
        QStringList{"image 2112.0x0.1 (60x30)"}, QString("[picture]"));
}

void TestRtf::pictures() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTEST(Pictures(document), "pictures");
    QString text = Shown(&document);
    while (text.endsWith(u'\n') && !text.endsWith(QLatin1String("Concentration\n")))
        text.chop(1);
    QTEST(text, "text");
}

void TestRtf::paragraphFormat_data() {
    QTest::addColumn<QByteArray>("rtf");
    // left margin, first line indent, right margin, space before and after, in layout units
    QTest::addColumn<QString>("format");

    Row("indents and spacing", QByteArray("{\\rtf1\\li720\\fi-360\\ri1440\\sb240\\sa120 x\\par}"),
        QString("48 -24 96 16 8"));
    Row("pard resets", QByteArray("{\\rtf1\\li720\\sb240 a\\par\\pard x\\par}"),
        QString("0 0 0 0 0"));
    Row("scoped to the group", QByteArray("{\\rtf1{\\li720 a\\par}x\\par}"), QString("0 0 0 0 0"));
    Row("carried to the next paragraph", QByteArray("{\\rtf1\\sa120 a\\par x\\par}"),
        QString("0 0 0 0 8"));
    Row("negative spacing is none", QByteArray("{\\rtf1\\sb-240\\li-720 x\\par}"),
        QString("0 0 0 0 0"));
}

void TestRtf::paragraphFormat() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTextBlock block = document.begin();
    while (block.isValid() && block.text() != "x")
        block = block.next();
    QVERIFY(block.isValid());
    const QTextBlockFormat f = block.blockFormat();
    QTEST(QStringLiteral("%1 %2 %3 %4 %5")
              .arg(f.leftMargin())
              .arg(f.textIndent())
              .arg(f.rightMargin())
              .arg(f.topMargin())
              .arg(f.bottomMargin()),
          "format");
}

void TestRtf::pageSetup_data() {
    QTest::addColumn<QByteArray>("rtf");
    // paper, margins left right top bottom, header and footer distances, first page apart
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("headers"); // header, footer, first header, first footer

    Row("letterhead written by a word processor", Read(Fixture("letterhead.rtf")),
        QString("11906x16838 1417 1134 1752 1409 850 850 0"),
        QStringList{"[picture] Riverside Veterinary Practice",
                    "12 Mill Lane, Dunmore \u00b7 Telephone 01632 960123", "<none>", "<none>"});
    Row("nothing said", QByteArray("{\\rtf1 x}"), QString("-1x-1 -1 -1 -1 -1 -1 -1 0"),
        QStringList{"<none>", "<none>", "<none>", "<none>"});
    Row("document's lengths, a section's first",
        QByteArray("{\\rtf1\\paperw12240\\paperh15840\\margl1800\\margt1000\\sectd"
                   "\\margtsxn2000 x}"),
        QString("12240x15840 1800 -1 2000 -1 -1 -1 0"),
        QStringList{"<none>", "<none>", "<none>", "<none>"});
    Row("first page apart; the first header of each kind kept",
        QByteArray("{\\rtf1\\titlepg{\\headerf First\\par}{\\header Every{\\b page}\\par}"
                   "{\\footerf}{\\footerr Foot}{\\header Later}{\\footer Later}Body}"),
        QString("-1x-1 -1 -1 -1 -1 -1 -1 1"), QStringList{"Everypage", "Foot", "First", ""});
    Row("a header inside a header is not one", QByteArray("{\\rtf1{\\header a{\\footer b}c}}"),
        QString("-1x-1 -1 -1 -1 -1 -1 -1 0"), QStringList{"ac", "<none>", "<none>", "<none>"});
}

void TestRtf::pageSetup() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    const RtfPage page = ReadRtf(rtf, document);
    QTEST(QStringLiteral("%1x%2 %3 %4 %5 %6 %7 %8 %9")
              .arg(page.paperWidth)
              .arg(page.paperHeight)
              .arg(page.marginLeft)
              .arg(page.marginRight)
              .arg(page.marginTop)
              .arg(page.marginBottom)
              .arg(page.headerY)
              .arg(page.footerY)
              .arg(page.titlePage),
          "setup");
    QTEST((QStringList{Shown(page.header.get()), Shown(page.footer.get()),
                       Shown(page.firstHeader.get()), Shown(page.firstFooter.get())}),
          "headers");
}

void TestRtf::fields_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");

    Row("page numbers in place of the stored ones",
        QByteArray(
            "{\\rtf1 Seite {\\field{\\*\\fldinst  PAGE \\\\* MERGEFORMAT }{\\fldrslt 2}} von "
            "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 2}}\\par}"),
        QStringLiteral("Seite {PAGE} von {NUMPAGES}\n"), QStringLiteral("<none>"),
        QStringLiteral("<none>"));
    Row("section pages, the page word, a field without a result",
        QByteArray("{\\rtf1{\\field{\\*\\fldinst SECTIONPAGES}{\\fldrslt 9}}/\\chpgn/"
                   "{\\field{\\*\\fldinst {\\f0 PAGE }}}}"),
        QStringLiteral("{NUMPAGES}/{PAGE}/{PAGE}"), QStringLiteral("<none>"),
        QStringLiteral("<none>"));
    Row("date and time with their pictures",
        QByteArray(
            "{\\rtf1{\\field{\\*\\fldinst DATE \\\\@ \"d MMMM yyyy\"}{\\fldrslt 1 May 2020}} "
            "{\\field{\\*\\fldinst  TIME \\\\@\"HH\\\\:mm\" }{\\fldrslt 10:00}} "
            "{\\field{\\*\\fldinst PRINTDATE}{\\fldrslt x}}}"),
        QStringLiteral("{DATE d MMMM yyyy} {TIME HH:mm} {DATE}"), QStringLiteral("<none>"),
        QStringLiteral("<none>"));
    Row("unknown instruction keeps its stored result",
        QByteArray("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt{\\ul Harbour}}} "
                   "{\\field{\\*\\fldinst AUTHOR}{\\fldrslt A. Vet}}}"),
        QStringLiteral("Harbour A. Vet"), QStringLiteral("<none>"), QStringLiteral("<none>"));
    Row("a field inside an instruction is part of it",
        QByteArray("{\\rtf1{\\field{\\*\\fldinst IF {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} = 1 "
                   "\"one\"}{\\fldrslt one}}}"),
        QStringLiteral("one"), QStringLiteral("<none>"), QStringLiteral("<none>"));
    Row("Word document through LibreOffice: date and page fields in the header",
        Read(Fixture("docx-header.rtf")),
        QStringLiteral("Owner:\tRecord no.\nLeft\tMiddle\tRight\n\u2022\tCheck the weight\n"
                       "\u2022\tCheck the concentration\nDose calculation\n"),
        QStringLiteral("Harbour Vets \u2013 {DATE dd.MM.yyyy} \u2013 Seite {PAGE} von {NUMPAGES}"),
        QStringLiteral("<none>"));
    Row("AbiWord: page fields saved without results", Read(Fixture("abiword.rtf")),
        QStringLiteral("Harbour Vets\nDose calculation\n"), QStringLiteral("<none>"),
        QStringLiteral("Page {PAGE} of {NUMPAGES}"));
    Row("latex2rtf: the page word in the footer", Read(Fixture("latex2rtf.rtf")),
        QStringLiteral("Harbour Vets\n12 Quay Street, Porthleven \n| Owner|Record no.|\n"
                       "Dose calculation\n"),
        QStringLiteral("<none>"), QStringLiteral("{PAGE}"));
}

void TestRtf::fields() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    const RtfPage page = ReadRtf(rtf, document);
    QTEST(Shown(&document), "body");
    QTEST(Shown(page.header.get()), "header");
    QTEST(Shown(page.footer.get()), "footer");
}

void TestRtf::shading_data() {
    QTest::addColumn<QByteArray>("rtf");
    // each paragraph's background, then each character's, then each cell's: "-" for none
    QTest::addColumn<QString>("paragraphs");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<QString>("cells");

    const QByteArray colours = "{\\rtf1{\\colortbl;\\red31\\green78\\blue121;\\red255\\green255"
                               "\\blue0;\\red255\\green255\\blue255;}";
    Row("paragraph background, reset by pard", colours + "\\cbpat1\\cf3 HARBOUR\\par\\pard x\\par}",
        QString("#1f4e79 - -"), QString("x:-"), QString());
    Row("a pattern's share over the background",
        colours + "\\cfpat1\\cbpat3\\shading5000 a\\par\\pard\\shading2500 b\\par}",
        QString("#8fa7bc #bfbfbf #bfbfbf"), QString(), QString());
    Row("character background and highlight, reset by plain",
        colours +
            "{\\chcbpat1 a}{\\highlight2 b}{\\chcfpat1\\chshdng10000 c}\\highlight2 d\\plain e}",
        QString("-"), QString("a:#1f4e79 b:#ffff00 c:#1f4e79 d:#ffff00 e:-"), QString());
    Row("cell backgrounds",
        colours + "\\trowd\\clcbpat1\\cellx1000\\clshdng2000\\cellx2000\\cellx3000"
                  "\\intbl a\\cell b\\cell c\\cell\\row}",
        QString("- -"), QString(), QString("#1f4e79 #cccccc -"));
    Row("LibreOffice: a banner and a shaded table head", Read(Fixture("libreoffice-banner.rtf")),
        QString("#1f4e79 - -"), QString("HARBOUR VETS:-"), QString("#c0c0c0 #c0c0c0 - -"));
}

void TestRtf::shading() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QStringList paragraphs;
    QStringList runs;
    QStringList cells;
    const auto colour = [](const QTextFormat& format) {
        return format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color().name()
                                                                : QStringLiteral("-");
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (qobject_cast<QTextTable*>(QTextCursor(block).currentFrame()))
            continue;
        paragraphs << colour(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().size() == 1 || it.fragment().text() == "HARBOUR VETS")
                runs << it.fragment().text() + ":" + colour(it.fragment().charFormat());
    }
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            for (int r = 0; r < table->rows(); ++r)
                for (int col = 0; col < table->columns(); ++col)
                    cells << colour(table->cellAt(r, col).format());
    QTEST(paragraphs.join(' '), "paragraphs");
    QFETCH(QString, characters);
    if (!characters.isEmpty())
        QCOMPARE(runs.join(' '), characters);
    QTEST(cells.join(' '), "cells");
}

void TestRtf::tabStops_data() {
    QTest::addColumn<QByteArray>("rtf");
    // each stop of the paragraph with "x": kind (L, R, C, D), position in layout units from where
    // its first line starts, and its leader
    QTest::addColumn<QString>("tabs");

    Row("left stops", QByteArray("{\\rtf1\\tx720\\tx1440 x\\par}"), QString("L48 L96"));
    Row("right with dots, centred, decimal",
        QByteArray("{\\rtf1\\tqr\\tldot\\tx9638\\tqc\\tx4819\\tqdec\\tlhyph\\tx6000 x\\par}"),
        QString("R642.5. C321.3 D400-"));
    Row("underline and equals leaders", QByteArray("{\\rtf1\\tlul\\tx720\\tleq\\tx1440 x\\par}"),
        QString("L48_ L96="));
    Row("measured from the indent", QByteArray("{\\rtf1\\li720\\tx1440\\tx360 x\\par}"),
        QString("L48"));
    Row("a hanging first line stops at the indent", QByteArray("{\\rtf1\\li360\\fi-360 x\\par}"),
        QString("L24"));
    Row("a stop at the indent is that stop",
        QByteArray("{\\rtf1\\li360\\fi-360\\tx360\\tx1440 x\\par}"), QString("L24 L96"));
    Row("a stop before the indent comes first", QByteArray("{\\rtf1\\li720\\fi-720\\tx360 x\\par}"),
        QString("L24"));
    Row("pard clears them, a bar tab is no stop",
        QByteArray("{\\rtf1\\tx720 a\\par\\pard\\tqr\\tb800\\tx1440 x\\par}"), QString("L96"));
    Row("Word document through LibreOffice", Read(Fixture("docx-header.rtf")), QString("R642.5."));
}

void TestRtf::tabStops() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTextBlock block = document.begin();
    while (block.isValid() && block.text() != "x" && !block.text().startsWith("Owner"))
        block = block.next();
    QVERIFY(block.isValid());
    const QString leaders = block.blockFormat().stringProperty(RtfTabLeaders);
    QStringList tabs;
    const QList<QTextOption::Tab> positions = block.blockFormat().tabPositions();
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const QTextOption::Tab& tab = positions[i];
        const QChar leader = i < leaders.size() ? leaders.at(i) : QChar();
        tabs << QString("LRCD").at(tab.type) +
                    QString::number(tab.position, 'f', 1).remove(QRegularExpression("\\.0$")) +
                    (leader.unicode() > 0 ? QString(leader) : QString());
    }
    QTEST(tabs.join(' '), "tabs");
}

void TestRtf::bodyStyle_data() {
    QTest::addColumn<QByteArray>("rtf");
    // points, bold, family, alignment, space before and after (layout units)
    QTest::addColumn<QString>("style");

    Row("no style sheet: the defaults and the default font, whatever the end leaves set",
        QByteArray(
            "{\\rtf1\\deff1{\\fonttbl{\\f0 Courier;}{\\f1 Arial;}}\\qc\\sb240\\sa180\\b\\fs32"
            " Title\\par}"),
        QString("12 normal Arial left 0 0"));
    Row("the body style",
        QByteArray(
            "{\\rtf1{\\fonttbl{\\f0 Courier;}{\\f1 Arial;}}{\\stylesheet{\\s0\\qj\\f1\\fs22\\sa120"
            " Normal;}{\\s1\\b\\fs40 heading 1;}}\\s1\\b\\fs40 Title\\par}"),
        QString("11 normal Arial justify 0 8"));
    Row("a style without a number is the body's; character styles are not",
        QByteArray(
            "{\\rtf1{\\stylesheet{\\*\\cs10\\b Strong;}{\\cs11\\i Emphasis;}{\\fs20 Normal;}}"
            "\\i x}"),
        QString("10 normal - left 0 0"));
    Row("the document's formatting does not enter the style",
        QByteArray("{\\rtf1\\b{\\stylesheet{\\s0\\fs22 Normal;}}x}"),
        QString("11 normal - left 0 0"));
    Row("latex2rtf", Read(Fixture("latex2rtf.rtf")),
        QString("10 normal Times New Roman justify 0 0"));
    Row("pandoc", Read(Fixture("pandoc-letterhead.rtf")), QString("12 normal Helvetica left 0 0"));
    Row("LibreOffice", Read(Fixture("docx-header.rtf")),
        QString("11 normal Liberation Sans left 0 0"));
}

void TestRtf::bodyStyle() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    const RtfPage page = ReadRtf(rtf, document);
    const QTextCharFormat& c = page.bodyCharFormat;
    const QTextBlockFormat& b = page.bodyBlockFormat;
    const QStringList families = c.fontFamilies().toStringList();
    const QMap<int, QString> alignments = {{int(Qt::AlignLeft), "left"},
                                           {int(Qt::AlignJustify), "justify"},
                                           {int(Qt::AlignHCenter), "centre"}};
    QTEST(QStringLiteral("%1 %2 %3 %4 %5 %6")
              .arg(c.fontPointSize())
              .arg(c.fontWeight() == QFont::Bold ? "bold" : "normal")
              .arg(families.isEmpty() ? "-" : families.first())
              .arg(alignments.value(int(b.alignment()), "?"))
              .arg(b.topMargin())
              .arg(b.bottomMargin()),
          "style");
}

// A small file that unpacks to a vast picture is not unpacked: the picture keeps its place blank
// and is counted, for printing to refuse.
void TestRtf::picturesBeyondTheBounds() {
    // A PNG's signature and its header chunk alone, saying 30000 x 30000 pixels.
    const QByteArray ihdr = QByteArray("IHDR") + QByteArray::fromHex("0000753000007530") +
                            QByteArray::fromHex("0802000000");
    QByteArray vast = QByteArray::fromHex("89504e470d0a1a0a0000000d") + ihdr;
    const quint32 crc = [&] {
        quint32 value = 0xffffffffu;
        for (const char byte : ihdr) {
            value ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xedb88320u & (0u - (value & 1u)));
        }
        return ~value;
    }();
    for (int shift = 24; shift >= 0; shift -= 8)
        vast += char((crc >> shift) & 0xff);
    // The header of the first data chunk, where a reader finds the size complete.
    vast += QByteArray::fromHex("0000000c49444154") + QByteArray(16, '\0');
    QTextDocument document;
    const RtfPage page =
        ReadRtf("{\\rtf1{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 " + vast.toHex() +
                    "}{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " + LogoHex + "}}",
                document);
    QCOMPARE(Pictures(document), QStringList({"blank 96.0x96.0", "image 96.0x48.0 (60x30)"}));
    QCOMPARE(page.pictures, 2);
    QCOMPARE(page.picturesTooLarge, 1);
}

// Each row of a long table is read once, however many come before it (the time is the
// benchmark's to measure): the rows all come through, and no spare row is left after them.
void TestRtf::longTablesRead() {
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < 3000; ++i)
        rtf += "\\trowd\\cellx2000\\cellx4000\\intbl r" + QByteArray::number(i) +
               "\\cell x\\cell\\row";
    rtf += "\\pard after\\par}";
    QTextDocument document;
    ReadRtf(rtf, document);
    auto* table = qobject_cast<QTextTable*>(document.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->rows(), 3000);
    QCOMPARE(table->cellAt(2999, 0).firstCursorPosition().block().text(), QStringLiteral("r2999"));
    QCOMPARE(document.lastBlock().previous().text(), QStringLiteral("after"));
}

QTEST_MAIN(TestRtf)
#include "test_rtf.moc"
