// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/history.h"
#include "drugs/history_parts.h"
#include "drugs/history_seams.h"

#include "drugs/journal.h"
#include "drugs/ratefile.h"
#include "platform/filelock.h"
#include "platform/safereplace.h"
#include "platform/stamp.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace HistoryParts;

namespace {

// A version's name: the moment in UTC, sorting as it follows, and the data file's extension.
constexpr size_t TimeLength = 20;
// A copy being written where the file system has no hard links.
const std::string PartSuffix = ".part";

bool& LinksUsable() {
    static bool usable = true;
    return usable;
}

bool HardLink(const std::string& from, const std::string& to) {
    if (!LinksUsable()) {
        errno = EPERM;
        return false;
    }
    return ::link(from.c_str(), to.c_str()) == 0;
}

std::string Reason(int err) {
    return std::strerror(err);
}

std::string Extension(const std::string& file) {
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot <= (slash == std::string::npos ? 0 : slash + 1))
        return "";
    return file.substr(dot);
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whoever may change the list may keep its versions: each class that may read or write the
// data file may do so in its history.
mode_t FolderMode(mode_t file) {
    mode_t mode = S_IRWXU;
    if (file & (S_IRGRP | S_IWGRP))
        mode |= S_IXGRP | (file & (S_IRGRP | S_IWGRP));
    if (file & (S_IROTH | S_IWOTH))
        mode |= S_IXOTH | (file & (S_IROTH | S_IWOTH));
    return mode;
}

bool MakeFolder(const std::string& folder, const struct stat& file, std::string& error) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        error = "could not keep the drug list it replaced: " + folder + " is not a folder";
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        error =
            "could not make the folder " + folder + " for the earlier drug lists: " + Reason(errno);
        return false;
    }
    // The group only where the user is one of it.
    const bool sameGroup = ::chown(folder.c_str(), static_cast<uid_t>(-1), file.st_gid) == 0;
    (void)sameGroup;
    ::chmod(folder.c_str(), FolderMode(file.st_mode));
    // Its name must reach the disk before anything kept in it counts as kept.
    SyncFolder(ParentOf(folder));
    return true;
}

struct Version {
    std::string name;
    long long ms = 0;
};

// The versions in the folder, the oldest first; a copy being written that a killed one left
// goes, as only a change under the lock writes one.
std::vector<Version> VersionsIn(const std::string& folder, bool removeParts) {
    std::vector<Version> versions;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return versions;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.starts_with('.')) {
            if (removeParts && name.ends_with(PartSuffix))
                ::unlink((folder + "/" + name).c_str());
            continue;
        }
        if (const auto ms = FromFileTime(std::string_view(name).substr(0, TimeLength)))
            versions.push_back({name, *ms});
    }
    ::closedir(dir);
    std::sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) {
        return a.ms != b.ms ? a.ms < b.ms : a.name < b.name;
    });
    return versions;
}

bool ReadInto(const std::string& file, std::optional<std::string>& bytes, std::string& error) {
    std::string read;
    if (!ReadWholeFile(file, read)) {
        error = "could not read " + file + " to keep it: " + Reason(errno);
        return false;
    }
    bytes = std::move(read);
    return true;
}

// A copy of the bytes, synced, under its name only once it is whole.
bool CopyInto(const std::string& bytes, const std::string& folder, const std::string& name,
              mode_t mode) {
    const std::string part = folder + "/." + name + PartSuffix;
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666);
    if (fd < 0)
        return false;
    bool whole = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int err = errno;
    whole = ::close(fd) == 0 && whole;
    if (!whole || ::rename(part.c_str(), (folder + "/" + name).c_str()) != 0) {
        const int failed = whole ? errno : err;
        ::unlink(part.c_str());
        errno = failed;
        return false;
    }
    return true;
}

// The version a change replaces, kept until the change turns out to have failed.
class Keeping {
public:
    // Keeps the file's present content; error says why where it could not.
    Keeping(const std::string& file, std::string& error)
        : folder(HistoryFormat::FolderBeside(file)) {
        struct stat st;
        if (::stat(file.c_str(), &st) != 0)
            return; // nothing to keep
        if (!MakeFolder(folder, st, error))
            return;
        versions = VersionsIn(folder, true);
        long long ms = StampNow().ms;
        if (!versions.empty()) {
            // What a killed change kept of the very file still in place is kept already.
            struct stat newest;
            if (::stat((folder + "/" + versions.back().name).c_str(), &newest) == 0 &&
                newest.st_dev == st.st_dev && newest.st_ino == st.st_ino) {
                kept = folder + "/" + versions.back().name;
                return;
            }
            // In order, whatever another workstation's clock says.
            ms = std::max(ms, versions.back().ms + 1);
        }
        const std::string extension = Extension(file);
        std::optional<std::string> bytes;
        for (int attempt = 0; attempt < 100; ++attempt, ++ms) {
            const std::string name = FileTime(ms) + extension;
            const std::string path = folder + "/" + name;
            if (HardLink(file, path)) {
                kept = path;
                made = true;
                versions.push_back({name, ms});
                break;
            }
            if (errno != EEXIST) {
                // No hard links here: a copy, but none where the newest version is one of these
                // very bytes, as a killed change leaves it.
                if (!bytes && !ReadInto(file, bytes, error))
                    return;
                std::string newest;
                if (!versions.empty() &&
                    ReadWholeFile(folder + "/" + versions.back().name, newest) &&
                    newest == *bytes) {
                    kept = folder + "/" + versions.back().name;
                    return;
                }
                if (CopyInto(*bytes, folder, name, st.st_mode)) {
                    kept = path;
                    made = true;
                    versions.push_back({name, ms});
                    break;
                }
            }
            if (errno != EEXIST) {
                error =
                    "could not keep the drug list it replaced in " + folder + ": " + Reason(errno);
                return;
            }
        }
        if (kept.empty()) {
            error = "could not keep the drug list it replaced in " + folder +
                    ": every name for this moment is taken";
            return;
        }
        unsynced = true;
    }
    // Kept only once its name is on the disk, before the new file can be: done once the new copy
    // is synced, whose sync has mostly written it already.
    void Sync() {
        if (unsynced)
            SyncFolder(folder);
        unsynced = false;
    }
    // The change failed: what was kept for it goes.
    void Discard() {
        if (made)
            ::unlink(kept.c_str());
        kept.clear();
    }
    // The oldest go, past the number kept, from the folder as it was listed: under the lock
    // nobody else keeps one. The version kept now is not read again but by hand.
    void Prune() const {
        if (made)
            NotReadSoon(kept);
        for (size_t i = 0; i + HistoryFormat::KeptVersions < versions.size(); ++i)
            RemoveSoon(folder + "/" + versions[i].name);
    }

private:
    std::string folder, kept;
    // Oldest first, the one kept now among them.
    std::vector<Version> versions;
    bool made = false; // not one a killed change left
    bool unsynced = false;
};

