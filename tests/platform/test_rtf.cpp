// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf.h"

#include "rtf_checks.h"
#include "table.h"

#include <QRandomGenerator>
#include <QtTest>

// Checks the text, character formatting and alignment that ReadRtf puts into a QTextDocument,
// mostly from short RTF strings written in place and once from a report template on disk. Qt Test
// pairs each data slot with the slot of the same name less its _data suffix and runs that slot
// once per row. Four of these slots hand over to CompareText, which fetches the row and compares
// paragraphs. The slots without a data table bring their own input: a reused document, huge
// numbers, cut input, random bytes and the template. Each slot reads into a document of its own,
// so their order does not matter.
class TestRtf : public QObject {
    Q_OBJECT

private:
    // Kept out of the private slots, since Qt Test would run it there as a test of its own, with
    // no data row for QFETCH to fetch.
    void CompareText();

private slots:
    void paragraphsAndEscapes_data();
    // A slot of its own only because Qt Test finds the rows by the slot's name; the three other
    // one-line slots exist for the same reason.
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
};

// The columns are fetched by name and type, so a data slot that ends up here has to declare rtf as
// QByteArray and text as QString; QFETCH aborts the run on a missing column or another type.
void TestRtf::CompareText() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QTextDocument document;
    ReadRtf(rtf, document);
    QCOMPARE(Paragraphs(document), text);
}

