#include "mainform/Mainform.h"

#include "mainform/records.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace {

// The overwrite scan reads a little more per line than the other scans.
constexpr size_t OverwriteLimit = 81;

std::string InUse(const std::string& path) {
    return "the data file " + path + " is in use by another copy of Pellarin; try again";
}

// Where no lock file can be made (a read-only folder, say) no other copy can make one
// either, so the change goes on without it; whether the file may be written shows later.
// Under the lock no other copy is at work, so new copies of the file that a killed change
// left behind can go.
bool TakeLock(FileLock& lock, const std::string& path) {
    if (lock.TryLock()) {
        RemoveStaleCopies(path, lock.TookOver());
        return true;
    }
    return !lock.Busy();
}

// A name typed as a listed drug shows is that drug, also where the file holds it in bytes
// that are no UTF-8 (written on Windows), which no typing gives back.
std::string ListedName(TListBox* list, const std::string& typed) {
    // Only bytes that are no ASCII can show as other bytes than their own.
    const bool plain = IsAscii(typed);
    std::string shownAlike;
    for (int i = 0; i < list->Items->Count(); ++i) {
        const std::string& item = list->Items->Strings(i);
        if (item == typed)
            return typed;
        if (!plain && shownAlike.empty() && ToUtf8(item) == typed)
            shownAlike = item;
    }
    return shownAlike.empty() ? typed : shownAlike;
}

// The raw bytes of the two value lines of the first record of the drug under the header;
// where the file ends early the range ends there.
std::optional<std::pair<size_t, size_t>> FindValueLines(TextFile& file, const std::string& header,
                                                        const std::string& name) {
    if (!FindRecord(file, header, name, OverwriteLimit))
        return std::nullopt;
    const size_t start = file.RawPos();
    size_t end = start;
    std::string line;
    for (int i = 0; i < 2 && file.ReadLine(line, OverwriteLimit); ++i)
        end = file.RawPos();
    return std::make_pair(start, end);
}

// Rewrites the file without every record of the drug under the header. True when the file
// holds no such record any more; otherwise error says why.
bool RemoveRecords(const std::string& path, const std::string& header, const std::string& name,
                   std::string& error) {
    FileLock lock(path);
    if (!TakeLock(lock, path)) {
        error = InUse(path);
        return false;
    }
    TextFile file;
    if (!file.Open(path, "rt")) {
        error = file.LastError();
        return false;
    }
    if (IsReadOnlyFile(path)) {
        error = "the data file " + path + " is read-only";
        return false;
    }

    // Every other record, a last group cut short and whatever lies past the end of the data
    // keep their bytes as they were.
    const std::string& raw = file.RawBytes();
    std::string kept;
    kept.reserve(raw.size());
    bool removed = false;
    size_t keptFrom = 0;
    ForEachRecordOf(file, header, name, [&](const RecordLines& record) {
        if (record.complete) {
            kept.append(raw, keptFrom, record.start - keptFrom);
            keptFrom = record.end;
            removed = true;
        }
        return true;
    });
    kept.append(raw, keptFrom);
    file.Close();
    return !removed || SafeReplace(path, kept, error);
}

std::string NotStored(const std::string& name) {
    return "The drug " + name + " was not stored: ";
}

// Tells the user why a name cannot go into the file.
bool NameFitsFile(const std::string& name) {
    if (name.size() > LongestName) {
        ShowMessage("The drug was not stored: its name is too long. A name may have at most " +
                    IntToStr(LongestName) + " characters.");
        return false;
    }
    // A line break or a Ctrl-Z inside a name would break the file into other records.
    if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 32 || c == 127; })) {
        ShowMessage("The drug was not stored: a name may not contain line breaks or other "
                    "control characters.");
        return false;
    }
    return true;
}

struct ValueTexts {
    std::string mgPerKg, mgPerMl;
};

// One drug's record to store. The values are read once the file is open and before its first
// byte is written, so that a number that does not convert leaves the file as it was.
struct DrugChange {
    const std::string& path;
    const std::string& header;
    const std::string& name;
    const std::string* headers; // of every page, for what an append must write first
    size_t headerCount;
    std::function<ValueTexts()> values;
};

// The file is open for appending and reads from its first line.
bool AppendTo(TextFile& file, const DrugChange& change, std::string& error) {
    const ValueTexts values = change.values();
    file.Write(LeadForAppend(file, change.headers, change.headerCount));
    file.Write(change.header + change.name + "\n" + values.mgPerKg + "\n" + values.mgPerMl + "\n");
    if (file.Close())
        return true;
    error = NotStored(change.name) + file.LastError() + ".";
    return false;
}

bool AppendRecord(const DrugChange& change, std::string& error) {
    TextFile file;
    if (file.Open(change.path, "at+"))
        return AppendTo(file, change, error);
    error = "AddNewDrugToList 2: file not opened";
    return false;
}

// Every other byte of the file stays as it was.
bool OverwriteValues(const DrugChange& change, TextFile& file, std::pair<size_t, size_t> lines,
                     std::string& error) {
    const ValueTexts values = change.values();
    const std::string_view raw = file.RawBytes();
    const std::string valueLines = values.mgPerKg + "\r\n" + values.mgPerMl + "\r\n";
    file.Close();
    // The bytes around the values stay in the file's room until it goes.
    if (SafeReplace(change.path, {raw.substr(0, lines.first), valueLines, raw.substr(lines.second)},
                    error))
        return true;
    error = "The new values of " + change.name + " were not stored: " + error + ".";
    return false;
}

