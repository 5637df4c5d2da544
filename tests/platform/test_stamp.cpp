// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stamp.h"

#include "table.h"

#include <QtTest>

// Checks the conversion between UTC times in milliseconds since 1970 and the fixed-width names
// that carry them. A name from the table goes through two readers, which must both give the listed
// number, and a name that was read is written back and must come out unchanged.
class TestStamp : public QObject {
    Q_OBJECT

private slots:
    // The names the history gives its versions, read back; what is no such name reads as none.
    void fileTimeIsRead_data() {
        QTest::addColumn<QString>("name");
        // The moment one millisecond before the epoch would look the same as none, so no row can
        // stand for it.
        QTest::addColumn<qlonglong>("ms"); // -1: none
        Row("a moment", QString("20250304T091112.000Z"), 1741079472000LL);
        Row("the epoch", QString("19700101T000000.000Z"), 0LL);
        Row("a leap day's last millisecond", QString("20240229T235959.999Z"), 1709251199999LL);
        // 2000 divides by 400 and keeps its leap day, so this is day 366; 1900 below has none.
        Row("the last day of a leap century", QString("20001231T000000.005Z"), 978220800005LL);
        Row("no leap day in 2023", QString("20230229T000000.000Z"), -1LL);
        Row("no leap day in 1900", QString("19000229T000000.000Z"), -1LL);
        Row("month 13", QString("20251301T000000.000Z"), -1LL);
        Row("day 0", QString("20250300T000000.000Z"), -1LL);
        Row("hour 24", QString("20250304T241112.000Z"), -1LL);
        Row("second 60", QString("20250304T091160.000Z"), -1LL);
        Row("a letter for a digit", QString("2025030xT091112.000Z"), -1LL);
        Row("no Z", QString("20250304T091112.000X"), -1LL);
        Row("one character short", QString("20250304T091112.00Z"), -1LL);
        Row("another file", QString("notes.txt"), -1LL);
    }
    void fileTimeIsRead() {
        QFETCH(QString, name);
        QFETCH(qlonglong, ms);
        const std::string text = name.toStdString();
        const std::optional<long long> read = FromFileTime(text);
        QCOMPARE(read.value_or(-1), ms);
        QCOMPARE(FromFileTimePlain(text).value_or(-1), ms);
        // A rejected name has no time to write back.
        if (read)
            QCOMPARE(QString::fromStdString(FileTime(*read)), name);
    }
};

QTEST_GUILESS_MAIN(TestStamp)
#include "test_stamp.moc"
