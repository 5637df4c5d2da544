// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf.h"

#include "rtf_checks.h"
#include "table.h"

#include <QRegularExpression>
#include <QTextTable>
#include <QtTest>

// Checks the layout that ReadRtf takes from RTF, both in the QTextDocument it fills and in the
// RtfPage it returns: tables, pictures, indents, tab stops, shading, page fields, headers and
// footers, and the body style. A data slot lists the inputs, and the slot named like it turns the
// structure it finds into short strings, so that a failing row shows the difference as text. Some
// inputs are strings written in place, others whole fixture files, and several fixtures come back
// in more than one slot to have another side of them checked. The last two slots build their input
// in code. No document is shared between slots.
class TestRtfLayout : public QObject {
    Q_OBJECT

private slots:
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

void TestRtfLayout::writtenByWordProcessors_data() {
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
    // The labels come from the list text stored in the file, each followed by its tab; bullets and
    // numbers are not worked out anew.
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

void TestRtfLayout::writtenByWordProcessors() {
    QFETCH(QString, file);
    QTextDocument document;
    const RtfPage page = ReadRtf(Read(Fixture(file)), document);
    QTEST(Shown(&document), "body");
    QTEST(Shown(page.header.get()), "header");
    QTEST(Shown(page.footer.get()), "footer");
    // Holds for each fixture listed above: none has a first-page header of its own.
    QCOMPARE(Shown(page.firstHeader.get()), QStringLiteral("<none>"));
}

// A row is written as its cells joined by |, and a cell as its text, a colon and the letters of
// its solid borders in the order t, l, b, r. Widths are in layout units, 15 twips to one:
// \cellx1500 gives 100.0.
void TestRtfLayout::tables_data() {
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
    // In the first row the outer words and the inner \trbrdrv together enclose both cells. The
    // second \trowd starts afresh with a left border only, so c has "l" and d, not at the row's
    // edge, has none.
    Row("row borders, outer and inner",
        QByteArray(
            "{\\rtf1\\trowd\\trbrdrt\\brdrs\\trbrdrl\\brdrs\\trbrdrb\\brdrs\\trbrdrr"
            "\\brdrs\\trbrdrv\\brdrs\\brdrw30\\cellx1500\\cellx3000\\intbl a\\cell b\\cell\\row"
            "\\trowd\\trbrdrl\\brdrs\\cellx1500\\cellx3000\\intbl c\\cell d\\cell\\row}"),
        QStringList{"a:tlbr|b:tlbr", "c:l|d:"}, QString("100.0 100.0"));
    // Within a row \par starts a new paragraph in the same cell; only \cell moves on. The "after"
    // following \pard lies outside the table.
    Row("a paragraph inside a cell stays there",
        QByteArray("{\\rtf1\\trowd\\cellx1500\\cellx3000\\intbl one\\par two\\cell three\\cell"
                   "\\row\\pard after}"),
        QStringList{"one\ntwo:|three:"}, QString("100.0 100.0"));
    // One \cellx but three \cell marks: the table grows to three columns, the added ones as wide
    // as the defined one, and the empty cell keeps its place.
    Row("more cells than defined, empty cells",
        QByteArray("{\\rtf1\\trowd\\cellx1500\\intbl a\\cell\\cell c\\cell\\row}"),
        QStringList{"a:|:|c:"}, QString("100.0 100.0 100.0"));
    // \brdrnone after \clbrdrl takes that side back, leaving only the top.
    Row("a border taken away",
        QByteArray(
            "{\\rtf1\\trowd\\clbrdrt\\brdrs\\clbrdrl\\brdrnone\\cellx1500\\intbl a\\cell\\row}"),
        QStringList{"a:t"}, QString("100.0"));
}

void TestRtfLayout::tables() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTextTable* table = nullptr;
    // Takes the first table among the top-level frames; the cast gives null for a frame of another
    // kind, and the search goes on.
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
            // KeepAnchor turns the move to the cell's end into a selection of its whole content,
            // across paragraphs.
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
            // selectedText marks paragraph breaks with U+2029, replaced here so that the rows can
            // use a newline.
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

// A picture is listed as its size in layout units, followed in brackets by its own size in pixels;
// "blank" is a reserved place with no image in it.
void TestRtfLayout::pictures_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("text");

    // The space before the hex data ends the last control word. Without it, leading digits of the
    // data would be read as part of a number such as the 720 of \pichgoal720.
    const auto png = [](const QByteArray& words) {
        return "{\\pict\\pngblip" + words + " " + LogoHex + "}";
    };
    // 1440 / 15 = 96 and 720 / 15 = 48. The goal size decides, not the 60 x 30 pixels.
    Row("goal size in twips", "{\\rtf1 a" + png("\\picwgoal1440\\pichgoal720") + "b}",
        QStringList{"image 96.0x48.0 (60x30)"}, QString("a[picture]b"));
    // With no goal size the pixels are scaled, each direction by its own percentage: 60 at 50% is
    // 30, and 30 at 200% is 60.
    Row("own size scaled", "{\\rtf1 " + png("\\picw60\\pich30\\picscalex50\\picscaley200") + "}",
        QStringList{"image 30.0x60.0 (60x30)"}, QString("[picture]"));
    // \bin announces raw bytes in place of hex, so the length has to match the data exactly. The
    // square goal also shows that the proportions of the image are not enforced.
    Row("binary data",
        "{\\rtf1{\\pict\\pngblip\\picwgoal720\\pichgoal720\\bin" + QByteArray::number(Logo.size()) +
            " " + Logo + "}}",
        QStringList{"image 48.0x48.0 (60x30)"}, QString("[picture]"));
    Row("JPEG written by pandoc", Read(Fixture("pandoc.rtf")),
        QStringList{"image 75.5x37.7 (40x20)"},
        QStringLiteral("Dose sheet\n[picture]|Drug|Dose|Morphine|0.325 ml|Diazepam|0.5 ml|\n"
                       "\u2022\tWeight\n\u2022\tConcentration\n"));
    // The metafile is not drawn, but the text around it should stay where it was, so a place of
    // the goal size is kept; \picw and \pich do not enter into it.
    Row("metafile keeps its place blank",
        QByteArray("{\\rtf1 a{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 "
                   "0100090000}b}"),
        QStringList{"blank 96.0x48.0"}, QString("a[picture]b"));
    // The data stops after four bytes, too little for an image, yet the goal size is known and the
    // place is kept.
    Row("picture that cannot be read keeps its place blank",
        QByteArray("{\\rtf1{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 89504e47}}"),
        QStringList{"blank 96.0x96.0"}, QString("[picture]"));
    // Without a size there is nothing to reserve, and without a format word there is no picture;
    // in both cases the text closes up.
    Row("metafile without a size, picture without a format",
        QByteArray("{\\rtf1 a{\\pict\\emfblip 0100}{\\pict 0a0b}b}"), QStringList{}, QString("ab"));
    // The file offers one picture in two forms. \nonshppict has to be passed over, or the picture
    // would appear twice.
    Row("shape picture in place of the older one",
        "{\\rtf1{\\*\\shppict" + png("\\picwgoal1440\\pichgoal720") +
            "}{\\nonshppict{\\pict\\wmetafile8\\picwgoal1440\\pichgoal720 00}}}",
        QStringList{"image 96.0x48.0 (60x30)"}, QString("[picture]"));
    // The shape's edges give the size: 1600 - 100 = 1500 twips is 100 units across, and 150 -
    // (-600) = 750 is 50 down. The \picw inside does not count. Of the two pictures only the one
    // under pib is shown; the fill is background.
    Row("shape's picture at the shape's size, its fill not shown",
        "{\\rtf1{\\shp{\\*\\shpinst\\shpleft100\\shptop-600\\shpright1600\\shpbottom150"
        "{\\sp{\\sn fillBlip}{\\sv " +
            png("") + "}}{\\sp{\\sn pib}{\\sv " + png("\\picw1587") + "}}}}}",
        QStringList{"image 100.0x50.0 (60x30)"}, QString("[picture]"));
    // The width stops at 2112 units, which is 31680 twips or 22 inches. The height stays above
    // zero despite a scale of 0 and a goal of one twip.
    Row("absurd sizes bounded",
        "{\\rtf1 " + png("\\picwgoal999999999\\pichgoal1\\picscalex999999\\picscaley0") + "}",
        QStringList{"image 2112.0x0.1 (60x30)"}, QString("[picture]"));
}

void TestRtfLayout::pictures() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTEST(Pictures(document), "pictures");
    QString text = Shown(&document);
    // Trailing empty paragraphs do not matter here and are cut off, except in the row whose
    // expected text itself ends in "Concentration" and a newline.
    while (text.endsWith(u'\n') && !text.endsWith(QLatin1String("Concentration\n")))
        text.chop(1);
    QTEST(text, "text");
}

