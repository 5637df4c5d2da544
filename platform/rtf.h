#pragma once

#include <QByteArray>

class QTextDocument;

// Replaces the document's content with the rich text in data. Data that does not start with
// "{\rtf" is read as plain text. Any byte sequence is read without a crash or a hang.
void ReadRtf(const QByteArray& data, QTextDocument& document);
