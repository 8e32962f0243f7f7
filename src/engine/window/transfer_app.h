// The main window frmPrebacivanje without a toolkit: its controls and grid
// columns (a Form), the table catalog XDB, the logs, the progress bars and the
// transfer run. The Qt window binds its widgets to this model; the terminal
// front end fills it from its options and presses the transfer button.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/grid_array.h"
#include "engine/run/catalog_run.h"
#include "engine/run/progress.h"
#include "engine/run/transfer_counts.h"
#include "engine/transfer/transfer_env.h"
#include "i18n/captions.h"
#include "log/log_file.h"
#include "platform/form.h"
#include "platform/host.h"
#include "startup/startup_params.h"

namespace prb {

struct ProgramSettings;

// How the last press of the transfer button ended.
enum class RunOutcome {
    NotRun,     // no run yet
    Succeeded,  // every catalog row handled
    Failed,     // a table failed or an error stopped the run (tables before it stay transferred)
    Stopped,    // a check stopped the run before anything was written; in a run mode
                // the host's INI gets "Error" as for a failure
    Discarded,  // settings mode: the button discarded the settings
    Accepted,   // settings mode: the accept button wrote the settings file
};

const char* runOutcomeName(RunOutcome outcome);

// What happened to one ticked catalog row in the last run.
struct TableRunResult {
    int row = 0;
    std::string table;
    enum class State { Transferred, Failed, NotReached } state = State::NotReached;
    TableCounts counts;  // of the row and the tables it pulled in; rolled back when Failed
    // A transferred table that one database or both lack is passed over
    // without a word; the summary says so.
    MissingTable missing = MissingTable::None;
    // How the row's table (and each table its entry brought) was written,
    // and why: "tblX: one statement (every row by one upsert)".
    std::vector<std::string> paths;
};

class TransferApp {
public:
    TransferApp(Host& host, StartupParams& params, std::filesystem::path programDir, const ProgramSettings& settings);
    ~TransferApp();
    TransferApp(const TransferApp&) = delete;
    TransferApp& operator=(const TransferApp&) = delete;

    // The load sequence: start-up parameters, grid columns, captions, the
    // boxes' defaults, the catalog and the layout.
    void Form_Load();
    // At the first activation in a run mode: the database texts of the
    // start-up parameters, the catalog reset, the automation, then either
    // settings editing or the unattended run and the exit. When the
    // automation fails the failure is shown and reported to the host, and an
    // unattended run ends without transferring.
    void Form_Activate();

    // The automation of the run mode: the tblZasDwn scripts of type CIJ_1 or
    // CIJ_2 from the host's main database and then the source database, or
    // the settings modes' Prebacivanje_Init.txt. runAutomation replaces it
    // when set.
    void applyRunModeActions();

    // Ctrl+S (key code 83, shift state 2 exactly) saves the window's boxes
    // into the program folder's Dovazez.ini and clears the key code.
    void Form_KeyDown(std::int16_t& keyCode, std::int16_t shift);

    // Settings mode ("Prihvati"): writes the changes since the snapshot to
    // Prebacivanje_Save.txt and unloads. Otherwise: applies a settings file
    // the user chooses.
    void cmdUcitaj_Click();

    // Normalises the price factor: a factor (conv::parsePriceFactor) gets
    // three decimals and grouped thousands in the system's format; anything
    // else, zero and signs included, becomes the value one.
    void txtFaktor_Validate();
    // The line naming the price factor a run applies, in the run's language:
    // "Faktor cijene: 1,050", or the text in quotes and that it is no number
    // (a material table then fails). The transfer log and the terminal's
    // summary show it.
    std::string priceFactorLine() const;

    // The transfer button: opens the logs, runs SubPrebaciPodatke, closes the
    // logs; in a settings mode it discards the settings and unloads.
    void cmdPrebaci_Click();
    void cmdIzlaz_Click();
    // The language button: the other language's captions; the settings modes
    // keep their accept and discard captions.
    void cmdJezik_Click();
    // The run's language (kLanguageCroatian or kLanguageEnglish): captions
    // and every message follow it, as after the language button.
    void setLanguage(std::int32_t language);

