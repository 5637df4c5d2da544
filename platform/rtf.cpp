// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf.h"

#include "platform/rtf_builder.h"
#include "platform/rtf_text.h"
#include "platform/rtf_tokenizer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>

#include <string_view>

using namespace rtf;

double UnitsPerTwip() {
    // Qt lays documents out in the screen's logical dots and scales them to a printer's.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return (screen ? qRound(screen->logicalDotsPerInchY()) : 96) / 1440.0;
}

RtfPage ReadRtf(const QByteArray& data, QTextDocument& document) {
    document.clear();
    RtfPage page;
    if (!data.startsWith("{\\rtf")) {
        ReadPlainText(data, document);
        return page;
    }
    DocumentBuilder builder(document, page);
    Tokenizer(std::string_view(data.constData(), data.size()), builder).Run();
    builder.Finish();
    return page;
}
