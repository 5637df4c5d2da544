// SPDX-License-Identifier: GPL-3.0-or-later
// The report template reader: any bytes are read without a crash or a hang, the page header,
// footer, pictures and tables included, and what is read lays out and draws with its fields and
// blanks as printing does, without pages and with them, where printing would lay it out: never
// taller than the bound that printing checks first.
#include "check.h"
#include "platform/rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

// Laying text out asks fontconfig for fallback fonts, and what it hands Qt for each new family is
// never freed: the library's, once a family, not the reader's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    QTextDocument document;
    const RtfPage page = ReadRtf(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), document);
    QImage canvas(64, 64, QImage::Format_RGB32);
    const auto layOut = [&](QTextDocument& part) {
        part.toPlainText();
        RegisterRtfObjects(part);
        SetRtfFieldValues(part, {2, 3, QDateTime(QDate(2026, 12, 19), QTime(10, 5))});
        if (!RtfFitsLayout(part, UnitsPerTwip() * 1440, false))
            return;
        const double bound = RtfHeightBound(part) * UnitsPerTwip();
        part.setTextWidth(400);
        CHECK(part.documentLayout()->documentSize().height() <= bound);
        QPainter painter(&canvas);
        part.drawContents(&painter, QRectF(0, 0, 64, 64));
        constexpr double pageHeight = 600;
        part.setPageSize(QSizeF(400, pageHeight));
        CHECK((part.pageCount() - 1) * pageHeight <= bound);
    };
    layOut(document);
    for (const auto& part : {page.header, page.footer, page.firstHeader, page.firstFooter})
        if (part)
            layOut(*part);
    return 0;
}