// In the expected text a newline is the boundary between two paragraphs. Input backslashes are
// doubled for C++, so "\\par" is the RTF word \par.
void TestRtf::paragraphsAndEscapes_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    Row("one paragraph", QByteArray("{\\rtf1 Dose}"), QStringLiteral("Dose"));
    Row("par", QByteArray("{\\rtf1 One\\par Two}"), QStringLiteral("One\nTwo"));
    // \par ends one paragraph and opens the next, so one mark gives two paragraphs, here "One" and
    // an empty one.
    Row("closing par leaves empty paragraph", QByteArray("{\\rtf1 One\\par}"),
        QStringLiteral("One\n"));
    // \line breaks the line inside the paragraph, hence U+2028 and not a second paragraph.
    Row("line", QByteArray("{\\rtf1 One\\line Two}"), QStringLiteral("One\u2028Two"));
    Row("tab word and tab byte", QByteArray("{\\rtf1 a\\tab b\tc}"), QStringLiteral("a\tb\tc"));
    // Of the two spaces after \b the first ends the control word and the second is text, which is
    // why the result starts with a space. The space after \i is likewise used up.
    Row("one delimiting space consumed", QByteArray("{\\rtf1 \\b  bold\\b0\\i x}"),
        QStringLiteral(" boldx"));
    // Raw line ends only lay out the source: "mg" and "/kg" join without even a space, and the
    // break comes from \par alone.
    Row("CR and LF ignored", QByteArray("{\\rtf1 mg\r\n/kg\n\\par\r\nnext}"),
        QStringLiteral("mg/kg\nnext"));
    // The same LF right after a backslash does count, as \par, so line ends cannot simply be
    // stripped before parsing.
    Row("backslash before LF is par", QByteArray("{\\rtf1 One\\\nTwo}"),
        QStringLiteral("One\nTwo"));
    Row("braces and backslash", QByteArray("{\\rtf1 \\{a\\}\\\\b}"), QStringLiteral("{a}\\b"));
    Row("no-break space, optional and non-breaking hyphen",
        QByteArray("{\\rtf1 5\\~mg pot\\-assium K\\_Cl}"),
        QStringLiteral("5\u00a0mg pot\u00adassium K\u2011Cl"));
    // Where the result has a space after a closing quote, the input has two: one to end the
    // control word, one as text.
    Row("typographic words",
        QByteArray("{\\rtf1 \\ldblquote a\\rdblquote  \\lquote b\\rquote  c\\emdash d\\endash "
                   "e\\bullet}"),
        QStringLiteral("\u201ca\u201d \u2018b\u2019 c\u2014d\u2013e\u2022"));
    // Minus sign and digits belong to the control word, so neither -120 nor 99 turns up as text.
    // The space after \zzz99 ends that word, which joins "Text" and "more".
    Row("unknown words ignored, parameter and all",
        QByteArray("{\\rtf1\\lang2057\\widowctrl\\sa-120 Text\\zzz99 more}"),
        QStringLiteral("Textmore"));
    Row("groups do not break text", QByteArray("{\\rtf1 a{b{c}}d}"), QStringLiteral("abcd"));
    // The brace matching the first one ends the document; "out" and the group after it are never
    // shown.
    Row("text after the outer group ignored", QByteArray("{\\rtf1 in}out{more}"),
        QStringLiteral("in"));
    // A minus sign counts as part of a parameter only if a digit follows. Here the word ends at
    // \fs, and the minus, the space and the x are all text.
    Row("dash without digits is text", QByteArray("{\\rtf1\\fs- x}"), QStringLiteral("- x"));
    Row("stray closing braces", QByteArray("{\\rtf1 a}}}b"), QStringLiteral("a"));
    // The literal is split because a C++ hex escape takes as many hex digits as it finds: "\x1fb"
    // would be one escape and swallow the b. The escaped byte 07 must vanish just like the raw
    // ones.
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
    // Bytes 80 to 9F are where Windows-1252 and Latin-1 part: 80 is the euro sign in the one and a
    // control character in the other.
    Row("1252 block 80-9F", QByteArray("{\\rtf1 \\'80\\'93x\\'94\\'85\\'9f}"),
        QStringLiteral("\u20ac\u201cx\u201d\u2026\u0178"));
    // A byte with no character in the code page leaves U+FFFD, so the loss stays visible, unlike
    // control bytes, which are dropped.
    Row("1252 unassigned byte", QByteArray("{\\rtf1 a\\'81b}"), QStringLiteral("a\ufffdb"));
    Row("raw 8-bit byte in code page", QByteArray("{\\rtf1 caf\xe9 \x80}"),
        QStringLiteral("caf\u00e9 \u20ac"));
    // In \'z the z is no hex digit, so it stays as text. In \'4 the lone digit goes, but the brace
    // after it still closes the group.
    Row("incomplete hex escapes dropped", QByteArray("{\\rtf1 a\\'zb\\'4}"), QStringLiteral("azb"));
    Row("ansicpg 1251", QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'e5\\'f1}"),
        QStringLiteral("\u041f\u0435\u0441"));
    // Three escapes, E2 82 AC, make up one euro sign, so bytes have to be gathered before
    // decoding; one at a time they would be invalid. The raw pair C3 A9 needs the same.
    Row("ansicpg 65001", QByteArray("{\\rtf1\\ansicpg65001 \\'e2\\'82\\'ac \xc3\xa9}"),
        QStringLiteral("\u20ac \u00e9"));
    Row("unknown code page reads as 1252", QByteArray("{\\rtf1\\ansicpg99999 \\'e9\\'80}"),
        QStringLiteral("\u00e9\u20ac"));
    Row("ansicpg 1250", QByteArray("{\\rtf1\\ansi\\ansicpg1250 \\'a3\\'f3d\\'9f}"),
        QStringLiteral("\u0141\u00f3d\u017a"));
    Row("ansicpg 932, two bytes a character", QByteArray("{\\rtf1\\ansicpg932 \\'82\\'a0x}"),
        QStringLiteral("\u3042x"));
    // The font's charset outranks the document's code page: B3 gives U+0142 under charset 238,
    // where 1252 would give a superscript three.
    Row("font charset 238 in a 1252 document",
        QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset238 Arial CE;}}\\f0\\'b3\\'f3d\\'9f}"),
        QStringLiteral("\u0142\u00f3d\u017a"));
    // In a font of charset 2 the byte B7 is the round bullet U+2022; read as 1252 it would be the
    // middle dot U+00B7.
    Row("symbol font bullet",
        QByteArray("{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}"
                   "{\\pntext\\f1\\'b7\\tab}Item}"),
        QStringLiteral("\u2022\tItem"));
    // The same byte E4 is read three times: as U+00E4 in \f0, as U+0434 in \f1, and as U+00E4
    // again once the group closes and restores \f0. Bytes have to be decoded with the font in
    // force where they stand.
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
    // The five skipped items are \zzz, \~, \bin2 with its two bytes, \'e9 and "?". CR and LF
    // between them do not count; if they did, "?" would show up.
    Row("one stand-in each: word, symbol, binary data, escape, byte; CR and LF none",
        QByteArray("{\\rtf1\\uc5 \\u233\\zzz\\~\\bin2 ab\r\n\\'e9?x}"), QStringLiteral("\u00e9x"));
    Row("fallback ends at a group boundary", QByteArray("{\\rtf1{\\uc3 \\u233 a}bc}"),
        QStringLiteral("\u00e9bc"));
    // -10179 and -9202 are D83D and DC0E, the two halves of U+1F40E. The "?" skipped between them
    // must not part the pair.
    Row("surrogate pair", QByteArray("{\\rtf1 \\u-10179?\\u-9202?!}"),
        QStringLiteral("\U0001F40E!"));
    Row("lone surrogate replaced", QByteArray("{\\rtf1 a\\u-10179?b}"), QStringLiteral("a\ufffdb"));
    // 64976 is U+FDD0, which QTextDocument uses itself to mark the start of a frame, and 65532 is
    // U+FFFC, its place for an embedded object. Let through as text they would be mistaken for
    // structure.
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
    // \* lets a reader drop the whole group if it does not know the next word. Its nested group
    // and its \par go too, so a and b stay in one paragraph.
    Row("ignorable destination", QByteArray("{\\rtf1 a{\\*\\unknown hidden {nested} \\par}b}"),
        QStringLiteral("ab"));
    // Header and footer text is not lost: ReadRtf returns it apart from the body, in the page it
    // hands back.
    Row("known non-text destinations, header and footer apart",
        QByteArray("{\\rtf1{\\stylesheet{\\s1 Heading;}}{\\info{\\author Someone}}"
                   "{\\header Head}{\\footer Foot}{\\pict 0a0b}{\\object o}Body}"),
        QStringLiteral("Body"));
    // The \pn groups describe how numbers are made and stay hidden with or without \*. The label
    // to show stands in \listtext or \pntext.
    Row("list text shown, numbering definitions not",
        QByteArray("{\\rtf1{\\*\\pn\\pnlvlblt{\\pntxtb x}}{\\pn\\pnlvlbody{\\pntxta .}}"
                   "{\\listtext 1.\\tab}One\\par{\\pntext 2.\\tab}Two}"),
        QStringLiteral("1.\tOne\n2.\tTwo"));
    // \shptxt is read although it lies within shape instructions that are otherwise skipped.
    // \shprslt repeats the box for older readers, and reading both would show the text twice.
    Row("text box text kept, shape properties and fallback not",
        QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn wzName}{\\sv Box}}"
                   "{\\shptxt Keep cold\\par}}{\\shprslt Keep cold}}b}"),
        QStringLiteral("aKeep cold\nb"));
    Row("known destination after \\* read", QByteArray("{\\rtf1{\\*\\shppict x}{\\*\\zz y}}"),
        QStringLiteral("x"));
    Row("binary data with braces skipped", QByteArray("{\\rtf1{\\pict\\bin4 {{}\\}after}"),
        QStringLiteral("after"));
    // A length beyond the input skips to its end, the closing brace included, and what was read
    // before stays.
    Row("binary length past the end", QByteArray("{\\rtf1 a\\bin999 bc}"), QStringLiteral("a"));
    Row("field result shown, instruction hidden",
        QByteArray("{\\rtf1{\\field{\\*\\fldinst MERGEFIELD Owner}{\\fldrslt Mrs Pike}}}"),
        QStringLiteral("Mrs Pike"));
    // A label made of nothing but a tab is left out, so the heading does not start with an indent.
    Row("empty list text before a heading adds nothing",
        QByteArray("{\\rtf1{\\listtext\\pard\\plain \\tab}Harbour Vets\\par}"),
        QStringLiteral("Harbour Vets\n"));
    // 61623 and 61607 are F0B7 and F0A7, private-use codes that become U+2022 and U+25AA. The
    // second space after \plain is text, but it is dropped so that the label begins with its
    // bullet.
    Row("list text starts at the bullet",
        QByteArray("{\\rtf1{\\listtext\\pard\\plain  \\u61623\\'3f\\tab}Weight\\par"
                   "{\\listtext\\pard\\plain \\u61607\\'3f\\tab}Dose\\par}"),
        QStringLiteral("\u2022\tWeight\n\u25aa\tDose\n"));
    Row("unicode fallback in a skipped group", QByteArray("{\\rtf1{\\*\\x \\u233 ?}ok}"),
        QStringLiteral("ok"));
}

