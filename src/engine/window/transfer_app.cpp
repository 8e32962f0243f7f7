#include "engine/window/transfer_app.h"

#include <exception>
#include <utility>

#include "db/connections.h"
#include "db/sql_trace.h"
#include "db/sql_helpers.h"
#include "db/values.h"
#include "engine/run/catalog.h"
#include "engine/run/dry_run.h"
#include "engine/window/controls.h"
#include "engine/window/grid_setup.h"
#include "engine/transfer/identifiers.h"
#include "engine/transfer/table_transfer.h"
#include "engine/transfer/transfer_env.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_text.h"
#include "platform/value_convert.h"
#include "startup/actions.h"
#include "startup/form_settings.h"
#include "startup/ini.h"

#include <filesystem>
#include <vector>

namespace prb {

namespace {

// A database text names a database when it names a server database (it holds ";") or a file.
bool namesDatabase(const std::string& text) { return text.find(';') != std::string::npos || FileExists(text); }

// The fields of a server database text, blanks trimmed and ASCII letters folded.
std::vector<std::string> serverFields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = text.find(';', start);
        std::string field = text.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
        const auto first = field.find_first_not_of(" \t");
        field = first == std::string::npos ? std::string() : field.substr(first, field.find_last_not_of(" \t") - first + 1);
        for (char& c : field)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        fields.push_back(field);
        if (semicolon == std::string::npos || fields.size() == 3) return fields;
        start = semicolon + 1;
    }
}

// The embedded file database's own check of its pages and indexes; a check
// that cannot even run counts as a failed one.
bool fileDatabaseIntact(db::Connection& cn) {
    try {
        auto rs = cn.openRecordset("PRAGMA quick_check", db::CursorType::ForwardOnly, db::LockType::ReadOnly, {});
        const bool ok = !rs->eof() && FunUTekst(rs->value(0)) == "ok";
        rs->close();
        return ok;
    } catch (const std::exception&) {
        return false;
    }
}

// Source and destination are the same database: the same file under any name
// (a link, another spelling of the path), or the same server and database.
// Such a run would read what it writes and wait on its own lock.
bool sameDatabase(const std::string& source, const std::string& destination) {
    const bool sourceServer = source.find(';') != std::string::npos;
    const bool destinationServer = destination.find(';') != std::string::npos;
    if (sourceServer != destinationServer) return false;
    if (sourceServer) {
        const auto a = serverFields(source);
        const auto b = serverFields(destination);
        return a.size() == 3 && b.size() == 3 && a[1] == b[1] && a[2] == b[2];
    }
    std::error_code ec;
    return std::filesystem::equivalent(source, destination, ec) && !ec;
}

}  // namespace

const char* runOutcomeName(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::NotRun: return "not run";
        case RunOutcome::Succeeded: return "succeeded";
        case RunOutcome::Failed: return "failed";
        case RunOutcome::Stopped: return "stopped";
        case RunOutcome::Discarded: return "discarded";
        case RunOutcome::Accepted: return "accepted";
    }
    return "?";
}

TransferApp::TransferApp(Host& host, StartupParams& params, std::filesystem::path programDir,
                         const ProgramSettings& settings)
    : host_(host),
      params_(params),
      programDir_(std::move(programDir)),
      settings_(settings),
      form_(controls::kWindow),
      XDB_(0, kCatalogColumns),
      progress_(host, &form_) {
    setHostCodePage(settings_.hostCodePage);
    createControls();
}

TransferApp::~TransferApp() = default;

std::string TransferApp::defaultFactorText() { return conv::formatFixed3Grouped(1.0); }

