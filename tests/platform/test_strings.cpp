// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/strings.h"

#include "table.h"

#include <QtTest>

// Checks the passage of text between raw bytes, UTF-8 and QString, and a comparison that ignores
// case. Bytes may be UTF-8, Windows-1252 or a mix, so the tables hold byte arrays and state the
// characters that must show. The case comparison exists in a plain and a fast form, and both are
// held to the same answers.
class TestStrings : public QObject {
    Q_OBJECT

private slots:
    void toUtf8_data();
    void toUtf8();
    void fromQString_data();
    void fromQString();
    void sameButCase_data();
    void sameButCase();
};

// A name shows the same on every control, whichever encoding wrote it.
void TestStrings::toUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    Row("ASCII", QByteArray("Morphine"), "Morphine");
    Row("UTF-8", QByteArray("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\x8a"),
        QString::fromUtf8("Caf\u00e9 \u20ac \U0001f48a"));
    Row("Windows-1252 letter", QByteArray("Caf\xe9"), QString::fromUtf8("Caf\u00e9"));
    Row("Windows-1252 punctuation", QByteArray("\x80\x85\x93x\x94\x9f"),
        QString::fromUtf8("\u20ac\u2026\u201cx\u201d\u0178"));
    // Windows-1252 gives these five bytes no character, so they come out as the control characters
    // of the same number.
    Row("unassigned Windows-1252 bytes", QByteArray("\x81\x8d\x8f\x90\x9d"),
        QString::fromUtf8("\u0081\u008d\u008f\u0090\u009d"));
    // The choice is made per sequence, not per text: E9 followed by t is no UTF-8 and reads as one
    // letter, while C3 A9 is valid and stays a pair.
    Row("both in one text", QByteArray("\xe9t\xc3\xa9"), QString::fromUtf8("\u00e9t\u00e9"));
    Row("sequence cut short at the end", QByteArray("a\xc3"), QString::fromUtf8("a\u00c3"));
    // An invalid sequence falls back byte by byte, so E0 80 AF becomes three characters, with 80
    // read as the euro sign.
    Row("overlong", QByteArray("\xc0\xaf\xe0\x80\xaf"),
        QString::fromUtf8("\u00c0\u00af\u00e0\u20ac\u00af"));
    Row("surrogate", QByteArray("\xed\xa0\x80"), QString::fromUtf8("\u00ed\u00a0\u20ac"));
    Row("beyond U+10FFFF", QByteArray("\xf4\x90\x80\x80"),
        QString::fromUtf8("\u00f4\u0090\u20ac\u20ac"));
    // The length is given because a plain literal would end at the nul.
    Row("nul and controls kept", QByteArray("a\0\x1a", 3), QString::fromUtf8("a\0\x1a", 3));
}

// Both routes to a QString must agree: through UTF-8 bytes, and directly.
void TestStrings::toUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromUtf8(ToUtf8(bytes.toStdString())), shown);
    QCOMPARE(ToQString(bytes.toStdString()), shown);
}

// What the user types reaches the window logic, and the data file, as these bytes.
void TestStrings::fromQString_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");
    Row("ASCII", QString("Morphine"), QByteArray("Morphine"));
    Row("beyond ASCII", QString::fromUtf8("Caf\u00e9 \u20ac"),
        QByteArray("Caf\xc3\xa9 \xe2\x82\xac"));
    Row("empty", QString(), QByteArray(""));
}

void TestStrings::fromQString() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(FromQString(typed)), bytes);
}

void TestStrings::sameButCase_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("same");
    Row("case only", QByteArray("morphine"), QByteArray("MorPHINE"), true);
    Row("the very text", QByteArray("Morphine"), QByteArray("Morphine"), true);
    Row("another first letter", QByteArray("Morphine"), QByteArray("Norphine"), false);
    Row("another last letter", QByteArray("Morphine"), QByteArray("Morphinf"), false);
    Row("longer", QByteArray("Morphine"), QByteArray("Morphines"), false);
    Row("both empty", QByteArray(), QByteArray(), true);
    Row("one empty", QByteArray(), QByteArray("M"), false);
    Row("beyond ASCII, case only",
        QByteArray("\xc3\xa9"
                   "ther"),
        QByteArray("\xc3\x89THER"), true);
    // E9 and C9 alone are no UTF-8, so they match only if read as Windows-1252 letters before
    // folding.
    Row("Windows-1252, case only", QByteArray("Caf\xe9"), QByteArray("CAF\xc9"), true);
    // The Kelvin sign folds to k, and the long s to s: a first character beyond ASCII may match
    // an ASCII one.
    Row("Kelvin sign",
        QByteArray("\xe2\x84\xaa"
                   "etamine"),
        QByteArray("ketamine"), true);
    // The literal is split because a hex escape takes in all the hex digits after it, and the e, d
    // and a of the word are such digits.
    Row("long s",
        QByteArray("\xc5\xbf"
                   "edative"),
        QByteArray("Sedative"), true);
    Row("a digit and a letter", QByteArray("1a"), QByteArray("Aa"), false);
    Row("apart before a character beyond ASCII", QByteArray("Mo\xc3\xa9"), QByteArray("MI\xc3\x89"),
        false);
    Row("alike up to a character beyond ASCII that folds", QByteArray("Mo\xc3\xa9"),
        QByteArray("MO\xc3\x89"), true);
    Row("longer by a character beyond ASCII", QByteArray("Mo"), QByteArray("MO\xc3\x89"), false);
}

// The fast comparison beside the plain one.
void TestStrings::sameButCase() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, same);
    QCOMPARE(SameButCasePlain(a.toStdString(), b.toStdString()), same);
    // Swapping the arguments shows that the answer does not depend on which side is longer or
    // holds the character beyond ASCII.
    QCOMPARE(SameButCase(a.toStdString(), b.toStdString()), same);
    QCOMPARE(SameButCase(b.toStdString(), a.toStdString()), same);
}

QTEST_GUILESS_MAIN(TestStrings)
#include "test_strings.moc"
