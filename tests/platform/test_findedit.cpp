// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/findedit.h"
#include "table.h"

#include <QTest>

namespace {

// Asks the view which rows are hidden, because the filter leaves the items in the list; the names
// come back in row order, ready to compare with the expected list.
QStringList InSight(const TListBox& list) {
    QStringList shown;
    for (int row = 0; row < list.Items->Count(); ++row)
        if (!list.isRowHidden(row))
            shown << list.Items->index(row).data().toString();
    return shown;
}

} // namespace

class TestFindEdit : public QObject {
    Q_OBJECT

private slots:
    void showOnlyMatching_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{"Morphine", "Methadone", "buprenorphine", "\u00c9tomidate",
                              "Ketamine"};
        Row("nothing typed", "", -1, all);
        Row("case ignored, anywhere in the name", "ORPH", -1,
            QStringList{"Morphine", "buprenorphine"});
        // The typed letter is small and the stored one a capital, so case must be folded outside
        // ASCII too.
        Row("beyond ASCII", "\u00e9tom", -1, QStringList{"\u00c9tomidate"});
        Row("nothing matches", "xyz", -1, QStringList{});
        // Index 1 is Methadone: it does not contain "keta", but its selection keeps it in sight
        // beside Ketamine.
        Row("the selected drug stays", "keta", 1, QStringList{"Methadone", "Ketamine"});
    }
    void showOnlyMatching() {
        QFETCH(QString, text);
        QFETCH(int, selected);
        TListBox list;
        for (const char* name :
             {"Morphine", "Methadone", "buprenorphine", "\xc3\x89tomidate", "Ketamine"})
            list.Items->Add(name);
        list.SetItemIndex(selected);
        // What was hidden before comes back where it matches now.
        ShowOnlyMatching(&list, "zzz");
        // With no selection every row is hidden by now, so a filter that only hid rows and showed
        // none again would fail here.
        ShowOnlyMatching(&list, text.toStdString());
        // QTEST fetches the expected value from the "shown" column itself, hence no QFETCH for it.
        QTEST(InSight(list), "shown");
        // The indexes still name the items they did.
        QCOMPARE(QString::fromStdString(list.Items->Strings(4)), "Ketamine");
        QCOMPARE(list.ItemIndex(), selected);
    }

    void escapeEmptiesIt() {
        TFindEdit edit;
        QStringList seen;
        edit.OnChange = [&](TObject*) { seen << edit.text(); };
        QTest::keyClicks(&edit, "mo");
        QTest::keyClick(&edit, Qt::Key_Escape);
        QTest::keyClick(&edit, Qt::Key_Escape);
        // The second Escape finds the field empty and reports nothing, so "" is seen once.
        QCOMPARE(seen, (QStringList{"m", "mo", ""}));
    }
};

QTEST_MAIN(TestFindEdit)
#include "test_findedit.moc"