void TransferApp::createControls() {
    form_.caption = "Prebacivanje podataka";
    struct ControlDef {
        const char* name;
        ControlKind kind;
        const char* caption;
    };
    // Collection order, as scripts and settings files walk the controls.
    static const ControlDef defs[] = {
        {controls::kSourceDatabaseLabel, ControlKind::Label, "Polazna baza"},
        {controls::kSourceDatabase, ControlKind::TextBox, ""},
        {controls::kSourceDatabaseButton, ControlKind::CommandButton, "..."},
        {controls::kDestinationDatabaseLabel, ControlKind::Label, "Odredisna baza"},
        {controls::kDestinationDatabase, ControlKind::TextBox, ""},
        {controls::kDestinationDatabaseButton, ControlKind::CommandButton, "..."},
        {controls::kPartnerLabel, ControlKind::Label, "Dobavljac"},
        {controls::kPartner, ControlKind::TextBox, ""},
        {controls::kPartnerButton, ControlKind::CommandButton, "..."},
        {controls::kUserLabel, ControlKind::Label, "Korisnik"},
        {controls::kUser, ControlKind::TextBox, ""},
        {controls::kUserButton, ControlKind::CommandButton, "..."},
        {controls::kPriceFactorLabel, ControlKind::Label, "Faktor cijene"},
        {controls::kPriceFactor, ControlKind::TextBox, ""},
        {controls::kWriteRunLog, ControlKind::CheckBox, "generiraj datoteku prebacivanja podataka"},
        {controls::kComponentMaterials, ControlKind::CheckBox,
         "prebaci materijale u boji povezane s komponentama u boji"},
        {controls::kMaterialVersion, ControlKind::CheckBox, "azuriranje verzije materijala za zastupnike"},
        {controls::kLoadButton, ControlKind::CommandButton, "Ucitaj"},
        {controls::kTransferButton, ControlKind::CommandButton, "Prebaci"},
        {controls::kExitButton, ControlKind::CommandButton, "Izlaz"},
        {controls::kLanguageButton, ControlKind::CommandButton, "HR"},
        {controls::kOverallBar, ControlKind::ProgressBar, ""},
        {controls::kTableBar, ControlKind::ProgressBar, ""},
        {controls::kBoxesPanel, ControlKind::Panel, ""},
        {controls::kCatalogPanel, ControlKind::Panel, ""},
        // Last, so that the controls before it keep their places in scripts and settings files.
        {controls::kDryRun, ControlKind::CheckBox, "probni prijenos"},
    };
    for (const auto& s : defs) form_.add(s.name, s.kind).caption = s.caption;

    auto place = [this](const char* name, int left, int top, int width, int height) {
        Control& c = form_.at(name);
        c.left = left;
        c.top = top;
        c.width = width;
        c.height = height;
    };
    // The standard arrangement, in twips.
    place(controls::kBoxesPanel, 75, 75, 10515, 1965);
    place(controls::kOverallBar, 10650, 75, 330, 1980);
    place(controls::kTableBar, 11025, 75, 330, 1980);
    place(controls::kLoadButton, 11400, 600, 840, 315);
    place(controls::kTransferButton, 11400, 975, 840, 315);
    place(controls::kExitButton, 11400, 1725, 840, 315);
    place(controls::kLanguageButton, 11850, 75, 390, 315);
    place(controls::kCatalogPanel, 75, 2100, 12165, 8200);
}

void TransferApp::setBusy(bool busy) {
    form_.mousePointer = static_cast<int>(busy ? MousePointer::Hourglass : MousePointer::Default);
    host_.setMousePointer(busy ? MousePointer::Hourglass : MousePointer::Default);
}