// Input that does not begin with {\rtf is taken as plain text, and line ends then split
// paragraphs, the reverse of the rule inside RTF.
void TestRtf::plainText_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    // CR LF together is one break, and a lone LF or CR is one as well.
    Row("lines become paragraphs", QByteArray("one\r\ntwo\nthree\rfour"),
        QStringLiteral("one\ntwo\nthree\nfour"));
    Row("trailing newline", QByteArray("one\n"), QStringLiteral("one\n"));
    Row("empty", QByteArray(), QString());
    Row("valid UTF-8", QByteArray("Dosis f\xc3\xbcr \xe2\x82\xac"),
        QStringLiteral("Dosis f\u00fcr \u20ac"));
    Row("UTF-8 byte order mark dropped", QByteArray("\xef\xbb\xbfx"), QStringLiteral("x"));
    Row("otherwise Windows-1252", QByteArray("caf\xe9 \x80 \x93x\x94"),
        QStringLiteral("caf\u00e9 \u20ac \u201cx\u201d"));
    // C3 opens a two-byte UTF-8 character that never comes, so the input as a whole is not valid
    // UTF-8 and is read as 1252, where C3 is a letter.
    Row("UTF-8 cut inside a character is 1252", QByteArray("a\xc3"), QStringLiteral("a\u00c3"));
    Row("rtf markup not at the start", QByteArray(" {\\rtf1 x}"), QStringLiteral(" {\\rtf1 x}"));
    Row("header cut short", QByteArray("{\\rt"), QStringLiteral("{\\rt"));
}

