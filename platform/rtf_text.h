// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace rtf {

constexpr char16_t Undefined = 0xFFFD;
constexpr int SymbolCodePage = 42;

// Code pages go through the system's converters; one that none knows falls back to
// Windows-1252, so Western text still reads. A byte a code page leaves unassigned shows as
// U+FFFD, never as an invisible control character.
QString Decode(const QByteArray& bytes, int codePage);
int CodePageOfCharset(int charset, int documentCodePage);
// Characters that QTextDocument gives a structural meaning (frame marks, object
// placeholders) and unpaired surrogates must not come from a file.
QString Sanitised(QString text);
void ReadPlainText(const QByteArray& data, QTextDocument& document);

} // namespace rtf
