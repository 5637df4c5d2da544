// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/ratefile.h"

#include "platform/filelock.h"
#include "platform/safereplace.h"

#include "platform/sysutils.h"

#include <algorithm>

using namespace RateFormat;

namespace {

std::string MiB(long long bytes) {
    return IntToStr((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

} // namespace

namespace {

std::string InUse(const std::string& path) {
    return "the data file " + path + " is in use by another copy of Pellarin; try again";
}

// Where no lock file can be made (a read-only folder, say) no other copy can make one
// either, so the change goes on without it; whether the file may be written shows later.
// Under the lock no other copy is at work, so new copies of the file that a killed change
// left behind can go.
bool TakeLock(FileLock& lock, const std::string& path) {
    if (lock.TryLock()) {
        RemoveStaleCopies(path, lock.TookOverFrom());
        return true;
    }
    return !lock.Busy();
}

// A record with a piece of a longer line at either end cannot be changed without changing
// what the lines around it read as.
std::string CannotChange(const std::string& path, std::string_view name) {
    return "the record of " + std::string(name) + " in " + path + " shares a line longer than " +
           IntToStr(LongestName) +
           " characters with another; correct the file in a text editor first";
}

// Reads the file for a change, under the lock: it must be a drug list that may be written.
bool ReadForChange(RateFile& file, const std::string& path, ChangeResult& result) {
    if (IsReadOnlyFile(path)) {
        result.error = "the data file " + path + " is read-only";
        return false;
    }
    if (file.Read(path, "rt+"))
        return true;
    result.error = file.Error();
    return false;
}

} // namespace

// The line feed that ends a last line without one, then the empty lines that a last record
// cut short still lacks: they complete it and keep its bytes as they are, so the appended
// record is read as one of its own.
std::string RateFile::LeadForAppend() {
    if (!scannedToEnd)
        ForEach([](const RecordLines&) { return true; });
    const std::string_view data(file.RawBytes().data(), file.DataEnd());
    const bool lastEnded = data.size() <= file.DataStart() || data.back() == '\n';
    int owed = 0;
    if (lastRecord.lines > 0 && lastRecord.end == data.size()) {
        // The line feed that ends a last piece of a longer line starts a line of its own.
        const int lines = lastRecord.lines + (!lastEnded && lastRecord.lastLineFull ? 1 : 0);
        owed = std::max(0, 4 - lines);
    }
    return std::string((lastEnded ? 0 : 1) + static_cast<size_t>(owed), '\n');
}

std::string RateFile::CrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool RateFile::Replace(const std::string& path, size_t from, size_t to, std::string_view bytes,
                       std::string& why) const {
    const std::string_view raw = file.RawBytes();
    const std::string_view before = raw.substr(0, from);
    const std::string_view after = raw.substr(to, file.DataEnd() - to);
    const std::string_view past = raw.substr(dataMark);
    // The file must stay one that Pellarin reads.
    if (before.size() + bytes.size() + after.size() + past.size() >
        static_cast<size_t>(LargestFile)) {
        why = "the data file " + path + " would be larger than " + MiB(LargestFile) +
              ", the most Pellarin reads";
        return false;
    }
    return SafeReplace(path, {before, bytes, after, past}, why);
}

namespace {

// Takes the lock and reads the file afresh for one change, which then works on that reading.
ChangeResult UnderLock(const std::string& path,
                       const std::function<void(RateFile&, ChangeResult&)>& change) {
    ChangeResult result;
    FileLock lock(path);
    if (!TakeLock(lock, path)) {
        result.error = InUse(path);
        return result;
    }
    {
        RateFile reading;
        if (ReadForChange(reading, path, result))
            change(reading, result);
    }
    lock.Release(result.lockLeft);
    return result;
}

} // namespace

ChangeResult StoreDrug(const std::string& path, size_t category, const std::string& name,
                       const std::function<RateValues()>& values, size_t occurrence) {
    return UnderLock(path, [&](RateFile& reading, ChangeResult& result) {
        const auto found = reading.RecordsOf(category, name, true);
        const RateValues texts = values();
        result.overwrite = !found.empty();
        if (result.overwrite) {
            // Every other byte stays as it was. A name line without its line feed gets one, so
            // the values stand on lines of their own.
            // The record asked about, or none: never another one of the name.
            if (occurrence >= found.size()) {
                result.error = "the record of " + name + " that was asked about is no longer in " +
                               path + "; try again";
                return;
            }
            const RateRecord& record = found[occurrence];
            if (!record.valuesChangeable) {
                result.error = CannotChange(path, record.name);
                return;
            }
            const std::string valueLines =
                reading.WithLineEnds(std::string(record.nameWhole ? "" : "\n") + texts.mgPerKg +
                                     "\n" + texts.mgPerMl + "\n");
            if (reading.Replace(path, record.valuesStart, record.end, valueLines, result.error))
                result.outcome = ChangeResult::Overwritten;
            return;
        }
        // A new copy with the record at the end of the data, as any change: a crash in between
        // leaves the old file whole, never one that ends inside the record.
        const size_t end = reading.file.DataEnd();
        const std::string lines =
            reading.WithLineEnds(reading.LeadForAppend() + std::string(Headers[category]) + "\n" +
                                 name + "\n" + texts.mgPerKg + "\n" + texts.mgPerMl + "\n");
        if (reading.Replace(path, end, end, lines, result.error))
            result.outcome = ChangeResult::Added;
    });
}

ChangeResult RemoveDrug(const std::string& path, size_t category, const std::string& name) {
    return UnderLock(path, [&](RateFile& reading, ChangeResult& result) {
        // Every other record, every line of no record and whatever lies past the end of the data
        // keep their bytes as they were.
        const std::string& raw = reading.file.RawBytes();
        const size_t end = reading.file.DataEnd();
        const std::string_view wanted = Trimmed(name);
        std::string kept;
        kept.reserve(end);
        size_t keptFrom = 0;
        // The line end of a record removed at the very start.
        std::string_view firstEnd;
        reading.ForEach([&](const RecordLines& record) {
            if (record.category != category || record.lines < 2 ||
                Trimmed(record.name.text) != wanted)
                return true;
            if (!record.onWholeLines) {
                result.error = CannotChange(path, wanted);
                return false;
            }
            kept.append(raw, keptFrom, record.start - keptFrom);
            keptFrom = record.end;
            if (kept.size() == reading.file.DataStart()) {
                const size_t lineEnd = record.end > record.start && raw[record.end - 1] == '\n'
                                           ? record.end - (raw[record.end - 2] == '\r' ? 2 : 1)
                                           : record.end;
                firstEnd = std::string_view(raw).substr(lineEnd, record.end - lineEnd);
            }
            return true;
        });
        if (!result.error.empty())
            return;
        if (keptFrom == 0) {
            result.outcome = ChangeResult::NothingToRemove;
            return;
        }
        kept.append(raw, keptFrom, end - keptFrom);
        // A byte-order mark inside the file is part of its line; brought to the very start it
        // would be skipped, and the line could read as a record nobody listed. The removed
        // record's line end stays before it, as an empty line.
        if (reading.file.DataStart() == 0 && kept.starts_with("\xEF\xBB\xBF"))
            kept.insert(0, firstEnd);
        if (reading.Replace(path, 0, end, kept, result.error))
            result.outcome = ChangeResult::Removed;
    });
}
