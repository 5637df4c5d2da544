// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Where the help document named by a help file name ("PellarinHelp.HLP") lies, one HTML
// topic per context: help/ beside the executable, else help/ in the installed prefix's
// share/pellarin/, else in pellarin/help/ of an XDG data folder. Empty when it is in none.
std::string HelpDocumentFolder(const std::string& helpFile);

// Shows the topic of a context number in the help window (one window, reused).
// False when the document or the topic cannot be found.
bool ShowHelpTopic(const std::string& helpFile, int context);
