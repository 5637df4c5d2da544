// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into the installed program (LD_PRELOAD) to use it as a user would, with no test hook
// built into the program: types a dose calculation, prints a report to the PDF file named by
// PELLARIN_PROBE_PDF, opens help, and closes the window. It tells what it saw on standard
// output, one line each: "icon: <sizes>", "desktop file: <name>", "dose: <text>",
// "dialog: Print", "error: <text>", "message: <text>", "help: <window title>".
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* TopLevel(const QString& name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name && window->isVisible())
            return window;
    return nullptr;
}

void Type(QWidget* form, const char* field, const QString& text) {
    auto* edit = form->findChild<QLineEdit*>(field);
    if (!edit) {
        Say(QStringLiteral("no field %1").arg(field));
        return;
    }
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// The user's answer to whatever modal window is up.
void Answer(QWidget* modal) {
    if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
        Say("dialog: Print");
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(qEnvironmentVariable("PELLARIN_PROBE_PDF"));
        print->done(QDialog::Accepted);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Say((box->icon() == QMessageBox::Critical ? "error: " : "message: ") + box->text());
        box->done(box->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel);
    } else {
        Say(QStringLiteral("unexpected: %1").arg(modal->metaObject()->className()));
        modal->close();
    }
}

void Trigger(QWidget* form, const char* item) {
    if (auto* action = form->findChild<QAction*>(item))
        action->trigger();
    else
        Say(QStringLiteral("no menu item %1").arg(item));
}

void Use(QWidget* form) {
    QList<int> widths;
    for (const QSize& size : form->windowIcon().availableSizes())
        widths << size.width();
    std::sort(widths.begin(), widths.end());
    QStringList sizes;
    for (int width : widths)
        sizes << QString::number(width);
    Say("icon: " + sizes.join(' '));
    Say("desktop file: " + QGuiApplication::desktopFileName());

    Type(form, "MgPerKgEdit", "5");
    Type(form, "MgPerMlEdit", "50");
    Type(form, "KilosEdit", "3");
    Type(form, "GramsEdit", "250");
    if (auto* dose = form->findChild<QLineEdit*>("Dose"))
        Say("dose: " + dose->text());

    Trigger(form, "Print1");
    Trigger(form, "Help1");
    if (QWidget* help = TopLevel("HelpWindow"))
        Say("help: " + help->windowTitle());
    form->close();
}

void Start() {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [] {
        static bool used = false;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            Answer(modal);
        } else if (QWidget* form = TopLevel("Form1"); form && !used) {
            used = true;
            // Its own timer, so that polling goes on while the menu's dialogs are up.
            QTimer::singleShot(0, form, [form] { Use(form); });
        }
    });
    poll->start(50);
    QTimer::singleShot(30000, qApp, [] {
        Say("probe: gave up");
        QCoreApplication::exit(3);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
