// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "drugs/ratefile.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A path no file system takes.
constexpr size_t LongestPath = 4096;

// Why a data file fails the access test for reading and writing.
std::string WhyNotUsable(const std::string& path) {
    if (DirectoryExists(path))
        return "is a folder, not a file";
    if (!FileExists(path))
        return "was not found: it may have been moved, renamed or deleted";
    TextFile file;
    if (!file.Open(path, "rt"))
        return "cannot be read (" + file.LastError() + ")";
    if (IsReadOnlyFile(path))
        return "is read-only: its drugs are shown, but it cannot be changed";
    if (!file.Open(path, "rt+"))
        return "cannot be changed (" + file.LastError() + ")";
    return "cannot be read and written";
}

void PrepareDataFileDialog(TOpenDialog* dialog) {
    dialog->Filter = "DoseRate files (*.dat)|*.dat";
    dialog->DefaultExt = "dat";
    dialog->Title = "Create a data file for dose rates";
    dialog->Options |= ofCreatePrompt | ofNoTestFileCreate;
    // Not the folder the program happened to be started from.
    dialog->InitialDir = DocumentsFolder();
}

} // namespace

void TForm1::LocateDataFile() {
    TRegIniFile registry("Software\\Quillfen\\Pellarin");
    // With no path stored this is a first start: no name stands in for one, so no file that
    // happens to be in the start folder is taken without a word.
    bool stored = false;
    try {
        stored = registry.ValueExists("filename", "doserates");
        DataFileName = registry.ReadString("filename", "doserates", "");
    } catch (const ERegistryException& error) {
        // A damaged setting must not stop every start: say so, then ask as on a first start.
        Application->ShowException(error);
        DataFileName.clear();
        stored = false;
    }
    // No file system takes such a path, and a message box showing it whole would take ages to lay
    // out: it is told by its length and then forgotten, as if none were stored.
    if (DataFileName.size() >= LongestPath) {
        ShowMessage("The data file path stored in the settings is " +
                    IntToStr(static_cast<long long>(DataFileName.size())) +
                    " characters long, longer than any path. Choose another file or Cancel.");
        DataFileName.clear();
        stored = false;
    }
    // A file that cannot be a drug list is told here, once, as one that cannot be used.
    std::string refusal;
    if (!DataFileName.empty() && CanReadAndWrite(DataFileName)) {
        // The reading that finds the file usable serves the lists too.
        auto file = std::make_shared<RateFile>();
        if (file->Read(DataFileName)) {
            lastReading = file;
            return;
        }
        if (file->Refusal().empty())
            return;
        refusal = file->Refusal();
    }
    // A first start has no path to speak of.
    if (stored && DataFileName.empty())
        ShowMessage("No data file is set.");
    else if (stored)
        ShowMessage("The data file " + DataFileName + " " +
                    (refusal.empty() ? WhyNotUsable(DataFileName) : refusal) +
                    ". Choose another file or Cancel.");

    PrepareDataFileDialog(OpenDialog);
    if (OpenDialog->Execute()) {
        DataFileName = OpenDialog->FileName;
        if (!FileExists(DataFileName))
            CreateNewFile(DataFileName);
        registry.WriteString("filename", "doserates", DataFileName);
    }
}

namespace {

// The names of one list, packed: the list takes them in one go.
struct Names {
    std::string bytes;
    std::vector<size_t> ends;
};

using ListNames = std::array<Names, RateFormat::CategoryCount>;

// The names of every list.
void ReadNames(RateFile& file, ListNames& names) {
    file.ForEach([&](const RecordLines& record) {
        if (record.lines > 1) {
            Names& list = names[record.category];
            list.bytes += Trimmed(record.name.text);
            list.ends.push_back(list.bytes.size());
        }
        return true;
    });
}

// Each list's names go once it holds them.
template <class Pages> void FillLists(const Pages& pages, ListNames& names) {
    for (size_t row = 0; row < RateFormat::CategoryCount; ++row) {
        std::vector<std::string_view> views;
        views.reserve(names[row].ends.size());
        size_t start = 0;
        for (const size_t end : names[row].ends) {
            views.emplace_back(names[row].bytes.data() + start, end - start);
            start = end;
        }
        pages[row].list->Items->AddStrings(views);
        names[row] = {};
    }
}

// The index of the list's row that is the given row of its name; -1 where there is none.
int IndexOfRow(const TListBox* list, const std::string& name, size_t row) {
    for (int i = 0; i < list->Items->Count(); ++i)
        if (list->Items->Strings(i) == name && row-- == 0)
            return i;
    return -1;
}

} // namespace