void TransferApp::Form_Load() {
    firstActivation_ = true;
    unloaded_ = false;
    automationFailed_ = false;
    SubUcitajParametre(params_, programDir_, host_, settings_);
    setUpCatalogGrid(form_);
    // Captions: the data-transfer window's set (1), in the language of the
    // settings, Croatian when they name none.
    prijevod_.Init(1, settings_.language == "EN" ? kLanguageEnglish : kLanguageCroatian, form_,
                   controls::kLanguageButton);
    SubUcitajPrijevode(captionStore());
    SubPrevediFormu(captionStore(), form_);
    showDryRunCaption();

    form_.setText(controls::kSourceDatabase, (programDir_ / "Data" / "Korisnik-TRANS.mdb").string());
    form_.setText(controls::kDestinationDatabase, (programDir_ / "Data" / "Korisnik.mdb").string());
    // The value one in the system's own format: "1,000" would read as one
    // thousand where the decimal separator is a point.
    form_.setText(controls::kPriceFactor, defaultFactorText());
    form_.setText(controls::kPartner, "0");
    form_.setText(controls::kUser, "0");

    buildCatalog(XDB_, params_.Podtip, form_.text(controls::kUser));
    // The dry run is a person's question: no saved or scripted state carries
    // it, and a run or settings mode, which no person drives, does not show it.
    Control& dryRun = form_.at(controls::kDryRun);
    dryRun.scripted = false;
    dryRun.value = 0;
    dryRun.visible = params_.Podtip.empty();
    SubRasporediFormu();
}

void TransferApp::SubRasporediFormu() {
    if (params_.TipForme == "P") {
        for (const char* name : {controls::kBoxesPanel, controls::kCatalogPanel, controls::kLoadButton,
                                 controls::kTransferButton, controls::kExitButton})
            form_.at(name).visible = false;
        Control& flood = form_.at(controls::kOverallBar);
        flood.left = 75, flood.top = 75, flood.width = 5055, flood.height = 330;
        Control& flood2 = form_.at(controls::kTableBar);
        flood2.left = 75, flood2.top = 450, flood2.width = 5055, flood2.height = 330;
        form_.left = 0, form_.top = 0, form_.width = 5310;
        form_.height = flood2.top + flood2.height + 570;
    } else {
        Control& grid = form_.at(controls::kCatalogPanel);
        grid.width = 12165;
        grid.height = 8200;
        form_.left = 0, form_.top = 0, form_.width = 12435;
        form_.height = grid.height + form_.at(controls::kBoxesPanel).height + 725;
    }
}

void TransferApp::Form_Activate() {
    if (!firstActivation_) return;
    firstActivation_ = false;
    if (params_.Podtip.empty()) return;

    const bool settingsMode = FunPostavke(params_);
    try {
        form_.setText(controls::kSourceDatabase, databaseTextFor(params_.HostRoot, params_.BazaIz));
        form_.setText(controls::kDestinationDatabase, databaseTextFor(params_.HostRoot, params_.BazaU));
        SubPostaviKolone(XDB_, form_.gridColumns, params_, host_, "Delete,Where,Fields,Types,Values,FieldsNo,WhereDel",
                         {Value(false), Value(""), Value(""), Value(""), Value(""), Value(""), Value("")});
        if (runAutomation)
            runAutomation(*this);
        else
            applyRunModeActions();
    } catch (const std::exception& e) {
        automationFailed_ = true;
        // A catalog half prepared by its scripts must not be transferred: the
        // failure is shown and reported like a failed run.
        message(failureMessage("Form_Activate", describeForPerson(e)));
        writeErrorForHost();
        if (!settingsMode) {
            outcome_ = RunOutcome::Failed;
            cmdIzlaz_Click();
            return;
        }
    }

    if (settingsMode) {
        // The host's databases are fixed here, so their "..." buttons go too.
        for (const char* name : {controls::kSourceDatabase, controls::kSourceDatabaseButton,
                                 controls::kDestinationDatabase, controls::kDestinationDatabaseButton})
            form_.at(name).enabled = false;
        showSettingsCaptions();
        form_.at(controls::kExitButton).visible = false;
        return;
    }
    host_.refreshWindow();
    SubCekaj(0.5, host_);
    cmdPrebaci_Click();
    host_.refreshWindow();
    SubCekaj(0.5, host_);
    cmdIzlaz_Click();
}

void TransferApp::message(const std::string& text) {
    host_.refreshWindow();
    host_.showMessage(text, kAppTitle, MsgIcon::None);
}

