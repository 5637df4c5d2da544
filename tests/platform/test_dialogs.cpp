// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"

#include "table.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Checks what message boxes and the open dialog would show, without waiting for a user. The modal
// hook is handed the finished dialog, reads its properties and returns the result a user would
// have given, which MessageDlg or Execute then turns into its answer. The expected values are
// enums cast to integers so that they fit the columns of the tables.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    // The custom message box has no caption of its own and shows this title, which its row in the
    // table expects.
    void initTestCase() { SetApplicationTitle("Pellarin"); }
    // Qt Test runs this after each row. The hooks refer to locals of the test function, so none
    // may be left behind for the next dialog.
    void cleanup() { SetModalHook(nullptr); }

    void messageBox_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("answer");
        const auto confirm = int(TMsgDlgType::mtConfirmation);
        // The whole set of buttons is compared, so a button too many fails as well as a missing
        // one.
        const int okCancel = QMessageBox::Ok | QMessageBox::Cancel;
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        Row("confirmed", confirm, unsigned(mbOK | mbCancel), int(QMessageBox::Ok), "Confirm",
            int(QMessageBox::Question), okCancel, int(mrOk));
        Row("cancelled", confirm, unsigned(mbOK | mbCancel), int(QMessageBox::Cancel), "Confirm",
            int(QMessageBox::Question), okCancel, int(mrCancel));
        // A result of 0 names no button, as when the box is closed by its window frame. It has to
        // give the same answer as Cancel, so that closing the question never confirms it.
        Row("closed", confirm, unsigned(mbOK | mbCancel), 0, "Confirm", int(QMessageBox::Question),
            okCancel, int(mrCancel));
        Row("yes", confirm, unsigned(mbYes | mbNo), int(QMessageBox::Yes), "Confirm",
            int(QMessageBox::Question), yesNo, int(mrYes));
        Row("no", confirm, unsigned(mbYes | mbNo), int(QMessageBox::No), "Confirm",
            int(QMessageBox::Question), yesNo, int(mrNo));
        Row("warning", int(TMsgDlgType::mtWarning), unsigned(mbOK), int(QMessageBox::Ok), "Warning",
            int(QMessageBox::Warning), int(QMessageBox::Ok), int(mrOk));
        Row("error", int(TMsgDlgType::mtError), unsigned(mbOK), int(QMessageBox::Ok), "Error",
            int(QMessageBox::Critical), int(QMessageBox::Ok), int(mrOk));
        Row("information", int(TMsgDlgType::mtInformation), unsigned(mbOK), int(QMessageBox::Ok),
            "Information", int(QMessageBox::Information), int(QMessageBox::Ok), int(mrOk));
        Row("custom: the application's title", int(TMsgDlgType::mtCustom), unsigned(mbOK),
            int(QMessageBox::Ok), "Pellarin", int(QMessageBox::NoIcon), int(QMessageBox::Ok),
            int(mrOk));
    }
    void messageBox() {
        QFETCH(int, type);
        QFETCH(unsigned, buttons);
        QFETCH(int, pressed);
        QString title;
        int icon = -1;
        int shown = -1;
        QString text;
        // The hook only copies values, and they are compared after the call. A failing QCOMPARE
        // returns from the function it stands in, which here would be a lambda that owes the
        // dialog a result.
        SetModalHook([&](QDialog& dialog) {
            auto& box = static_cast<QMessageBox&>(dialog);
            title = box.windowTitle();
            icon = box.icon();
            shown = int(box.standardButtons());
            text = box.text();
            return pressed;
        });
        QTEST(MessageDlg("Delete this drug?", TMsgDlgType(type), buttons, 0), "answer");
        QTEST(title, "title");
        QTEST(icon, "icon");
        QTEST(shown, "shown");
        QCOMPARE(text, "Delete this drug?");
    }

    void defaultButton_data() {
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<int>("given"); // 0: none
        QTest::addColumn<int>("expected");
        Row("none given", unsigned(mbOK | mbCancel), 0, int(QMessageBox::NoButton));
        Row("Cancel", unsigned(mbOK | mbCancel), int(mbCancel), int(QMessageBox::Cancel));
        Row("OK", unsigned(mbOK | mbCancel), int(mbOK), int(QMessageBox::Ok));
        Row("No", unsigned(mbYes | mbNo), int(mbNo), int(QMessageBox::No));
        // Cancel is not among the buttons shown, so the box is left without a chosen default.
        Row("not one of the buttons", unsigned(mbOK), int(mbCancel), int(QMessageBox::NoButton));
    }
    void defaultButton() {
        QFETCH(unsigned, buttons);
        QFETCH(int, given);
        int shownDefault = -1;
        SetModalHook([&](QDialog& dialog) {
            auto& box = static_cast<QMessageBox&>(dialog);
            // Without a default button this gives NoButton, which is 0. The starting value -1
            // therefore still tells that the hook never ran.
            shownDefault = box.standardButton(box.defaultButton());
            return int(QMessageBox::Cancel);
        });
        // A row with 0 calls MessageDlg without the last argument, so the form that names no
        // default is tested too.
        if (given == 0)
            MessageDlg("Delete Methadone?", TMsgDlgType::mtConfirmation, buttons, 0);
        else
            MessageDlg("Delete Methadone?", TMsgDlgType::mtConfirmation, buttons, 0,
                       TMsgDlgBtn(given));
        QTEST(shownDefault, "expected");
    }

    // The open dialog's filter, "description|pattern|...", as the file dialog lists it.
    void openDialogFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        Row("description naming its pattern", "DoseRate files (*.dat)|*.dat",
            QStringList{"DoseRate files (*.dat)"});
        // The pattern is added in brackets when the description lacks it; the row above shows that
        // it is not added twice.
        Row("description without its pattern", "DoseRate files|*.dat",
            QStringList{"DoseRate files (*.dat)"});
        Row("several entries", "DoseRate files (*.dat)|*.dat|Text files|*.txt|All files|*",
            QStringList{"DoseRate files (*.dat)", "Text files (*.txt)", "All files (*)"});
        // Semicolons separate patterns in the filter, whereas Qt wants blanks between them.
        Row("several patterns in one entry", "Drug lists|*.dat;*.txt",
            QStringList{"Drug lists (*.dat *.txt)"});
        // The parts are read in pairs. "All" is the third of three, has no pattern to go with it
        // and is left out.
        Row("a description without a pattern is dropped", "DoseRate files (*.dat)|*.dat|All",
            QStringList{"DoseRate files (*.dat)"});
        Row("empty description", "|*.dat", QStringList{"(*.dat)"});
    }
    void openDialogFilter() {
        QFETCH(QString, filter);
        QStringList listed;
        SetModalHook([&](QDialog& dialog) {
            listed = static_cast<QFileDialog&>(dialog).nameFilters();
            // Rejected is what a cancelled dialog returns, so Execute() has to answer false.
            return int(QDialog::Rejected);
        });
        TOpenDialog open(nullptr);
        open.Filter = filter.toStdString();
        QVERIFY(!open.Execute());
        QTEST(listed, "listed");
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
