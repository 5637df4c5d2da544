// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls.h"

#include <QMainWindow>
#include <exception>
#include <functional>
#include <map>
#include <string>

// A window built from a form definition. Each control event names its handler in the
// definition; the handler must be one that the window class publishes.
class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(QWidget* owner);

protected:
    using PublishedMethods = std::map<std::string, TEventHandler>;

    // Call after the form definition has built the controls: runs every control's Loaded
    // and binds each "On..." property to the published handler of that name. A name that
    // is not published, or an event the control does not have, raises EFormError.
    void BindEvents(const PublishedMethods& published);

    void resizeEvent(QResizeEvent* event) override;

private:
    void AlignControls();
    void HelpOnFocus();
};

using HelpHook = std::function<void(const std::string& helpFile, int context)>;

class TApplication {
public:
    // Needs the QApplication to exist already.
    TApplication();
    ~TApplication();

    void Initialize();
    std::string Title() const { return title; }
    void SetTitle(const std::string& value);
    std::string HelpFile;

    template <class T> void CreateForm(T*& reference) {
        reference = new T(nullptr);
        if (!mainForm)
            mainForm = reference;
    }
    QWidget* MainForm() const { return mainForm; }
    // Shows the main window and runs the event loop until it is closed.
    void Run();

    // Shows the help topic of a context number of HelpFile.
    void HelpContext(int context);
    // Tests see help requests here instead of a help window.
    void SetHelpHook(HelpHook hook) { helpHook = std::move(hook); }

    // The error box: error icon, OK, captioned with the title; a full stop is appended when
    // the message's last character sorts after it.
    void ShowException(const std::exception& error);
    // The default error handler: the error box for every error but EAbort.
    void HandleException(const std::exception& error);

private:
    std::string title;
    QWidget* mainForm = nullptr;
    HelpHook helpHook;
};

extern TApplication* Application;
