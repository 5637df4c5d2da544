// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "drugs/ratefile.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A name typed as a listed drug shows is that drug, also where the file holds it in bytes
// that are no UTF-8 (written on Windows), which no typing gives back; nullopt where no item
// shows so.
std::optional<std::string> ListedName(TListBox* list, const std::string& typed) {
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
    if (shownAlike.empty())
        return std::nullopt;
    return shownAlike;
}

std::string NotStored(const std::string& name) {
    return "The drug " + name + " was not stored: ";
}

// Tells the user why a name cannot go into the file.
bool NameFitsFile(const std::string& name) {
    if (name.size() > RateFormat::LongestName) {
        ShowMessage("The drug was not stored: its name is too long. A name may have at most " +
                    IntToStr(RateFormat::LongestName) + " characters.");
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

} // namespace

void TForm1::AddToListButtonClick(TObject* sender) {
    const std::optional<DrugPage> page = ActiveDrugPage();
    if (!page)
        return;
    const std::string name = AddNewDrugToList(*page);
    TListBox* list = page->list;
    // A selected row of the name is the record just asked about; else the first row of it.
    const int selected = list->ItemIndex();
    if (selected < 0 || list->Items->Strings(selected) != name)
        for (int i = 0; i < list->Items->Count(); ++i)
            if (list->Items->Strings(i) == name) {
                list->SetItemIndex(i);
                break;
            }
    // With no drug selected there is nothing to look up, and the typed fields stay. The reading
    // the add left serves the look-up while the file has not changed since.
    if (list->ItemIndex() < 0)
        return;
    if (const std::shared_ptr<RateFile> file = HeldReading())
        ShowRates(*page, *file);
    else
        GetRates(sender);
}

bool TForm1::ConfirmNewDrug(const DrugPage& page, RateFile& file, std::string& name,
                            size_t& occurrence) {
    occurrence = 0;
    const std::vector<RateRecord> records = file.RecordsOf(page.category, name, true);
    if (records.empty())
        return NewDrugInRange(page, name);
    // The selected row stands for its own record, where it is a row of this drug.
    const RateRecord* chosen = &records.front();
    const TListBox* list = page.list;
    if (list->ItemIndex() >= 0) {
        const std::string& rowName = list->Items->Strings(list->ItemIndex());
        std::vector<RateRecord> ofRow;
        std::copy_if(records.begin(), records.end(), std::back_inserter(ofRow),
                     [&](const RateRecord& record) { return record.name == rowName; });
        if (const RateRecord* row = NthComplete(ofRow, RowOfName(list, list->ItemIndex())))
            chosen = &*std::find_if(records.begin(), records.end(),
                                    [&](const RateRecord& r) { return r.start == row->start; });
    }
    // A name alike but for case is the stored drug, and keeps its stored name.
    name = chosen->name;
    occurrence = static_cast<size_t>(
        std::count_if(records.begin(), records.begin() + (chosen - records.data()),
                      [&](const RateRecord& record) { return record.name == name; }));
    std::string question = "Found " + name + "\n" + " in " + std::string(page.header) + "\n" +
                           " list!\n" + "Mg. per Kg.\n" + chosen->mgPerKgLine + "Concentration:\n" +
                           chosen->mgPerMlLine + "Overwrite?";
    const TMsgDlgBtn defaultButton = CheckNewRates(question, *chosen);
    return MessageDlg(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, defaultButton) ==
           mrOk;
}

std::string TForm1::AddNewDrugToList(const DrugPage& page) {
    const std::string typed = Trim(NewDrug->Text());
    const auto listed = ListedName(page.list, typed);
    if (typed.empty() || !NameFitsFile(listed ? *listed : typed))
        return "";
    // The reading the lists hold serves the question while the file has not changed since.
    std::shared_ptr<RateFile> file = HeldReading();
    std::string why;
    if (!file) {
        file = std::make_shared<RateFile>();
        if (file->Read(DataFileName))
            lastReading = file;
        else
            why = DataFileName.empty() ? "no data file was chosen when Pellarin started"
                                       : file->Error();
    }
    if (why.empty() && IsReadOnlyFile(DataFileName))
        why = "the data file " + DataFileName + " is read-only";
    if (!why.empty()) {
        // Said once, and the whole action ends: nothing after it could work on this file.
        ShowMessage(NotStored(typed) + why + ".");
        Abort();
    }
    // A new name goes in in the file's own encoding.
    const auto inFile = listed ? listed : file->NameInFileEncoding(typed);
    if (!inFile) {
        ShowMessage(NotStored(typed) + "the data file " + DataFileName +
                    " is written in Windows-1252, which cannot hold this name.");
        return "";
    }
    std::string name = *inFile;
    size_t occurrence = 0;
    if (!ConfirmNewDrug(page, *file, name, occurrence))
        return name;

    const ChangeResult result = StoreDrug(
        DataFileName, page.category, name,
        [&] {
            // As typed: the texts read back as the very values the fields read, so the refusals
            // below hold for what is stored.
            const float mgPerKg = ReadMgPerKg();
            const float mgPerMl = ReadMgPerMl();
            // A drug stored so can never give a dose.
            if (mgPerMl <= 0)
                throw Exception(NotStored(name) + "its concentration (mg/ml) must be more than 0.");
            if (mgPerKg < 0)
                throw Exception(NotStored(name) + "its dose rate (mg/kg) may not be negative.");
            return RateValues{RateFormat::StoredValue(MgPerKgEdit->Text(), mgPerKg),
                              RateFormat::StoredValue(MgPerMlEdit->Text(), mgPerMl)};
        },
        occurrence, file.get());
    if (result.reading)
        lastReading = result.reading;
    DataFileWatch->Acknowledge();
    TellLockLeft(result.lockLeft);
    if (result.outcome == ChangeResult::Failed)
        ShowMessage((result.overwrite ? "The new values of " + name + " were not stored: "
                                      : NotStored(name)) +
                    result.error + ".");
    else if (result.outcome == ChangeResult::Added)
        page.list->Items->Add(name);
    if (result.outcome != ChangeResult::Failed)
        TellNotOnRecord(result.error);
    return name;
}

void TForm1::ListMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    const std::optional<DrugPage> page = ActiveDrugPage();
    if (button != TMouseButton::mbRight || !page)
        return;
    // Away from every item there is nothing to delete.
    const int item = page->list->ItemAtPos(x, y);
    if (item < 0)
        return;
    page->list->SetItemIndex(item);
    AskToDeleteSelectedDrug(*page);
}

