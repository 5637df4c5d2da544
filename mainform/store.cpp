// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform/Mainform.h"

#include "drugs/ratefile.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// A path no file system takes.
constexpr size_t LongestPath = 4096;

// Why a data file fails the access test for reading and writing.
std::string WhyNotUsable(const std::string& path) {
    if (path.size() >= LongestPath)
        return "is no usable path: it is " + IntToStr(static_cast<long long>(path.size())) +
               " characters long";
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
    bool settingUsable = true;
    try {
        DataFileName = registry.ReadString("filename", "doserates", "fail");
    } catch (const ERegistryException& error) {
        // A damaged setting must not stop every start: say so, then ask as on a first start.
        Application->ShowException(error);
        DataFileName = "fail";
        settingUsable = false;
    }
    // A file that cannot be a drug list is told here, once, as one that cannot be used.
    std::string refusal;
    if (settingUsable && DataFileName.size() < LongestPath && CanReadAndWrite(DataFileName)) {
        RateFile file;
        if (file.Read(DataFileName) || file.Refusal().empty())
            return;
        refusal = file.Refusal();
    }
    // A first start has no path to speak of.
    if (settingUsable && DataFileName != "fail")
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

} // namespace

void TForm1::LoadDrugLists() {
    Names names[RateFormat::CategoryCount];
    {
        RateFile file;
        if (!file.Read(DataFileName))
            return;
        file.ForEach([&](const RecordLines& record) {
            if (record.lines > 1) {
                Names& list = names[record.category];
                list.bytes += Trimmed(record.name.text);
                list.ends.push_back(list.bytes.size());
            }
            return true;
        });
    }
    // The file's bytes are gone by now, and each list's names go once it holds them.
    for (size_t row = 0; row < RateFormat::CategoryCount; ++row) {
        std::vector<std::string_view> views;
        views.reserve(names[row].ends.size());
        size_t start = 0;
        for (const size_t end : names[row].ends) {
            views.emplace_back(names[row].bytes.data() + start, end - start);
            start = end;
        }
        DrugPages[row].list->Items->AddStrings(views);
        names[row] = {};
    }
}

void TForm1::GetRates(TObject*) {
    const std::optional<DrugPage> page = ActiveDrugPage();
    if (!page)
        return;
    TListBox* list = page->list;
    const std::string name = list->Items->Strings(list->ItemIndex());

    // Reading is all a look-up does, so a read-only data file still shows its values.
    RateFile file;
    if (!file.Read(DataFileName))
        return RatesNotRead("The rates of " + name + " cannot be read: " + file.Error() + ".");
    const auto records = file.RecordsOf(page->category, name);
    if (records.empty()) {
        // Another copy deleted it, or the file was replaced: the item names nothing now.
        list->Items->Delete(list->ItemIndex());
        list->SetItemIndex(-1);
        return RatesNotRead(name + " is no longer in the data file " + DataFileName + ".");
    }
    const auto found = std::find_if(records.begin(), records.end(),
                                    [](const RateRecord& record) { return record.Complete(); });
    if (found == records.end())
        return RatesNotRead("The record of " + name + " in " + DataFileName + " is incomplete.");
    MgPerKgEdit->SetText(RateFormat::LocalValue(found->mgPerKgLine));
    MgPerMlEdit->SetText(RateFormat::LocalValue(found->mgPerMlLine));
    Dose->SetText("");
    CalculateDose(this);
}

// Empty, not "0": no rates are known, and no calculation runs on them.
void TForm1::EmptyRates() {
    const InitialisingGuard quiet(Initialising);
    MgPerKgEdit->SetText("");
    MgPerMlEdit->SetText("");
    Dose->SetText("");
    Dose->SetHint("");
}

void TForm1::RatesNotRead(const std::string& why) {
    EmptyRates();
    ShowMessage(why);
}

void TForm1::ReloadDrugLists() {
    std::string selected[RateFormat::CategoryCount];
    for (size_t row = 0; row < RateFormat::CategoryCount; ++row) {
        TListBox* list = DrugPages[row].list;
        if (list->ItemIndex() >= 0)
            selected[row] = list->Items->Strings(list->ItemIndex());
        list->Items->Clear();
    }
    LoadDrugLists();
    for (size_t row = 0; row < RateFormat::CategoryCount; ++row) {
        TListBox* list = DrugPages[row].list;
        if (selected[row].empty())
            continue;
        for (int i = 0; i < list->Items->Count(); ++i) {
            if (list->Items->Strings(i) == selected[row]) {
                list->SetItemIndex(i);
                break;
            }
        }
    }
    FollowDoseRanges();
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
    for (const DrugPage& page : DrugPages)
        page.list->SetItemIndex(-1);
    ReloadDrugLists();
    // The rates shown were of a drug of the other file.
    EmptyRates();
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