void TransferApp::applyRunModeActions() {
    const std::string& mode = params_.Podtip;
    const char* tip = mode == kPrijeOkova ? "CIJ_1" : mode == kPoslijeOkova ? "CIJ_2" : nullptr;
    if (tip) {
        SubAkcijeIzBaze(form_, XDB_, form_.gridColumns, params_, host_, params_.HostDb.get(), tip);
        SubAkcijeIzBaze(form_, XDB_, form_.gridColumns, params_, host_, params_.SourceDb.get(), tip);
    } else if (mode == "Postavke CIJ_1" || mode == "Postavke CIJ_2") {
        // Without an action file to build on, the loaded state is the base:
        // accepting then writes the person's changes, not a bare line break.
        if (!SubAkcijeIzDatoteke(form_, XDB_, form_.gridColumns, params_, host_, programDir_ / kInitFileName))
            SubSpremiStanje(form_, XDB_, params_);
    } else if (FunPostavke(params_)) {
        // "Postavke OKO" has no action file; its controls' changes are saved.
        SubSpremiStanje(form_, XDB_, params_);
    }
}

void TransferApp::showSettingsCaptions() {
    if (!FunPostavke(params_)) return;
    const bool english = captionStore().language == kLanguageEnglish;
    form_.at(controls::kLoadButton).caption = english ? "Accept" : "Prihvati";
    form_.at(controls::kTransferButton).caption = english ? "Discard" : "Odbaci";
}

// The dry-run box is not one of the caption store's entries; it follows the language all the same.
void TransferApp::showDryRunCaption() {
    form_.at(controls::kDryRun).caption = captionStore().language == kLanguageEnglish ? "dry run" : "probni prijenos";
}

void TransferApp::cmdJezik_Click() {
    prijevod_.P_CmdJezik_Click();
    showDryRunCaption();
    // The settings modes keep their accept and discard buttons in either language.
    if (!firstActivation_) showSettingsCaptions();
}

void TransferApp::setLanguage(std::int32_t language) {
    if (captionStore().language != language) cmdJezik_Click();
}

void TransferApp::Form_KeyDown(std::int16_t& keyCode, std::int16_t shift) {
    if (keyCode != 83 || shift != 2) return;
    keyCode = 0;
    try {
        SubSpremiPostavkeForme(form_, programDir_, host_);
    } catch (const std::exception& e) {
        host_.showMessage(failureMessage("Form_KeyDown", e), kAppTitle, MsgIcon::None);
    }
}

void TransferApp::cmdUcitaj_Click() {
    try {
        if (commitPendingEdit) commitPendingEdit();
        if (FunPostavke(params_) && automationFailed_) {
            // The settings file was not applied whole: accepting would replace
            // the save file with less than the person saw.
            outcome_ = RunOutcome::Failed;
            message(inRunLanguage(
                "Postavke nisu spremljene: datoteka " + (programDir_ / kInitFileName).string() +
                    " nije se mogla pročitati, pa bi spremanje zamijenilo " + (programDir_ / kSaveFileName).string() +
                    " manjim postavkama. Odbacite, omogućite čitanje datoteke i pokrenite postavke ponovo.",
                "The settings were not saved: " + (programDir_ / kInitFileName).string() +
                    " could not be read, so saving would replace " + (programDir_ / kSaveFileName).string() +
                    " with less. Discard, make the file readable and open the settings again."));
            return;
        }
        if (FunPostavke(params_)) {
            const std::filesystem::path saveFile = programDir_ / kSaveFileName;
            const SavedActions preview = SubSpremiAkcije(form_, XDB_, form_.gridColumns, params_, saveFile, false);
            if (!preview.unkeyedChanges.empty()) {
                // The fittings modes name no catalog row in a script line: the
                // person hears it before anything is written, and may go back.
                std::string text = inRunLanguage("Promjene tablica se u ovom načinu rada ne spremaju:",
                                                 "Changes of the tables are not kept in this mode:");
                for (const std::string& change : preview.unkeyedChanges) text += kCrLf + change;
                text += std::string(kCrLf) + kCrLf +
                        inRunLanguage("Spremiti ostale postavke bez njih, ili se vratiti u prozor?",
                                      "Save the other settings without them, or go back to the window?");
                host_.refreshWindow();
                if (!host_.askGoOn(text, kAppTitle, inRunLanguage("Spremi", "Save"),
                                   inRunLanguage("Natrag", "Back")))
                    return;
            }
            SubSpremiAkcije(form_, XDB_, form_.gridColumns, params_, saveFile);
            outcome_ = RunOutcome::Accepted;
            cmdIzlaz_Click();
            return;
        }
        SubUcitajPostavkeForme(form_, XDB_, form_.gridColumns, params_, host_, programDir_, "Postavke CIJ_1");
    } catch (const UnwritableSetting& e) {
        // Nothing was written; the window stays open so the value can be mended.
        outcome_ = RunOutcome::Failed;
        message(e.description());
    } catch (const std::exception& e) {
        // A settings file that cannot be written keeps the window open, so
        // the edits are not lost with it.
        if (FunPostavke(params_)) outcome_ = RunOutcome::Failed;
        host_.showMessage(failureMessage("cmdUcitaj_Click", describeForPerson(e)), kAppTitle, MsgIcon::None);
    }
}

