#include "mainform/Mainform.h"

#include "mainform/records.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

namespace {

// How long a change waits for another running copy to finish its own.
constexpr int LockWaitMs = 5000;

std::string InUse(const std::string& path) {
    return "the data file " + path + " is in use by another copy of Pellarin; try again";
}

} // namespace

void TForm1::AddToListButtonClick(TObject* Sender) {
    const std::string name = Trim(NewDrug->Text());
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
    if (!DataFile.Open(DataFileName, "rt"))
        return false;
    const std::string& header = ActiveHeader();
    std::string headerLine;
    while (DataFile.ReadLine(headerLine, LineLimit)) {
        std::string nameLine, mgPerKgLine, mgPerMlLine;
        DataFile.ReadLine(nameLine, LineLimit);
        DataFile.ReadLine(mgPerKgLine, LineLimit);
        DataFile.ReadLine(mgPerMlLine, LineLimit);
        if (headerLine != header || !NameLineMatches(nameLine, name))
            continue;
        const std::string question = "Found " + name + "\n" + " in " + headerLine + " list!\n" +
                                     "Mg. per Kg.\n" + mgPerKgLine + "Concentration:\n" +
                                     mgPerMlLine + "Overwrite?";
        if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) != mrOk)
            return false;
    }
    return true;
}

void TForm1::AddNewDrugToList() {
    const std::string name = Trim(NewDrug->Text());
    if (name.size() > LongestName) {
        ShowMessage("This drug name is too long to be stored: a name may have at most " +
                    IntToStr(LongestName) + " characters.");
        return;
    }
    if (!ConfirmNewDrug(name))
        return;

    const std::string& header = ActiveHeader();
    FileLock lock(DataFileName);
    if (!lock.TryLock(LockWaitMs)) {
        ShowMessage("The drug was not stored: " + InUse(DataFileName) + ".");
        return;
    }

    TextFile DataFile;
    if (!DataFile.Open(DataFileName, "rt+")) {
        ShowMessage("AddNewDrugToList 1: File not opened.");
    } else {
        // The overwrite scan reads a little more per line than the other scans.
        constexpr size_t OverwriteLimit = 81;
        std::string line;
        while (DataFile.ReadLine(line, OverwriteLimit)) {
            if (line != header)
                continue;
            if (!DataFile.ReadLine(line, OverwriteLimit))
                break;
            if (!NameLineMatches(line, name))
                continue;

            const std::string mgPerKg = FormatFloat("##0.###", ReadMgPerKg());
            const std::string mgPerMl = FormatFloat("##0.###", ReadMgPerMl());
            // Only the two value lines change; where the file ends early they are added.
            const size_t start = DataFile.RawPos();
            size_t end = start;
            if (DataFile.ReadLine(line, OverwriteLimit)) {
                end = DataFile.RawPos();
                if (DataFile.ReadLine(line, OverwriteLimit))
                    end = DataFile.RawPos();
            }
            const std::string& raw = DataFile.RawBytes();
            const std::string bytes =
                raw.substr(0, start) + mgPerKg + "\r\n" + mgPerMl + "\r\n" + raw.substr(end);
            DataFile.Close();
            std::string error;
            if (!SafeReplace(DataFileName, bytes, &error))
                ShowMessage("The new values of " + name + " were not stored: " + error + ".");
            return;
        }
        DataFile.Close();
    }

    if (!DataFile.Open(DataFileName, "at+")) {
        ShowMessage("AddNewDrugToList 2: file not opened");
        return;
    }
    const std::string mgPerKg = FormatFloat("##0.###", ReadMgPerKg());
    const std::string mgPerMl = FormatFloat("##0.###", ReadMgPerMl());
    const size_t dataEnd = DataFile.DataEnd();
    if (dataEnd > 0 && DataFile.RawBytes()[dataEnd - 1] != '\n')
        DataFile.Write("\n");
    DataFile.Write(header + name + "\n" + mgPerKg + "\n" + mgPerMl + "\n");
    if (!DataFile.Close()) {
        ShowMessage("The drug " + name + " was not stored: " + DataFile.LastError() + ".");
        return;
    }
    ActiveList()->Items->Add(name);
}

void TForm1::ListMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != TMouseButton::mbRight)
        return;
    TListBox* list = ActiveList();
    list->SetItemIndex(list->ItemAtPos(X, Y));
    if (MessageDlg("Delete this drug?", TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) == mrOk)
        DeleteSelectedDrug();
}

void TForm1::DeleteSelectedDrug() {
    if (!DeleteDrugFromFile())
        return;
    TListBox* list = ActiveList();
    list->Items->Delete(list->ItemIndex());
    Dose->SetText("");
    MgPerKgEdit->SetText("0");
    MgPerMlEdit->SetText("0");
}

bool TForm1::DeleteDrugFromFile() {
    TListBox* list = ActiveList();
    const std::string name = list->Items->Strings(list->ItemIndex());
    const std::string& header = ActiveHeader();
    const auto fail = [&](const std::string& why) {
        ShowMessage("The drug " + name + " could not be deleted: " + why + ".");
        return false;
    };

    if (!FileExists(DataFileName))
        return fail("the data file " + DataFileName + " does not exist");
    if (IsReadOnlyFile(DataFileName))
        return fail("the data file " + DataFileName + " is read-only");
    FileLock lock(DataFileName);
    if (!lock.TryLock(LockWaitMs))
        return fail(InUse(DataFileName));
    TextFile DataFile;
    if (!DataFile.Open(DataFileName, "rt"))
        return fail("the data file " + DataFileName + " cannot be read");

    // Every other record, and a last record cut short, keeps its bytes as they are.
    const std::string& raw = DataFile.RawBytes();
    std::string kept;
    bool removed = false;
    for (;;) {
        const size_t groupStart = DataFile.RawPos();
        std::string headerLine, nameLine, value;
        if (!DataFile.ReadLine(headerLine, LineLimit))
            break;
        const bool complete = DataFile.ReadLine(nameLine, LineLimit) &&
                              DataFile.ReadLine(value, LineLimit) &&
                              DataFile.ReadLine(value, LineLimit);
        if (complete && headerLine == header && NameLineMatches(nameLine, name))
            removed = true;
        else
            kept += raw.substr(groupStart, DataFile.RawPos() - groupStart);
    }
    kept += raw.substr(DataFile.RawPos());
    DataFile.Close();
    if (!removed)
        return true;

    std::string error;
    if (!SafeReplace(DataFileName, kept, &error))
        return fail(error);
    return true;
}
