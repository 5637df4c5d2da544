// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/combobox.h"

#include <QLineEdit>
#include <QTest>

// Drives a combo box through writes from code and simulated typing, and notes the text held at
// each OnChange run, so that one list comparison shows both how often the handler ran and what it
// saw.
class TestComboBox : public QObject {
    Q_OBJECT

private slots:
    // Choosing, typing and writing from code each tell a real change of the text once.
    void changeRunsOnlyOnRealChanges() {
        TComboBox box;
        box.setEditable(true);
        box.SetItems({"(any)", "cat", "dog"});
        QStringList seen;
        box.OnChange = [&](TObject*) { seen << QString::fromStdString(box.Text()); };
        box.SetItemIndex(2);
        box.SetItemIndex(2);
        box.SetText("dog");
        box.lineEdit()->clear();
        QTest::keyClicks(&box, "ferret");
        // New items leave the typed "ferret" in the editable box, so the next entry is "cat", from
        // the write after it.
        box.SetItems({"(any)", "cat"});
        box.SetText("cat");
        QCOMPARE(seen,
                 (QStringList{"dog", "", "f", "fe", "fer", "ferr", "ferre", "ferret", "cat"}));
        QCOMPARE(box.ItemIndex(), 1);
    }

    void aChoiceHoldsOnlyItsItems() {
        TComboBox box;
        box.SetItems({"250 ml", "500 ml", "1000 ml"});
        box.SetText("500 ml");
        QStringList seen;
        box.OnChange = [&](TObject*) { seen << QString::fromStdString(box.Text()); };
        box.SetText("750 ml");
        QCOMPARE(box.ItemIndex(), -1);
        // Index 9 is past the three items. The refused "750 ml" already left nothing selected and
        // the text empty, so nothing changes and no entry is added.
        box.SetItemIndex(9);
        box.SetItemIndex(2);
        QCOMPARE(box.Item(0), std::string("250 ml"));
        QCOMPARE(seen, (QStringList{"", "1000 ml"}));
    }
};

QTEST_MAIN(TestComboBox)
#include "test_combobox.moc"