void TransferApp::txtFaktor_Validate() {
    const std::string& text = form_.text(controls::kPriceFactor);
    const auto number = conv::parsePriceFactor(text);
    form_.setText(controls::kPriceFactor, number ? conv::formatFixed3Grouped(*number) : defaultFactorText());
}

std::string TransferApp::priceFactorLine() const {
    const std::string& text = form_.text(controls::kPriceFactor);
    if (const auto factor = conv::parsePriceFactor(text))
        return inRunLanguage("Faktor cijene: ", "Price factor: ") + conv::formatFixed3Grouped(*factor);
    return inRunLanguage("Faktor cijene: \"" + text + "\" nije broj; cijene se ne prepisuju",
                         "Price factor: \"" + text + "\" is no number; no price is written");
}

void TransferApp::cmdIzlaz_Click() { unloaded_ = true; }

void TransferApp::cmdPrebaci_Click() {
    if (FunPostavke(params_)) {
        // "Odbaci": leave without saving anything.
        outcome_ = RunOutcome::Discarded;
        cmdIzlaz_Click();
        return;
    }
    // Read once: the window stays live during a run.
    dryRun_ = form_.value(controls::kDryRun) == 1;
    try {
        if (!errorLog_) errorLog_ = std::make_unique<clsLogFile>(programDir_, host_);
        errorLog_->Init("KLOP_ErrLog");
        errorLog_->LFOpen();
        if (form_.value(controls::kWriteRunLog) == 1) {
            if (!runLog_) runLog_ = std::make_unique<clsLogFile>(programDir_, host_);
            runLog_->Init("KLOP_Log");
            runLog_->LFOpen();
            if (dryRun_) runLog_->LFWrite(kDryRunLogHeading);
            runLog_->LFWrite(priceFactorLine());
        }
    } catch (const std::exception& e) {
        // A log that cannot be created (read-only folder, full disk) stops the
        // run before anything is opened, with the reason, instead of ending the program.
        outcome_ = RunOutcome::Failed;
        if (errorLog_ && errorLog_->isOpen()) errorLog_->LFClose();
        reportFailureToHost();
        message(failureMessage("cmdPrebaci_Click", describeForPerson(e)));
        return;
    }

    SubPrebaciPodatke();

    // The run log is closed whenever it is open, also when chkFile was
    // unticked during the run, so no file is left open. Each log is closed on
    // its own: a run log that cannot be written out must not keep the error
    // log open.
    for (clsLogFile* log : {runLog_.get(), errorLog_.get()}) {
        try {
            if (log && log->isOpen()) log->LFClose();
        } catch (const std::exception& e) {
            host_.showMessage(failureMessage("cmdPrebaci_Click", describeForPerson(e)), kAppTitle, MsgIcon::None);
        }
    }
}

// ---- the transfer run ----

