// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// Folders where the program's own files (help, the report template) may lie. Paths are in
// the locale's 8-bit encoding, without a trailing slash.

// A file's path in a folder, with one slash between them even in "/".
std::string PathIn(const std::string& folder, const std::string& name);

// The folder the program was started from.
std::string CurrentFolder();

// The user's documents folder (XDG_DOCUMENTS_DIR, by default ~/Documents), or the home
// folder where there is none.
std::string DocumentsFolder();

// The user's own folder for the program's files: pellarin/ in the user's data folder
// (XDG_DATA_HOME, by default ~/.local/share).
std::string UserDataFolder();

// share/pellarin/ of the prefix the program is installed in: ../share/pellarin beside the
// program's folder, so a copy of the prefix moved elsewhere still finds its own files.
std::string InstalledDataFolder();

// pellarin/ in each XDG data folder, the user's first, then the system's (XDG_DATA_DIRS).
std::vector<std::string> XdgDataFolders();
