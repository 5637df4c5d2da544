// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/ranges.h"
#include "platform/sysutils.h"
#include "table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray Header = "Category\tDrug\tSpecies\tLowest mg/kg\tHighest mg/kg\tLimit mg/kg\tMost "
                          "mg\tNever\tNote\n";

// A dash stands for no value, which keeps an empty cell apart from a 0. The text depends on the
// decimal separator set in initTestCase().
QString Number(const std::optional<float>& value) {
    return value ? QString::fromStdString(FormatFloat("##0.######", *value)) : "-";
}

// A usable row as one line: category|drug|species|lowest|highest|limit|most|never|note@line.
QStringList RowsOf(const RangeTable& table) {
    QStringList rows;
    for (const DoseRange& row : table.Rows())
        rows << QStringList{QString::number(row.category),
                            QString::fromStdString(row.drug),
                            QString::fromStdString(row.species),
                            Number(row.lowest),
                            Number(row.highest),
                            Number(row.limit),
                            Number(row.most),
                            row.never ? "never" : "",
                            QString::fromStdString(row.note)}
                        .join('|') +
                    "@" + QString::number(row.line);
    return rows;
}

// The texts keep the order in which the table holds them, and the tests compare that order as
// well.
QStringList ProblemsOf(const RangeTable& table) {
    QStringList problems;
    for (const RangeProblem& problem : table.Problems())
        problems << QString::fromStdString(problem.why);
    return problems;
}

// Drops the result of Parse, so a refused text shows up only as a table without rows. Tests about
// refusal call Parse themselves.
RangeTable Parsed(const QByteArray& bytes) {
    RangeTable table;
    table.Parse(bytes.toStdString());
    return table;
}

