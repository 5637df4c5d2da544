#include "mainform/Mainform.h"
#include "platform/sysutils.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication qtApplication(argc, argv);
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