enum class Outcome { NotOpened, Added, Overwritten };

// The look for the drug and the change go under one lock, so that no other copy adds the
// name in between, and work on one read of the file.
bool OverwriteOrAppend(const DrugChange& change, Outcome& outcome, std::string& error) {
    TextFile file;
    if (!file.Open(change.path, "rt+a")) {
        outcome = Outcome::NotOpened;
        return true;
    }
    const auto lines = FindValueLines(file, change.header, change.name);
    if (lines) {
        outcome = Outcome::Overwritten;
        return OverwriteValues(change, file, *lines, error);
    }
    outcome = Outcome::Added;
    file.Rewind();
    return AppendTo(file, change, error);
}

// Messages wait until the lock is released, so that no other copy waits on a user.
bool UnderLock(const DrugChange& change, const std::function<bool(std::string&)>& step,
               std::string& error) {
    FileLock lock(change.path);
    if (TakeLock(lock, change.path))
        return step(error);
    error = NotStored(change.name) + InUse(change.path) + ".";
    return false;
}

} // namespace

void TForm1::AddToListButtonClick(TObject* Sender) {
    const std::string name = ListedName(ActiveList(), Trim(NewDrug->Text()));
    if (!name.empty())
        AddNewDrugToList();
    TListBox* list = ActiveList();
    for (int i = 0; i < list->Items->Count(); ++i)
        if (list->Items->Strings(i) == name)
            list->SetItemIndex(i);
    GetRates(Sender);
}

bool TForm1::ConfirmNewDrug(const std::string& name) {
    TextFile DataFile;
    if (!DataFile.Open(DataFileName, "rt")) {
        // Said once, and the whole action ends: nothing after it could work on this file.
        const std::string why = DataFileName == "fail" && !FileExists(DataFileName)
                                    ? "no data file was chosen when Pellarin started"
                                    : DataFile.LastError();
        ShowMessage("The drug " + name + " was not stored: " + why + ".");
        Abort();
    }
    bool overwrite = true;
    ForEachRecordOf(DataFile, ActiveHeader(), name, [&](const RecordLines& record) {
        const std::string question = "Found " + name + "\n" + " in " + record.header.Full() +
                                     " list!\n" + "Mg. per Kg.\n" + record.mgPerKg.Full() +
                                     "Concentration:\n" + record.mgPerMl.Full() + "Overwrite?";
        overwrite = MessageDlg(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) == mrOk;
        return overwrite;
    });
    return overwrite;
}

void TForm1::AddNewDrugToList() {
    const std::string name = ListedName(ActiveList(), Trim(NewDrug->Text()));
    if (!NameFitsFile(name) || !ConfirmNewDrug(name))
        return;
    const DrugChange change{
        DataFileName, ActiveHeader(), name, Categories.Headers.data(), DrugPageCount, [this] {
            return ValueTexts{FormatFloat("##0.###", ReadMgPerKg()),
                              FormatFloat("##0.###", ReadMgPerMl())};
        }};
    Outcome outcome = Outcome::NotOpened;
    std::string error;
    bool stored = UnderLock(
        change, [&](std::string& why) { return OverwriteOrAppend(change, outcome, why); }, error);
    if (stored && outcome == Outcome::NotOpened) {
        ShowMessage("AddNewDrugToList 1: File not opened.");
        outcome = Outcome::Added;
        stored = UnderLock(
            change, [&](std::string& why) { return AppendRecord(change, why); }, error);
    }
    if (!stored)
        ShowMessage(error);
    else if (outcome == Outcome::Added)
        ActiveList()->Items->Add(name);
}

void TForm1::ListMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != TMouseButton::mbRight)
        return;
    // Away from every item there is nothing to delete.
    TListBox* list = ActiveList();
    const int item = list->ItemAtPos(X, Y);
    if (item < 0)
        return;
    list->SetItemIndex(item);
    AskToDeleteSelectedDrug();
}

// The Delete key and the context-menu key ask about the selected drug as the right button
// does about the one under it.
void TForm1::ListKeyDown(TObject*, int& Key, TShiftState) {
    if (Key != VK_DELETE && Key != VK_APPS)
        return;
    Key = 0;
    if (ActiveList()->ItemIndex() >= 0)
        AskToDeleteSelectedDrug();
}

// Return, or a hasty second click, must not delete: Cancel is the default.
void TForm1::AskToDeleteSelectedDrug() {
    TListBox* list = ActiveList();
    const std::string question = "Delete " + list->Items->Strings(list->ItemIndex()) +
                                 " from the " + PageControl->ActivePage()->Caption() + " list?";
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, mbCancel) == mrOk)
        DeleteSelectedDrug();
}

void TForm1::DeleteSelectedDrug() {
    if (!DeleteDrugFromFile())
        return;
    // No record of the name is left in the file, so no item of it stays in the list.
    TListBox* list = ActiveList();
    const std::string name = list->Items->Strings(list->ItemIndex());
    for (int i = list->Items->Count() - 1; i >= 0; --i)
        if (list->Items->Strings(i) == name)
            list->Items->Delete(i);
    list->SetItemIndex(-1);
    ClearRates();
}

bool TForm1::DeleteDrugFromFile() {
    TListBox* list = ActiveList();
    const std::string name = list->Items->Strings(list->ItemIndex());
    std::string why;
    if (RemoveRecords(DataFileName, ActiveHeader(), name, why))
        return true;
    ShowMessage("The drug " + name + " could not be deleted: " + why + ".");
    return false;
}
