// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QTextFormat>

#include <memory>

class QTextDocument;

// What a template says about its paper, in twips (-1 where it says nothing), and its page
// header and footer (null where it has none). With titlePage the first page takes the first-page
// header and footer, or none.
struct RtfPage {
    int paperWidth = -1;
    int paperHeight = -1;
    int marginLeft = -1;
    int marginRight = -1;
    int marginTop = -1;
    int marginBottom = -1;
    int headerY = -1; // from the paper's top edge to the header's top
    int footerY = -1; // from the paper's bottom edge to the footer's bottom
    bool titlePage = false;
    std::shared_ptr<QTextDocument> header;
    std::shared_ptr<QTextDocument> footer;
    std::shared_ptr<QTextDocument> firstHeader;
    std::shared_ptr<QTextDocument> firstFooter;
    int defaultTab = 0; // twips between default tab stops, 0 where the file gives none
    // What lines added after the template start from: its body style (\s0), else the defaults.
    QTextCharFormat bodyCharFormat;
    QTextBlockFormat bodyBlockFormat;
    int pictures = 0;
    int picturesTooLarge = 0; // kept blank: too many pixels to decode
    bool cutShort = false;    // reading stopped: far more paragraphs than any template holds
};

// The object of a field worked out when the document is drawn.
constexpr int RtfFieldObject = QTextFormat::UserObject + 2;

// A block's tab leaders: one character for each of its tab positions, 0 for none.
constexpr int RtfTabLeaders = QTextFormat::UserProperty + 1;

// What a document's fields show when it is drawn: the page being drawn, the number of pages and
// the time of printing. Without them a field shows the result stored in the file.
struct RtfFieldValues {
    int page = 0;
    int pages = 0;
    QDateTime time;
};
void SetRtfFieldValues(QTextDocument& document, const RtfFieldValues& values);

// Replaces the document's content with the rich text in data; the page header and footer go into
// documents of their own. Data that does not start with "{\rtf" is read as plain text. Any byte
// sequence is read without a crash or a hang.
RtfPage ReadRtf(const QByteArray& data, QTextDocument& document);

// A picture that cannot be shown here keeps its place as a blank, and a field shows its value,
// which only a layout with their handlers knows: whatever lays out a document read here (the rich
// edit, a copy for printing) registers them first. Reading alone lays out nothing.
void RegisterRtfObjects(QTextDocument& document);

// Lengths in the documents built are in units of the screen's logical dots.
double UnitsPerTwip();

// Qt's layout keeps positions in 26.6 fixed point and never ends once it places text past 2^23
// units of its device in a document without pages, or past 2^25 in one with pages. Whatever lays
// a document out checks first that it stays within half of that.
constexpr double MaxUnpagedLayoutUnits = 1 << 22;
constexpr double MaxPagedLayoutUnits = 1 << 24;

// The most height the document can take laid out at any width, in twips: each character on a
// line of its own, three ems or its tallest picture high, each paragraph with its spacing and each
// table cell with its padding and borders, twice over for what a page break before a line that
// does not fit leaves blank, and a page of the largest paper for each page break asked for.
double RtfHeightBound(const QTextDocument& document);

// Whether the document can be laid out on a device of that resolution, with pages or without.
bool RtfFitsLayout(const QTextDocument& document, double dotsPerInch, bool paged);
