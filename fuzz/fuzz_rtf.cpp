// SPDX-License-Identifier: GPL-3.0-or-later
// The report template reader: any bytes are read without a crash or a hang, the page header,
// footer, pictures and tables included.
#include "platform/rtf.h"

#include <QGuiApplication>
#include <QTextDocument>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    QTextDocument document;
    const RtfPage page = ReadRtf(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), document);
    document.toPlainText();
    for (const auto& part : {page.header, page.footer, page.firstHeader, page.firstFooter})
        if (part)
            part->toPlainText();
    return 0;
}
