// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/sysutils.h"

#include "table.h"

#include <QMessageBox>
#include <QTest>

namespace {

// A window whose definition names its handlers, as a form file does.
class SmallForm : public TForm {
public:
    // The handler's name is kept in a property called after the event. BindEvents comes last,
    // since the button's object name and that property must be set before names can be matched to
    // handlers. A name that does not fit raises EFormError out of the constructor.
    explicit SmallForm(const QString& handlerName, const char* event = "OnClick")
        : TForm(nullptr), button(new TButton(this)) {
        button->setObjectName("OkButton");
        button->setProperty(event, handlerName);
        setCentralWidget(button);
        BindEvents({{"OkButtonClick", TNotifyEvent([this](TObject*) { ++clicks; })},
                    {"Fails", TNotifyEvent([](TObject*) { throw EZeroDivide("x"); })},
                    {"Aborts", TNotifyEvent([this](TObject*) {
                         // Counted before the abort, so a test can tell a handler that ended
                         // quietly from one that was not run.
                         ++clicks;
                         Abort();
                     })}});
    }
    TButton* button;
    int clicks = 0;
};

// A copy of what a message box showed, since the dialog itself may be gone when a test looks.
struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

} // namespace

class TestForms : public QObject {
    Q_OBJECT
    TApplication application;
    // The boxes in the order they came up, filled by the modal hook.
    QList<Box> boxes;

private slots:
    void initTestCase() {
        application.SetTitle("Pellarin");
        // The hook answers in the user's place, so no test waits for a button. The cast relies on
        // each dialog opened here being a QMessageBox; a test that opens another kind needs its
        // own hook.
        SetModalHook([this](QDialog& dialog) {
            auto& box = static_cast<QMessageBox&>(dialog);
            boxes << Box{box.windowTitle(), box.text(), box.icon()};
            return int(QMessageBox::Ok);
        });
    }
    // Qt Test calls this before each test function and each data row, so boxes[0] is the first box
    // of that row.
    void init() { boxes.clear(); }

    void handlersAreBoundByName() {
        SmallForm form("OkButtonClick");
        QTest::mouseClick(form.button, Qt::LeftButton);
        QCOMPARE(form.clicks, 1);
    }

    void aWrongNameStopsTheForm_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("message");
        // The name lacks a "t", so it matches none of the bound handlers.
        Row("unknown handler", "OkButonClick", "OnClick",
            ": OkButton.OnClick names 'OkButonClick', which the window does not have");
        // Here the handler exists, and it is the button that has no such event.
        Row("event the control lacks", "OkButtonClick", "OnChange",
            ": OkButton.OnChange cannot be bound to 'OkButtonClick'");
    }
    void aWrongNameStopsTheForm() {
        QFETCH(QString, handler);
        QFETCH(QString, event);
        QFETCH(QString, message);
        // The bytes behind qPrintable last until the end of the declaration, long enough for the
        // constructor to read the event's name.
        QCOMPARE(Raised<EFormError>([&] { SmallForm form(handler, qPrintable(event)); }), message);
    }

    void anEscapingErrorIsShownAndTheProgramRunsOn() {
        SmallForm form("Fails");
        QTest::mouseClick(form.button, Qt::LeftButton);
        // mouseClick returns normally although the handler threw, and the second click shows that
        // the button still works.
        QTest::mouseClick(form.button, Qt::LeftButton);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, "Pellarin");
        QCOMPARE(boxes[0].text, "x.");
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    }

    void anAbortEndsTheHandlerQuietly() {
        SmallForm form("Aborts");
        QTest::mouseClick(form.button, Qt::LeftButton);
        QTest::mouseClick(form.button, Qt::LeftButton);
        QCOMPARE(form.clicks, 2);
        QCOMPARE(boxes.size(), 0);
    }

    void theTitleNamesTheProgram() { QCOMPARE(QCoreApplication::applicationName(), "Pellarin"); }

    // A full stop is added after a letter or a digit only: "(-1" becomes "(-1.", while "(-1)"
    // stays as it is, as do texts ending in a quote or a full stop.
    void errorBoxFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        Row("letter", "Floating point overflow", "Floating point overflow.");
        Row("digit", "List index out of bounds (-1", "List index out of bounds (-1.");
        Row("closing bracket", "List index out of bounds (-1)", "List index out of bounds (-1)");
        Row("quote", "'x' is not a valid floating point value",
            "'x' is not a valid floating point value.");
        Row("ends in a quote", "Invalid data type for 'doserates'",
            "Invalid data type for 'doserates'");
        Row("full stop", "Done.", "Done.");
        Row("empty", "", "");
    }
    void errorBoxFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        application.ShowException(Exception(message.toStdString()));
        // Holds for the empty message too: it still brings up a box, with no text.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, shown);
    }

    void questionsAndMessages() {
        // The hook returns Qt's Ok, which MessageDlg must hand back as mrOk.
        QCOMPARE(MessageDlg("Delete this drug?", TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0),
                 int(mrOk));
        ShowMessage("AddNewDrugToList 2: file not opened");
        QCOMPARE(boxes[0].title, "Confirm");
        QCOMPARE(boxes[0].icon, QMessageBox::Question);
        QCOMPARE(boxes[1].title, "Pellarin");
        // Unlike an error, a plain message gets no full stop added.
        QCOMPARE(boxes[1].text, "AddNewDrugToList 2: file not opened");
        QCOMPARE(boxes[1].icon, QMessageBox::NoIcon);
    }

    void missingHelpIsTold() {
        application.HelpFile = "NoSuchHelp.HLP";
        application.HelpContext(3);
        // A missing document ends in one message, which quotes the help file's name as it was set,
        // extension included.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(
            boxes[0].text,
            "Help is not available: the help document for \"NoSuchHelp.HLP\" cannot be found.");
    }
};

QTEST_MAIN(TestForms)
#include "test_forms.moc"
