#pragma once

#include "platform/dialogs.h"
#include "platform/filewatch.h"
#include "platform/forms.h"
#include "platform/richedit.h"

#include "ui_Mainform.h"

class RateFile;

#include <array>
#include <optional>
#include <string>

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
    void PageControlChange(TObject* Sender);
    void KilosEditChange(TObject* Sender);
    void GramsEditChange(TObject* Sender);
    void GetRates(TObject* Sender);
    void ListDblClick(TObject* Sender);
    void ListMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ListKeyDown(TObject* Sender, int& Key, TShiftState Shift);
    void AddToListButtonClick(TObject* Sender);
    void CalculateDose(TObject* Sender);
    void RadioButton1Click(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void RadioButton3Click(TObject* Sender);
    void RadioButton4Click(TObject* Sender);
    void Per500mlEditChange(TObject* Sender);
    void Help1Click(TObject* Sender);
    void DataFile1Click(TObject* Sender);
    void Print1Click(TObject* Sender);

private:
    PublishedMethods Published();

    // Window and start-up
    void InitialiseForm();
    void ResetFields();

    // Page switching
    TListBox* ActiveList() const;
    size_t ActiveCategory() const;
    std::string ActiveHeader() const;
    bool OnPotassiumPage() const;
    void ClearRates();

    // Drug-rate store
    void LocateDataFile();
    void LoadDrugLists();
    // The lists read again from the data file, each keeping its selected drug where it is
    // still there; the typed fields stay as they are.
    void ReloadDrugLists();
    // Tells the user why the selected drug's rates cannot be shown, and empties them.
    void RatesNotRead(const std::string& why);
    // The name as the list holds it, or empty where no drug was named.
    std::string AddNewDrugToList();
    // Asks about each stored record of the name (alike but for case too), which then becomes
    // the stored name; false where the user cancels.
    bool ConfirmNewDrug(RateFile& file, std::string& name);
    void AskToDeleteSelectedDrug();
    void DeleteSelectedDrug();
    bool DeleteDrugFromFile();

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

    // The pages in order: one for each category of drugs, then the Potassium page.
    static constexpr int DrugPageCount = 6;
    static constexpr int PotassiumPage = DrugPageCount;

    // By page: the list of its drugs; the Potassium page has none.
    struct {
        std::array<TListBox*, PotassiumPage + 1> Lists{};
    } Categories;

    int Initialising = 0;
    std::string DataFileName;
    int BagSize = 0;

    std::string LastCategory;
    // Empty when no drug was selected.
    std::string LastDrugName;
    float LastMgPerKg = 0;
    float LastMgPerMl = 0;
    float LastWeight = 0;
    // As Dose showed it; empty until a dose has been worked out.
    std::string LastDoseText;
};

extern TForm1* Form1;
