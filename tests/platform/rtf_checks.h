// SPDX-License-Identifier: GPL-3.0-or-later
// What the reader's tests look at in a document read from rich text.
#pragma once

#include "platform/rtf.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

// The document's text with paragraphs joined by \n, keeping line separators and no-break
// spaces that toPlainText() would flatten.
inline QString Paragraphs(const QTextDocument& document) {
    return document.toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

inline QString Fixture(const QString& name) {
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../fixtures/rtf/" + name;
}

inline QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll()
                                          : QByteArray("<cannot read " + path.toUtf8() + ">");
}

inline const QByteArray Logo = Read(Fixture("logo.png")); // 60 x 30 pixels
inline const QByteArray LogoHex = Logo.toHex();

// What a reader sees: paragraphs on lines of their own, "|" before each table cell and after
// the table, "[picture]" for a picture, a field worked out when printed as "{PAGE}", "{NUMPAGES}",
// "{DATE picture}" or "{TIME picture}".
inline QString Shown(const QTextDocument* document) {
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
inline QStringList Pictures(const QTextDocument& document) {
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

inline QTextCharFormat FormatAt(const QTextDocument& document, int position) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

inline QString ColourName(const QTextCharFormat& format) {
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name()
                                                            : QString();
}

inline QByteArray Nested(int depth, const QByteArray& inner) {
    return QByteArray(depth, '{') + inner + QByteArray(depth, '}');
}

// Accents are spelt with \'hh only: a cut inside a \uN number would name another character.
inline const QByteArray EveryFeature =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
    "Roman;}}\r\n{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Hidden}}{\\*\\generator Hidden;}\r\n"
    "\\pard\\qc\\b\\fs32 Dose\\b0  r\\'e9sum\\'e9\\par\r\n"
    "\\pard\\ql{\\i italic}\\tab{\\ul under\\ulnone line}\\line{\\f1\\cf2 blue}\\par\r\n"
    "\\qr 5 mg\\~/\\~kg\\_\\-{\\pict\\bin3 {}\\} 2\\'80 \\{x\\}\\\\ \\plain end}";
