// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/rtf.h"

#include <QRectF>

#include <memory>
#include <string>

class QPainter;
class QPaintDevice;
class QPrinter;
class QTextDocument;

// A copy of the document laid out for the device at that width, on pages of that height where
// one is given: lengths the layout would leave in screen units are scaled to the device's, tables
// wider than the width are fitted to it, and tab stops past the line's end come back to it.
std::unique_ptr<QTextDocument> LaidOut(const QTextDocument* source, QPaintDevice& device,
                                       qreal width, const RtfPage& page, qreal pageHeight = 0);

// Draws the document at the point, within the clip given in the document's own coordinates, with
// the leaders of its tabs.
void Draw(QPainter& painter, QTextDocument* document, QPointF at, const QRectF& clip = {});

// Where the last thing to be seen ends, from the top of the document: empty paragraphs after it
// (and the space they keep) take no page of their own.
qreal ContentBottom(const QTextDocument& document);

bool HasFields(const QTextDocument& document);

// What the print system says of a job just handed to it on that printer.
struct QueueWord {
    std::string refusal; // why the job was refused, empty when it was taken
    bool paused = false; // taken, and waiting in a queue that is stopped
};
QueueWord AskQueue(const QPrinter& printer);