void TestRtfLayout::paragraphFormat_data() {
    QTest::addColumn<QByteArray>("rtf");
    // left margin, first line indent, right margin, space before and after, in layout units
    QTest::addColumn<QString>("format");

    // Twips over 15: 720 is 48, -360 is -24, 1440 is 96, 240 is 16 and 120 is 8. The first-line
    // indent is the one value here that may be negative.
    Row("indents and spacing", QByteArray("{\\rtf1\\li720\\fi-360\\ri1440\\sb240\\sa120 x\\par}"),
        QString("48 -24 96 16 8"));
    Row("pard resets", QByteArray("{\\rtf1\\li720\\sb240 a\\par\\pard x\\par}"),
        QString("0 0 0 0 0"));
    // \li ends with its group, so it applies to the paragraph that ends inside and not to the x
    // after it.
    Row("scoped to the group", QByteArray("{\\rtf1{\\li720 a\\par}x\\par}"), QString("0 0 0 0 0"));
    Row("carried to the next paragraph", QByteArray("{\\rtf1\\sa120 a\\par x\\par}"),
        QString("0 0 0 0 8"));
    // Negative space before and a negative left indent both come out as 0.
    Row("negative spacing is none", QByteArray("{\\rtf1\\sb-240\\li-720 x\\par}"),
        QString("0 0 0 0 0"));
}

