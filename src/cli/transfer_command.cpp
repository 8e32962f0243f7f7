// The transfer run from the terminal: the window's load, the options applied to
// its boxes, check boxes and catalog, then its transfer button.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal_host.h"
#include "db/connections.h"
#include "db/sql_trace.h"
#include "db/values.h"
#include "engine/run/catalog.h"
#include "engine/window/controls.h"
#include "engine/run/dry_run.h"
#include "engine/window/transfer_app.h"
#include "i18n/captions.h"
#include "platform/number_format.h"
#include "platform/value_convert.h"
#include "startup/program_home.h"
#include "startup/startup_params.h"

namespace prb::cli {

namespace {

namespace fs = std::filesystem;

struct TransferOptions {
    std::string home;
    std::optional<std::string> source;
    std::optional<std::string> destination;
    std::optional<std::string> user;
    std::optional<std::string> partner;
    std::optional<std::string> factor;
    bool log = false;
    bool dryRun = false;
    bool colorMaterials = false;
    bool materialVersion = false;
    std::vector<std::string> tables;
    std::vector<std::string> sets;  // TABLE:FIELD=VALUE, in the order given
    bool all = false;
    bool list = false;
    bool accept = false;  // settings modes: accept ("Prihvati") instead of discarding
    std::optional<std::string> traceSql;  // the statement trace's file
    bool rowByRow = false;
    std::optional<std::string> language;  // --lang: HR or EN
    bool explain = false;  // the summary says how each table was written, and why
    ConnectionOpener opener;  // unset: the provider's own
};

// One --set: the catalog cell of a table's row and the text it gets.
struct CellSetting {
    int row = -1;
    int column = -1;
    std::string value;
};

// Columns --set may write: not Tablica, which names the row, nor Progress,
// which only steers the window's bars.
bool settableColumn(int column) { return column >= 0 && column != colTablica && column != colProgress; }

// Reads TABLE:FIELD=VALUE; the table name ends at the first ':' and the field
// name at the first '=' after it, so the value may hold both characters.
std::optional<CellSetting> parseCellSetting(const XArray& XDB, const std::string& text, std::string& why) {
    const auto colon = text.find(':');
    const auto equals = colon == std::string::npos ? std::string::npos : text.find('=', colon + 1);
    if (colon == std::string::npos || equals == std::string::npos || colon == 0 || equals == colon + 1) {
        why = "expected TABLE:FIELD=VALUE, got \"" + text + "\"";
        return std::nullopt;
    }
    const std::string table = text.substr(0, colon);
    const std::string field = text.substr(colon + 1, equals - colon - 1);
    CellSetting s;
    s.row = catalogRowOf(XDB, table);
    if (s.row < 0) {
        why = "the catalog has no table " + table + " (see --list)";
        return std::nullopt;
    }
    s.column = catalogColumnOf(field);
    if (!settableColumn(s.column)) {
        why = "no catalog column " + field +
              " (one of Ide, Delete, Update, AddNew, Where, KeyFields, KeyTypes, Fields, Types, Values, FieldsNo, "
              "WhereDel)";
        return std::nullopt;
    }
    s.value = text.substr(equals + 1);
    return s;
}

// The price factor of --factor, read as the box reads it; a text that is no
// factor is refused with why, so a mistyped factor never multiplies the price
// list by something else.
std::optional<double> readFactor(const std::string& text, std::string& why) {
    const NumberFormat& nf = numberFormat();
    const std::string example = "1" + nf.group + "250" + nf.decimal + "5";
    const std::string expected =
        inRunLanguage("broj veći od nule s najviše tri decimale, npr. " + example + " ili 0" + nf.decimal + "875",
                      "a number above zero with at most three decimals, such as " + example + " or 0" + nf.decimal +
                          "875");
    const std::optional<double> value = conv::parsePriceFactor(text);
    if (value) return value;
    const std::optional<double> number = conv::parseNumber(text);
    // Digits the box would round away: well formed up to its fourth decimal.
    const auto point = text.find(nf.decimal);
    const bool tooManyDecimals =
        number && *number > 0 && point != std::string::npos &&
        conv::parsePriceFactor(text.substr(0, point) + nf.decimal + "1").has_value() &&
        text.find_first_not_of("0123456789", point + nf.decimal.size()) == std::string::npos;
    if (tooManyDecimals)
        why = "\"" + text + "\"" +
              inRunLanguage(" bi u polju faktora cijene postao ", " would become ") +
              conv::formatFixed3Grouped(*number) +
              inRunLanguage("; očekuje se ", " in the price factor box; expected ") + expected;
    else if (number && *number <= 0 && text.find_first_of("+-") == std::string::npos)
        why = "\"" + text + "\"" + inRunLanguage(" nije veći od nule; očekuje se ", " is not above zero; expected ") +
              expected;
    else
        why = "\"" + text + "\"" + inRunLanguage(" nije ", " is not ") + expected;
    return std::nullopt;
}

std::string flag(const Value& v) { return FunUBool(v, false) ? "x" : "-"; }

void printCatalog(const XArray& XDB) {
    std::cout << "#   Ide Del Upd Add  Tablica                      Where\n";
    for (int r = 0; r < XDB.rowCount(); ++r) {
        char line[256];
        std::snprintf(line, sizeof line, "%-3d  %s   %s   %s   %s   %-28s %s\n", r, flag(XDB.at(r, colIde)).c_str(),
                      flag(XDB.at(r, colDelete)).c_str(), flag(XDB.at(r, colUpdate)).c_str(),
                      flag(XDB.at(r, colAddNew)).c_str(), FunUTekst(XDB.at(r, colTablica)).c_str(),
                      FunUTekst(XDB.at(r, colWhere)).c_str());
        std::cout << line;
    }
}

const char* runOutcomeNameHr(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::NotRun: return "nije pokrenut";
        case RunOutcome::Succeeded: return "uspio";
        case RunOutcome::Failed: return "nije uspio";
        case RunOutcome::Stopped: return "zaustavljen";
        case RunOutcome::Discarded: return "odbačen";
        case RunOutcome::Accepted: return "prihvaćen";
    }
    return "?";
}

void printSummary(const TransferApp& app, bool explain) {
    std::cout << app.priceFactorLine() << "\n";
    const bool en = englishRun();
    if (app.lastRunWasDryRun() && app.lastOutcome() == RunOutcome::Succeeded) {
        for (const std::string& line : dryRunSummaryLines(app, en ? kLanguageEnglish : kLanguageCroatian))
            std::cout << line << "\n";
        return;
    }
    for (const auto& t : app.lastTables()) {
        const char* state = t.state == TableRunResult::State::Transferred ? (en ? "transferred" : "prebačeno")
                            : t.state == TableRunResult::State::Failed
                                ? (en ? "failed, rolled back" : "nije prebačeno, poništeno")
                                : (en ? "not reached" : "nije došlo na red");
        std::cout << t.table << ": ";
        if (t.state == TableRunResult::State::Transferred && t.missing != MissingTable::None) {
            std::cout << (en ? "skipped: " : "preskočena: ") << missingTableText(t.missing, en) << "\n";
            continue;
        }
        std::cout << state;
        if (t.state == TableRunResult::State::Transferred) {
            if (en)
                std::cout << ", read " << t.counts.read << ", written " << t.counts.written() << " (added "
                          << t.counts.added << ", updated " << t.counts.updated << "), deleted " << t.counts.deleted;
            else
                std::cout << ", pročitano " << t.counts.read << ", zapisano " << t.counts.written() << " (dodano "
                          << t.counts.added << ", ažurirano " << t.counts.updated << "), obrisano "
                          << t.counts.deleted;
        }
        std::cout << "\n";
        if (explain)
            for (const auto& line : t.paths) std::cout << "    " << line << "\n";
    }
    if (en)
        std::cout << "Run " << runOutcomeName(app.lastOutcome()) << "\n";
    else
        std::cout << "Prijenos: " << runOutcomeNameHr(app.lastOutcome()) << "\n";
}

// The catalog rows of --tables; nullopt after saying which name is unknown.
std::optional<std::vector<int>> rowsOfTables(const std::vector<std::string>& tables, const XArray& XDB) {
    std::vector<int> rows;
    for (const auto& name : tables) {
        const int found = catalogRowOf(XDB, name);
        if (found < 0) {
            std::cerr << kProgramName << ": --tables: the catalog has no table " << name << " (see --list)\n";
            return std::nullopt;
        }
        rows.push_back(found);
    }
    return rows;
}

// The cells of --set, checked; nullopt after saying why one cannot be set.
std::optional<std::vector<CellSetting>> cellsOfSets(const std::vector<std::string>& sets, const XArray& XDB) {
    std::vector<CellSetting> cells;
    for (const auto& text : sets) {
        std::string why;
        auto cell = parseCellSetting(XDB, text, why);
        if (!cell) {
            std::cerr << kProgramName << ": --set: " << why << "\n";
            return std::nullopt;
        }
        cells.push_back(std::move(*cell));
    }
    return cells;
}

// Stored as text, as an action script's XDB line stores it.
void applyCells(XArray& XDB, const std::vector<CellSetting>& cells) {
    for (const auto& c : cells) XDB.set(c.row, c.column, Value(c.value));
}

// The options are what a person would change in the window; the cells of
// --set last, so a cell named there wins over --all and --tables.
void applyOptions(const TransferOptions& o, TransferApp& app, const std::vector<int>& ticked,
                  const std::vector<CellSetting>& cells) {
    Form& f = app.form();
    XArray& XDB = app.XDB();
    if (o.source) f.setText(controls::kSourceDatabase, *o.source);
    if (o.destination) f.setText(controls::kDestinationDatabase, *o.destination);
    if (o.user) f.setText(controls::kUser, *o.user);
    if (o.partner) f.setText(controls::kPartner, *o.partner);
    if (o.factor) {
        // As typed into the box and left: normalised.
        f.setText(controls::kPriceFactor, *o.factor);
        app.txtFaktor_Validate();
    }
    if (o.log) f.setValue(controls::kWriteRunLog, 1);
    if (o.dryRun) f.setValue(controls::kDryRun, 1);
    if (o.colorMaterials) f.setValue(controls::kComponentMaterials, 1);
    if (o.materialVersion) f.setValue(controls::kMaterialVersion, 1);
    if (o.all)
        for (int r = 0; r < XDB.rowCount(); ++r) XDB.set(r, colIde, Value(true));
    for (int r : ticked) XDB.set(r, colIde, Value(true));
    applyCells(XDB, cells);
}

// A settings mode after its first activation: the accept or the discard
// button, and what came of it.
int finishSettingsMode(TransferApp& app, bool accept) {
    if (app.automationFailed()) {
        app.cmdPrebaci_Click();
        std::cout << inRunLanguage("Postavke odbačene", "Settings discarded") << "\n";
        return kExitFailure;
    }
    if (accept)
        app.cmdUcitaj_Click();
    else
        app.cmdPrebaci_Click();
    if (app.lastOutcome() == RunOutcome::Accepted)
        std::cout << inRunLanguage("Postavke prihvaćene: ", "Settings accepted: ")
                  << (app.programDir() / TransferApp::kSaveFileName).string() << "\n";
    else if (app.lastOutcome() == RunOutcome::Discarded)
        std::cout << inRunLanguage("Postavke odbačene", "Settings discarded") << "\n";
    return app.unloaded() ? kExitOk : kExitFailure;
}

int runTransfer(const TransferOptions& o) {
    const fs::path exeDir = runningProgramFolder();
    fs::path home;
    try {
        home = resolveProgramHome(o.home, exeDir);
    } catch (const std::runtime_error& e) {
        std::cerr << kProgramName << ": " << e.what() << "\n";
        return kExitUsage;
    }

    const bool bars = isatty(STDERR_FILENO) == 1;
    TerminalHost host(bars);
    ProgramSettings settings = loadProgramSettings(exeDir);
    if (o.opener) settings.opener = o.opener;
    // Before the form loads: the host's databases are opened then.
    if (o.traceSql)
        startSqlTrace(*o.traceSql);
    else if (!settings.traceSqlFile.empty())
        startSqlTrace(exeDir / settings.traceSqlFile);
    StartupParams params;
    TransferApp app(host, params, home, settings);
    app.setRowByRow(o.rowByRow);
    app.progress().setObserver([&host](const ProgressState& s) { host.showProgress(s); });
    app.Form_Load();
    // One language for the whole run: --lang, else the settings', else Croatian,
    // as the window starts.
    const std::string language = o.language ? *o.language : settings.language;
    app.setLanguage(language == "EN" ? kLanguageEnglish : kLanguageCroatian);

    // Table names and cell settings are checked before anything is changed.
    const auto ticked = rowsOfTables(o.tables, app.XDB());
    if (!ticked) return kExitUsage;
    const auto cells = cellsOfSets(o.sets, app.XDB());
    if (!cells) return kExitUsage;
    if (o.factor) {
        std::string why;
        if (!readFactor(*o.factor, why)) {
            std::cerr << kProgramName << ": --factor: " << why << "\n";
            return kExitUsage;
        }
    }

    // A run mode of the host's INI (Podtip) makes this the host's start: the
    // window's first activation runs the automation, then the unattended run
    // or, in a settings mode, the accept or discard button.
    const bool runMode = !params.Podtip.empty();
    const bool settingsMode = FunPostavke(params);
    if (o.accept && !settingsMode) {
        std::cerr << kProgramName << ": --accept: only in a settings mode (Podtip \"Postavke ...\" in "
                  << hostIniPath(params.HostRoot).string() << ")\n";
        return kExitUsage;
    }

    if (o.list) {
        applyCells(app.XDB(), *cells);
        printCatalog(app.XDB());
        return kExitOk;
    }

    if (!runMode) {
        applyOptions(o, app, *ticked, *cells);
        app.cmdPrebaci_Click();
        host.clearBars();
        printSummary(app, o.explain);
        return app.lastOutcome() == RunOutcome::Succeeded ? kExitOk : kExitFailure;
    }

    // In a run mode the options come after the automation, so they win over its scripts.
    app.runAutomation = [&](TransferApp& a) {
        a.applyRunModeActions();
        applyOptions(o, a, *ticked, *cells);
    };
    app.Form_Activate();
    host.clearBars();
    if (settingsMode) return finishSettingsMode(app, o.accept);

    printSummary(app, o.explain);
    return app.lastOutcome() == RunOutcome::Succeeded ? kExitOk : kExitFailure;
}

}  // namespace