void TForm1::LoadDrugLists() {
    if (!HeldReading()) {
        lastReading = std::make_shared<RateFile>();
        if (!lastReading->Read(DataFileName))
            return lastReading.reset();
    }
    ListNames names;
    ReadNames(*lastReading, names);
    FillLists(DrugPages, names);
    TellNulTail(lastReading->NulTail());
    TellDuplicates();
}

std::shared_ptr<RateFile> TForm1::HeldReading() const {
    if (lastReading && lastReading->Path() == DataFileName && lastReading->Unchanged())
        return lastReading;
    return nullptr;
}

// Told once for each file: the next change writes it without them.
void TForm1::TellNulTail(size_t nulTail) {
    if (nulTail == 0 || nulTailTold == DataFileName)
        return;
    nulTailTold = DataFileName;
    ShowMessage("The data file " + DataFileName + " ends in " +
                IntToStr(static_cast<long long>(nulTail)) +
                " NUL bytes, as a power cut can leave a file. Pellarin reads what comes before "
                "them, and the next change writes the file without them.");
}

size_t TForm1::RowOfName(const TListBox* list, int index) {
    const std::string& name = list->Items->Strings(index);
    size_t row = 0;
    for (int i = 0; i < index; ++i)
        if (list->Items->Strings(i) == name)
            ++row;
    return row;
}

void TForm1::TellDuplicates() {
    std::vector<std::string> told;
    for (size_t page = 0; page < DrugPages.size(); ++page) {
        const TStrings* items = DrugPages[page].list->Items;
        std::unordered_map<std::string_view, size_t> counts;
        counts.reserve(static_cast<size_t>(items->Count()));
        std::vector<std::string_view> repeated;
        for (int i = 0; i < items->Count(); ++i)
            if (++counts[items->Strings(i)] == 2)
                repeated.push_back(items->Strings(i));
        const std::string list = PageControl->Pages(static_cast<int>(page))->Caption();
        for (const std::string_view name : repeated) {
            const size_t count = counts[name];
            told.push_back(
                std::string(name) + " " +
                (count == 2 ? "twice" : IntToStr(static_cast<long long>(count)) + " times") +
                " in the " + list + " list");
        }
    }
    std::string text;
    if (!told.empty()) {
        text = "The data file " + DataFileName + " holds some drugs more than once in one list: ";
        for (size_t i = 0; i < told.size(); ++i)
            text += (i > 0 ? "; " : "") + told[i];
        text += ". Each row shows the rates of its own record. Tidy the file so that each drug "
                "is in it once.";
    }
    if (text == DuplicatesTold)
        return;
    DuplicatesTold = text;
    if (!text.empty())
        ShowMessage(text);
}

void TForm1::GetRates(TObject*) {
    const std::optional<DrugPage> page = ActiveDrugPage();
    if (!page)
        return;
    TListBox* list = page->list;
    const std::string name = list->Items->Strings(list->ItemIndex());

    // Reading is all a look-up does, so a read-only data file still shows its values.
    auto file = std::make_shared<RateFile>();
    if (!file->Read(DataFileName))
        return RatesNotRead("The rates of " + name + " cannot be read: " + file->Error() + ".");
    lastReading = file;
    ShowRates(*page, *file);
}

void TForm1::ShowRates(const DrugPage& page, RateFile& file) {
    TListBox* list = page.list;
    const int index = list->ItemIndex();
    const std::string name = list->Items->Strings(index);
    // Each row of a name stands for a record of its own: a file may hold a drug twice.
    const size_t row = RowOfName(list, index);
    const auto records = file.RecordsOf(page.category, name);
    if (records.size() <= row) {
        // Another copy deleted it, or the file was replaced: the item names nothing now.
        list->Items->Delete(index);
        list->SetItemIndex(-1);
        return RatesNotRead(name + " is no longer in the data file " + DataFileName + ".");
    }
    const RateRecord* found = NthComplete(records, row);
    if (!found)
        return RatesNotRead("The record of " + name + " in " + DataFileName + " is incomplete.");
    RatesShown = ShownRecord{page.category, name, row, found->mgPerKgLine, found->mgPerMlLine};
    // Both rates first, then the dose once from them.
    {
        const InitialisingGuard quiet(Initialising);
        MgPerKgEdit->SetText(RateFormat::LocalValue(found->mgPerKgLine));
        MgPerMlEdit->SetText(RateFormat::LocalValue(found->mgPerMlLine));
    }
    Dose->SetText("");
    CalculateDose(this);
}

// Empty, not "0": no rates are known, and no calculation runs on them.
void TForm1::EmptyRates() {
    RatesShown.reset();
    {
        const InitialisingGuard quiet(Initialising);
        MgPerKgEdit->SetText("");
        MgPerMlEdit->SetText("");
    }
    ShowNoResult(Dose, "no drug's rates are shown");
}

