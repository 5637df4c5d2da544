#include "mainform/Mainform.h"

#include "mainform/records.h"
#include "platform/registry.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

#include <string_view>
#include <vector>

namespace {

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
    if (settingUsable && CanReadAndWrite(DataFileName))
        return;
    // A first start has no path to speak of.
    if (settingUsable && DataFileName != "fail")
        ShowMessage("The data file " + DataFileName + " " + WhyNotUsable(DataFileName) +
                    ". Choose another file or Cancel.");

    OpenDialog->Filter = "DoseRate files (*.dat)|*.dat";
    OpenDialog->DefaultExt = "dat";
    OpenDialog->Title = "Create a data file for dose rates";
    OpenDialog->Options |= ofCreatePrompt | ofNoTestFileCreate;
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
    Names names[DrugPageCount];
    {
        TextFile DataFile;
        if (!DataFile.Open(DataFileName, "rt"))
            return;
        std::string line, name;
        const auto scan = [&] {
            while (DataFile.ReadLine(line, LineLimit)) {
                for (int row = 0; row < DrugPageCount; ++row) {
                    if (line != Categories.Headers[row])
                        continue;
                    if (!DataFile.ReadLine(name, LineLimit))
                        return;
                    names[row].bytes += Trimmed(name);
                    names[row].ends.push_back(names[row].bytes.size());
                    DataFile.ReadLine(line, LineLimit);
                    DataFile.ReadLine(line, LineLimit);
                    break;
                }
            }
        };
        scan();
    }
    ReleaseReadRoom();
    // The file's bytes are gone by now, and each list's names go once it holds them.
    for (int row = 0; row < DrugPageCount; ++row) {
        std::vector<std::string_view> views;
        views.reserve(names[row].ends.size());
        size_t start = 0;
        for (const size_t end : names[row].ends) {
            views.emplace_back(names[row].bytes.data() + start, end - start);
            start = end;
        }
        Categories.Lists[row]->Items->AddStrings(views);
        names[row] = {};
    }
}

void TForm1::GetRates(TObject*) {
    TListBox* list = ActiveList();
    const std::string name = list->Items->Strings(list->ItemIndex());
    const std::string& header = ActiveHeader();

    // Reading is all a look-up does, so a read-only data file still shows its values.
    TextFile DataFile;
    if (DataFile.Open(DataFileName, "rt") && FindRecord(DataFile, header, name, LineLimit)) {
        std::string line;
        if (DataFile.ReadLine(line, LineLimit)) {
            MgPerKgEdit->SetText(Trim(line));
            if (DataFile.ReadLine(line, LineLimit))
                MgPerMlEdit->SetText(Trim(line));
        }
    }
    Dose->SetText("");
    CalculateDose(this);
}

void TForm1::ListDblClick(TObject*) {
    ActiveList()->SetItemIndex(-1);
    ClearRates();
}