void TestRtfLayout::paragraphFormat() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTextBlock block = document.begin();
    // The rows mark the paragraph to check with a lone "x", since others may stand before it and
    // an empty one after. QVERIFY then stops a row whose x was not found.
    while (block.isValid() && block.text() != "x")
        block = block.next();
    QVERIFY(block.isValid());
    const QTextBlockFormat f = block.blockFormat();
    // arg prints a double without trailing zeros, so 48.0 appears as "48" in the rows.
    QTEST(QStringLiteral("%1 %2 %3 %4 %5")
              .arg(f.leftMargin())
              .arg(f.textIndent())
              .arg(f.rightMargin())
              .arg(f.topMargin())
              .arg(f.bottomMargin()),
          "format");
}

// Page lengths stay in twips as the file gives them, unlike the layout units used for paragraphs,
// and -1 means that the file said nothing.
void TestRtfLayout::pageSetup_data() {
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
    // \margtsxn2000 of the section outranks the document's \margt1000. The section is silent on
    // the left margin, so 1800 stands.
    Row("document's lengths, a section's first",
        QByteArray("{\\rtf1\\paperw12240\\paperh15840\\margl1800\\margt1000\\sectd"
                   "\\margtsxn2000 x}"),
        QString("12240x15840 1800 -1 2000 -1 -1 -1 0"),
        QStringList{"<none>", "<none>", "<none>", "<none>"});
    Row("first page apart; the first header of each kind kept",
        QByteArray("{\\rtf1\\titlepg{\\headerf First\\par}{\\header Every{\\b page}\\par}"
                   "{\\footerf}{\\footerr Foot}{\\header Later}{\\footer Later}Body}"),
        QString("-1x-1 -1 -1 -1 -1 -1 -1 1"), QStringList{"Everypage", "Foot", "First", ""});
    // The inner group is dropped: its b joins neither the header, which reads "ac", nor a footer.
    Row("a header inside a header is not one", QByteArray("{\\rtf1{\\header a{\\footer b}c}}"),
        QString("-1x-1 -1 -1 -1 -1 -1 -1 0"), QStringList{"ac", "<none>", "<none>", "<none>"});
}

