// The process-wide start-up record read from the host's INI file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>

#include "db/grid_array.h"
#include "platform/host_text.h"
#include "platform/db/provider.h"
#include "platform/host.h"

namespace prb {

struct ProgramSettings;

struct StartupParams {
    std::string Podtip;    // run mode; empty for interactive use
    std::string Firma;
    std::string FirmaZ;
    std::string BazaIz;
    std::string BazaU;
    std::string TipForme;  // "P": compact progress layout
    std::int16_t VerzijaZ = 0;
    std::int16_t SD_Counter = 0;
    std::int16_t SD_Counter_TipskeDovazez = 0;
    std::filesystem::path HostRoot;
    std::unique_ptr<db::Connection> HostDb;    // host's main database, for the automation
    std::unique_ptr<db::Connection> SourceDb;  // source database, for the automation
    XArray GridSnapshot;
    XArray ControlSnapshot;
    // The encoding the action file was read in; the settings file is written back in it.
    std::optional<HostEncoding> ActionFileEncoding;
};

// The host's INI file and the section the host and this program share.
inline constexpr const char* kHostIniName = "Dovazez.ini";
inline constexpr const char* kStartSection = "Pokretanje";

// Run modes named by the host.
inline constexpr const char* kPrijeOkova = "Travenko_PrijeOkova";
inline constexpr const char* kPoslijeOkova = "Travenko_PoslijeOkova";

// The host's root folder: the program folder with one trailing "/Data" and
// then one trailing "/UpdFiles" cut off (exact letter case).
std::filesystem::path hostRootOf(const std::filesystem::path& programDir);

// HostRoot + "/Dovazez.ini".
std::filesystem::path hostIniPath(const std::filesystem::path& hostRoot);

// The database-name rule: a value without ";" names a file in HostRoot/Data
// and becomes HostRoot + "/Data/" + value (as text, so even an absolute name
// stays below Data); a value with ";" names a server database and stays as it is.
std::string databaseTextFor(const std::filesystem::path& hostRoot, const std::string& value);

// Reads the host's start-up section into params, opens the host's main
// database and the source database for the automation and reads the two
// agent counters; in "Travenko_PrijeOkova" it writes the counters back.
void SubUcitajParametre(StartupParams& params, const std::filesystem::path& programDir, Host& host,
                        const ProgramSettings& settings);

// After a failed run in a run mode: key "Error" = the run mode in the host's INI.
// False when the INI is there but could not take it (read-only, full disk):
// the host would take the run for a success, so the caller must say so.
bool SubZapisiGresku(const StartupParams& params, Host& host);

// The catalog column that names a row in action scripts: "Tablica", "Sifra" or "".
std::string FunKljucnaKolona(const StartupParams& params);

// True in the three settings-editing modes.
bool FunPostavke(const StartupParams& params);

}  // namespace prb
