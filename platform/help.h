#pragma once

#include <string>

// Where the help document named by a help file name ("PellarinHelp.HLP") lies: the folder
// help/ beside the executable, one HTML topic per context. Empty when it cannot be found.
std::string HelpDocumentFolder(const std::string& helpFile);

// Shows the topic of a context number in the help window (one window, reused).
// False when the document or the topic cannot be found.
bool ShowHelpTopic(const std::string& helpFile, int context);