// The two databases of a run and the counting wrappers the run talks through
// (the summary's row counts); the wrappers go before the connections they wrap.
struct TransferApp::RunConnections {
    std::unique_ptr<db::Connection> source;
    std::unique_ptr<db::Connection> destination;
    CountTarget target;
    std::unique_ptr<db::Connection> countedSource;
    std::unique_ptr<db::Connection> countedDestination;

    ~RunConnections() { release(); }

    // Open transactions rolled back, then wrappers and connections closed.
    void release() {
        rollbackQuietly(destination.get());
        rollbackQuietly(source.get());
        countedDestination.reset();
        countedSource.reset();
        destination.reset();
        source.reset();
    }
};

void TransferApp::SubPrebaciPodatke() {
    tables_.clear();
    outcome_ = RunOutcome::Stopped;

    const std::string sourceText = form_.text(controls::kSourceDatabase);
    const std::string destinationText = form_.text(controls::kDestinationDatabase);
    RunConnections cn;
    // Checked before anything is opened: the same database on both sides
    // would otherwise wait on its own lock before it fails.
    if (!namesDatabase(sourceText) || !namesDatabase(destinationText) || sameDatabase(sourceText, destinationText)) {
        stopRun(cn, inRunLanguage("Krivi odabir baza!", "Wrong choice of databases!"));
        return;
    }
    // A real Jet file is read only: as the destination it is refused before anything is opened.
    if (const std::string refusal = jetDestinationRefusal(destinationText); !refusal.empty()) {
        stopRun(cn, refusal);
        return;
    }

    try {
        if (!openDatabases(cn, sourceText, destinationText)) return;
    } catch (const std::exception& e) {
        // A destination whose user table cannot be read stops the run with
        // the reason rather than ending the program.
        failRun(cn, describeForPerson(e));
        return;
    }

    try {
        setBusy(true);
        if (commitPendingEdit) commitPendingEdit();
        if (!transferCatalog(cn)) return;
        progress_.SubFloodKorak();
        cn.release();
        setBusy(false);
    } catch (const std::exception& e) {
        failRun(cn, describeForPerson(e));
        return;
    } catch (...) {
        failRun(cn, "Unknown error");
        return;
    }

    outcome_ = RunOutcome::Succeeded;
    if (params_.Podtip.empty())
        message(dryRun_ ? dryRunSummaryText(*this, captionStore().language)
                        : inRunLanguage("Podaci su ažurirani!", "The data has been updated!"));
}

// Both databases opened and the user checked. False: the run stops here, the
// reason shown (or left to the opening's own message).
bool TransferApp::openDatabases(RunConnections& cn, const std::string& sourceText,
                                const std::string& destinationText) {
    // Whether the opening says why is its own business (a missing file says nothing).
    if (!FunOtvoriBazu(cn.source, sourceText, settings_.transferPassword, host_, settings_)) {
        stopRun(cn, "");
        return false;
    }
    traceConnection(cn.source, "source");
    if (!FunOtvoriBazu(cn.destination, destinationText, settings_.transferPassword, host_, settings_)) {
        stopRun(cn, "");
        return false;
    }
    // A file that cannot be written is refused before anything is written.
    if (const std::string refusal = destinationWriteRefusal(destinationText); !refusal.empty()) {
        stopRun(cn, refusal);
        return false;
    }
    // A damaged file is noticed before the first table is written into it,
    // not after earlier tables have landed in it. The check is the file
    // database's own, no statement of the transfer: it is not traced.
    if (FunJeSQLServer(*cn.destination) == 0 && !fileDatabaseIntact(*cn.destination)) {
        stopRun(cn, inRunLanguage("Pogreška kod otvaranja baze: ", "Error opening the database: ") +
                        destinationText + kCrLf +
                        inRunLanguage("Datoteka baze je oštećena; u nju nije ništa zapisano. Vratite je iz kopije.",
                                      "The database file is damaged; nothing was written into it. Restore it from "
                                      "a copy."));
        return false;
    }
    traceConnection(cn.destination, "destination");
    // The host's main database has no users of its own to check.
    if (destinationText.find("db01") == std::string::npos &&
        !FunPostojiKorisnik(*cn.destination, form_.text(controls::kUser))) {
        stopRun(cn, inRunLanguage(std::string("Korisnik ne postoji!") + kCrLf + "Ažuriranje nije moguće.",
                                  std::string("The user does not exist!") + kCrLf + "The update is not possible."));
        return false;
    }
    return true;
}

