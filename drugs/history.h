// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The drug list's history: before every change of the data file the version it replaces is kept
// in a folder beside the file, named by the moment of the change, the last 50 of them. Keeping
// one costs no copy where the file system has hard links: the old file itself stays there, as
// the change puts a new file in its place. A version is always a whole file.
namespace HistoryFormat {

constexpr size_t KeptVersions = 50;
// The history of a data file: its name with .history (drugs.dat: drugs.dat.history), beside the
// file a link leads to.
std::string FolderBeside(const std::string& dataFile);

} // namespace HistoryFormat

struct KeptVersion {
    std::string path;
    long long ms = 0; // the moment it was replaced, since the epoch
};
// The versions kept of the data file, the newest first.
std::vector<KeptVersion> KeptVersions(const std::string& dataFile);

// A drug that a change of the list added, changed or deleted: the values as the files hold them.
struct DrugChange {
    enum Kind { Added, Changed, Deleted } kind = Added;
    size_t category = 0;
    std::string name;                   // as the list shows it
    std::string mgPerKg, mgPerMl;       // after; empty for a drug deleted
    std::string oldMgPerKg, oldMgPerMl; // before; empty for a drug added
};
// What changed from one version of the data file to another, drug by drug: records of a name
// that kept their values are the same drug, those left over changed in turn, and the rest were
// added or deleted. A file that cannot be read as a drug list holds no drugs here.
std::vector<DrugChange> Differences(const std::string& olderFile, const std::string& newerFile);
// The changes in a line of words: "Morphine in ANALGESIC: mg/kg 0.2 to 0.5", the first few of
// them and how many more.
std::string Described(const std::vector<DrugChange>& changes);

// The last step of every change of the data file, under its lock: keeps the version that the new
// content replaces, puts the new content in place through SafeReplace, and puts each drug that
// changed in the journal (with note in its last cell, where given). False where the file was not
// changed, why saying why; nothing is kept then. True once it is changed: why is then empty, or
// says what of the change could not be kept or put on record.
bool ReplaceOnRecord(const std::string& path, std::initializer_list<std::string_view> pieces,
                     std::string& why, const std::string& note = {});
// The same for a change that knows what it did to the drugs, which Differences would find: the
// file is read neither before nor after.
bool ReplaceOnRecord(const std::string& path, std::string_view bytes,
                     const std::vector<DrugChange>& changes, std::string& why);

// What each change that replaced a version did, for the versions KeptVersions gives: from each to
// the one kept after it, or to the data file as it is for the newest, in Described's words.
std::vector<std::string> WhatEachChanged(const std::string& dataFile,
                                         const std::vector<KeptVersion>& versions);

// Puts a kept version in place of the data file, under the data file's lock, as a change of its
// own: the version it replaces is kept in its turn, and the journal says what changed.
struct RestoreResult {
    bool restored = false;
    std::string error;    // why not, where it was not restored
    std::string note;     // where it was: what could not be kept or put on record, if anything
    std::string lockLeft; // whatever came of it, a lock file that could not be removed
};
RestoreResult RestoreVersion(const std::string& dataFile, const KeptVersion& version);