void TestRtfLayout::pageSetup() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    // The page owns the header and footer documents that Shown gets as plain pointers, so it has
    // to live until the comparisons are done.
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

// Names in braces stand for fields that are filled in later, such as {PAGE}; a field that is not
// recognised shows its stored result as ordinary text.
void TestRtfLayout::fields_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");

    // The stored "2" must not appear beside the field or in its place. Spaces around the
    // instruction and the \* switch after it make no difference.
    Row("page numbers in place of the stored ones",
        QByteArray(
            "{\\rtf1 Seite {\\field{\\*\\fldinst  PAGE \\\\* MERGEFORMAT }{\\fldrslt 2}} von "
            "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 2}}\\par}"),
        QStringLiteral("Seite {PAGE} von {NUMPAGES}\n"), QStringLiteral("<none>"),
        QStringLiteral("<none>"));
    // SECTIONPAGES is treated like NUMPAGES, and \chpgn gives a page number without a field. The
    // last field has no result to replace and its instruction sits in an inner group, yet it
    // counts.
    Row("section pages, the page word, a field without a result",
        QByteArray("{\\rtf1{\\field{\\*\\fldinst SECTIONPAGES}{\\fldrslt 9}}/\\chpgn/"
                   "{\\field{\\*\\fldinst {\\f0 PAGE }}}}"),
        QStringLiteral("{NUMPAGES}/{PAGE}/{PAGE}"), QStringLiteral("<none>"),
        QStringLiteral("<none>"));
    // Four backslashes in C++ are two in RTF, which stand for one in the instruction. So the
    // time's picture arrives as HH\:mm, and the backslash that quotes the colon is taken out.
    // PRINTDATE has no picture and becomes a bare {DATE}.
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
    // The inner PAGE is only an operand of IF. Since IF is not worked out, its stored "one" is
    // shown and no {PAGE} appears.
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
    // With no stored result to fall back on, the page numbers can only come from the instructions.
    Row("AbiWord: page fields saved without results", Read(Fixture("abiword.rtf")),
        QStringLiteral("Harbour Vets\nDose calculation\n"), QStringLiteral("<none>"),
        QStringLiteral("Page {PAGE} of {NUMPAGES}"));
    Row("latex2rtf: the page word in the footer", Read(Fixture("latex2rtf.rtf")),
        QStringLiteral("Harbour Vets\n12 Quay Street, Porthleven \n| Owner|Record no.|\n"
                       "Dose calculation\n"),
        QStringLiteral("<none>"), QStringLiteral("{PAGE}"));
}

void TestRtfLayout::fields() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    const RtfPage page = ReadRtf(rtf, document);
    QTEST(Shown(&document), "body");
    QTEST(Shown(page.header.get()), "header");
    QTEST(Shown(page.footer.get()), "footer");
}

