// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

// A fixed name, not the application's, which tests and other names may change.
const QString ProgramFolder = QStringLiteral("pellarin");

// cleanPath works on the text alone: /opt/bin/../share/pellarin becomes /opt/share/pellarin,
// without looking at the disk or following links.
std::string Local(const QString& path) {
    return QDir::cleanPath(path).toLocal8Bit().toStdString();
}

} // namespace

// An empty folder gives the bare name, which stays relative; adding a slash would turn it into a
// path from the root.
std::string PathIn(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string CurrentFolder() {
    return Local(QDir::currentPath());
}

std::string DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return Local(QDir(documents).exists() ? documents : QDir::homePath());
}

// Only names the folder: it is neither created nor checked here.
std::string UserDataFolder() {
    return Local(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/' +
                 ProgramFolder);
}

std::string InstalledDataFolder() {
    return Local(QCoreApplication::applicationDirPath() + "/../share/" + ProgramFolder);
}

// Folders that do not exist are listed too, so a caller has to test each one, in the order given.
std::vector<std::string> XdgDataFolders() {
    std::vector<std::string> folders;
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.push_back(Local(data + '/' + ProgramFolder));
    return folders;
}