void TForm1::RatesNotRead(const std::string& why) {
    EmptyRates();
    ShowMessage(why);
}

void TForm1::ReloadDrugLists() {
    auto file = std::make_shared<RateFile>();
    if (!file->Read(DataFileName))
        return DataFileNotRead(file->Refusal());
    lastReading = file;
    ListNames names;
    ReadNames(*file, names);
    DataFileLost = false;
    // Each list keeps its selected row: the same row of the same name.
    std::optional<std::pair<std::string, size_t>> selected[RateFormat::CategoryCount];
    for (size_t page = 0; page < RateFormat::CategoryCount; ++page) {
        TListBox* list = DrugPages[page].list;
        if (list->ItemIndex() >= 0)
            selected[page] = {list->Items->Strings(list->ItemIndex()),
                              RowOfName(list, list->ItemIndex())};
        list->Items->Clear();
    }
    FillLists(DrugPages, names);
    for (size_t page = 0; page < RateFormat::CategoryCount; ++page)
        if (selected[page])
            DrugPages[page].list->SetItemIndex(
                IndexOfRow(DrugPages[page].list, selected[page]->first, selected[page]->second));
    TellNulTail(file->NulTail());
    TellDuplicates();
    FollowShownRecord(*file);
    FollowCriConcentration();
    if (PageControl->ActivePage() == CriTab)
        FillCriDrugBox();
    FollowDoseRanges();
}

void TForm1::FollowShownRecord(RateFile& file) {
    const std::optional<DrugPage> page = ActiveDrugPage();
    // The Potassium page shows no drug's rates, and a page brought to the front reads afresh.
    if (!RatesShown || !page || page->category != RatesShown->category)
        return;
    const ShownRecord shown = *RatesShown;
    if (page->list->ItemIndex() < 0)
        return RatesNotRead(shown.name + " is no longer in the data file " + DataFileName + ".");
    const auto records = file.RecordsOf(shown.category, shown.name);
    const RateRecord* record = NthComplete(records, shown.row);
    if (!record)
        return RatesNotRead("The record of " + shown.name + " in " + DataFileName +
                            " is incomplete.");
    if (record->mgPerKgLine == shown.mgPerKgLine && record->mgPerMlLine == shown.mgPerMlLine)
        return;
    ShowRates(*page, file);
    ShowMessage("The stored rates of " + shown.name + " were changed in the data file " +
                DataFileName + ": the fields now show " + MgPerKgEdit->Text() + " mg/kg and " +
                MgPerMlEdit->Text() + " mg/ml, and the dose is worked out from them.");
}

void TForm1::DataFileNotRead(const std::string& refusal) {
    // The lists keep the drugs it held, but no rates of a drug it may no longer hold.
    EmptyRates();
    if (criConcentration)
        NoCriConcentration(criConcentration->name);
    if (DataFileLost)
        return;
    DataFileLost = true;
    ShowMessage("The data file " + DataFileName + " " +
                (refusal.empty() ? WhyNotUsable(DataFileName) : refusal) +
                ". The lists show the drugs it held when it was last read; no drug's rates can be "
                "shown until it can be read again.");
}

void TForm1::DataFile1Click(TObject*) {
    PrepareDataFileDialog(OpenDialog);
    OpenDialog->FileName = DataFileName;
    if (!OpenDialog->Execute())
        return;
    DataFileName = OpenDialog->FileName;
    if (!FileExists(DataFileName))
        CreateNewFile(DataFileName);
    TRegIniFile("Software\\Quillfen\\Pellarin").WriteString("filename", "doserates", DataFileName);
    DataFileWatch->SetFileName(DataFileName);
    for (const DrugPage& page : DrugPages) {
        page.list->SetItemIndex(-1);
        page.list->Items->Clear();
    }
    DataFileLost = false;
    DuplicatesTold.clear();
    LoadDrugLists();
    FollowDoseRanges();
    // The rates shown were of a drug of the other file.
    EmptyRates();
    ForgetCriDrug();
    if (lastReading && lastReading->Path() == DataFileName)
        return;
    RateFile file;
    if (!file.Read(DataFileName))
        ShowMessage("The data file " + DataFileName + " " +
                    (file.Refusal().empty() ? WhyNotUsable(DataFileName) : file.Refusal()) + ".");
}

void TForm1::ListDblClick(TObject*) {
    const std::optional<DrugPage> page = ActiveDrugPage();
    if (!page)
        return;
    page->list->SetItemIndex(-1);
    ClearRates();
}