// position is the index of the "x" whose format is checked. An empty family or colour means that
// none is set.
void TestRtf::characterFormat_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("colour");

    // The outer group is left open for the rows to append their text and closing brace. \deff1
    // makes Arial the default, and \f2 has no semicolon, so its group has to end the name. Colours
    // 0 and 3 are empty entries, 1 is red and 2 is green.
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
    // \fs counts half points: 21 / 2 = 10.5, which is why the points column is a double.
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
    // An unknown font number leaves the family unset; it does not fall back to the Arial of
    // \deff1.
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
    // Guards the rows themselves: with a wrong position the checks below would judge some other
    // character.
    QCOMPARE(document.toPlainText().at(position), QChar(u'x'));
    QTEST(format.fontWeight() == QFont::Bold, "bold");
    QTEST(format.fontItalic(), "italic");
    QTEST(format.fontUnderline(), "underline");
    QTEST(format.fontPointSize(), "points");
    // value(0) gives an empty string for an empty list, which is how a row states that no family
    // is set.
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
    // Alignment belongs to the paragraph, and what is in force at its \par counts: \qr replaces
    // the earlier \qc for the "a" as well. The empty paragraph after it inherits right.
    Row("alignment at the paragraph's end wins", QByteArray("{\\rtf1\\qc a\\qr b\\par}"),
        QStringLiteral("ab\n"), QList<int>{right, right});
    Row("empty paragraph aligned", QByteArray("{\\rtf1\\qc\\par\\pard x}"), QStringLiteral("\nx"),
        QList<int>{centre, left});
    // No \par follows b, and the group with its \qr closes before the document ends; the last
    // paragraph still has to come out right-aligned.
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