void TestRtfLayout::shading_data() {
    QTest::addColumn<QByteArray>("rtf");
    // each paragraph's background, then each character's, then each cell's: "-" for none
    QTest::addColumn<QString>("paragraphs");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<QString>("cells");

    // Entry 0 is the empty one before the first semicolon; 1 is #1f4e79, 2 is #ffff00 and 3 is
    // white. The outer group is left open for the rows to finish.
    const QByteArray colours = "{\\rtf1{\\colortbl;\\red31\\green78\\blue121;\\red255\\green255"
                               "\\blue0;\\red255\\green255\\blue255;}";
    // Only "x" is listed under characters, because shading() notes runs of a single character and
    // the banner's text, and "HARBOUR" is neither.
    Row("paragraph background, reset by pard", colours + "\\cbpat1\\cf3 HARBOUR\\par\\pard x\\par}",
        QString("#1f4e79 - -"), QString("x:-"), QString());
    // \shading counts hundredths of a percent. 5000 mixes half of colour 1 into white: (31 + 255)
    // / 2 = 143, or 8f. With no colours named it is black on white, so 2500 gives 255 x 0.75 =
    // 191, or bf. The empty last paragraph inherits that.
    Row("a pattern's share over the background",
        colours + "\\cfpat1\\cbpat3\\shading5000 a\\par\\pard\\shading2500 b\\par}",
        QString("#8fa7bc #bfbfbf #bfbfbf"), QString(), QString());
    // The c has full pattern strength, so the foreground \chcfpat1 covers the background entirely.
    // The first three settings end with their groups, while the highlight on d lasts until \plain.
    Row("character background and highlight, reset by plain",
        colours +
            "{\\chcbpat1 a}{\\highlight2 b}{\\chcfpat1\\chshdng10000 c}\\highlight2 d\\plain e}",
        QString("-"), QString("a:#1f4e79 b:#ffff00 c:#1f4e79 d:#ffff00 e:-"), QString());
    // The shading words before a \cellx belong to the cell it closes, so the third has none. 2000
    // is 20% black on white: 255 x 0.8 = 204, or cc. The two paragraphs listed are those outside
    // the table.
    Row("cell backgrounds",
        colours + "\\trowd\\clcbpat1\\cellx1000\\clshdng2000\\cellx2000\\cellx3000"
                  "\\intbl a\\cell b\\cell c\\cell\\row}",
        QString("- -"), QString(), QString("#1f4e79 #cccccc -"));
    Row("LibreOffice: a banner and a shaded table head", Read(Fixture("libreoffice-banner.rtf")),
        QString("#1f4e79 - -"), QString("HARBOUR VETS:-"), QString("#c0c0c0 #c0c0c0 - -"));
}

void TestRtfLayout::shading() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QStringList paragraphs;
    QStringList runs;
    QStringList cells;
    // Asks for the property first, because the brush of a format without a background would still
    // name a colour, black.
    const auto colour = [](const QTextFormat& format) {
        return format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color().name()
                                                                : QStringLiteral("-");
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Paragraphs in cells are left out; the cells' own backgrounds are collected further down.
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
    // An empty characters column means "not checked". An empty cells column is compared all the
    // same and says that there is no table.
    QFETCH(QString, characters);
    if (!characters.isEmpty())
        QCOMPARE(runs.join(' '), characters);
    QTEST(cells.join(' '), "cells");
}

void TestRtfLayout::tabStops_data() {
    QTest::addColumn<QByteArray>("rtf");
    // each stop of the paragraph with "x": kind (L, R, C, D), position in layout units from where
    // its first line starts, and its leader
    QTest::addColumn<QString>("tabs");

    Row("left stops", QByteArray("{\\rtf1\\tx720\\tx1440 x\\par}"), QString("L48 L96"));
    // The kind and leader words come before the \tx they describe and apply to that stop alone.
    // 9638 / 15 = 642.5, 4819 / 15 = 321.3 and 6000 / 15 = 400; the stops keep the order of the
    // file. The dot that ends "R642.5." is the leader.
    Row("right with dots, centred, decimal",
        QByteArray("{\\rtf1\\tqr\\tldot\\tx9638\\tqc\\tx4819\\tqdec\\tlhyph\\tx6000 x\\par}"),
        QString("R642.5. C321.3 D400-"));
    Row("underline and equals leaders", QByteArray("{\\rtf1\\tlul\\tx720\\tleq\\tx1440 x\\par}"),
        QString("L48_ L96="));
    // RTF measures stops from the margin and the layout from the line's start: (1440 - 720) / 15 =
    // 48. The stop at 360 lies before that start and is left out.
    Row("measured from the indent", QByteArray("{\\rtf1\\li720\\tx1440\\tx360 x\\par}"),
        QString("L48"));
    // The first line starts at 360 - 360 = 0 and the later ones at 360, so a tab after a bullet
    // should reach the indent. That stop is added although the file has none: 360 / 15 = 24.
    Row("a hanging first line stops at the indent", QByteArray("{\\rtf1\\li360\\fi-360 x\\par}"),
        QString("L24"));
    // The file names the indent's stop itself, and it must not be listed a second time.
    Row("a stop at the indent is that stop",
        QByteArray("{\\rtf1\\li360\\fi-360\\tx360\\tx1440 x\\par}"), QString("L24 L96"));
    // The stop at 360 already lies within the hang, so it is the one listed, at 24; none is added
    // at the indent, which would be 48.
    Row("a stop before the indent comes first", QByteArray("{\\rtf1\\li720\\fi-720\\tx360 x\\par}"),
        QString("L24"));
    // \tb uses up the \tqr before it. Otherwise the next stop would come out as R96.
    Row("pard clears them, a bar tab is no stop",
        QByteArray("{\\rtf1\\tx720 a\\par\\pard\\tqr\\tb800\\tx1440 x\\par}"), QString("L96"));
    Row("Word document through LibreOffice", Read(Fixture("docx-header.rtf")), QString("R642.5."));
}