std::vector<JournalRow> JournalRows(const std::vector<DrugChange>& changes,
                                    const std::string& note) {
    using namespace JournalFormat;
    const Stamp stamp = StampNow();
    JournalRow blank;
    blank[Time] = stamp.time;
    blank[Workstation] = stamp.workstation;
    blank[User] = stamp.user;
    blank[Warning] = note;
    std::vector<JournalRow> rows;
    for (const DrugChange& change : changes) {
        JournalRow row = blank;
        row[Event] = change.kind == DrugChange::Added     ? "Drug added"
                     : change.kind == DrugChange::Changed ? "Values changed"
                                                          : "Drug deleted";
        row[Drug] = ToUtf8(change.name);
        row[Category] = Header(change.category);
        row[MgPerKg] = ToUtf8(change.mgPerKg);
        row[MgPerMl] = ToUtf8(change.mgPerMl);
        row[OldMgPerKg] = ToUtf8(change.oldMgPerKg);
        row[OldMgPerMl] = ToUtf8(change.oldMgPerMl);
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        JournalRow row = blank;
        row[Event] = "List changed";
        row[Warning] = "no drug added, changed or deleted" + (note.empty() ? "" : "; " + note);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string InUse(const std::string& path) {
    return "the data file " + path + " is in use by another copy of Pellarin; try again";
}

} // namespace

void SetHardLinks(bool usable) {
    LinksUsable() = usable;
}

std::string HistoryFormat::FolderBeside(const std::string& dataFile) {
    return JournalFormat::NameBeside(JournalFormat::FileBehind(dataFile), ".history");
}

std::vector<KeptVersion> KeptVersions(const std::string& dataFile) {
    const std::string folder = HistoryFormat::FolderBeside(dataFile);
    std::vector<KeptVersion> kept;
    const std::vector<Version> versions = VersionsIn(folder, false);
    for (auto at = versions.rbegin(); at != versions.rend(); ++at)
        kept.push_back({folder + "/" + at->name, at->ms});
    return kept;
}

namespace {

bool ReplaceKept(const std::string& path, std::initializer_list<std::string_view> pieces,
                 const std::function<std::vector<DrugChange>()>& changes, std::string& why,
                 const std::string& note) {
    const std::string file = JournalFormat::FileBehind(path);
    std::string notKept;
    Keeping kept(file, notKept);
    if (!SafeReplace(path, pieces, why, [&] { kept.Sync(); })) {
        kept.Discard();
        return false;
    }
    kept.Prune();
    std::string notRecorded;
    AppendToJournal(path, JournalRows(changes(), note), notRecorded);
    why = notKept;
    if (!notRecorded.empty())
        why += (why.empty() ? "" : "; and ") + notRecorded;
    return true;
}

} // namespace

bool ReplaceOnRecord(const std::string& path, std::initializer_list<std::string_view> pieces,
                     std::string& why, const std::string& note) {
    // What changed is worked out from the file as it was and as it is then.
    const std::string file = JournalFormat::FileBehind(path);
    const Records before = RecordsIn(file);
    return ReplaceKept(
        path, pieces, [&] { return Compare(before.list, RecordsIn(file).list); }, why, note);
}

bool ReplaceOnRecord(const std::string& path, std::string_view bytes,
                     const std::vector<DrugChange>& changes, std::string& why) {
    return ReplaceKept(path, {bytes}, [&] { return changes; }, why, {});
}

RestoreResult RestoreVersion(const std::string& dataFile, const KeptVersion& version) {
    RestoreResult result;
    FileLock lock(dataFile);
    if (lock.TryLock())
        RemoveStaleCopies(dataFile, lock.TookOverFrom());
    else if (lock.Busy()) {
        result.error = InUse(dataFile);
        return result;
    }
    std::string bytes;
    if (IsReadOnlyFile(dataFile)) {
        result.error = "the data file " + dataFile + " is read-only";
    } else if (!ReadWholeFile(version.path, bytes)) {
        result.error =
            "could not read the earlier drug list " + version.path + ": " + Reason(errno);
    } else {
        std::string why;
        result.restored = ReplaceOnRecord(
            dataFile, {bytes}, why, "the drug list as it was before " + ShownTime(version.ms));
        (result.restored ? result.note : result.error) = why;
    }
    lock.Release(result.lockLeft);
    return result;
}
