// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/rtf.h"
#include "platform/sysutils.h"

#include <string>

class QPrinter;
class QTextDocument;

class EPrinter : public Exception {
    using Exception::Exception;
};

// What keeps a print within a few seconds. A report is a page or two: a template beyond these is
// not one a practice meant to print under it.
constexpr qint64 MaxTemplateBytes = 16 * 1024 * 1024;
constexpr int MaxPrintPages = 20;
constexpr int MaxPictures = 100;
constexpr int MaxCharacters = 100'000;
constexpr int MaxParagraphs = 2'000;

// Why a document read from the template named cannot be printed in a few seconds on the paper of
// that printer, as the sentence the user reads; empty when it can.
std::string CannotPrint(const QTextDocument& body, const RtfPage& page, QPrinter& printer,
                        const std::string& templateName);

// Prints the document as one job of that title on the paper and within the margins the page
// gives, with its header and footer and their fields worked out for each page, under a progress
// dialog that can cancel it once it takes a moment. Raises EPrinter when it cannot be printed in a
// few seconds, when the job cannot be written or when the print system refuses it, naming the
// queue's own reason; a job that waits in a paused queue is told in a message. Returns false when
// the user cancelled.
bool PrintDocument(QPrinter& printer, const QTextDocument& body, const RtfPage& page,
                   const std::string& title);

// The printer that printing uses, shared by the print dialog and the rich edit; a fresh one after
// a job that failed, which can leave its printer refusing every later setting.
QPrinter& CurrentPrinter();
void ReplacePrinter();
