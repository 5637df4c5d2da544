// SPDX-License-Identifier: GPL-3.0-or-later
// What changed from one version of the drug list to another, drug by drug.
#include "drugs/history_parts.h"

#include "platform/strings.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <functional>
#include <map>

namespace HistoryParts {

// No copy of a long list's names: that would cost a change several times its scan.
Records RecordsIn(const std::string& path) {
    // A file that cannot be read gives an empty list, which Compare takes like any other.
    Records records;
    if (!records.file->Read(path))
        return records;
    const std::string_view raw = records.file->RawBytes();
    // std::less orders pointers even into unrelated buffers, where the built-in < promises
    // nothing.
    const std::less<const char*> before;
    // Text that still lies within the file's raw bytes is returned as a view of them. Other text
    // is copied into apart and viewed there, so apart's strings must stay where they are while
    // more are added, and no view may outlive the Records.
    const auto kept = [&](std::string_view text) -> std::string_view {
        text = Trimmed(text);
        if (text.empty() || (!before(text.data(), raw.data()) &&
                             !before(raw.data() + raw.size(), text.data() + text.size())))
            return text;
        return records.apart.emplace_back(text);
    };
    records.file->ForEach([&](const RecordLines& lines) {
        // The second line is the name, so a shorter record has no drug to compare.
        if (lines.lines < 2)
            return true;
        // A rate whose line is missing becomes an empty view, and so differs from one that is
        // filled in.
        records.list.push_back({lines.category, kept(lines.name.text),
                                lines.lines > 2 ? kept(lines.mgPerKg.text) : std::string_view(),
                                lines.lines > 3 ? kept(lines.mgPerMl.text) : std::string_view()});
        return true;
    });
    return records;
}

namespace {

// The rates are compared as text, not as numbers: "0.5" and "0.50" count as different.
bool operator==(const Record& a, const Record& b) {
    return a.category == b.category && a.name == b.name && a.mgPerKg == b.mgPerKg &&
           a.mgPerMl == b.mgPerMl;
}

} // namespace

std::vector<DrugChange> Compare(const std::vector<Record>& older,
                                const std::vector<Record>& newer) {
    // A change touches a record or a few: those before and after them, the same in both, are
    // left out at once, so a change of a long list costs a walk along it and no more.
    size_t head = 0;
    while (head < older.size() && head < newer.size() && older[head] == newer[head])
        ++head;
    // The bounds leave out what the head has taken, so no record is counted twice. With A A before
    // and A A A after, the head takes two, the tail none, and the third A is left as added.
    size_t tail = 0;
    while (tail < older.size() - head && tail < newer.size() - head &&
           older[older.size() - 1 - tail] == newer[newer.size() - 1 - tail])
        ++tail;
    // Each drug's records in both, the drugs in the order they first come.
    struct Both {
        std::vector<const Record*> older, newer;
    };
    // From category and name to a position in drugs, which stays right as that vector grows. As
    // the category is part of the key, a drug moved to another category comes out as one deletion
    // and one addition.
    std::map<std::pair<size_t, std::string_view>, size_t> index;
    std::vector<Both> drugs;
    const auto add = [&](const Record& record, bool isOlder) {
        // For a new key the size of drugs is the position its entry is about to get; for a known
        // one try_emplace changes nothing and returns the position stored before.
        const auto [at, added] = index.try_emplace({record.category, record.name}, drugs.size());
        if (added)
            drugs.emplace_back();
        (isOlder ? drugs[at->second].older : drugs[at->second].newer).push_back(&record);
    };
    for (size_t i = head; i < older.size() - tail; ++i)
        add(older[i], true);
    for (size_t i = head; i < newer.size() - tail; ++i)
        add(newer[i], false);

    std::vector<DrugChange> changes;
    for (Both& drug : drugs) {
        // A record that kept its values is no change, wherever it moved among the drug's.
        std::vector<const Record*> gone, come;
        // Each older record can answer for one newer record only, so a second identical copy in
        // the newer list still counts as added.
        std::vector<bool> matched(drug.older.size(), false);
        for (const Record* record : drug.newer) {
            size_t i = 0;
            while (i < drug.older.size() &&
                   (matched[i] || drug.older[i]->mgPerKg != record->mgPerKg ||
                    drug.older[i]->mgPerMl != record->mgPerMl))
                ++i;
            if (i < drug.older.size())
                matched[i] = true;
            else
                come.push_back(record);
        }
        // What no newer record matched is gone, or is the old side of a change.
        for (size_t i = 0; i < drug.older.size(); ++i)
            if (!matched[i])
                gone.push_back(drug.older[i]);
        // A drug is entered together with its first record, so where the older side is empty the
        // newer one is not.
        const Record& any = drug.older.empty() ? *drug.newer.front() : *drug.older.front();
        // What is left is paired in order: two gone and one come give one Changed and one Deleted.
        // Where both are empty, as when records only changed places, nothing is reported.
        for (size_t i = 0; i < std::max(gone.size(), come.size()); ++i) {
            DrugChange change;
            change.category = any.category;
            change.name = std::string(any.name);
            if (i < gone.size()) {
                // Copied out of the views, as a change may outlive the Records it was found in.
                change.oldMgPerKg = std::string(gone[i]->mgPerKg);
                change.oldMgPerMl = std::string(gone[i]->mgPerMl);
            }
            if (i < come.size()) {
                change.mgPerKg = std::string(come[i]->mgPerKg);
                change.mgPerMl = std::string(come[i]->mgPerMl);
            }
            change.kind = i >= gone.size()   ? DrugChange::Added
                          : i >= come.size() ? DrugChange::Deleted
                                             : DrugChange::Changed;
            changes.push_back(std::move(change));
        }
    }
    return changes;
}

// The category is used as an index into Headers without a check, so it must be one of its
// positions.
std::string Header(size_t category) {
    return std::string(RateFormat::Headers[category]);
}

} // namespace HistoryParts

