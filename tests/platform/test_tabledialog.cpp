// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"
#include "platform/tabledialog.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace {

QStringList Shown(const std::vector<TTableDialog::Row>& rows) {
    QStringList shown;
    for (const TTableDialog::Row& row : rows) {
        QStringList cells;
        for (const std::string& cell : row.cells)
            cells << QString::fromStdString(cell);
        shown << cells.join('|') + "@" + QString::number(row.tag);
    }
    return shown;
}

// Types a text into a cell as a user does: the cell selected, the text typed, Return.
void TypeInto(QTableWidget* table, int row, int column, const QString& text) {
    table->setCurrentCell(row, column);
    // The first key opens the cell's editor, which then has the keyboard.
    QTest::keyClicks(table, text.left(1));
    QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

} // namespace

class TestTableDialog : public QObject {
    Q_OBJECT

    // Runs the dialog with the hook doing what the user does, then answering.
    static bool Run(TTableDialog& dialog, const std::function<int(TTableDialog&)>& user) {
        SetModalHook([&](QDialog& shown) {
            shown.show();
            shown.activateWindow();
            if (!QTest::qWaitForWindowActive(&shown))
                qFatal("the dialog never became active");
            const int answer = user(static_cast<TTableDialog&>(shown));
            shown.hide();
            return answer;
        });
        const bool confirmed = dialog.Execute();
        SetModalHook(nullptr);
        return confirmed;
    }

private slots:
    void rowsComeBackAsTyped() {
        TTableDialog dialog("Dose ranges", "Morphine", {"Species", "Lowest", "Note"});
        dialog.SetRows({{{"dog", "0.2", "IV"}, 4}, {{"cat"}, 7}});
        QCOMPARE(dialog.windowTitle(), "Dose ranges");
        QCOMPARE(dialog.Table()->horizontalHeaderItem(2)->text(), "Note");
        const bool confirmed = Run(dialog, [](TTableDialog& shown) {
            TypeInto(shown.Table(), 1, 1, "0.1");
            QTest::mouseClick(shown.AddButton(), Qt::LeftButton);
            TypeInto(shown.Table(), shown.Table()->currentRow(), 0, "rabbit");
            shown.Table()->setCurrentCell(0, 0);
            QTest::mouseClick(shown.RemoveButton(), Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        QVERIFY(confirmed);
        // A cell the caller gave no text is empty, never missing; a new row has no tag.
        QCOMPARE(Shown(dialog.Rows()), (QStringList{"cat|0.1|@7", "rabbit||@-1"}));
    }

    // OK pressed while a cell is still being typed into keeps what was typed.
    void cellBeingTypedCounts() {
        TTableDialog dialog("Dose ranges", "Morphine", {"Species", "Lowest"});
        dialog.SetRows({{{"dog", "0.2"}, 1}});
        Run(dialog, [](TTableDialog& shown) {
            shown.Table()->setCurrentCell(0, 1);
            QTest::keyClicks(shown.Table(), "0");
            QTest::keyClicks(QApplication::focusWidget(), ".3");
            return int(QDialog::Accepted);
        });
        QCOMPARE(Shown(dialog.Rows()), QStringList{"dog|0.3@1"});
    }

    void cancelKeepsNothing() {
        TTableDialog dialog("Dose ranges", "Morphine", {"Species"});
        dialog.SetRows({});
        QVERIFY(!Run(dialog, [](TTableDialog&) { return int(QDialog::Rejected); }));
        QCOMPARE(Shown(dialog.Rows()), QStringList{});
    }

    // Removing with no row there does nothing; Return confirms, never adds or removes a row.
    void removeWithoutRowsAndReturn() {
        TTableDialog dialog("Dose ranges", "Morphine", {"Species"});
        dialog.SetRows({});
        QVERIFY(!dialog.AddButton()->autoDefault());
        QVERIFY(!dialog.RemoveButton()->autoDefault());
        Run(dialog, [](TTableDialog& shown) {
            QTest::mouseClick(shown.RemoveButton(), Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        QCOMPARE(Shown(dialog.Rows()), QStringList{});
    }
};

QTEST_MAIN(TestTableDialog)
#include "test_tabledialog.moc"
