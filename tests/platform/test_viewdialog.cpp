// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"
#include "platform/findedit.h"
#include "platform/viewdialog.h"
#include "table.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace {

// Drives a read-only table dialog the way a user would, with real key presses and mouse clicks.
// Each dialog is filled from the same three journal rows; Run installs a modal hook, calls
// Execute, and lets the test's lambda act on the shown dialog before its result is handed back.
// The tests cover finding rows, buttons that act on the selected row, and the row number Execute
// returns, or -1 for none. The last test needs no dialog and checks the hook for opening folders.
const std::vector<std::string> Columns = {"Time", "Patient", "Drug", "Dose"};
// The rows are picked for the searches below: "Rex" and "rex" differ only in case, "tib" and
// "phine" each occur in the second row alone, and "ml" occurs only in the doses.
const std::vector<std::vector<std::string>> Journal = {
    {"10:15", "Rex", "Methadone", "0.6 ml"},
    {"10:11", "Tibbles", "Morphine", "0.08 ml"},
    {"09:40", "rex", "Ketamine", "1.2 ml"},
};

// The first cell of each row in sight.
QStringList Shown(const TViewDialog& dialog) {
    QStringList shown;
    // ShownRows gives row numbers of the whole table, not places among the rows in sight, so they
    // can be used with item() directly.
    for (const int row : dialog.ShownRows())
        shown << dialog.Table()->item(row, 0)->text();
    return shown;
}

} // namespace

class TestViewDialog : public QObject {
    Q_OBJECT

    // Runs the dialog with the hook doing what the user does, then answering as the dialog does.
    static int Run(TViewDialog& dialog, const std::function<void(TViewDialog&)>& user) {
        // The lambda holds references to this call's locals, so the hook is taken away again as
        // soon as Execute returns.
        SetModalHook([&](QDialog& shown) {
            shown.show();
            shown.activateWindow();
            // Key presses and focusWidget() depend on the window being active; without it the
            // tests would fail in misleading ways, so the run is aborted.
            if (!QTest::qWaitForWindowActive(&shown))
                qFatal("the dialog never became active");
            // A failed QCOMPARE in the user's function returns only from that function; the dialog
            // is still hidden and Run finishes. This is also why the function returns void.
            user(static_cast<TViewDialog&>(shown));
            const int answer = shown.result();
            shown.hide();
            return answer;
        });
        const int chosen = dialog.Execute();
        SetModalHook(nullptr);
        return chosen;
    }

private slots:
    void cleanup() { SetModalHook(nullptr); }

    void rowsAreReadNotEdited() {
        TViewDialog dialog("Journal", "Every print", Columns);
        dialog.SetRows(Journal);
        QCOMPARE(dialog.windowTitle(), "Journal");
        QCOMPARE(dialog.Table()->horizontalHeaderItem(3)->text(), "Dose");
        QCOMPARE(dialog.Table()->rowCount(), 3);
        // No filter has been set on this dialog, so it offers no find field.
        QVERIFY(dialog.Find()->isHidden());
        // Tries typing, F2 and Return on a cell; the text compared afterwards must be the one from
        // the journal.
        Run(dialog, [](TViewDialog& shown) {
            shown.Table()->setCurrentCell(1, 1);
            QTest::keyClicks(shown.Table(), "Rover");
            QTest::keyClick(shown.Table(), Qt::Key_F2);
            QTest::keyClick(shown.Table(), Qt::Key_Return);
        });
        QCOMPARE(dialog.Table()->item(1, 1)->text(), "Tibbles");
    }

    void findShowsTheRowsThatHoldIt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        // The lists are spelled out as QStringList because Row is a template and cannot deduce a
        // type from bare braces.
        Row("nothing", "", QStringList{"10:15", "10:11", "09:40"});
        Row("a patient, case ignored", "REX", QStringList{"10:15", "09:40"});
        Row("a drug", "phine", QStringList{"10:11"});
        // The dose is no column to find in.
        Row("a column not searched", "ml", QStringList{});
    }
    void findShowsTheRowsThatHoldIt() {
        QFETCH(QString, typed);
        TViewDialog dialog("Journal", "Every print", Columns);
        dialog.SetRows(Journal);
        // The columns count from 0, so 1 and 2 are Patient and Drug.
        dialog.SetFilter("&Find a patient or drug", {1, 2});
        Run(dialog, [&](TViewDialog& shown) {
            // Once a filter is set, the find field has the focus from the start and the user can
            // type at once.
            QCOMPARE(QApplication::focusWidget(), shown.Find());
            QTest::keyClicks(shown.Find(), typed);
            QTEST(Shown(shown), "shown");
            // Escape in the find field drops the search and brings all three rows back.
            QTest::keyClick(shown.Find(), Qt::Key_Escape);
            QCOMPARE(Shown(shown), (QStringList{"10:15", "10:11", "09:40"}));
        });
    }

    void buttonsActOnTheSelectedRow() {
        TViewDialog dialog("Earlier drug lists", "Kept", Columns);
        dialog.SetRows(Journal);
        QList<int> asked;
        QPushButton* open =
            dialog.AddButton("&Open folder", "OpenFolderButton", [&](int row) { asked << row; });
        QPushButton* restore = dialog.AddChooseButton("&Restore...", "RestoreButton");
        dialog.SetFilter("Find", {1});
        QCOMPARE(open->objectName(), "OpenFolderButton");
        const int chosen = Run(dialog, [&](TViewDialog& shown) {
            QTest::mouseClick(open, Qt::LeftButton);
            QTest::keyClicks(shown.Find(), "tib");
            QTest::mouseClick(open, Qt::LeftButton);
            // Adds to what is there, so the field now holds "tibx", which no patient matches.
            QTest::keyClicks(shown.Find(), "x");
            // Nothing in sight: nothing to choose.
            QTest::mouseClick(open, Qt::LeftButton);
            QTest::mouseClick(restore, Qt::LeftButton);
            // Restore with no row to choose must leave the dialog open.
            QVERIFY(shown.isVisible());
            QTest::keyClick(shown.Find(), Qt::Key_Escape);
            shown.Table()->setCurrentCell(2, 0);
            QTest::mouseClick(restore, Qt::LeftButton);
        });
        // The first click finds row 0 selected without the user picking it. With "tib" typed the
        // button gets 1, the row's number in the journal and not its place in sight, and with no
        // match it gets -1.
        QCOMPARE(asked, (QList<int>{0, 1, -1}));
        QCOMPARE(chosen, 2);
    }

    void closedChoosesNothing() {
        TViewDialog dialog("Earlier drug lists", "Kept", Columns);
        dialog.SetRows(Journal);
        dialog.AddChooseButton("&Restore...", "RestoreButton");
        // The key goes to the dialog itself, not to a find field, so it closes the dialog although
        // a row could have been chosen.
        QCOMPARE(Run(dialog, [](TViewDialog& shown) { QTest::keyClick(&shown, Qt::Key_Escape); }),
                 -1);
    }

    void folderOpensThroughTheHook() {
        QStringList opened;
        SetOpenFolderHook([&](const std::string& folder) {
            opened << QString::fromStdString(folder);
            return true;
        });
        QVERIFY(OpenFolder("/srv/practice"));
        // Cleared before the comparison, which leaves the test when it fails; the hook refers to
        // the local list.
        SetOpenFolderHook(nullptr);
        QCOMPARE(opened, QStringList{"/srv/practice"});
    }
};

QTEST_MAIN(TestViewDialog)
#include "test_viewdialog.moc"
