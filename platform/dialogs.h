// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QDialog;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Every modal dialog of the program is run through ExecModal. Tests install a hook that
// answers in place of the user (it sees the real dialog, with its title, texts and buttons,
// and returns what exec() would have returned); without a hook the dialog is shown.
using ModalHook = std::function<int(QDialog&)>;
void SetModalHook(ModalHook hook);
int ExecModal(QDialog& dialog);

// Runs step(0) .. step(count - 1) in turn. Once they have taken longer than delayMs and steps
// are left, a progress dialog with text and a Cancel button shows until the last one; it goes
// through ExecModal, and its exec() runs the remaining steps. A hook that answers in place of
// exec() cancels with QDialog::Rejected, or lets the remaining steps run with any other answer.
// Returns false when cancelled.
bool RunWithProgress(const std::string& text, int count, const std::function<void(int)>& step,
                     int delayMs);

// The title of plain messages and custom boxes; the application passes its own down here.
void SetApplicationTitle(const std::string& title);

// A question box; the answer as a TModalResult. Confirmations are titled "Confirm".
int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext);
// The same, with the button that Return presses; one of the buttons.
int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext, TMsgDlgBtn defaultButton);
// A plain message with an OK button, titled with the application's title.
void ShowMessage(const std::string& message);

class QTableWidget;
// A dialog's table of rows, named "Rows" for tests and screen readers, with its column titles,
// a whole row selected at a time.
void SetUpRowsTable(QTableWidget& table, const std::string& title,
                    const std::vector<std::string>& columns);

enum TOpenOption : unsigned {
    ofReadOnly = 1,
    ofHideReadOnly = 2,
    ofCreatePrompt = 4,
    ofNoTestFileCreate = 8,
    ofEnableSizing = 16,
};
using TOpenOptions = unsigned;

// The open-file dialog: Qt's own file dialog, never a native one.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner);
    // "description|pattern|description|pattern..."
    std::string Filter;
    std::string DefaultExt;
    std::string Title;
    // The folder the dialog opens in where FileName names none.
    std::string InitialDir;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    std::string FileName;
    // True when the user confirms a name; FileName is then its full path. With
    // ofCreatePrompt a name that does not exist may be typed, and the user is asked
    // whether to create it.
    bool Execute();
};
