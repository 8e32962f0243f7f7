#include "startup/startup_params.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "db/connections.h"
#include "db/sql_trace.h"
#include "db/sql_helpers.h"
#include "db/values.h"
#include "platform/errors.h"
#include "platform/value_convert.h"
#include "startup/ini.h"

namespace prb {

namespace {

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The agent version as a whole number; text that is no number in range reads as 0.
std::int16_t versionOf(const std::string& text) {
    auto number = conv::parseNumber(text);
    if (!number || !std::isfinite(*number)) return 0;
    double rounded = conv::roundHalfEven(*number);
    if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max())
        return 0;
    return static_cast<std::int16_t>(rounded);
}

// One counter of tblDefaulti: 0 for a missing row or table, Null or no
// number; no value (nullopt) for a number beyond the 16-bit range, which the
// host must not be told is 0.
std::optional<std::int16_t> counterOf(db::Connection& cn, const std::string& key) {
    try {
        Value v = FunDohvatiVrijednost(
            "SELECT Vrijednost FROM tblDefaulti WHERE Sekcija = 'Zastupnik' AND Kljuc = '" + key + "'", cn);
        return FunUBroj(v, 0, true);
    } catch (const RuntimeError& e) {
        // Neither a source without tblDefaulti nor a counter out of range may
        // stop the window from loading.
        if (e.number() == errnum::Overflow) return std::nullopt;
        return 0;
    }
}

bool isOpen(const std::unique_ptr<db::Connection>& cn) { return cn && cn->state() == 1; }

}  // namespace

std::filesystem::path hostRootOf(const std::filesystem::path& programDir) {
    std::string dir = programDir.string();
    // A folder given with a trailing separator means the same folder.
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (endsWith(dir, "/Data")) dir.erase(dir.size() - 5);
    if (endsWith(dir, "/UpdFiles")) dir.erase(dir.size() - 9);
    return std::filesystem::path(dir);
}

// The host's files are named by putting the folder in front as text: a path
// join would let an absolute name replace the folder, and an empty host root
// (a program in /Data) would turn "/Dovazez.ini" into a name relative to the
// working folder.
std::filesystem::path hostIniPath(const std::filesystem::path& hostRoot) {
    return std::filesystem::path(hostRoot.string() + "/" + kHostIniName);
}

std::string databaseTextFor(const std::filesystem::path& hostRoot, const std::string& value) {
    if (value.find(';') != std::string::npos) return value;
    return hostRoot.string() + "/Data/" + value;
}

void SubUcitajParametre(StartupParams& params, const std::filesystem::path& programDir, Host& host,
                        const ProgramSettings& settings) {
    params.Podtip.clear();
    params.Firma.clear();
    params.FirmaZ.clear();
    params.BazaIz.clear();
    params.BazaU.clear();
    params.TipForme.clear();
    params.VerzijaZ = 0;
    params.SD_Counter = 0;
    params.SD_Counter_TipskeDovazez = 0;
    params.HostDb.reset();
    params.SourceDb.reset();

    params.HostRoot = hostRootOf(programDir);
    const std::string ini = hostIniPath(params.HostRoot).string();
    if (!FileExists(ini)) return;

    params.Podtip = GetKeyVal(kStartSection, "Podtip", "", ini, host);
    params.Firma = GetKeyVal(kStartSection, "Firma", "", ini, host);
    params.FirmaZ = GetKeyVal(kStartSection, "FirmaZ", "", ini, host);
    params.BazaIz = GetKeyVal(kStartSection, "BazaIz", "Korisnik-TRANS.mdb", ini, host);
    params.BazaU = GetKeyVal(kStartSection, "BazaU", "Korisnik.mdb", ini, host);
    params.TipForme = GetKeyVal(kStartSection, "TipForme", "", ini, host);
    params.VerzijaZ = versionOf(GetKeyVal(kStartSection, "VerzijaZ", "0", ini, host));

    // The results are not examined: a database that does not open stays closed.
    FunOtvoriBazu(params.HostDb, databaseTextFor(params.HostRoot, "db01.mdb"), settings.hostDbPassword, host,
                  settings);
    FunOtvoriBazu(params.SourceDb, databaseTextFor(params.HostRoot, params.BazaIz), settings.standardPassword, host,
                  settings);
    traceConnection(params.HostDb, "host");
    traceConnection(params.SourceDb, "host");

    if (isOpen(params.SourceDb)) {
        const auto sdCounter = counterOf(*params.SourceDb, "SD_Counter");
        const auto tipske = counterOf(*params.SourceDb, "SD_Counter_TipskeDovazez");
        params.SD_Counter = sdCounter.value_or(0);
        params.SD_Counter_TipskeDovazez = tipske.value_or(0);
        if (params.Podtip == kPrijeOkova) {
            // A counter that could not be read keeps the host's key as it was.
            if (sdCounter) AddToINI(kStartSection, "BazaIz_SD_Counter", FunUTekst(Value(*sdCounter)), ini, host);
            if (tipske)
                AddToINI(kStartSection, "BazaIz_SD_Counter_TipskeDovazez", FunUTekst(Value(*tipske)), ini, host);
        }
    }

    params.GridSnapshot.redim(-1, -1);
    params.ControlSnapshot.redim(-1, -1);
}

bool SubZapisiGresku(const StartupParams& params, Host& host) {
    if (params.Podtip.empty()) return true;
    const std::string ini = hostIniPath(params.HostRoot).string();
    if (!FileExists(ini)) return true;
    return AddToINI(kStartSection, "Error", params.Podtip, ini, host);
}

std::string FunKljucnaKolona(const StartupParams& params) {
    const std::string& m = params.Podtip;
    if (m == kPrijeOkova || m == kPoslijeOkova || m == "Postavke CIJ_1" || m == "Postavke CIJ_2") return "Tablica";
    if (m == "Lomardis" || m == "Postavke OKO") return "Sifra";
    return "";
}

bool FunPostavke(const StartupParams& params) {
    const std::string& m = params.Podtip;
    return m == "Postavke CIJ_1" || m == "Postavke CIJ_2" || m == "Postavke OKO";
}

}  // namespace prb