void TestRtfLayout::tabStops() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    QTextBlock block = document.begin();
    // Besides the usual "x", the fixture's paragraph is found by its first word.
    while (block.isValid() && block.text() != "x" && !block.text().startsWith("Owner"))
        block = block.next();
    QVERIFY(block.isValid());
    const QString leaders = block.blockFormat().stringProperty(RtfTabLeaders);
    QStringList tabs;
    const QList<QTextOption::Tab> positions = block.blockFormat().tabPositions();
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const QTextOption::Tab& tab = positions[i];
        // The leaders are one string with a character per stop, in the same order as the stops.
        // Where the string is shorter or holds a null character, the stop has no leader.
        const QChar leader = i < leaders.size() ? leaders.at(i) : QChar();
        // The letters are in the order of Qt's tab types, left, right, centre, delimiter, so the
        // type serves as an index. A closing ".0" is removed, giving L48 and not L48.0.
        tabs << QString("LRCD").at(tab.type) +
                    QString::number(tab.position, 'f', 1).remove(QRegularExpression("\\.0$")) +
                    (leader.unicode() > 0 ? QString(leader) : QString());
    }
    QTEST(tabs.join(' '), "tabs");
}

void TestRtfLayout::bodyStyle_data() {
    QTest::addColumn<QByteArray>("rtf");
    // points, bold, family, alignment, space before and after (layout units)
    QTest::addColumn<QString>("style");

    // Only \deff1 counts here. The centring, spacing, bold and 16 points set for the title
    // describe that paragraph and must not become the body style.
    Row("no style sheet: the defaults and the default font, whatever the end leaves set",
        QByteArray(
            "{\\rtf1\\deff1{\\fonttbl{\\f0 Courier;}{\\f1 Arial;}}\\qc\\sb240\\sa180\\b\\fs32"
            " Title\\par}"),
        QString("12 normal Arial left 0 0"));
    // The body is style 0: \fs22 is 11 points and \sa120 is 8 units. The one paragraph in the text
    // uses style 1, which makes no difference.
    Row("the body style",
        QByteArray(
            "{\\rtf1{\\fonttbl{\\f0 Courier;}{\\f1 Arial;}}{\\stylesheet{\\s0\\qj\\f1\\fs22\\sa120"
            " Normal;}{\\s1\\b\\fs40 heading 1;}}\\s1\\b\\fs40 Title\\par}"),
        QString("11 normal Arial justify 0 8"));
    // The last entry has neither \s nor \cs and so is style 0. The bold and italic of the two \cs
    // entries must not reach the body.
    Row("a style without a number is the body's; character styles are not",
        QByteArray(
            "{\\rtf1{\\stylesheet{\\*\\cs10\\b Strong;}{\\cs11\\i Emphasis;}{\\fs20 Normal;}}"
            "\\i x}"),
        QString("10 normal - left 0 0"));
    // The \b before the style sheet is in force when the sheet's group opens, but a style starts
    // from the defaults.
    Row("the document's formatting does not enter the style",
        QByteArray("{\\rtf1\\b{\\stylesheet{\\s0\\fs22 Normal;}}x}"),
        QString("11 normal - left 0 0"));
    Row("latex2rtf", Read(Fixture("latex2rtf.rtf")),
        QString("10 normal Times New Roman justify 0 0"));
    Row("pandoc", Read(Fixture("pandoc-letterhead.rtf")), QString("12 normal Helvetica left 0 0"));
    Row("LibreOffice", Read(Fixture("docx-header.rtf")),
        QString("11 normal Liberation Sans left 0 0"));
}

