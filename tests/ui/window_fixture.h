// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mainform/Mainform.h"
#include "table.h"

#include <QComboBox>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

// What a dialog showed the user.
struct Shown {
    QString kind; // "Confirm", "Message", "Error", "OpenFile", "Print"
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // what Return presses
    QStringList filters;                                               // open dialog
    QString defaultSuffix;                                             // open dialog
};

// A window test's world: offscreen, a temporary folder for the data file, the settings and
// the user's data folder (data/), scripted answers for every dialog, and a watchdog that fails the
// test on any dialog it did not expect instead of hanging. What goes on record is stamped
// 2025-03-04 10:11:12 at an hour ahead of UTC, on the workstation ward-3 by the user anna.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    QString Path(const QString& name) const;
    void WriteFile(const QString& name, const QByteArray& bytes) const;
    QByteArray ReadFile(const QString& name) const;
    // The files in the test's folder, but the journal, which every change and every print adds
    // to (the tests of the journal read it), and the history's folder.
    QStringList Folder() const;
    void StoreSetting(const QVariant& value) const;
    QVariant StoredSetting() const;
    // Stores a data file's path in the settings and writes its bytes.
    void UseDataFile(const QByteArray& bytes, const QString& name = "drugs.dat") const;

    // The widget style of the whole program for this test ("Fusion", "Windows").
    void UseStyle(const QString& name);
    // Builds the window as the program does, then shows it.
    TForm1* Start();
    TForm1* form = nullptr;
    // A control of the window by its name; a wrong name ends the test run.
    template <class T = QWidget> T* Control(const QString& name) const {
        auto* control = form->findChild<T*>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }

    // The next dialogs and the user's answers, in order.
    void AnswerConfirm(QMessageBox::StandardButton button);
    void AnswerMessage();
    void AnswerError();
    void AnswerOpenFile(const QString& path); // empty: cancel
    void AnswerPrint(const QString& pdfPath); // empty: cancel
    // A dialog of another class (kind: its class name), where act does what the user does and
    // returns the answer.
    void AnswerDialog(const QString& kind, std::function<int(QDialog&)> act);

    QList<Shown> shown;
    // Every dialog shown, as "kind: text", in order.
    QStringList Seen() const;
    QStringList unexpected;
    QList<int> helpContexts;
    QStringList helpFiles;
    // Everything the script still waits for, and every dialog nobody expected.
    QString Problems() const;

    // What a user does.
    static void Type(QWidget* edit, const QString& text);
    static void ClickItem(TListBox* list, int row, Qt::MouseButton button = Qt::LeftButton);
    static void DoubleClickItem(TListBox* list, int row);
    static void ClickTab(TPageControl* pages, const QString& caption);
    // Moves to the item with the arrow keys, as a user picks from a choice box.
    static void Choose(QComboBox* box, const QString& item);
    static void Click(QWidget* button);

private:
    struct Expected {
        QString kind;
        int result;
        QString file;
        std::function<int(QDialog&)> act = {};
    };
    int Answer(QDialog& dialog);

    QTemporaryDir dir;
    QString styleBefore;
    std::deque<Expected> expected;
    QTimer watchdog;
};

// Base of the window tests: a fresh fixture for every test, which fails the test at its end
// on a dialog nobody expected or an answer nobody asked for.
class WindowTest : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<WindowFixture> fixture;

private slots:
    void init() { fixture = std::make_unique<WindowFixture>(); }
    void cleanup() {
        const QString problems = fixture->Problems();
        fixture.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

// Texts of the window's controls as the user reads them.
QString TextOf(const TEdit* edit);
// The part of a field's text that is in sight, as it is painted now.
QString VisibleText(QLineEdit* edit);
QStringList ItemsOf(const TListBox* list);