using namespace HistoryParts;

namespace {

std::string Values(const std::string& mgPerKg, const std::string& mgPerMl) {
    return mgPerKg + " mg/kg, " + mgPerMl + " mg/ml";
}

} // namespace

std::vector<DrugChange> Differences(const std::string& olderFile, const std::string& newerFile) {
    // Both Records are temporaries that last until Compare has returned, which is as long as its
    // views need them.
    return Compare(RecordsIn(olderFile).list, RecordsIn(newerFile).list);
}

// Expects the versions newest first, as KeptVersions lists them. Each text tells what changed from
// that version to the next newer one, the first being compared with the data file itself: for
// versions C, B the texts cover C to the data file, then B to C.
std::vector<std::string> WhatEachChanged(const std::string& dataFile,
                                         const std::vector<KeptVersion>& versions) {
    std::vector<std::string> described;
    // Each file read once: every one is the newer side of one change and the older of the next.
    Records newer = RecordsIn(dataFile);
    for (const KeptVersion& version : versions) {
        Records older = RecordsIn(version.path);
        described.push_back(Described(Compare(older.list, newer.list)));
        newer = std::move(older);
    }
    return described;
}

// Spells out the first three changes and counts the rest: five changes end in "; and 2 more".
std::string Described(const std::vector<DrugChange>& changes) {
    constexpr size_t described = 3;
    if (changes.empty())
        return "no drug added, changed or deleted";
    std::string text;
    for (size_t i = 0; i < changes.size() && i < described; ++i) {
        const DrugChange& change = changes[i];
        const std::string name = ToUtf8(change.name);
        std::string words;
        if (change.kind == DrugChange::Added) {
            words = name + " added to " + Header(change.category) + " (" +
                    Values(change.mgPerKg, change.mgPerMl) + ")";
        } else if (change.kind == DrugChange::Deleted) {
            words = name + " deleted from " + Header(change.category) + " (" +
                    Values(change.oldMgPerKg, change.oldMgPerMl) + ")";
        } else {
            // Only the rate that differs is named, or both with a comma between. At least one does
            // differ, as Compare pairs only records it could not match by their values.
            words = name + " in " + Header(change.category) + ":";
            if (change.oldMgPerKg != change.mgPerKg)
                words += " mg/kg " + change.oldMgPerKg + " to " + change.mgPerKg;
            if (change.oldMgPerMl != change.mgPerMl)
                words += std::string(change.oldMgPerKg != change.mgPerKg ? "," : "") + " mg/ml " +
                         change.oldMgPerMl + " to " + change.mgPerMl;
        }
        text += (i > 0 ? "; " : "") + ToUtf8(words);
    }
    if (changes.size() > described)
        text += "; and " + IntToStr(static_cast<long long>(changes.size() - described)) + " more";
    return text;
}
