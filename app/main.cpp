// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication qtApplication(argc, argv);
    // The desktop matches the running program to its launcher and icon by this name.
    QGuiApplication::setDesktopFileName("org.quillfen.Pellarin");
    // Built in, so the window has its icon without an icon theme, as when run from build/.
    QIcon icon;
    for (const QString& size : QDir(":/icons").entryList())
        icon.addFile(":/icons/" + size);
    QApplication::setWindowIcon(icon);
    TApplication application;
    try {
        Application->Initialize();
        Application->SetTitle("Pellarin");
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const std::exception& error) {
        Application->ShowException(error);
    }
    delete Form1;
    return 0;
}
