// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drugs/dosereport.h"
#include "platform/dialogs.h"
#include "platform/filewatch.h"
#include "platform/forms.h"
#include "platform/richedit.h"

#include "ui_Mainform.h"

class RateFile;
struct DoseRange;
struct RateRecord;

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TForm1 : public TForm, public Ui::Form1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner);
    ~TForm1() override;

    TOpenDialog* const OpenDialog;
    TPrintDialog* const PrintDialog1;
    // Another copy may change the data file while this one runs.
    TFileWatch* const DataFileWatch;

    // Published handlers, bound by name from the form definition.
    void PageControlChange(TObject* sender);
    void KilosEditChange(TObject* sender);
    void GramsEditChange(TObject* sender);
    void GetRates(TObject* sender);
    void ListDblClick(TObject* sender);
    void ListMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ListKeyDown(TObject* sender, int& key, TShiftState shift);
    void AddToListButtonClick(TObject* sender);
    void CalculateDose(TObject* sender);
    void RadioButton1Click(TObject* sender);
    void RadioButton2Click(TObject* sender);
    void RadioButton3Click(TObject* sender);
    void RadioButton4Click(TObject* sender);
    void Per500mlEditChange(TObject* sender);
    void Help1Click(TObject* sender);
    void DataFile1Click(TObject* sender);
    void Print1Click(TObject* sender);
    void SpeciesBoxChange(TObject* sender);
    void ShowDoseButtonClick(TObject* sender);
    void FindEditChange(TObject* sender);
    void DoseRanges1Click(TObject* sender);

private:
    PublishedMethods Published();

    // Window and start-up
    void InitialiseForm();
    void ResetFields();

    // The pages in order: one for each category of drugs, then the Potassium page.
    static constexpr size_t DrugPageCount = 6;
    // A page of one category of drugs: its list, and the header word and number its records
    // carry in the data file.
    struct DrugPage {
        TListBox* list = nullptr;
        std::string_view header;
        size_t category = 0;
    };

    // Page switching
    // The drug page in front; none on the Potassium page.
    std::optional<DrugPage> ActiveDrugPage() const;
    void ClearRates();

    // Drug-rate store
    void LocateDataFile();
    void LoadDrugLists();
    // The lists read again from the data file, each keeping its selected drug where it is
    // still there; the typed fields stay as they are.
    void ReloadDrugLists();
    // Tells the user why the selected drug's rates cannot be shown, and empties them.
    void RatesNotRead(const std::string& why);
    void EmptyRates();
    // The name as the list holds it, or empty where no drug was named.
    std::string AddNewDrugToList(const DrugPage& page);
    // Asks about each stored record of the name (alike but for case too), which then becomes
    // the stored name; false where the user cancels.
    bool ConfirmNewDrug(const DrugPage& page, RateFile& file, std::string& name);
    void AskToDeleteSelectedDrug(const DrugPage& page);
    void DeleteSelectedDrug(const DrugPage& page);
    bool DeleteDrugFromFile(const DrugPage& page);

    // Calculations
    float ReadMgPerKg();
    float ReadMgPerMl();
    float ReadKilos();
    float ReadGrams();
    float ReadPer500ml();
    // The weight in kg from its two fields; none where either is negative.
    std::optional<float> ReadWeight();
    void CalculateDripRate(float weight);
    void SelectBand(int mmol, int ml);
    void ShowSolution();

    // Dose ranges: the file beside the data file, followed on disk, and what the window made of
    // it (mainform/ranges.h).
    struct DoseRangeState;
    // Reads the ranges file beside the data file where it is another than the one read, and
    // shows every list filtered and the selected drug's range again.
    void FollowDoseRanges();
    void ReadDoseRanges();
    // The ranges read again after they changed, and the dose shown checked against them.
    void DoseRangesChanged();
    // The selected drug's row for the species chosen, shown under the rates; none where it has
    // none, or no drug page is in front.
    const DoseRange* ShowDrugRange();
    std::string ChosenSpecies() const;
    // No dose is checked yet: no warning, nothing to show past a limit.
    void ForgetDoseRange();
    // Checks a worked-out dose against the range of its drug; false where it must not be
    // shown, Dose then empty and the warning saying why.
    bool DoseAllowed(bool worked, float mgPerKg, float mgPerMl, float weight);
    // Adds the new values, and a new value ten times the stored one or a tenth of it, to the
    // question whether to overwrite a record; the button Return presses.
    TMsgDlgBtn CheckNewRates(std::string& question, const RateRecord& record);
    // Asks before a new drug whose mg/kg is outside its ranges is stored.
    bool NewDrugInRange(const DrugPage& page, const std::string& name);
    // The report's lines of the range of the last dose, after asking where it was outside it;
    // none where the user does not print.
    std::optional<std::vector<std::string>> RangeLinesToPrint();

    // In page order, as the data file numbers the categories.
    std::array<DrugPage, DrugPageCount> DrugPages{};

    // Initialising for as long as it lives; nested guards leave it as they found it.
    class InitialisingGuard {
    public:
        explicit InitialisingGuard(bool& initialising) : flag(initialising), was(initialising) {
            flag = true;
        }
        ~InitialisingGuard() { flag = was; }
        InitialisingGuard(const InitialisingGuard&) = delete;
        InitialisingGuard& operator=(const InitialisingGuard&) = delete;

    private:
        bool& flag;
        bool was;
    };
    // Set while the form writes fields itself, so that no calculation runs on them.
    bool Initialising = false;
    std::string DataFileName;
    int BagSize = 0;

    // None until a dose has been worked out.
    std::optional<DoseReport> LastDose;
    std::unique_ptr<DoseRangeState> doseRanges;
};

extern TForm1* Form1;