// Stops the whole run if the file cannot be read: QVERIFY returns without a value and so cannot be
// used in a function that has to return one.
QByteArray Fixture(const QString& name) {
    QFile file(QStringLiteral(PELLARIN_FIXTURES "/ranges/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(name));
    return file.readAll();
}

// Fills the seven cells of an editor row in the order species, lowest, highest, limit, most,
// never, note. Texts not given stay empty, and any beyond the seventh are dropped. The origin says
// which row of the file this one came from, counted from 0 with comments and the header row
// included; -1 marks a new row.
RangeCells Cells(const QStringList& texts, int origin = -1) {
    RangeCells row;
    for (size_t c = 0; c < row.cells.size() && c < size_t(texts.size()); ++c)
        row.cells[c] = texts[int(c)].toStdString();
    row.origin = origin;
    return row;
}

// Returns a copy, because the table it came from ends with this function. A line that gives no
// usable row stops the run, so a mistyped test line cannot pass for a result.
DoseRange OneRow(const QByteArray& line) {
    const RangeTable table = Parsed(Header + line);
    if (table.Rows().size() != 1)
        qFatal("not one usable row: %s", line.constData());
    return table.Rows().front();
}

} // namespace

// Lets a vector of rows travel through a test column and QFETCH. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace and before the first use of the type
// as a column.
Q_DECLARE_METATYPE(std::vector<RangeCells>)

class TestRanges : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other tests. The expected texts are written with a point, so they must
    // not depend on the separator of the machine. It does not limit what is read: "0,25" still
    // parses.
    void initTestCase() { SetDecimalSeparator('.'); }

    void read_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("problems");
        Row("every column", Header + "ANALGESIC\tMorphine\tdog\t0.2\t0.5\t1\t10\t\tIV or IM\n",
            QStringList{"0|Morphine|dog|0.2|0.5|1|10||IV or IM@2"}, QStringList{});
        // STEROID has its 2 in the fifth column, the highest, with species and lowest empty. The
        // last row counts although no line end follows it.
        Row("empty cells, no line end at the end",
            Header + "STEROID\tPrednisolone\t\t\t2\nNON-STEROID\tMeloxicam\tcat\t\t\t\t\tyes",
            QStringList{"4|Prednisolone||-|2|-|-||@2", "5|Meloxicam|cat|-|-|-|-|never|@3"},
            QStringList{});
        // Blanks around a cell go, and category and No are known in any case, but Dog keeps the
        // spelling of the file. No means the same as an empty cell.
        Row("CR LF, a byte-order mark, blanks and case around words",
            "\xEF\xBB\xBF" + QByteArray(Header).replace("\n", "\r\n") +
                " analgesic \t Morphine \t Dog \t 0.2 \t0.5\t\t\tNo\t\r\n",
            QStringList{"0|Morphine|Dog|0.2|0.5|-|-||@2"}, QStringList{});
        Row("comma decimals", Header + "ANALGESIC\tLidocaine\tcat\t0,25\t2\n",
            QStringList{"0|Lidocaine|cat|0.25|2|-|-||@2"}, QStringList{});
        Row("quoted cells: tabs, quotes and a line break in them",
            Header + "\"ANALGESIC\"\t\"Morphine\"\t\t\t\t\t\t\t\"Say \"\"slowly\"\"\tthen\nwait\"\n"
                     "PREMED\tACP\n",
            QStringList{"0|Morphine||-|-|-|-||Say \"slowly\"\tthen\nwait@2", "2|ACP||-|-|-|-||@4"},
            QStringList{});
        // How it reads would hang on a quote further on: it is told, and the rest still reads.
        Row("a quote never closed", Header + "PREMED\t\"ACP\t\t0.01\nPREMED\tKetamine\n",
            QStringList{"2|Ketamine||-|-|-|-||@3"},
            QStringList{"line 2: a cell starts with a quote that is never closed"});
        Row("comments and blank lines",
            "# our ranges\n\n" + Header + "\n# analgesics\n\t\t\nSEDATIVE\tACP\n",
            QStringList{"3|ACP||-|-|-|-||@7"}, QStringList{});
        // Columns are found by title, in any order and case. Source is passed over, but its
        // presence makes the six absent titles worth telling, as one of them may stand there under
        // another name.
        Row("columns in another order, one the program does not know",
            QByteArray("Drug\tSource\tcategory\tHighest mg/kg\n Morphine\tBNF\tANALGESIC\t0.5\n"),
            QStringList{"0|Morphine||-|0.5|-|-||@2"},
            QStringList{
                "line 1: the header row has no column \"Species\", so none of it is read",
                "line 1: the header row has no column \"Lowest mg/kg\", so none of it is "
                "read",
                "line 1: the header row has no column \"Limit mg/kg\", so none of it is read",
                "line 1: the header row has no column \"Most mg\", so none of it is read",
                "line 1: the header row has no column \"Never\", so none of it is read",
                "line 1: the header row has no column \"Note\", so none of it is read"});
        // The same number of titles is absent here, but the header row holds no unknown one, so
        // nothing is told.
        Row("columns left out", QByteArray("Drug\tCategory\tLimit mg/kg\nMorphine\tANALGESIC\t1\n"),
            QStringList{"0|Morphine||-|-|1|-||@2"}, QStringList{});
        Row("no header row", QByteArray("ANALGESIC\tMorphine\tdog\t0.2\t0.5\n"),
            QStringList{"0|Morphine|dog|0.2|0.5|-|-||@1"},
            QStringList{"line 1: the first row names no columns, so they are read in the order of "
                        "the header row: Category, Drug, Species, Lowest mg/kg, Highest mg/kg, "
                        "Limit mg/kg, Most mg, Never, Note"});
        Row("rows that cannot be used are told and left out",
            Header + "ANALGESICS\tMorphine\n"
                     "\tMorphine\n"
                     "ANALGESIC\t \tdog\n"
                     "ANALGESIC\tMorphine\tdog\t0.2 mg\n"
                     "ANALGESIC\tMorphine\tdog\t0.5\t0.2\n"
                     "ANALGESIC\tMorphine\tdog\t\t\t-1\n"
                     "ANALGESIC\tMorphine\tdog\t\t\t\t\tmaybe\n"
                     "ANALGESIC\tMorphine\tdog\t\t\t\t1e39\n"
                     "ANALGESIC\tMorphine\tdog\t0.2\t0.5\n"
                     "ANALGESIC\tmorphine \tDOG\t0.1\n"
                     "ANALGESIC\tMorphine\n"
                     "ANALGESIC\tMorphine\t\t1\n",
            QStringList{"0|Morphine|dog|0.2|0.5|-|-||@10", "0|Morphine||-|-|-|-||@12"},
            QStringList{"line 2: \"ANALGESICS\" is none of the categories ANALGESIC, ANTIBIOTIC, "
                        "PREMED, SEDATIVE, STEROID, NON-STEROID",
                        "line 3: no category is given", "line 4: no drug is named",
                        "line 5: Lowest mg/kg \"0.2 mg\" is not a number",
                        "line 6: Lowest mg/kg (0.5) is above Highest mg/kg (0.2)",
                        "line 7: Limit mg/kg, -1, is below 0",
                        "line 8: Never \"maybe\" is neither yes nor empty",
                        "line 9: Most mg \"1e39\" is not a number",
                        "line 11: a second row for morphine and DOG in ANALGESIC; the row on line "
                        "10 is used",
                        "line 13: a second row for Morphine and every species in ANALGESIC; the "
                        "row on line 12 is used"});
        // The lists take these for one name, so the second is told.
        Row("alike but for case beyond ASCII",
            Header + "PREMED\tKetamine\n" + QString("PREMED\t\u212Aetamine\n").toUtf8() +
                "PREMED\t\xEF\xBB\xBFKetamine\n",
            QStringList{"2|Ketamine||-|-|-|-||@2"},
            QStringList{"line 3: a second row for \u212Aetamine and every species in PREMED; the "
                        "row on line 2 is used",
                        "line 4: a second row for \uFEFFKetamine and every species in PREMED; the "
                        "row on line 2 is used"});
        // What follows the Ctrl-Z is neither read nor told as a problem.
        Row("data ends at a Ctrl-Z", Header + "PREMED\tACP\n\x1aPREMED\tKetamine\n",
            QStringList{"2|ACP||-|-|-|-||@2"}, QStringList{});
        Row("nothing at all", QByteArray(), QStringList{}, QStringList{});
    }
    void read() {
        QFETCH(QByteArray, bytes);
        RangeTable table;
        // Parse succeeds even when rows have problems. It fails only for a text that cannot be
        // read as a whole, as in refused().
        QVERIFY(table.Parse(bytes.toStdString()));
        QTEST(RowsOf(table), "rows");
        QTEST(ProblemsOf(table), "problems");
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        // The length is given because the text holds NUL bytes; without it the array would end
        // after the C.
        Row("UTF-16",
            QByteArray("\xFF\xFE"
                       "C\0a\0t\0",
                       8),
            "is in UTF-16, which Pellarin does not read: save it as UTF-8 text");
        // 12 counts six letters, a tab, three letters, the NUL and the line feed.
        Row("NUL bytes", Header + QByteArray("PREMED\tACP\0\n", 12),
            "holds NUL bytes: it is not a text file");
        Row("CR alone", QByteArray(Header).replace('\n', '\r'),
            "ends its lines with CR alone, which Pellarin does not read: save it with Windows or "
            "Unix line ends");
    }
    void refused() {
        QFETCH(QByteArray, bytes);
        RangeTable table;
        QVERIFY(!table.Parse(bytes.toStdString()));
        QTEST(QString::fromStdString(table.Refusal()), "refusal");
        // A refused text leaves no rows behind, so a caller that goes on with the table finds no
        // half-read ranges.
        QCOMPARE(table.Rows().size(), size_t(0));
    }

    // As a spreadsheet saved them: quoted cells, a line break in one, Windows-1252 with comma
    // decimals and CR LF.
    void spreadsheetFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("rows");
        Row("LibreOffice, UTF-8", "libreoffice.ranges",
            QStringList{"0|Morphine|dog|0.2|0.5|1|10||IV or IM, every 4 h.@2",
                        "0|Morphine||0.1|0.3|0.5|-||Watch the \"breathing\"@3",
                        "0|Methadone|cat|-|-|-|-|never|Not in cats:\nask the vet@4",
                        "0|Lidocaine|dog|2|8|-|-||@6",
                        "0|Lidocaine|cat|0.25|2|-|-||Slowlyover 2 min@7"});
        // The comma is taken as a decimal sign in the number cells only: the note keeps its "0,2
        // mg/kg" as written.
        Row("Windows-1252, comma decimals", "windows-1252.ranges",
            QStringList{"0|M\u00e9thadone|chien|0.1|0.3|0.5|-||Lentement, en 2 min@2",
                        "0|M\u00e9thadone|chat|0.05|0.2|0.25|-||Ne pas d\u00e9passer 0,2 mg/kg@3",
                        "1|C\u00e9falexine||15|30|-|1500||@4"});
    }
    void spreadsheetFiles() {
        QFETCH(QString, name);
        const RangeTable table = Parsed(Fixture(name));
        QTEST(RowsOf(table), "rows");
        QCOMPARE(ProblemsOf(table), QStringList{});
    }

    void find_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("drug");
        QTest::addColumn<QString>("species");
        QTest::addColumn<int>("line");
        Row("the species' own row", 0, "Morphine", "dog", 2);
        Row("over the row for every species", 0, "Morphine", "cat", 3);
        Row("no species chosen", 0, "Morphine", "", 3);
        Row("name as the list shows it, case ignored", 0, " MORPHINE ", "DOG", 2);
        Row("another category", 1, "Morphine", "dog", 0);
        // Lidocaine has a row for cat alone. With no row for every species to fall back on, a
        // rabbit gets nothing rather than the cat's range.
        Row("no row for every species", 0, "Lidocaine", "rabbit", 0);
        // The file holds both words in small letters, so matching has to fold case beyond ASCII
        // too.
        Row("accented, case ignored", 0, "\u00c9tomidate", "\u00c9QUID\u00c9", 5);
        Row("no such drug", 0, "Pethidine", "", 0);
    }
    void find() {
        QFETCH(int, category);
        QFETCH(QString, drug);
        QFETCH(QString, species);
        const RangeTable table =
            Parsed(Header + "ANALGESIC\tMorphine\tdog\t0.2\n"
                            "ANALGESIC\tMorphine\t\t0.1\n"
                            "ANALGESIC\tLidocaine\tcat\t0.25\n"
                            "ANALGESIC\t\xc3\xa9tomidate\t\xc3\xa9quid\xc3\xa9\t1\n");
        // The pointer leads to a row inside the table, so the table has to outlive it. It is null
        // when no row applies.
        const DoseRange* found =
            table.Find(size_t(category), drug.toStdString(), species.toStdString());
        QTEST(found ? found->line : 0, "line");
        // Both ways of searching must end at the very same row, or both at null. Comparing the
        // pointers is stricter than comparing contents.
        QCOMPARE(table.FindByScan(size_t(category), drug.toStdString(), species.toStdString()),
                 found);
    }

    void speciesSortedOnceEach() {
        const RangeTable table =
            Parsed(Header + "PREMED\tACP\tdog\nPREMED\tKetamine\tCat\n"
                            "PREMED\tACP\tcat\nPREMED\tACP\t\nPREMED\tACP\tDog\n"
                            "SEDATIVE\tACP\trabbit\n");
        QStringList species;
        for (const std::string& s : table.AllSpecies())
            species << QString::fromStdString(s);
        // Species are gathered over all drugs and categories. Cat and cat count as one, in the
        // spelling that came first, and the row for every species adds no name.
        QCOMPARE(species, (QStringList{"Cat", "dog", "rabbit"}));
    }

    void description_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("text");
        Row("everything", "ANALGESIC\tMorphine\tdog\t0.2\t0.5\t1\t10\t\tIV or IM, every 4 h.",
            "Dog: 0.2\u20130.5 mg/kg; at most 1 mg/kg and 10 mg a dose. IV or IM, every 4 h.");
        Row("every species, a lowest alone", "ANALGESIC\tMorphine\t\t0.2",
            "Every species: at least 0.2 mg/kg.");
        // Without a lowest the range reads "up to", and without a highest "at least". The limit
        // follows as a part of its own, after a semicolon.
        Row("a highest and a limit", "ANALGESIC\tMorphine\tcat\t\t0.5\t1",
            "Cat: up to 0.5 mg/kg; at most 1 mg/kg.");
        Row("the most alone", "ANALGESIC\tMorphine\tcat\t\t\t\t2.5", "Cat: at most 2.5 mg a dose.");
        // A lowest and highest that are equal show as one rate, not as a range from 0.3 to 0.3.
        Row("one rate", "ANALGESIC\tMorphine\tcat\t0.3\t0.3", "Cat: 0.3 mg/kg.");
        // Never wins over the numbers: the 0.2 is left out of the text, but the note stays.
        Row("never", "ANALGESIC\tMethadone\tcat\t0.2\t\t\t\tyes\tToxic", "Cat: never given. Toxic");
        // A note alone is enough to say, so the sentence that no range is set comes only when the
        // row is wholly empty, as in the next case.
        Row("a note alone", "ANALGESIC\tMorphine\tdog\t\t\t\t\t\tIV only", "Dog: IV only");
        Row("nothing", "ANALGESIC\tMorphine\tdog", "Dog: no range is set.");
    }
    void description() {
        QFETCH(QString, row);
        QTEST(QString::fromStdString(RangeDescription(OneRow(row.toUtf8()))), "text");
    }

    void check_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<float>("mgPerKg");
        QTest::addColumn<float>("weight");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text");
        // The usual range is 0.2 to 0.5 mg/kg, the limit 1 mg/kg and the most 10 mg a dose. The
        // cases below vary rate and weight so that one bound is crossed at a time.
        const QString dog = "ANALGESIC\tMorphine\tdog\t0.2\t0.5\t1\t10";
        Row("within", dog, 0.3f, 20.f, int(RangeCheck::Within), "");
        // The ends belong to the range: exactly 0.2 is not below it.
        Row("at the lowest", dog, 0.2f, 20.f, int(RangeCheck::Within), "");
        Row("below", dog, 0.1f, 20.f, int(RangeCheck::Below),
            "Below the usual dog range, 0.2\u20130.5 mg/kg");
        Row("above", dog, 0.6f, 10.f, int(RangeCheck::Above),
            "Above the usual dog range, 0.2\u20130.5 mg/kg");
        // 1 mg/kg for 10 kg meets the limit and the most of 10 mg at once. Neither is exceeded, so
        // what remains is a rate above the usual 0.5.
        Row("at the limit", dog, 1.f, 10.f, int(RangeCheck::Above),
            "Above the usual dog range, 0.2\u20130.5 mg/kg");
        // 1.5 × 5 is 7.5 mg, below the most of 10, so the limit alone decides.
        Row("over the limit", dog, 1.5f, 5.f, int(RangeCheck::OverLimit),
            "1.5 mg/kg is above the limit of 1 mg/kg for a dog.");
        // 0.2 × 50 comes to 10.0000001 before it is stored in single precision.
        Row("at the most", dog, 0.2f, 50.f, int(RangeCheck::Within), "");
        // 0.4 mg/kg lies within the usual range, but 0.4 × 30 is 12 mg. The total is checked even
        // when the rate is usual.
        Row("over the most", dog, 0.4f, 30.f, int(RangeCheck::OverMost),
            "A dose of 12 mg is above the most of 10 mg a dose for a dog.");
        Row("every species", "ANALGESIC\tMorphine\t\t\t0.5\t1", 1.2f, 1.f,
            int(RangeCheck::OverLimit), "1.2 mg/kg is above the limit of 1 mg/kg.");
        Row("above, every species", "ANALGESIC\tMorphine\t\t\t0.5", 0.6f, 1.f,
            int(RangeCheck::Above), "Above the usual range, up to 0.5 mg/kg");
        // The row holds no number to compare with, so never has to be decided by itself, whatever
        // the rate and weight.
        Row("never", "ANALGESIC\tMethadone\tcat\t\t\t\t\tyes", 0.1f, 4.f, int(RangeCheck::Never),
            "Methadone is never given to a cat in this practice's list.");
        // The article follows the first letter of the species: an ox, but a cat or a dog.
        Row("never, an ox", "ANALGESIC\tMethadone\tox\t\t\t\t\tyes", 0.1f, 4.f,
            int(RangeCheck::Never), "Methadone is never given to an ox in this practice's list.");
    }
    void check() {
        QFETCH(QString, row);
        QFETCH(float, mgPerKg);
        QFETCH(float, weight);
        // Every case passes Methadone as the name, also where the row is for Morphine. Only the
        // texts for never show it, and they take it from this argument.
        const RangeCheck checked = CheckDose(OneRow(row.toUtf8()), "Methadone", mgPerKg, weight);
        QTEST(int(checked.outcome), "outcome");
        QTEST(QString::fromStdString(checked.text), "text");
    }

    void reportLines() {
        const DoseRange row = OneRow("ANALGESIC\tMorphine\tdog\t0.2\t0.5");
        const auto lines =
            RangeReportLines("Dog", row, "Above the usual dog range, 0.2\u20130.5 mg/kg");
        QStringList shown;
        for (const std::string& line : lines)
            shown << QString::fromStdString(line);
        // A label and its text are parted by a tab, and an empty line closes the block.
        QCOMPARE(shown,
                 (QStringList{"Species:\tDog", "Range:\tDog: 0.2\u20130.5 mg/kg.",
                              "Warning:\tAbove the usual dog range, 0.2\u20130.5 mg/kg", ""}));
        // An empty species means that none was chosen, which the report says in words instead of
        // leaving the label bare.
        QCOMPARE(RangeReportLines("", row, "").front(), "Species:\t(any)");
    }

    void tenfold_data() {
        QTest::addColumn<float>("stored");
        QTest::addColumn<float>("typed");
        QTest::addColumn<QString>("text");
        // In single precision 0.2 is stored slightly too high, so the exact quotient of 2 and 0.2
        // lies a hair under 10. It has to count as ten times all the same.
        Row("ten times", 0.2f, 2.f, "The new mg/kg is 10 times the stored one.");
        Row("more", 0.2f, 30.f, "The new mg/kg is 150 times the stored one.");
        Row("a tenth", 10.f, 1.f, "The stored mg/kg is 10 times the new one.");
        // The larger value is divided by the smaller, 0.3 / 0.02 = 15, and the wording tells which
        // of the two is the larger.
        Row("less", 0.3f, 0.02f, "The stored mg/kg is 15 times the new one.");
        // 1.99 / 0.2 is 9.95, so the allowance for rounding must stay well below this gap.
        Row("just under ten times", 0.2f, 1.99f, "");
        Row("just over a tenth", 1.f, 0.11f, "");
        Row("the same", 0.2f, 0.2f, "");
        // A ratio to 0 does not exist, so a change from or to 0 gets a sentence of its own that
        // names both values.
        Row("from nothing", 0.f, 0.5f, "The stored mg/kg is 0, the new one 0.5.");
        Row("to nothing", 0.5f, 0.f, "The new mg/kg is 0, the stored one 0.5.");
    }
    void tenfold() {
        QFETCH(float, stored);
        QFETCH(float, typed);
        QTEST(QString::fromStdString(TenfoldChange("mg/kg", stored, typed)), "text");
    }

    void cellsOfADrug() {
        const RangeTable table =
            Parsed(Header + "ANALGESIC\tMorphine\tdog\t0,2\t0.5\t\t\t\t\"IV, slowly\"\n"
                            "ANALGESIC\tMorphine\tcat\t0.5\t0.2\n"
                            "ANTIBIOTIC\tMorphine\tdog\t1\n"
                            "ANALGESIC\t morphine\t\t\t\t\t\tyes\n");
        QStringList rows;
        // Category 0 leaves out the antibiotic row, and " morphine" is found despite its blank and
        // small letter. The texts are those of the file without quotes, so "0,2" keeps its comma.
        // The origins 1, 2 and 4 count from the header row as 0, with the antibiotic row as 3.
        for (const RangeCells& row : table.CellsOf(0, "Morphine")) {
            QStringList cells;
            for (const std::string& cell : row.cells)
                cells << QString::fromStdString(cell);
            rows << cells.join('|') + "@" + QString::number(row.origin);
        }
        // The row that cannot be used is shown too, so that it can be mended.
        QCOMPARE(rows,
                 (QStringList{"dog|0,2|0.5||||IV, slowly@1", "cat|0.5|0.2||||@2", "|||||yes|@4"}));
    }

    void withRows_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("drug");
        QTest::addColumn<std::vector<RangeCells>>("rows");
        QTest::addColumn<QByteArray>("after");
        // The same columns as Header but with CR LF, which a new file gets. A file that has line
        // ends already keeps its own kind.
        const QByteArray head = "Category\tDrug\tSpecies\tLowest mg/kg\tHighest mg/kg\tLimit "
                                "mg/kg\tMost mg\tNever\tNote\r\n";
        Row("a new file", QByteArray(), "Morphine",
            std::vector<RangeCells>{Cells({"dog", "0.2", "0.5", "1", "10", "", "IV"})},
            head + "ANALGESIC\tMorphine\tdog\t0.2\t0.5\t1\t10\t\tIV\r\n");
        // A drug without rows still leaves a file with its header row, not an empty one.
        Row("a new file, no rows", QByteArray(), "Morphine", std::vector<RangeCells>{}, head);
        // The rows given are the drug's whole new list, so its cat row and the faulty one with x
        // go because they are not in it. The new rows take the place of the drug's first old one,
        // ahead of ACP. Origin 2 is the dog row, after the comment and the header row; it keeps
        // the file's Morphine, while the new rabbit row gets the name as passed.
        Row("others kept, rows in place of the first, line ends of the file",
            "# ours\n" + Header +
                "ANALGESIC\tMorphine\tdog\t0.2\nPREMED\tACP\t\t0.01\n"
                "ANALGESIC\tMorphine\tcat\t0.1\nANALGESIC\tMorphine\t\tx\n",
            "morphine",
            std::vector<RangeCells>{Cells({"dog", "0.3"}, 2),
                                    Cells({"rabbit", "", "", "", "", "yes"})},
            "# ours\n" + Header +
                "ANALGESIC\tMorphine\tdog\t0.3\t\t\t\t\t\n"
                "ANALGESIC\tmorphine\trabbit\t\t\t\t\tyes\t\nPREMED\tACP\t\t0.01\n");
        // Row 1 has the same cells as before, so even its needless quotes and its comma survive.
        // The new note holds a quote and a tab, so it has to be quoted, with its inner quotes
        // doubled.
        Row("an unchanged row keeps its bytes",
            Header + "\"ANALGESIC\"\t\"Morphine\"\t\"dog\"\t0,2\t\t\t\t\t\"IV\"\nPREMED\tACP\n",
            "Morphine",
            std::vector<RangeCells>{Cells({"dog", "0,2", "", "", "", "", "IV"}, 1),
                                    Cells({"", "", "1", "", "", "", "Say \"no\"\ttwice"})},
            Header + "\"ANALGESIC\"\t\"Morphine\"\t\"dog\"\t0,2\t\t\t\t\t\"IV\"\n"
                     "ANALGESIC\tMorphine\t\t\t1\t\t\t\t\"Say \"\"no\"\"\ttwice\"\nPREMED\tACP\n");
        // The origin ties the dog row to its old line, which is how BNF stays with it. The new cat
        // row has no such source and gets an empty cell there.
        Row("a column the program does not know is kept",
            QByteArray("Category\tDrug\tSpecies\tSource\tLowest "
                       "mg/kg\nANALGESIC\tMorphine\tdog\tBNF\t0.2\n"),
            "Morphine", std::vector<RangeCells>{Cells({"dog", "0.25"}, 1), Cells({"cat", "0.1"})},
            QByteArray("Category\tDrug\tSpecies\tSource\tLowest "
                       "mg/kg\nANALGESIC\tMorphine\tdog\tBNF\t0.25\n"
                       "ANALGESIC\tMorphine\tcat\t\t0.1\n"));
        // Only the column that is needed joins the header row. The other absent ones have no value
        // to hold and stay out.
        Row("a column the header lacks is added",
            QByteArray("Category\tDrug\tSpecies\r\nANALGESIC\tMorphine\tdog\r\n"), "Morphine",
            std::vector<RangeCells>{Cells({"dog", "", "", "1"}, 1)},
            QByteArray("Category\tDrug\tSpecies\tLimit mg/kg\r\nANALGESIC\tMorphine\tdog\t1\r\n"));
        // ACP's line gets its missing end first; otherwise the new row would run on in the same
        // line.
        Row("appended after a last line without its end", Header + "PREMED\tACP", "Morphine",
            std::vector<RangeCells>{Cells({"", "0.1"})},
            Header + "PREMED\tACP\nANALGESIC\tMorphine\t\t0.1\t\t\t\t\t\n");
        Row("every row removed", Header + "ANALGESIC\tMorphine\tdog\nPREMED\tACP\n", "Morphine",
            std::vector<RangeCells>{}, Header + "PREMED\tACP\n");
        Row("comments alone get the header row", QByteArray("# none yet\n"), "Morphine",
            std::vector<RangeCells>{Cells({"dog"})},
            "# none yet\n" + Header + "ANALGESIC\tMorphine\tdog\t\t\t\t\t\t\n");
        // The lone byte \xe9 is no valid UTF-8, so the file counts as Windows-1252 and the new
        // note is written in it too. The row goes in before the Ctrl-Z, as it would not be read
        // after it, and what follows stays. The literal is split before "after" because its a
        // would be taken as a further digit of \x1a.
        Row("in Windows-1252, before a Ctrl-Z",
            Header + "PREMED\tACP\t\t\t\t\t\t\t\xe9\n\x1a"
                     "after",
            "Morphine",
            std::vector<RangeCells>{Cells({"chat", "", "", "", "", "", "d\u00e9j\u00e0"})},
            Header + "PREMED\tACP\t\t\t\t\t\t\t\xe9\nANALGESIC\tMorphine\tchat\t\t\t\t\t\td\xe9j"
                     "\xe0\n\x1a"
                     "after");
    }
    void withRows() {
        QFETCH(QByteArray, file);
        QFETCH(QString, drug);
        QFETCH(std::vector<RangeCells>, rows);
        const RangeTable table = Parsed(file);
        std::string error;
        const auto bytes = table.WithRows(0, drug.toStdString(), rows, error);
        // The result is empty on failure, so this check has to come before the bytes are used.
        QVERIFY2(bytes, error.c_str());
        QTEST(QByteArray::fromStdString(*bytes), "after");
        // What was written reads back as the rows given.
        const RangeTable again = Parsed(QByteArray::fromStdString(*bytes));
        // Compares the number of rows, not their text. CellsOf counts faulty rows as well, so the
        // number holds even for rows that Rows() would leave out.
        QCOMPARE(again.CellsOf(0, drug.toStdString()).size(), rows.size());
    }

    void withRowsRefusedBesideAQuoteNeverClosed() {
        // The open quote is in another drug's row, yet it blocks the change. Quotes in a row added
        // after it could close that cell and alter how the lines between them read.
        const RangeTable table = Parsed(Header + "PREMED\tACP\t\t\t\t\t\t\t\"IV\n");
        std::string error;
        QVERIFY(
            !table.WithRows(0, "Morphine", {Cells({"dog", "", "", "", "", "", "\"IV\""})}, error));
        QCOMPARE(
            QString::fromStdString(error),
            "on line 2 of the dose ranges file a cell starts with a quote that is never closed; "
            "correct it in a spreadsheet or a text editor first");
    }

    void withRowsInWindows1252CannotHoldEverything() {
        // The byte \xe9 makes this a Windows-1252 file. That code page has no arrow, so the change
        // is refused and the text named, instead of a substitute being written.
        const RangeTable table = Parsed(Header + "PREMED\tACP\t\t\t\t\t\t\t\xe9\n");
        std::string error;
        QVERIFY(!table.WithRows(0, "Morphine", {Cells({"dog", "", "", "", "", "", "\u2192 IV"})},
                                error));
        QCOMPARE(
            QString::fromStdString(error),
            "the dose ranges file is written in Windows-1252, which cannot hold \"\u2192 IV\"");
    }

    void editorProblems_data() {
        QTest::addColumn<std::vector<RangeCells>>("rows");
        QTest::addColumn<QStringList>("problems");
        // An empty row is no fault in the editor, and a number may have a comma here too.
        Row("good rows, an empty one",
            std::vector<RangeCells>{Cells({"dog", "0.2", "0,5"}), Cells({}),
                                    Cells({"", "", "", "", "", "yes"})},
            QStringList{});
        // Rows are numbered from 1 as they stand in the editor. Here a faulty row does claim its
        // species: row 1 has a bad number, yet rows 4 and 5 are told as doubles of it. Both name
        // row 1, the first for dog, not each other.
        Row("each fault",
            std::vector<RangeCells>{Cells({"dog", "a"}), Cells({"cat", "2", "1"}),
                                    Cells({"", "", "", "", "", "sometimes"}), Cells({"Dog", "0.1"}),
                                    Cells({"dog", "0.3"})},
            QStringList{"row 1 (dog): Lowest mg/kg \"a\" is not a number",
                        "row 2 (cat): Lowest mg/kg (2) is above Highest mg/kg (1)",
                        "row 3 (every species): Never \"sometimes\" is neither yes nor empty",
                        "row 4 (Dog): row 1 is for dog already",
                        "row 5 (dog): row 1 is for dog already"});
    }
    void editorProblems() {
        QFETCH(std::vector<RangeCells>, rows);
        QStringList problems;
        for (const std::string& problem : EditorProblems(rows))
            problems << QString::fromStdString(problem);
        QTEST(problems, "problems");
    }

    void pathBeside_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("ranges");
        Row("extension", "/srv/vet/drugs.dat", "/srv/vet/drugs.ranges");
        Row("none", "/srv/vet/drugs", "/srv/vet/drugs.ranges");
        Row("a dot in the folder", "/srv/vet.d/drugs", "/srv/vet.d/drugs.ranges");
        Row("a hidden file", "/home/a/.drugs", "/home/a/.drugs.ranges");
        // Only the last extension is replaced, so ".2024" stays. A path without a folder stays
        // one.
        Row("two dots", "drugs.2024.dat", "drugs.2024.ranges");
    }
    void pathBeside() {
        QFETCH(QString, data);
        QTEST(QString::fromStdString(RangeFormat::PathBeside(data.toStdString())), "ranges");
    }

    void storeRanges() {
        QTemporaryDir dir;
        // The data file itself is never created: its path serves only to find the ranges file
        // beside it.
        const std::string data = dir.filePath("drugs.dat").toStdString();
        const QString ranges = dir.filePath("drugs.ranges");
        std::string error;
        // 3 is SEDATIVE. The empty second row is dropped on the way, so the file ends up with a
        // single row.
        QVERIFY2(StoreRanges(data, 3, "ACP", {Cells({"dog", "0.01", "0.05"}), Cells({})}, error),
                 error.c_str());
        QFile file(ranges);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 "Category\tDrug\tSpecies\tLowest mg/kg\tHighest mg/kg\tLimit "
                 "mg/kg\tMost mg\tNever\tNote\r\nSEDATIVE\tACP\tdog\t0.01\t0.05\t\t\t\t\r\n");
        // Closed before the folder is listed and the file's permissions change.
        file.close();
        // Nothing else is left in the folder: no lock, no new copy.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"drugs.ranges"});

        // Leaves the owner with read permission alone. The call that follows passes no rows, which
        // would remove the drug from the file, and has to be refused with the reason.
        QVERIFY(QFile::setPermissions(ranges, QFile::ReadOwner));
        QVERIFY(!StoreRanges(data, 3, "ACP", {}, error));
        QCOMPARE(QString::fromStdString(error), "the dose ranges file " + ranges + " is read-only");
    }
};

// Runs with a QCoreApplication, so the tests need no display. The include below has to stay
// because a class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(TestRanges)
#include "test_ranges.moc"