// A check stopped the run before anything was written. The host that started
// an unattended run learns of it as of a failure: nothing was transferred.
void TransferApp::stopRun(RunConnections& cn, const std::string& text) {
    cn.release();
    outcome_ = RunOutcome::Stopped;
    reportFailureToHost();
    if (!text.empty()) message(text);
}

// Every ticked row is listed up front, so rows a failure keeps from their turn
// show as not reached. Returns, for each catalog row, its place in the list
// (-1: not listed).
std::vector<int> TransferApp::listTickedRows() {
    const int rows = XDB_.rowCount();
    std::vector<int> resultOfRow(static_cast<std::size_t>(rows), -1);
    for (int r = 0; r < rows; ++r) {
        if (!FunUBool(XDB_.at(r, colIde), false)) continue;
        resultOfRow[static_cast<std::size_t>(r)] = static_cast<int>(tables_.size());
        tables_.push_back({r, FunUTekst(XDB_.at(r, colTablica)), TableRunResult::State::NotReached, {},
                           MissingTable::None, {}});
    }
    return resultOfRow;
}

// Every catalog row in its turn. False: a table failed and the failure has
// been shown.
bool TransferApp::transferCatalog(RunConnections& cn) {
    const int rows = XDB_.rowCount();
    std::int32_t total = rows + (params_.Podtip == kPoslijeOkova ? 5 : 0);
    progress_.SubFloodInit(total);
    PrebaceneTablice_.clear();

    cn.countedSource = makeCountingConnection(*cn.source, CountRole::Source, cn.target);
    cn.countedDestination = makeCountingConnection(*cn.destination, CountRole::Destination, cn.target);
    TransferEnv env{host_,
                    form_,
                    progress_,
                    errorLog_ && errorLog_->isOpen() ? errorLog_.get() : nullptr,
                    runLog_ && runLog_->isOpen() ? runLog_.get() : nullptr,
                    PrebaceneTablice_,
                    params_,
                    settings_.rowByRow || rowByRow_};
    std::vector<int> resultOfRow = listTickedRows();
    // A dry run: one transaction on each connection around the whole run,
    // rolled back at its end (or by the release of a failed run).
    if (dryRun_) {
        cn.destination->beginTransaction();
        cn.source->beginTransaction();
    }
    // The row at work, for the window; none once the run ends, however it ends.
    struct NoRowAtWork {
        int& row;
        ~NoRowAtWork() { row = -1; }
    } noRowAtWork{runningRow_};

    for (int r = 0; r < rows; ++r) {
        TableArgs args = argsOfCatalogRow(XDB_, r, cn.countedSource.get(), cn.countedDestination.get());
        if (args.Preskoci) {
            // Passed over: the transfer only takes its progress step.
            cn.target.current = nullptr;
            if (!FunPrebaciTablicu(std::move(args), env)) {
                failRun(cn, "");
                return false;
            }
            continue;
        }
        // The window stays live during a run: Ide is read at the row's turn,
        // and a row ticked since the list was made joins it.
        int& place = resultOfRow[static_cast<std::size_t>(r)];
        if (place < 0) {
            place = static_cast<int>(tables_.size());
            tables_.push_back({r, args.Tablica, TableRunResult::State::NotReached, {}, MissingTable::None, {}});
        }
        TableRunResult& result = tables_[static_cast<std::size_t>(place)];
        runningRow_ = r;
        cn.target.current = &result.counts;
        env.paths = &result.paths;
        struct NoPaths {
            TransferEnv& env;
            ~NoPaths() { env.paths = nullptr; }
        } noPaths{env};
        bool ok = false;
        try {
            // A dry run's tables share the run's transaction (below), so that
            // each sees what the tables before it would have written.
            ok = dryRun_ ? FunPrebaciTablicu(std::move(args), env)
                         : transferOneTable(std::move(args), env, *cn.source, *cn.destination);
        } catch (...) {
            result.state = TableRunResult::State::Failed;
            cn.target.current = nullptr;
            throw;
        }
        cn.target.current = nullptr;
        if (!ok) {
            result.state = TableRunResult::State::Failed;
            failRun(cn, "");
            return false;
        }
        result.state = TableRunResult::State::Transferred;
        // Nothing read or written: was the table there at all?
        if (result.counts.read == 0 && result.counts.written() == 0 && result.counts.deleted == 0)
            result.missing = whichSideLacks(*cn.source, *cn.destination, result.table);
    }
    if (dryRun_) {
        cn.destination->rollback();
        cn.source->rollback();
    }
    return true;
}