    // The transfer run (logs must be handled by the caller, as the button does):
    // both databases opened and the user checked, then every catalog row in
    // its turn, a ticked one in its own transaction (catalog_run.h).
    void SubPrebaciPodatke();

    // Lays the window out by TipForme.
    void SubRasporediFormu();

    Form& form() { return form_; }
    const Form& form() const { return form_; }
    XArray& XDB() { return XDB_; }
    const XArray& XDB() const { return XDB_; }
    Progress& progress() { return progress_; }
    StartupParams& params() { return params_; }
    Host& host() { return host_; }
    const std::filesystem::path& programDir() const { return programDir_; }
    TransferredList& PrebaceneTablice() { return PrebaceneTablice_; }
    clsLogFile* errorLog() { return errorLog_.get(); }
    clsLogFile* runLog() { return runLog_.get(); }
    // The language button's object (its click: P_CmdJezik_Click).
    clsPrijevod& prijevod() { return prijevod_; }

    RunOutcome lastOutcome() const { return outcome_; }
    const std::vector<TableRunResult>& lastTables() const { return tables_; }
    // The last run was a dry run (the check box chkProbniPrijenos when the
    // button was pressed): every table rolled back, the host's INI untouched.
    bool lastRunWasDryRun() const { return dryRun_; }
    // Every row looked up and written on its own (besides the settings' RedPoRed).
    void setRowByRow(bool on) { rowByRow_ = on; }
    // The catalog row whose table is being transferred, -1 outside a run.
    int runningRow() const { return runningRow_; }
    bool unloaded() const { return unloaded_; }
    // The first activation's automation stopped with an error.
    bool automationFailed() const { return automationFailed_; }

    // Commits a pending grid edit into XDB (SubZavrsiUredjivanje); the Qt
    // window sets it, the model has no cell editor of its own.
    std::function<void()> commitPendingEdit;
    // Replaces applyRunModeActions at the first activation, after the
    // catalog reset (a front end may call applyRunModeActions itself and add
    // its own changes).
    std::function<void(TransferApp&)> runAutomation;

    // The value one as the price factor box shows it in the system's format.
    static std::string defaultFactorText();

    // The settings modes' files in the program folder.
    static constexpr const char* kInitFileName = "Prebacivanje_Init.txt";
    static constexpr const char* kSaveFileName = "Prebacivanje_Save.txt";

private:
    void createControls();
    // "Prihvati"/"Odbaci" (or "Accept"/"Discard") in a settings mode.
    void showSettingsCaptions();
    // A message box over the current state of the window.
    void message(const std::string& text);
    void setBusy(bool busy);

    // The pieces of SubPrebaciPodatke.
    struct RunConnections;
    bool openDatabases(RunConnections& cn, const std::string& sourceText, const std::string& destinationText);
    std::vector<int> listTickedRows();
    bool transferCatalog(RunConnections& cn);
    void failRun(RunConnections& cn, const std::string& description);
    void stopRun(RunConnections& cn, const std::string& text);

    Host& host_;
    StartupParams& params_;
    std::filesystem::path programDir_;
    const ProgramSettings& settings_;

    Form form_;
    XArray XDB_;
    Progress progress_;
    clsPrijevod prijevod_;
    std::unique_ptr<clsLogFile> errorLog_;
    std::unique_ptr<clsLogFile> runLog_;
    TransferredList PrebaceneTablice_;

    bool firstActivation_ = false;
    bool unloaded_ = false;
    bool automationFailed_ = false;
    bool dryRun_ = false;
    bool rowByRow_ = false;
    void reportFailureToHost();
    // "Error" = the run mode into the host's INI; when the INI cannot take
    // it, said on standard error and in the error log.
    void writeErrorForHost();
    // What a person is told of an error: the program's own description, or
    // for a library's exception a sentence, its text kept in the error log.
    std::string describeForPerson(const std::exception& e);
    // Lines into the run's error log, or outside a run into one of their own.
    void writeErrorLogLines(const std::vector<std::string>& lines);
    void showDryRunCaption();
    RunOutcome outcome_ = RunOutcome::NotRun;
    std::vector<TableRunResult> tables_;
    int runningRow_ = -1;
};

}  // namespace prb