// The Delete key and the context-menu key ask about the selected drug as the right button
// does about the one under it.
void TForm1::ListKeyDown(TObject*, int& key, TShiftState) {
    const std::optional<DrugPage> page = ActiveDrugPage();
    if ((key != VK_DELETE && key != VK_APPS) || !page)
        return;
    key = 0;
    if (page->list->ItemIndex() >= 0)
        AskToDeleteSelectedDrug(*page);
}

// Return, or a hasty second click, must not delete: Cancel is the default.
void TForm1::AskToDeleteSelectedDrug(const DrugPage& page) {
    const TListBox* list = page.list;
    const std::string& name = list->Items->Strings(list->ItemIndex());
    // Every record of the name goes: the question says so where it is more than one.
    int records = 0;
    for (int i = 0; i < list->Items->Count(); ++i)
        records += list->Items->Strings(i) == name ? 1 : 0;
    const std::string what =
        records > 1 ? "all " + IntToStr(records) + " records of " + name : name;
    const std::string question =
        "Delete " + what + " from the " + PageControl->ActivePage()->Caption() + " list?";
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0, mbCancel) == mrOk)
        DeleteSelectedDrug(page);
}

void TForm1::DeleteSelectedDrug(const DrugPage& page) {
    if (!DeleteDrugFromFile(page))
        return;
    // No record of the name is left in the file, so no item of it stays in the list.
    TListBox* list = page.list;
    const std::string name = list->Items->Strings(list->ItemIndex());
    for (int i = list->Items->Count() - 1; i >= 0; --i)
        if (list->Items->Strings(i) == name)
            list->Items->Delete(i);
    list->SetItemIndex(-1);
    ClearRates();
}

bool TForm1::DeleteDrugFromFile(const DrugPage& page) {
    const TListBox* list = page.list;
    const std::string name = list->Items->Strings(list->ItemIndex());
    const ChangeResult result = RemoveDrug(DataFileName, page.category, name, lastReading.get());
    if (result.reading)
        lastReading = result.reading;
    DataFileWatch->Acknowledge();
    TellLockLeft(result.lockLeft);
    if (result.outcome == ChangeResult::Removed) {
        TellNotOnRecord(result.error);
        return true;
    }
    const std::string why = result.outcome == ChangeResult::NothingToRemove
                                ? "it is no longer in the data file " + DataFileName
                                : result.error;
    ShowMessage("The drug " + name + " could not be deleted: " + why + ".");
    return false;
}