// Reads twice into a document that already has content. The second input is plain text, so its
// normal weight shows that the bold of the first has not stayed behind.
void TestRtf::replacesPreviousContent() {
    QTextDocument document;
    document.setPlainText(QStringLiteral("old\ntext"));
    ReadRtf("{\\rtf1\\b new}", document);
    QCOMPARE(document.toPlainText(), QStringLiteral("new"));
    ReadRtf("plain", document);
    QCOMPARE(document.toPlainText(), QStringLiteral("plain"));
    QCOMPARE(FormatAt(document, 0).fontWeight(), int(QFont::Normal));
}

// boldAt and notBoldAt are character positions; -1 for boldAt skips that check. Depths of 90 and
// 150 lie on either side of the bound up to which formatting is kept.
void TestRtf::deepNesting_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boldAt");
    QTest::addColumn<int>("notBoldAt");

    Row("formatting within the bound", "{\\rtf1 " + Nested(90, "\\b xx") + " y}",
        QStringLiteral("xx y"), 0, 3);
    // The deep \b0 is ignored, so the b at position 2 is still bold from the outer \b. The last
    // \b0 stands at the outer level and works, so the y at position 4 is not.
    Row("beyond the bound: text read, formatting ignored",
        "{\\rtf1\\b " + Nested(150, "\\b0 a\\par b") + "\\b0  y}", QStringLiteral("a\nb y"), 2, 4);
    Row("beyond the bound: destinations still skipped",
        "{\\rtf1 " + Nested(150, "{\\*\\x hidden{deeper}}\\b shown") + "}", QStringLiteral("shown"),
        -1, 0);
    // Levels past the bound still have to be counted. Otherwise their closing braces would end the
    // outer group early and lose b and c.
    Row("closing braces return to kept levels", "{\\rtf1 " + Nested(120, "a") + "{\\b b}c}",
        QStringLiteral("abc"), 1, 2);
    // A reader that called itself for each brace could run out of stack on 200000 of them.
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

    // Input cut at any byte must read as a beginning of the full text: nothing invented, nothing
    // out of order.
    for (qsizetype cut = 0; cut < EveryFeature.size(); ++cut) {
        ReadRtf(EveryFeature.left(cut), document);
        // A \pard cut to \par may add an empty paragraph at the end; the text must not differ.
        QString text = Paragraphs(document);
        while (text.endsWith(u'\n'))
            text.chop(1);
        // "{\rtf" is five bytes long. A shorter cut is plain text and shows its own brace, so it
        // is read but not compared.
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
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        // Odd rounds start as RTF and even ones do not; every third round uses raw bytes and the
        // others join pieces. Both choices vary separately, so all four combinations come up.
        QByteArray data = round % 2 ? QByteArray("{\\rtf1 ") : QByteArray();
        const int length = random.bounded(400);
        for (int i = 0; i < length; ++i)
            if (round % 3 == 0)
                data += char(random.bounded(256));
            else
                data += pieces.at(random.bounded(int(pieces.size())));
        QTextDocument document;
        ReadRtf(data, document);
        // toRawText keeps the characters that toPlainText would replace. The pieces hold no table
        // words, so U+FDD0 or U+FDD1 in the result would point to input taken over as structure.
        const QString text = document.toRawText();
        QVERIFY2(QStringView(text).isValidUtf16(), data.toPercentEncoding().constData());
        QVERIFY(!text.contains(QChar(0xFDD0)) && !text.contains(QChar(0xFDD1)));
    }
}

void TestRtf::reportTemplate() {
    // Found from the place of this source file, so the test does not depend on the working
    // directory but does need the source tree at the path it was compiled from.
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

    // The first capital P is that of "Practice", as the heading has none.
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

QTEST_MAIN(TestRtf)
#include "test_rtf.moc"
