// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms.h"

#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/sysutils.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QResizeEvent>
#include <QShortcut>

#include <malloc.h>

TApplication* Application = nullptr;

TForm::TForm(QWidget* owner) : QMainWindow(owner) {
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, &TForm::HelpOnFocus);
}

void TForm::BindEvents(const PublishedMethods& published) {
    const QList<QObject*> objects = findChildren<QObject*>();
    for (QObject* object : objects)
        if (auto* control = dynamic_cast<TControl*>(object))
            control->Loaded();

    for (QObject* object : objects) {
        for (const QByteArray& name : object->dynamicPropertyNames()) {
            if (!name.startsWith("On"))
                continue;
            const std::string event = name.toStdString();
            const std::string handlerName = FromQString(object->property(name).toString());
            const std::string where = FromQString(object->objectName()) + "." + event;
            const auto found = published.find(handlerName);
            if (found == published.end())
                throw EFormError(FromQString(objectName()) + ": " + where + " names '" +
                                 handlerName + "', which the window does not have");
            bool bound = false;
            if (auto* control = dynamic_cast<TControl*>(object)) {
                bound = control->BindEvent(event, found->second);
            } else if (auto* action = qobject_cast<QAction*>(object)) {
                if (event == "OnClick") {
                    if (const auto* handler = std::get_if<TNotifyEvent>(&found->second)) {
                        bound = true;
                        connect(action, &QAction::triggered, this, [action, handler = *handler] {
                            Dispatch([&] { handler(action); });
                        });
                    }
                }
            }
            if (!bound)
                throw EFormError(FromQString(objectName()) + ": " + where +
                                 " cannot be bound to '" + handlerName + "'");
        }
    }
    if (centralWidget())
        centralWidget()->installEventFilter(this);
    AlignControls();
}

void TForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    AlignControls();
}

void TForm::AlignControls() {
    if (centralWidget())
        AlignChildren(centralWidget());
}

void TForm::HelpOnFocus() {
    // The focused control's context, or that of the nearest enclosing control with one.
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        const int context = w->property("HelpContext").toInt();
        if (context != 0) {
            Application->HelpContext(context);
            return;
        }
    }
}

TApplication::TApplication() {
    Application = this;
    SetExceptionHook([this](const std::exception& error) { HandleException(error); });
    SetApplicationTitle(title);
}

TApplication::~TApplication() {
    if (Application != this)
        return;
    Application = nullptr;
    SetExceptionHook(nullptr);
    SetApplicationTitle("");
}

void TApplication::Initialize() {
    LoadDecimalSeparatorFromLocale();
    // Each change reads the drug list afresh into as much memory as the last reading freed. Kept
    // for it, not handed back to the system and faulted in again page by page (2 ms of a change
    // at 100k records on a virtual machine), up to the size of a list of a few hundred thousand.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The form asks for fonts of another platform; these stand closest to them.
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans"});
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"});
}

void TApplication::SetTitle(const std::string& value) {
    title = value;
    if (Application == this)
        SetApplicationTitle(value);
    // The name assistive technology gives the program; settings are named apart from it.
    QCoreApplication::setApplicationName(ToQString(value));
}

void TApplication::Run() {
    if (!mainForm)
        return;
    mainForm->show();
    QApplication::exec();
}

void TApplication::HelpContext(int context) {
    if (helpHook) {
        helpHook(HelpFile, context);
        return;
    }
    if (!ShowHelpTopic(HelpFile, context))
        ShowMessage("Help is not available: the help document for \"" + HelpFile +
                    "\" cannot be found.");
}

void TApplication::HandleException(const std::exception& error) {
    if (!dynamic_cast<const EAbort*>(&error))
        ShowException(error);
}

void TApplication::ShowException(const std::exception& error) {
    std::string message = error.what();
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    QMessageBox box(QMessageBox::Critical, ToQString(title), ToQString(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    ExecModal(box);
}
