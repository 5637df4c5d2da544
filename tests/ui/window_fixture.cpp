// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include "platform/dialogs.h"
#include "platform/stamp_seams.h"
#include "platform/sysutils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTimeZone>

namespace {

// Gives every fixture in the process the same application object, built at the first call and not
// at program load.
TApplication& TheApplication() {
    static TApplication application;
    // A static initialiser runs once, so Initialize is not repeated when the next test builds its
    // fixture.
    static const bool initialised = [] {
        application.Initialize();
        application.SetTitle("Pellarin");
        return true;
    }();
    (void)initialised;
    return application;
}

} // namespace

// Sets up everything the window might read from its surroundings before Start builds it:
// separator, settings path, data folders, clock, names and hooks. These are settings of the whole
// process, not of this object, so the destructor has to clear the hooks that capture this.
WindowFixture::WindowFixture() {
    TheApplication();
    // Tests type and compare numbers such as 0.4, which must not depend on the locale of the
    // machine.
    SetDecimalSeparator('.');
    // Holds only for QSettings objects made afterwards, so it has to come before any setting is
    // stored or read.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + "/config");
    // No template or help installed on this machine, nor one of the user's, takes part.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("system-data")));
    SetModalHook([this](QDialog& dialog) { return Answer(dialog); });
    // What goes on record is the same at every run: a report's date and user, the journal's.
    SetStampClock([] { return QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12), QTimeZone(3600)); });
    SetStampNames("ward-3", "anna");
    Application->SetHelpHook([this](const std::string& file, int context) {
        helpFiles << QString::fromStdString(file);
        helpContexts << context;
    });
    // A dialog that did not come through the hook would wait for a user forever.
    watchdog.setInterval(200);
    // Timers keep running inside a dialog's own event loop, so this fires even while the test is
    // blocked there. Closing the window lets the test go on, and the entry in unexpected makes
    // Problems report it.
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [this] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            unexpected << "a modal window nobody answers: " + modal->windowTitle();
            modal->close();
        }
    });
    watchdog.start();
}

// The form goes first, while the hooks and the stamps still stand, in case closing needs them. The
// temporary folder is a member and so outlives this body. A test that never called Start deletes a
// null pointer, which does nothing.
WindowFixture::~WindowFixture() {
    delete form;
    if (!styleBefore.isEmpty())
        QApplication::setStyle(styleBefore);
    Form1 = nullptr;
    SetModalHook(nullptr);
    SetStampClock(nullptr);
    SetStampNames("", "");
    SetAccessibilityHook(nullptr);
    Application->SetHelpHook(nullptr);
}

QString WindowFixture::Path(const QString& name) const {
    return dir.filePath(name);
}

// Makes missing parent folders, so a name may hold a path such as data/x. A failed or short write
// ends the whole run, since later checks would mean nothing.
void WindowFixture::WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    if (!QDir().mkpath(QFileInfo(file).path()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(name));
}

// The marker keeps a file that cannot be opened apart from an empty one in a comparison.
QByteArray WindowFixture::ReadFile(const QString& name) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden files are listed too, so a leftover whose name starts with a dot still shows. Sorting by
// name makes the result fit for a direct comparison.
QStringList WindowFixture::Folder() const {
    QStringList files =
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    files.removeIf([](const QString& name) { return name.endsWith(".journal"); });
    return files;
}

// The settings object is destroyed on return, which writes the value out for the next reader.
// StoredSetting must use the same names and key.
void WindowFixture::StoreSetting(const QVariant& value) const {
    QSettings settings("Quillfen", "Pellarin");
    settings.setValue("filename/doserates", value);
}

QVariant WindowFixture::StoredSetting() const {
    QSettings settings("Quillfen", "Pellarin");
    return settings.value("filename/doserates");
}

void WindowFixture::UseDataFile(const QByteArray& bytes, const QString& name) const {
    WriteFile(name, bytes);
    StoreSetting(Path(name));
}

// Only the first call notes the style in use: after Fusion and then Windows, the destructor still
// restores the one from before both.
void WindowFixture::UseStyle(const QString& name) {
    if (styleBefore.isEmpty())
        styleBefore = QApplication::style()->name();
    QApplication::setStyle(name);
}

// Call it once per fixture, because the destructor deletes just the form held here. Form1 is set
// only after the constructor returns, and the events are handled so that the window is laid out
// before the first click.
TForm1* WindowFixture::Start() {
    form = new TForm1(nullptr);
    Form1 = form;
    form->show();
    QApplication::processEvents();
    return form;
}

// The Answer functions only append to a queue. Answer takes from its front, so the calls must
// stand in the order the dialogs will appear.
void WindowFixture::AnswerConfirm(QMessageBox::StandardButton button) {
    expected.push_back({"Confirm", button, {}});
}
void WindowFixture::AnswerMessage() {
    expected.push_back({"Message", QMessageBox::Ok, {}});
}
void WindowFixture::AnswerError() {
    expected.push_back({"Error", QMessageBox::Ok, {}});
}
void WindowFixture::AnswerOpenFile(const QString& path) {
    expected.push_back({"OpenFile", path.isEmpty() ? QDialog::Rejected : QDialog::Accepted, path});
}
void WindowFixture::AnswerPrint(const QString& pdfPath) {
    expected.push_back(
        {"Print", pdfPath.isEmpty() ? QDialog::Rejected : QDialog::Accepted, pdfPath});
}
// The Rejected here is never returned as long as act is set, because its own return value is the
// answer.
void WindowFixture::AnswerDialog(const QString& kind, std::function<int(QDialog&)> act) {
    expected.push_back({kind, QDialog::Rejected, {}, std::move(act)});
}

