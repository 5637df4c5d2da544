// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linescan.h"

#include "table.h"

#include <QTest>

// Both bodies of the line search give the same offsets, on either side of a sixteen-byte
// block and in the bytes past the last whole block.
class TestLineScan : public QObject {
    Q_OBJECT
private slots:
    void firstBreak_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("offset");
        Row("empty", QByteArray(), 0);
        Row("no break", QByteArray("Morphine"), 8);
        Row("LF first", QByteArray("\nA"), 0);
        Row("CR before LF", QByteArray("ANALGESIC\r\n"), 9);
        Row("LF at the end of a block", QByteArray(15, 'x') + "\n", 15);
        Row("LF first in the second block", QByteArray(16, 'x') + "\n", 16);
        Row("CR in the second block", QByteArray(20, 'x') + "\r" + QByteArray(20, 'y'), 20);
        Row("LF in the bytes past the last block", QByteArray(35, 'x') + "\n", 35);
        Row("no break in three blocks", QByteArray(48, 'x'), 48);
        Row("bytes above 127 are no break", QByteArray(17, '\x8a') + "\n", 17);
        Row("a Ctrl-Z is no break", QByteArray("a\x1a\nb"), 2);
    }
    void firstBreak() {
        QFETCH(QByteArray, text);
        QFETCH(int, offset);
        const std::string_view view(text.constData(), size_t(text.size()));
        QCOMPARE(int(FirstBreakPortable(view)), offset);
        QCOMPARE(int(FirstBreakSse2(view)), offset);
        QCOMPARE(int(FirstBreak(view)), offset);
    }
};

QTEST_MAIN(TestLineScan)
#include "test_linescan.moc"
