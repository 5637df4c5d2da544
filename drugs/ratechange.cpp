// SPDX-License-Identifier: GPL-3.0-or-later
// The changes of the data file: each under the lock, on one reading of it, through the safe
// replace; the reading they leave is handed on with what it knows of the records.
#include "drugs/ratefile.h"

#include "drugs/history.h"

#include "platform/filelock.h"
#include "platform/safereplace.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cstring>

using namespace RateFormat;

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

std::string MiB(long long bytes) {
    return IntToStr((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

} // namespace

// The bytes a change wrote, as a reading of the file that holds them: its signature is taken
// under the lock, before any other copy can change it. None where it cannot be asked.
std::shared_ptr<RateFile> Written(const std::string& path, std::string bytes,
                                  const std::function<void(RateFile&)>& placed) {
    const auto signature = SignatureOf(path);
    if (!signature)
        return nullptr;
    auto written = std::make_shared<RateFile>();
    if (!written->Adopt(path, std::move(bytes), *signature))
        return nullptr;
    placed(*written);
    return written;
}

// The line feed that ends a last line without one, then the empty lines that a last record
// cut short still lacks: they complete it and keep its bytes as they are, so the appended
// record is read as one of its own.
std::string RateFile::LeadForAppend() {
    if (!places)
        ForEach([](const RecordLines&) { return true; });
    const std::string_view data(file.RawBytes().data(), file.DataEnd());
    const bool lastEnded = data.size() <= file.DataStart() || data.back() == '\n';
    int owed = 0;
    if (places && !places->empty()) {
        RecordLines last;
        ReadRecordAt(places->back().start, last);
        if (last.end == data.size()) {
            // The line feed that ends a last piece of a longer line starts a line of its own.
            const TextLine* read[] = {&last.header, &last.name, &last.mgPerKg, &last.mgPerMl};
            const bool lastLineFull = read[last.lines - 1]->text.size() >= LineLimit;
            const int lines = last.lines + (!lastEnded && lastLineFull ? 1 : 0);
            owed = std::max(0, 4 - lines);
        }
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

bool RateFile::Fits(size_t size, std::string& why) const {
    if (size <= static_cast<size_t>(LargestFile))
        return true;
    why = "the data file " + path + " would be larger than " + MiB(LargestFile) +
          ", the most Pellarin reads";
    return false;
}

std::optional<std::string> RateFile::Rewritten(size_t from, size_t to, std::string_view bytes,
                                               std::string& why) {
    const size_t dataEnd = file.DataEnd();
    // The file must stay one that Pellarin reads.
    if (!Fits(file.RawBytes().size() - (dataMark - dataEnd) - (to - from) + bytes.size(), why))
        return std::nullopt;
    // In the bytes read, which then are no longer this reading's: no copy of a large file.
    std::string raw = file.TakeBytes();
    raw.erase(dataEnd, dataMark - dataEnd);
    raw.replace(from, to - from, bytes);
    return raw;
}

void RateFile::SharePlacesOf(const RateFile& other) {
    const std::string& mine = file.RawBytes();
    const std::string& theirs = other.file.RawBytes();
    if (other.places && !places && other.file.IsOpen() && mine.size() == theirs.size() &&
        std::memcmp(mine.data(), theirs.data(), mine.size()) == 0)
        places = other.places;
}

// Records before keepBelow stand where they stood, those from shiftFrom on delta bytes further
// on, and those in between (the ones the change wrote) are read again up to parseUntil.
void RateFile::PlacesAfterStore(const RateFile& before, size_t keepBelow, size_t parseUntil,
                                size_t shiftFrom, long long delta) {
    if (!before.places || file.RawBytes().size() > UINT32_MAX)
        return;
    const Places& old = *before.places;
    const auto byStart = [](const Place& place, size_t at) { return place.start < at; };
    const auto kept = std::lower_bound(old.begin(), old.end(), keepBelow, byStart);
    const auto shifted = std::lower_bound(kept, old.end(), shiftFrom, byStart);
    auto moved = std::make_shared<Places>();
    moved->reserve(old.size() + 1);
    moved->insert(moved->end(), old.begin(), kept);
    file.SeekTo(keepBelow);
    RecordLines record;
    while (NextRecord(record) && record.start < parseUntil)
        moved->push_back(PlaceOf(record));
    for (auto place = shifted; place != old.end(); ++place) {
        moved->push_back(*place);
        moved->back().start = static_cast<uint32_t>(place->start + delta);
        moved->back().nameAt = static_cast<uint32_t>(place->nameAt + delta);
    }
    places = std::move(moved);
}

// Every record but those removed, each moved back by the bytes removed before it and on by the
// lead written before the first.
void RateFile::PlacesAfterRemove(const RateFile& before, const std::vector<RateRecord>& removed,
                                 size_t lead) {
    if (!before.places)
        return;
    auto moved = std::make_shared<Places>();
    moved->reserve(before.places->size());
    auto next = removed.begin();
    long long delta = static_cast<long long>(lead);
    for (Place place : *before.places) {
        while (next != removed.end() && next->end <= place.start) {
            delta -= static_cast<long long>(next->end - next->start);
            ++next;
        }
        if (next != removed.end() && next->start == place.start)
            continue;
        place.start = static_cast<uint32_t>(place.start + delta);
        place.nameAt = static_cast<uint32_t>(place.nameAt + delta);
        moved->push_back(place);
    }
    places = std::move(moved);
}

namespace {

// Takes the lock and reads the file afresh for one change, which then works on that reading.
// The reading handed on is the one of what the change wrote, else (where it wrote nothing) the
// one it read; none where what it wrote would be refused as no drug list.
ChangeResult UnderLock(const std::string& path,
                       const std::function<void(RateFile&, ChangeResult&)>& change) {
    ChangeResult result;
    FileLock lock(path);
    if (!TakeLock(lock, path)) {
        result.error = InUse(path);
        return result;
    }
    auto reading = std::make_shared<RateFile>();
    if (ReadForChange(*reading, path, result)) {
        change(*reading, result);
        const bool wrote = result.outcome == ChangeResult::Added ||
                           result.outcome == ChangeResult::Overwritten ||
                           result.outcome == ChangeResult::Removed;
        // A change that took the bytes to write them leaves no reading of what it read.
        if (!wrote && reading->HoldsBytes())
            result.reading = std::move(reading);
    }
    lock.Release(result.lockLeft);
    return result;
}

} // namespace

ChangeResult StoreDrug(const std::string& path, size_t category, const std::string& name,
                       const std::function<RateValues()>& values, size_t occurrence,
                       const RateFile* known) {
    return UnderLock(path, [&](RateFile& reading, ChangeResult& result) {
        if (known)
            reading.SharePlacesOf(*known);
        const auto found = reading.RecordsOf(category, name, true);
        const RateValues texts = values();
        result.overwrite = !found.empty();
        size_t from = 0, to = 0, keepBelow = 0;
        std::string lines;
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
            lines = reading.WithLineEnds(std::string(record.nameWhole ? "" : "\n") + texts.mgPerKg +
                                         "\n" + texts.mgPerMl + "\n");
            from = record.valuesStart;
            to = record.end;
            keepBelow = record.start;
        } else {
            // A new copy with the record at the end of the data, as any change: a crash in
            // between leaves the old file whole, never one that ends inside the record.
            from = to = reading.file.DataEnd();
            lines = reading.WithLineEnds(reading.LeadForAppend() + std::string(Headers[category]) +
                                         "\n" + name + "\n" + texts.mgPerKg + "\n" + texts.mgPerMl +
                                         "\n");
            keepBelow =
                reading.places && !reading.places->empty() ? reading.places->back().start : from;
        }
        // What the journal says of it, known here: no reading before or after to compare.
        std::vector<DrugChange> changes;
        if (!result.overwrite)
            changes.push_back({DrugChange::Added,
                               category,
                               std::string(Trimmed(name)),
                               texts.mgPerKg,
                               texts.mgPerMl,
                               {},
                               {}});
        else if (const RateRecord& record = found[occurrence];
                 Trimmed(record.mgPerKgLine) != texts.mgPerKg ||
                 Trimmed(record.mgPerMlLine) != texts.mgPerMl)
            changes.push_back({DrugChange::Changed, category, record.name, texts.mgPerKg,
                               texts.mgPerMl, std::string(Trimmed(record.mgPerKgLine)),
                               std::string(Trimmed(record.mgPerMlLine))});
        std::optional<std::string> bytes = reading.Rewritten(from, to, lines, result.error);
        // The version it replaces goes into the history, and what changed into the journal.
        if (!bytes || !ReplaceOnRecord(path, *bytes, changes, result.error))
            return;
        result.outcome = result.overwrite ? ChangeResult::Overwritten : ChangeResult::Added;
        result.reading = Written(path, std::move(*bytes), [&](RateFile& written) {
            written.PlacesAfterStore(reading, keepBelow, from + lines.size(), to,
                                     static_cast<long long>(lines.size()) -
                                         static_cast<long long>(to - from));
        });
    });
}

ChangeResult RemoveDrug(const std::string& path, size_t category, const std::string& name,
                        const RateFile* known) {
    return UnderLock(path, [&](RateFile& reading, ChangeResult& result) {
        if (known)
            reading.SharePlacesOf(*known);
        // Every other record, every line of no record and whatever lies past the end of the data
        // keep their bytes as they were.
        const std::string& raw = reading.file.RawBytes();
        const size_t end = reading.file.DataEnd();
        const std::vector<RateRecord> removed = reading.RecordsOf(category, name);
        size_t keptData = 0, keptFrom = 0;
        // The line end of a record removed at the very start.
        std::string firstEnd;
        for (const RateRecord& record : removed) {
            if (!record.wholeLines) {
                result.error = CannotChange(path, Trimmed(name));
                return;
            }
            keptData += record.start - keptFrom;
            keptFrom = record.end;
            if (keptData == reading.file.DataStart()) {
                const size_t lineEnd = record.end > record.start && raw[record.end - 1] == '\n'
                                           ? record.end - (raw[record.end - 2] == '\r' ? 2 : 1)
                                           : record.end;
                firstEnd = raw.substr(lineEnd, record.end - lineEnd);
            }
        }
        if (keptFrom == 0) {
            result.outcome = ChangeResult::NothingToRemove;
            return;
        }
        keptData += end - keptFrom;
        const size_t dataStart = reading.file.DataStart();
        const size_t pastFrom = reading.dataMark;
        // The kept bytes moved down in the bytes read, which then are no longer the reading's: no
        // copy of a large file, nor fresh memory to fault in.
        std::string kept = reading.file.TakeBytes();
        size_t to = 0, from = 0;
        const auto keep = [&](size_t upTo) {
            std::memmove(kept.data() + to, kept.data() + from, upTo - from);
            to += upTo - from;
        };
        for (const RateRecord& record : removed) {
            keep(record.start);
            from = record.end;
        }
        keep(end);
        from = pastFrom;
        keep(kept.size());
        kept.resize(to);
        // A byte-order mark inside the file is part of its line; brought to the very start it
        // would be skipped, and the line could read as a record nobody listed. The removed
        // record's line end stays before it, as an empty line.
        size_t lead = 0;
        if (dataStart == 0 && keptData >= 3 && kept.starts_with("\xEF\xBB\xBF")) {
            kept.insert(0, firstEnd);
            lead = firstEnd.size();
        }
        std::vector<DrugChange> changes;
        for (const RateRecord& record : removed)
            changes.push_back({DrugChange::Deleted,
                               category,
                               record.name,
                               {},
                               {},
                               std::string(Trimmed(record.mgPerKgLine)),
                               std::string(Trimmed(record.mgPerMlLine))});
        if (!reading.Fits(kept.size(), result.error) ||
            !ReplaceOnRecord(path, kept, changes, result.error))
            return;
        result.outcome = ChangeResult::Removed;
        result.reading = Written(path, std::move(kept), [&](RateFile& written) {
            written.PlacesAfterRemove(reading, removed, lead);
        });
    });
}
