#include "platform/dialogs.h"

#include "platform/controls.h"
#include "platform/forms.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

ModalHook modalHook;

QString AppTitle() {
    return Application ? ToQString(Application->Title()) : QString();
}

} // namespace

void SetModalHook(ModalHook hook) {
    modalHook = std::move(hook);
}

int ExecModal(QDialog& dialog) {
    return modalHook ? modalHook(dialog) : dialog.exec();
}

int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title = AppTitle();
    switch (type) {
    case TMsgDlgType::mtWarning:
        icon = QMessageBox::Warning;
        title = "Warning";
        break;
    case TMsgDlgType::mtError:
        icon = QMessageBox::Critical;
        title = "Error";
        break;
    case TMsgDlgType::mtInformation:
        icon = QMessageBox::Information;
        title = "Information";
        break;
    case TMsgDlgType::mtConfirmation:
        icon = QMessageBox::Question;
        title = "Confirm";
        break;
    case TMsgDlgType::mtCustom:
        break;
    }
    QMessageBox::StandardButtons standard;
    if (buttons & mbYes)
        standard |= QMessageBox::Yes;
    if (buttons & mbNo)
        standard |= QMessageBox::No;
    if (buttons & mbOK)
        standard |= QMessageBox::Ok;
    if (buttons & mbCancel)
        standard |= QMessageBox::Cancel;
    QMessageBox box(icon, title, ToQString(message), standard, QApplication::activeWindow());
    box.setProperty("HelpContext", helpContext);
    switch (ExecModal(box)) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return mrCancel;
    }
}

void ShowMessage(const std::string& message) {
    QMessageBox box(QMessageBox::NoIcon, AppTitle(), ToQString(message), QMessageBox::Ok,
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
    // Qt reads a filter's patterns from its parentheses; a description naming its pattern
    // already serves as it is.
    QStringList filters;
    const QStringList parts = ToQString(Filter).split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = QString(parts[i + 1]).replace(';', ' ');
        filters << (parts[i].contains("(" + pattern + ")") ? parts[i]
                                                           : parts[i] + " (" + pattern + ")");
    }
    dialog.setNameFilters(filters);
    if (!FileName.empty())
        dialog.selectFile(ToQString(FileName));

    for (;;) {
        if (ExecModal(dialog) != QDialog::Accepted)
            return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return false;
        QString path = QFileInfo(chosen.first()).absoluteFilePath();
        if (!DefaultExt.empty() && QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
            path += "." + ToQString(DefaultExt);
        if ((Options & ofCreatePrompt) && !QFileInfo::exists(path)) {
            const std::string question =
                FromQString(path) + "\nThis file does not exist.\nDo you want to create it?";
            if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
                continue;
        }
        FileName = FromQString(path);
        return true;
    }
}