void addTransferCommand(CLI::App& app, ConnectionOpener opener) {
    auto o = std::make_shared<TransferOptions>();
    o->opener = std::move(opener);
    app.add_option("--home", o->home,
                   "Program folder: logs, Dovazez.ini, Data/ (default: $PRB_HOME, else the folder of this program, "
                   "else when that cannot be written $XDG_DATA_HOME/prebacivanje)");
    app.add_option("--source", o->source, "Source database: a file path or a server database text (provider;server;database)");
    app.add_option("--dest", o->destination, "Destination database: a file path or a server database text (provider;server;database)");
    app.add_option("--user", o->user, "User number (must exist in the destination)");
    app.add_option("--partner", o->partner, "Partner (supplier) number");
    app.add_option("--factor", o->factor,
                   "Price factor, in the system's number format, above zero, at most three decimals");
    app.add_flag("--log", o->log, "Write the transfer log KLOP_Log");
    app.add_flag("--dry-run", o->dryRun,
                 "Run the whole transfer and roll every table back: print what would be added, updated and "
                 "deleted, change nothing");
    app.add_flag("--color-materials", o->colorMaterials,
                 "Add a colour component's materials before the component");
    app.add_flag("--material-version", o->materialVersion, "Write the material version into transferred materials");
    app.add_option("--tables", o->tables, "Tables to transfer, comma separated")->delimiter(',');
    app.add_option("--set", o->sets,
                   "Catalog cell TABLE:FIELD=VALUE set before the run, as an action script's XDB line sets it "
                   "(repeatable; FIELD is a column's data-field name such as Ide, Where or Values)")
        ->take_all()
        ->allow_extra_args(false);
    app.add_flag("--all", o->all, "Transfer every table of the catalog");
    app.add_flag("--list", o->list, "Print the table catalog and stop");
    app.add_flag("--accept", o->accept,
                 "In a settings mode of the host's INI: accept the settings (write Prebacivanje_Save.txt) "
                 "instead of discarding them");
    app.add_option("--trace-sql", o->traceSql,
                   "Write every statement sent to a database into this file, one line each: the connection "
                   "(source, destination, host or lookup), a tab and the statement with its values as ?")
        ->type_name("FILE");
    app.add_option("--lang", o->language,
                   "Language of messages and the summary: HR or EN (default: Jezik in prebacivanje.ini, else HR)")
        ->transform(CLI::Transformer(std::map<std::string, std::string>{{"hr", "HR"}, {"en", "EN"}},
                                     CLI::ignore_case))
        ->check(CLI::IsMember({"HR", "EN"}));
    app.add_flag("--row-by-row", o->rowByRow,
                 "Look up and write every row on its own instead of a block of rows at a time (slower; the "
                 "reference the block-wise transfer is checked against)");
    app.add_flag("--explain", o->explain,
                 "Say in the summary how each table was written (row by row, in blocks or in one statement) and why");
    setDefaultAction(app, [o] {
        int status = kExitFailure;
        try {
            status = runTransfer(*o);
        } catch (const std::exception& e) {
            // A missing settings file, a log folder that cannot be written: say why.
            std::cerr << kProgramName << ": " << e.what() << "\n";
        }
        if (status != kExitOk) exitWith(status);
    });
}

}  // namespace prb::cli
