// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"

#include "platform/strings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTableWidget>
#include <QTimer>

namespace {

// Builds the program's modal boxes with Qt widgets and turns their outcomes into the results the
// callers expect. The message, progress and file functions each make a dialog on the stack over
// the active window and hand it to ExecModal, where an installed hook may answer in place of
// exec(). The hook and the application title are shared state, read at the moment a box is built
// or run, so they must be set beforehand. The rows table setup stands apart: it only configures a
// table its caller owns.
ModalHook modalHook;
QString applicationTitle;

// A custom box has no icon and the application's title.
struct BoxKind {
    TMsgDlgType type;
    QMessageBox::Icon icon;
    const char* title;
};
constexpr BoxKind BoxKinds[] = {
    {TMsgDlgType::mtWarning, QMessageBox::Warning, "Warning"},
    {TMsgDlgType::mtError, QMessageBox::Critical, "Error"},
    {TMsgDlgType::mtInformation, QMessageBox::Information, "Information"},
    {TMsgDlgType::mtConfirmation, QMessageBox::Question, "Confirm"},
};

// A box closed without one of these buttons answers mrCancel.
struct Answer {
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    TModalResult result;
};
constexpr Answer Answers[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
};

// Qt reads a filter's patterns from its parentheses; a description naming its pattern already
// serves as it is.
QStringList NameFilters(const std::string& filter) {
    QStringList filters;
    const QStringList parts = ToQString(filter).split('|');
    // Taken in pairs, so a last description without a pattern is dropped. "Text|*.txt;*.log" gives
    // "Text (*.txt *.log)", while "All (*.*)|*.*" stays "All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = QString(parts[i + 1]).replace(';', ' ');
        filters << (parts[i].contains("(" + pattern + ")") ? parts[i]
                                                           : parts[i] + " (" + pattern + ")");
    }
    return filters;
}

} // namespace

void SetApplicationTitle(const std::string& title) {
    applicationTitle = ToQString(title);
}

void SetModalHook(ModalHook hook) {
    modalHook = std::move(hook);
}

// The hook's number is passed on unchanged, so it must suit the kind of dialog; an empty hook
// brings exec() back.
int ExecModal(QDialog& dialog) {
    return modalHook ? modalHook(dialog) : dialog.exec();
}

bool RunWithProgress(const std::string& text, int count, const std::function<void(int)>& step,
                     int delayMs) {
    QElapsedTimer clock;
    clock.start();
    int next = 0;
    // The first step runs even with a delay of 0. The clock is read only between steps: with
    // delayMs 500 and steps of 200 ms, three run before the dialog appears.
    while (next < count && (next == 0 || clock.elapsed() < delayMs))
        step(next++);
    if (next >= count)
        return true;
    QProgressDialog dialog(ToQString(text), QStringLiteral("Cancel"), 0, count,
                           QApplication::activeWindow());
    dialog.setWindowTitle(applicationTitle);
    // Left on, these would reset and hide the dialog at the last value, before accept() below
    // gives exec() its result.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    dialog.setValue(next);
    // One step for each turn of the dialog's event loop, so Cancel is seen between two steps.
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, &dialog, [&] {
        if (dialog.wasCanceled())
            return;
        if (next < count) {
            step(next++);
            // On a modal dialog setValue processes events, so Cancel can arrive here, after the
            // check above; wasCanceled() is therefore asked again once the dialog is done.
            dialog.setValue(next);
        }
        if (next >= count) {
            turn.stop();
            dialog.accept();
        }
    });
    QObject::connect(&dialog, &QProgressDialog::canceled, &turn, &QTimer::stop);
    turn.start();
    const int answer = ExecModal(dialog);
    // A hook may answer with the timer still running; a later step that processes events must not
    // set off another.
    turn.stop();
    if (answer == QDialog::Rejected || dialog.wasCanceled())
        return false;
    // Idle after a completed exec(); it does the remaining steps when a hook answered instead.
    while (next < count)
        step(next++);
    return true;
}

int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext) {
    // The empty value is 0, which matches no entry of Answers, so no default button is set.
    return MessageDlg(message, type, buttons, helpContext, TMsgDlgBtn{});
}

int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext, TMsgDlgBtn defaultButton) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title = applicationTitle;
    for (const BoxKind& kind : BoxKinds)
        if (kind.type == type) {
            icon = kind.icon;
            title = kind.title;
        }
    QMessageBox::StandardButtons shown;
    for (const Answer& answer : Answers)
        if (buttons & answer.button)
            shown |= answer.standard;
    QMessageBox box(icon, title, ToQString(message), shown, QApplication::activeWindow());
    box.setProperty("HelpContext", helpContext);
    for (const Answer& answer : Answers)
        if (answer.button == defaultButton && (buttons & answer.button))
            box.setDefaultButton(answer.standard);
    // A message box returns the pressed StandardButton, not Accepted or Rejected. A hook must
    // return QMessageBox::Yes to get mrYes; QDialog::Accepted matches no entry and becomes
    // mrCancel.
    const int pressed = ExecModal(box);
    for (const Answer& answer : Answers)
        if (pressed == answer.standard)
            return answer.result;
    return mrCancel;
}

void ShowMessage(const std::string& message) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle, ToQString(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    ExecModal(box);
}

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner) {}

bool TOpenDialog::Execute() {
    QFileDialog dialog(QApplication::activeWindow(), ToQString(Title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((Options & ofCreatePrompt) ? QFileDialog::AnyFile
                                                  : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(Options & ofEnableSizing);
    dialog.setDefaultSuffix(ToQString(DefaultExt));
    dialog.setNameFilters(NameFilters(Filter));
    if (!InitialDir.empty())
        dialog.setDirectory(ToQString(InitialDir));
    // After setDirectory, because selecting a full path moves the dialog to that file's folder:
    // with InitialDir "/a" and FileName "/b/c.txt" it opens in "/b".
    if (!FileName.empty())
        dialog.selectFile(ToQString(FileName));

    for (;;) {
        if (ExecModal(dialog) != QDialog::Accepted)
            return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return false;
        QString path = QFileInfo(chosen.first()).absoluteFilePath();
        // With DefaultExt "txt", "/d/notes" becomes "/d/notes.txt", unless a file "/d/notes"
        // exists.
        if (!DefaultExt.empty() && QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
            path += "." + ToQString(DefaultExt);
        if ((Options & ofCreatePrompt) && !QFileInfo::exists(path)) {
            const std::string question =
                FromQString(path) + "\nThis file does not exist.\nDo you want to create it?";
            // Goes through ExecModal as a second dialog; any answer but Yes reopens the file
            // dialog, and FileName stays unchanged until a name is settled.
            if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
                continue;
        }
        FileName = FromQString(path);
        return true;
    }
}

void SetUpRowsTable(QTableWidget& table, const std::string& title,
                    const std::vector<std::string>& columns) {
    table.setObjectName(QStringLiteral("Rows"));
    table.setAccessibleName(ToQString(title));
    QStringList titles;
    for (const std::string& column : columns)
        titles << ToQString(column);
    // Labels only columns the table already has, so the caller sets the column count first.
    table.setHorizontalHeaderLabels(titles);
    table.horizontalHeader()->setStretchLastSection(true);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::SingleSelection);
}