// The run failed: the pointer back, the failure reported to the host, the
// databases released (open transactions rolled back), the message shown.
// A failed or stopped run is reported into the host's INI; a dry run leaves it untouched.
void TransferApp::reportFailureToHost() {
    if (!dryRun_) writeErrorForHost();
}

std::string TransferApp::describeForPerson(const std::exception& e) {
    // The program's own errors speak to a person; a library's words (a
    // stream, the file system, memory) go to the error log, behind a sentence.
    if (dynamic_cast<const RuntimeError*>(&e)) return describe(e);
    const std::string sentence =
        inRunLanguage("Prijenos je zaustavila greška sustava (datoteka, disk ili memorija); pojedinosti su u "
                      "dnevniku grešaka KLOP_ErrLog. Provjerite datoteke i slobodan prostor pa pokrenite prijenos "
                      "ponovo.",
                      "A system error (a file, the disk or memory) stopped the run; the details are in the error "
                      "log KLOP_ErrLog. Check the files and the free space, then run the transfer again.");
    writeErrorLogLines({sentence, e.what()});
    return sentence;
}

void TransferApp::writeErrorLogLines(const std::vector<std::string>& lines) {
    try {
        if (errorLog_ && errorLog_->isOpen()) {
            for (const std::string& line : lines) errorLog_->LFWrite(line);
            return;
        }
        // Outside a run (the first activation, the accept) a log of its own.
        clsLogFile log(programDir_, host_);
        log.Init("KLOP_ErrLog");
        log.LFOpen();
        for (const std::string& line : lines) log.LFWrite(line);
        log.LFClose();
    } catch (const std::exception& e) {
        // Nowhere to keep it: whoever started the program still reads it.
        host_.writeStandardError(describe(e));
    }
}

void TransferApp::writeErrorForHost() {
    if (SubZapisiGresku(params_, host_)) return;
    // The host reads a missing "Error" as a success: whoever started the run
    // learns it on standard error, and the error log keeps it.
    const std::string ini = hostIniPath(params_.HostRoot).string();
    const std::string text = inRunLanguage(
        "Prijenos nije uspio, a to se ne može zapisati u " + ini + " (Error=" + params_.Podtip +
            "): datoteka se ne može mijenjati (samo za čitanje ili pun disk). Domaćin će prijenos smatrati "
            "uspjelim; omogućite pisanje u datoteku i pokrenite prijenos ponovo.",
        "The run failed, and this cannot be written into " + ini + " (Error=" + params_.Podtip +
            "): the file cannot be changed (read-only or a full disk). The host will take the run for a success; "
            "make the file writable and run the transfer again.");
    host_.writeStandardError(text);
    writeErrorLogLines({text});
}

void TransferApp::failRun(RunConnections& cn, const std::string& description) {
    setBusy(false);
    reportFailureToHost();
    cn.release();
    outcome_ = RunOutcome::Failed;
    message(failureMessage("SubPrebaciPodatke", description));
}

}  // namespace prb
