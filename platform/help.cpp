// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/help.h"

#include "platform/paths.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString WindowTitle = QStringLiteral("Pellarin Help");

QPointer<QWidget> helpWindow;

// The window has no parent, so nothing else would delete it before the application goes.
void DeleteHelpWindow() {
    delete helpWindow.data();
}

void ShowTopicTitle(const QTextBrowser* browser) {
    const QString topic = browser->documentTitle();
    helpWindow->setWindowTitle(topic.isEmpty() ? WindowTitle : WindowTitle + " - " + topic);
}

QTextBrowser* HelpBrowser() {
    if (helpWindow)
        return helpWindow->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));

    helpWindow = new QWidget(nullptr, Qt::Window);
    helpWindow->setObjectName(QStringLiteral("HelpWindow"));
    helpWindow->setWindowTitle(WindowTitle);
    helpWindow->resize(560, 480);
    // Closing the main window ends the program even while help is open.
    helpWindow->setAttribute(Qt::WA_QuitOnClose, false);
    qAddPostRoutine(DeleteHelpWindow);

    auto* browser = new QTextBrowser(helpWindow);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    auto* layout = new QVBoxLayout(helpWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), helpWindow);
    QObject::connect(escape, &QShortcut::activated, helpWindow, &QWidget::close);

    // Following a link between topics must retitle the window too.
    QObject::connect(browser, &QTextBrowser::sourceChanged, helpWindow,
                     [browser]() { ShowTopicTitle(browser); });
    return browser;
}

} // namespace

std::string HelpDocumentFolder(const std::string& helpFile) {
    QString name = QString::fromLocal8Bit(helpFile);
    // The name may come with a folder in either convention; only its last part counts.
    name = name.mid(std::max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
    const QString base = QFileInfo(name).completeBaseName();
    if (base.isEmpty() || base == "." || base == "..")
        return {};
    QStringList places = {QCoreApplication::applicationDirPath() + "/help",
                          QString::fromLocal8Bit(InstalledDataFolder()) + "/help"};
    for (const std::string& data : XdgDataFolders())
        places << QString::fromLocal8Bit(data) + "/help";
    for (const QString& place : places)
        if (const QString folder = place + '/' + base; QFileInfo(folder).isDir())
            return folder.toLocal8Bit().toStdString();
    return {};
}

bool ShowHelpTopic(const std::string& helpFile, int context) {
    // A window needs a widget application; without one there is nowhere to show help.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const std::string folderName = HelpDocumentFolder(helpFile);
    if (folderName.empty())
        return false;
    const QString folder = QString::fromLocal8Bit(folderName);
    const QString topic = QDir(folder).filePath(QStringLiteral("topic-%1.html").arg(context));
    if (!QFileInfo(topic).isFile())
        return false;

    QTextBrowser* browser = HelpBrowser();
    browser->setSearchPaths({folder});
    browser->setSource(QUrl::fromLocalFile(topic));
    ShowTopicTitle(browser);
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
    return true;
}