void TestRtfLayout::bodyStyle() {
    QFETCH(QByteArray, rtf);
    QTextDocument document;
    const RtfPage page = ReadRtf(rtf, document);
    const QTextCharFormat& c = page.bodyCharFormat;
    const QTextBlockFormat& b = page.bodyBlockFormat;
    const QStringList families = c.fontFamilies().toStringList();
    // An alignment not listed here prints as "?", which fails the row with a readable text.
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
void TestRtfLayout::picturesBeyondTheBounds() {
    // A PNG's signature and its header chunk alone, saying 30000 x 30000 pixels.
    const QByteArray ihdr = QByteArray("IHDR") + QByteArray::fromHex("0000753000007530") +
                            QByteArray::fromHex("0802000000");
    // PNG signature, then the header chunk's length, 13. That counts the data alone and not the
    // four letters of the type, which is why ihdr holds 17 bytes.
    QByteArray vast = QByteArray::fromHex("89504e470d0a1a0a0000000d") + ihdr;
    // The chunk's checksum has to be right, or an image reader could reject the header before it
    // gets to the size, and the test would show a broken picture and not a vast one. It covers
    // type and data but not the length, so it runs over ihdr alone.
    const quint32 crc = [&] {
        quint32 value = 0xffffffffu;
        for (const char byte : ihdr) {
            value ^= quint8(byte);
            // One step of the CRC-32 used by PNG for each bit: 0u - (value & 1u) is all ones if
            // the low bit is set and zero otherwise, so the polynomial is applied only then.
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xedb88320u & (0u - (value & 1u)));
        }
        return ~value;
    }();
    // PNG stores numbers with the highest byte first, hence the shifts 24, 16, 8 and 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        vast += char((crc >> shift) & 0xff);
    // The header of the first data chunk, where a reader finds the size complete.
    vast += QByteArray::fromHex("0000000c49444154") + QByteArray(16, '\0');
    QTextDocument document;
    const RtfPage page =
        ReadRtf("{\\rtf1{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 " + vast.toHex() +
                    "}{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " + LogoHex + "}}",
                document);
    // The vast picture still takes up its goal size, 1440 / 15 = 96 each way, and the ordinary one
    // after it is read as usual.
    QCOMPARE(Pictures(document), QStringList({"blank 96.0x96.0", "image 96.0x48.0 (60x30)"}));
    // Both are counted as pictures, and the one left blank is also counted as too large.
    QCOMPARE(page.pictures, 2);
    QCOMPARE(page.picturesTooLarge, 1);
}

// Each row of a long table is read once, however many come before it (the time is the
// benchmark's to measure): the rows all come through, and no spare row is left after them.
void TestRtfLayout::longTablesRead() {
    // The rows repeat \trowd and the cell widths in full, as RTF keeps no table around them;
    // consecutive rows have to be joined into one table.
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < 3000; ++i)
        rtf += "\\trowd\\cellx2000\\cellx4000\\intbl r" + QByteArray::number(i) +
               "\\cell x\\cell\\row";
    rtf += "\\pard after\\par}";
    QTextDocument document;
    ReadRtf(rtf, document);
    // value(0) gives null where there is no frame, which QVERIFY then reports.
    auto* table = qobject_cast<QTextTable*>(document.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->rows(), 3000);
    // Text and row number have to agree at the far end, so a row lost or doubled on the way would
    // show here.
    QCOMPARE(table->cellAt(2999, 0).firstCursorPosition().block().text(), QStringLiteral("r2999"));
    // The closing \par leaves an empty last paragraph, so "after" is the one before it.
    QCOMPARE(document.lastBlock().previous().text(), QStringLiteral("after"));
}

QTEST_MAIN(TestRtfLayout)
#include "test_rtf_layout.moc"