// An empty string means the script and the dialogs matched exactly; the test's cleanup fails on
// anything else.
QString WindowFixture::Problems() const {
    QStringList problems = unexpected;
    for (const Expected& e : expected)
        problems << "expected a dialog that never came: " + e.kind;
    return problems.join("\n");
}

// Only message boxes fill in the text, so a file dialog reads "OpenFile: " with nothing after it.
QStringList WindowFixture::Seen() const {
    QStringList seen;
    for (const Shown& s : shown)
        seen << s.kind + ": " + s.text;
    return seen;
}

// Stands in for the user at every dialog that comes through the hook: it notes what was shown,
// compares the kind with the front of the queue and returns the scripted result. The dialog is
// never put on screen here.
int WindowFixture::Answer(QDialog& dialog) {
    Shown seen;
    seen.title = dialog.windowTitle();
    // A message box reports the button pressed, other dialogs report Accepted or Rejected, so the
    // value for a refusal depends on the class.
    int cancel = QDialog::Rejected;
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        seen.text = box->text();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        // The icon alone decides the kind; information, warning and no icon all count as Message.
        if (box->icon() == QMessageBox::Critical)
            seen.kind = "Error";
        else if (box->icon() == QMessageBox::Question)
            seen.kind = "Confirm";
        else
            seen.kind = "Message";
        cancel = QMessageBox::Cancel;
    } else if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
        seen.kind = "OpenFile";
        seen.filters = files->nameFilters();
        seen.defaultSuffix = files->defaultSuffix();
    } else if (qobject_cast<QPrintDialog*>(&dialog)) {
        seen.kind = "Print";
    } else {
        seen.kind = dialog.metaObject()->className();
    }
    // Noted before the check, so Seen also lists dialogs nobody expected.
    shown << seen;

    // A mismatch leaves the queue as it is. With Message queued and a Confirm shown, Problems
    // names both the unexpected Confirm and, unless it comes later, the missing Message.
    if (expected.empty() || expected.front().kind != seen.kind) {
        unexpected << seen.kind + " nobody expected: " + seen.title + ": " + seen.text;
        return cancel;
    }
    // Copied and removed before act runs, so a dialog that act itself opens meets the next answer
    // and not this one.
    const Expected answer = expected.front();
    expected.pop_front();
    if (answer.act)
        return answer.act(dialog);
    if (auto* files = qobject_cast<QFileDialog*>(&dialog); files && !answer.file.isEmpty())
        files->selectFile(answer.file);
    // Sends the print to a PDF file, so no printer is needed. A cancelled print has no path and
    // skips this.
    if (auto* print = qobject_cast<QPrintDialog*>(&dialog); print && !answer.file.isEmpty()) {
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(answer.file);
    }
    return answer.result;
}

// Selecting all first makes the typed text replace the old. An empty text has no key to do that,
// hence Delete.
void WindowFixture::Type(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// Item views take mouse events on their viewport, and visualRect uses its coordinates. The row
// must be scrolled into sight, or the click falls outside.
void WindowFixture::ClickItem(TListBox* list, int row, Qt::MouseButton button) {
    const QRect place = list->visualRect(list->Items->index(row));
    QTest::mouseClick(list->viewport(), button, {}, place.center());
}

// A real double click begins with an ordinary click, so the list gets that one first.
void WindowFixture::DoubleClickItem(TListBox* list, int row) {
    const QRect place = list->visualRect(list->Items->index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

void WindowFixture::Click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The caption must match the button's text in full, including any ampersand for a shortcut. No
// match ends the run.
void WindowFixture::ClickTab(TPageControl* pages, const QString& caption) {
    for (QAbstractButton* tab : pages->findChildren<QAbstractButton*>())
        if (tab->text() == caption) {
            QTest::mouseClick(tab, Qt::LeftButton);
            return;
        }
    qFatal("no tab %s", qPrintable(caption));
}

void WindowFixture::Choose(QComboBox* box, const QString& item) {
    const int target = box->findText(item);
    if (target < 0)
        qFatal("no item %s in %s", qPrintable(item), qPrintable(box->objectName()));
    box->setFocus();
    // A text typed into an editable box leaves the item before it current: off it and back.
    while (box->currentText() != item) {
        const int before = box->currentIndex();
        // From item 1 to target 3 this presses Down twice. If the target is already current but
        // other text was typed over it, it steps Down and then back Up; at the last item it steps
        // Up first, as there is nothing below.
        const bool down = before < target || (before == target && target + 1 < box->count());
        QTest::keyClick(box, down ? Qt::Key_Down : Qt::Key_Up);
        // Without this stop, a key that moves nothing, as in a box with a single item, would keep
        // the loop running forever.
        if (box->currentIndex() == before)
            qFatal("the arrow keys do not move %s", qPrintable(box->objectName()));
    }
}

QString TextOf(const TEdit* edit) {
    return edit->text();
}

QString VisibleText(QLineEdit* edit) {
    // The field works out how far its text is scrolled when it paints.
    edit->grab();
    const int middle = edit->height() / 2;
    // The cursor positions at the left and right edges bound the text in sight; halfway down the
    // field both points lie on its line.
    const int first = edit->cursorPositionAt(QPoint(0, middle));
    const int last = edit->cursorPositionAt(QPoint(edit->width() - 1, middle));
    return edit->text().mid(first, last - first);
}

// Reads through the model's display data, so it returns what the rows show, in list order.
QStringList ItemsOf(const TListBox* list) {
    QStringList items;
    for (int i = 0; i < list->Items->Count(); ++i)
        items << list->Items->index(i).data().toString();
    return items;
}
