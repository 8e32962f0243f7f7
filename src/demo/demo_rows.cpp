/*
 * Fills one side of a pair of demo databases, source or destination, with rows for a catalog
 * transfer to work on. Every value is either a literal or drawn from an Rng seeded by (seed, table
 * name, row index). A row that both sides hold therefore gets the same values on each side, except
 * where the code deliberately gives the destination an older value. fillDemoDatabase builds a Ctx
 * holding the database, the side, the seed and a MaterialPlan, then calls the table helpers in a
 * fixed order. Each helper writes through Inserter objects, mostly via putRows for side-specific
 * lists or putOverlapping for the usual source-only, shared, older-in-destination and
 * destination-only pattern.
 */
#include "demo/demo_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value_convert.h"

namespace prb::demo::detail {

namespace {

// ---------------------------------------------------------------------------
// Numbers

// splitmix64: small, fast and the same on every platform, so a seed means the
// same databases everywhere.
class Rng {
public:
    // One stream per (seed, table, row): a row that both sides hold draws the
    // same numbers on each side, whatever else was generated before it.
    Rng(std::uint64_t seed, std::string_view stream, std::uint64_t index) {
        // Hashes the stream name byte by byte, so each table name gives its own stream under the
        // same seed.
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a of the stream name
        for (unsigned char ch : stream) {
            h ^= ch;
            h *= 1099511628211ull;
        }
        // Seed, stream hash and index are each mixed in, so the same index in two tables, or the
        // same table under two seeds, starts from different states.
        state_ = (seed * 0x9E3779B97F4A7C15ull) ^ h ^ (index * 0xD1B54A32D192ED03ull);
        // Discards one output, so the first value a caller sees comes from the second step of the
        // state.
        next();
    }

    std::uint64_t next() {
        // Each call moves the state by a fixed step and scrambles a copy; the sequence depends
        // only on the starting state.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns a value in 0..n-1 by taking the remainder, so every call uses exactly one draw; n
    // must be positive.
    long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
    // True for p of the 100 possible results, e.g. percent(20) is true when the draw lands in
    // 0..19.
    bool percent(int p) { return below(100) < p; }
    // A price-like number with two decimals.
    double amount(double lo, double hi) {
        // The top 53 bits scaled by 2^-53 give a fraction in [0, 1); e.g. 0.5 with lo 0.5 and hi
        // 480 gives 240.25 after rounding to cents.
        const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
        return std::round((lo + (hi - lo) * unit) * 100.0) / 100.0;
    }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        // One draw chooses among the N entries, so picking shifts every later draw in the same
        // stream.
        return items[below(static_cast<long>(N))];
    }

private:
    std::uint64_t state_;
};

// Rounds to cents, e.g. 2.71828 becomes 2.72; used after every scaling so stored prices keep two
// decimals.
double round2(double x) { return std::round(x * 100.0) / 100.0; }

// Formats "YYYY-MM-DD hh:mm:ss", 19 characters, e.g. dateTime(2026, 3, 2, 9, 15) gives "2026-03-02
// 09:15:00"; hour, minute and second default to midnight.
std::string dateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

// Always makes six draws, year first; years gives the count of years, so randomDate(r, 2025, 2)
// yields 2025 or 2026.
std::string randomDate(Rng& r, int fromYear, int years) {
    // One draw per statement: the order of the draws is part of the data.
    const int y = fromYear + static_cast<int>(r.below(years));
    const int mo = 1 + static_cast<int>(r.below(12));
    // Days stop at 28, so every month and year gives a real date without checking month lengths.
    const int d = 1 + static_cast<int>(r.below(28));
    const int h = static_cast<int>(r.below(24));
    const int mi = static_cast<int>(r.below(60));
    const int s = static_cast<int>(r.below(60));
    return dateTime(y, mo, d, h, mi, s);
}

// Checks only the length and the separator positions, not that the other characters are digits;
// older() relies on this to recognise dates.
bool isDateTime(const std::string& s) {
    return s.size() == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':';
}

// The first n characters (not bytes) of a UTF-8 text, as a text column of
// width n keeps them.
std::string firstChars(const std::string& s, std::size_t n) {
    // Counts UTF-8 lead bytes, that is bytes that do not match 10xxxxxx; continuation bytes belong
    // to the character before them.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Cuts just before the lead byte of character n+1, so a multibyte character is never
            // split; e.g. "Šarka" with n 2 gives "Ša", three bytes.
            if (chars == n) return s.substr(0, i);
            ++chars;
        }
    }
    // A text of n characters or fewer comes back whole.
    return s;
}

// At most n characters, cut after a whole word when the text is longer.
std::string fitWords(const std::string& s, std::size_t n) {
    const std::string cut = firstChars(s, n);
    // Equal sizes mean nothing was cut, so the text is returned as is.
    if (cut.size() == s.size()) return s;
    // Keeps the part before the last space in the cut text; when there is none, find_last_of gives
    // npos and min keeps the whole cut.
    std::string out = cut.substr(0, std::min(cut.size(), cut.find_last_of(' ')));
    // Strips trailing commas, spaces and en dashes until none is left, e.g. a cut ending "bijela,
    // 2" becomes "bijela," and then "bijela".
    for (;;) {  // no dangling separator at the end
        if (out.ends_with(",") || out.ends_with(" ")) out.pop_back();
        else if (out.ends_with("–")) out.resize(out.size() - std::string_view("–").size());
        else return out;
    }
}

// ---------------------------------------------------------------------------
// Which materials each side holds

// Materials are numbered 0..count-1 in the source. The destination holds the
// upper half of them (about a third of those with older values) and a few of
// its own numbered from count on: the lower half are new to it.
struct MaterialPlan {
    // Number of source materials, indices 0..count-1.
    long count = 0;
    // First index held by both sides: the lower half, 0..sharedFrom-1, exists only in the source.
    long sharedFrom = 0;
    long end = 0;  // one past the last destination-only material

    // E.g. n 100 gives sharedFrom 50 and end 105: the destination holds 50..104, and 100..104 are
    // its own; a small n still gives one destination-only material.
    explicit MaterialPlan(long n) : count(n), sharedFrom(n / 2), end(n + std::max(1L, n / 20)) {}

    bool inSource(long i) const { return i >= 0 && i < count; }
    // Ranges are half-open; with n 100, inDestination(104) is true and inDestination(105) false.
    bool inDestination(long i) const { return i >= sharedFrom && i < end; }
    // Shared materials whose destination row is older than the source's.
    bool olderInDestination(long i) const { return i >= sharedFrom && i < count && i % 3 == 0; }

    // With n 100, olderInDestination holds for 51, 54, ... 99, seventeen materials. The prefix
    // letter and the category in materialFacts both follow i % 5, and the number is i + 1 padded
    // to eight digits, e.g. i 7 gives "S-00000008".
    std::string id(long i) const {
        // A key with a quote and a key with Croatian letters show how keys are quoted.
        if (i == 1) return "MAT-O'BRIEN";
        // Checked after i == 1, so with count 2 material 1 keeps the quoted key.
        if (i == count - 1) return "ŠARKA-ČELIK-01";
        static constexpr char kPrefixes[] = {'A', 'P', 'S', 'O', 'R'};
        char buf[24];
        std::snprintf(buf, sizeof buf, "%c-%08ld", kPrefixes[i % 5], i + 1);
        return buf;
    }
};

// The Croatian variants and englishVariants share an index, so one variant draw names the same
// part in both languages.
struct Category {
    const char* noun;
    const char* variants[5];
    const char* unit;
    const char* english;
    const char* englishVariants[5];
    const char* german;
};

constexpr Category kCategories[] = {
    {"Aluminijski profil", {"krila", "štoka", "prečke", "okapnice", "pokrovne letvice"}, "m",
     "Aluminium profile", {"sash", "frame", "transom", "drip cap", "cover strip"}, "Aluminiumprofil"},
    {"PVC profil", {"krila", "štoka", "pojačanja", "razdjelnika", "držača stakla"}, "m",
     "PVC profile", {"sash", "frame", "reinforcement", "mullion", "glazing bead"}, "PVC-Profil"},
    {"Staklo", {"float", "kaljeno", "lamistal", "Low-E", "ornament činčila"}, "m²",
     "Glass", {"float", "tempered", "laminated", "low-E", "chinchilla pattern"}, "Glas"},
    {"Okov", {"šarka", "ručka", "brava", "zatvarač", "kvaka s rozetom"}, "kom",
     "Fitting", {"hinge", "handle", "lock", "espagnolette", "lever with rose"}, "Beschlag"},
    {"Roleta", {"lamela", "kutija", "vodilica", "osovina", "remen"}, "m",
     "Roller shutter", {"slat", "box", "guide rail", "axle", "strap"}, "Rollladen"},
};

// Aligned with kColoursEnglish by index; one colour draw serves both names.
constexpr const char* kColours[] = {"bijela", "antracit", "čokoladno smeđa", "zlatni hrast",
                                    "orah", "srebrna", "crna mat", "željezno siva"};
constexpr const char* kColoursEnglish[] = {"white", "anthracite", "chocolate brown", "golden oak",
                                           "walnut", "silver", "matt black", "iron grey"};
// Appended to names with i % 7 == 3, which pushes some names past the 80-character limit so
// fitWords has to cut them.
constexpr const char* kLongTails[] = {
    " – za ulazna vrata s nadsvjetlom",
    " – ugradnja na postojeći štok",
    " – izvedba za pasivnu kuću",
};

// What a material looks like, drawn from its own stream.
struct MaterialFacts {
    // Stored in the source as built; the destination cuts it to 50 characters.
    std::string name;         // up to 80 characters; many are longer than 50
    std::string english;
    std::string german;
    // Left at the default Cell, which the code uses as Null, when the material has no price;
    // partner, sysKorisnik, unit and picture work the same way.
    Cell price;
    Cell partner;
    Cell sysKorisnik;
    int version = 0;
    Cell unit;
    std::string changed;      // date of the last change
    // Drawn for every material, even those whose destination row is not older, so the draws after
    // it stay in place.
    std::string olderChange;  // the destination's older date
    Cell picture;
};

// Draws in a fixed order: variant, colour, size, an optional tail, price, partner, user, version,
// two dates and an optional picture. A skipped draw shifts the later ones for that material only,
// because each material has its own stream, so source and destination rebuild identical facts.
MaterialFacts materialFacts(std::uint64_t seed, const MaterialPlan& plan, long i) {
    Rng r(seed, "tblMaterijal", static_cast<std::uint64_t>(i));
    const Category& cat = kCategories[i % 5];
    // The same variant index selects the Croatian and the English wording.
    const long variant = r.below(5);
    const long colour = r.below(8);
    // Sizes run from 20 to 140 mm in steps of 5.
    const long size = 20 + 5 * r.below(25);
    MaterialFacts f;
    if (i == 1) {
        f.name = "Okov O'Brien \"Classic\" – ručka s ključem";
    } else if (i == plan.count - 1) {
        f.name = "Šarka čelična za teška krila do 120 kg, pocinčana";
    } else {
        f.name = std::string(cat.noun) + " " + cat.variants[variant] + ", " + kColours[colour] + ", " +
                 std::to_string(size) + " mm";
        if (i % 7 == 3) f.name += r.pick(kLongTails);
    }
    // Long names are cut at a word to 80 characters, so the source keeps at most 80 and the
    // destination later cuts further.
    f.name = fitWords(f.name, 80);
    f.english = std::string(cat.english) + " " + cat.englishVariants[variant] + ", " + kColoursEnglish[colour] +
                ", " + std::to_string(size) + " mm";
    f.german = std::string(cat.german) + " " + std::to_string(size) + " mm";
    // Materials with i % 17 == 4 have no price; this skips the draw as well as the value.
    if (i % 17 != 4) f.price = r.amount(0.5, 480.0);
    if (i % 11 != 0) f.partner = 1 + r.below(3);
    // Values 0..6 give 0, 7..8 give 1 and 9 leaves it Null, so about seven in ten materials have
    // 0.
    const long user = r.below(10);
    if (user < 7) f.sysKorisnik = 0;
    else if (user < 9) f.sysKorisnik = 1;
    f.version = static_cast<int>(r.below(4));
    if (i % 19 != 7) f.unit = cat.unit;
    // The source date falls in 2025 or 2026, and the destination's older date in 2023 or 2024, so
    // the older date is always earlier.
    f.changed = randomDate(r, 2025, 2);
    f.olderChange = randomDate(r, 2023, 2);
    // Only every 97th material, starting with 0, gets a picture of 8 to 40 bytes.
    if (i % 97 == 0) {
        // A small picture with the bytes that text handling would spoil.
        Blob b(8 + static_cast<std::size_t>(r.below(33)));
        for (auto& byte : b) byte = static_cast<unsigned char>(r.next());
        // Fixed first and last bytes, 0x00 and 0xFF, whatever the random bytes are.
        b[0] = 0x00;
        b[b.size() - 1] = 0xFF;
        f.picture = std::move(b);
    }
    return f;
}

// ---------------------------------------------------------------------------
// Writing helpers

struct Ctx {
    // Held by reference; the database must outlive the Ctx.
    DemoDb& db;
    Side side;
    std::uint64_t seed;
    // Built once per fill from the material count; all material helpers read it, so both sides
    // agree on keys and ranges.
    MaterialPlan plan;

    bool source() const { return side == Side::Source; }
};

using Rows = std::vector<std::vector<Cell>>;
using Columns = std::initializer_list<std::string_view>;

// Writes every row in order through one Inserter for the table; each row must have one cell per
// column.
void putRows(Ctx& c, std::string_view table, Columns columns, const Rows& rows) {
    Inserter ins(c.db, table, columns);
    for (const auto& row : rows) ins.row(row);
}

// Makes the destination's older value for a changed column. A date goes back one year, e.g.
// "2026-03-02 09:15:00" becomes "2025-03-02 09:15:00". Other text gets " (staro)" appended.
Cell older(const Cell& cell) {
    if (auto s = std::get_if<std::string>(&cell.v)) {
        if (isDateTime(*s)) {
            // A year earlier; a leap day becomes the 28th, so every date is one a server can store.
            const bool leapDay = s->compare(5, 5, "02-29") == 0;
            // A leap day keeps its time part from position 10, e.g. "2024-02-29 00:00:00" becomes
            // "2023-02-28 00:00:00".
            return std::to_string(std::stoi(s->substr(0, 4)) - 1) + (leapDay ? "-02-28" + s->substr(10) : s->substr(4));
        }
        return *s + " (staro)";
    }
    // A boolean cell is flipped by testing its integer for zero; a plain integer goes up by one,
    // e.g. 1 becomes 2.
    if (auto n = std::get_if<std::int64_t>(&cell.v)) return cell.boolean ? Cell(*n == 0) : Cell(*n + 1);
    // A number is lowered to 90 % plus one cent, e.g. 10.0 becomes 9.01 and 0.5 becomes 0.46.
    if (auto d = std::get_if<double>(&cell.v)) return round2(*d * 0.9 + 0.01);
    // Every changed column in a row the destination holds at an odd index must therefore be text,
    // integer or double.
    throw std::logic_error("demo data: a value to change is Null or bytes");
}

// A hand-made list written the usual way: the first row only in the source
// (the transfer adds it), the last only in the destination (the transfer leaves
// it alone), the rest on both sides, every second of them with an older value
// in column `changed` in the destination (the transfer updates it).
bool onThisSide(const Ctx& c, std::size_t i, std::size_t n) { return c.source() ? i + 1 != n : i != 0; }
// For five rows the source holds 0..3, the destination holds 1..4, and the destination's rows 1
// and 3 are older.
bool olderHere(const Ctx& c, std::size_t i) { return !c.source() && i % 2 == 1; }

// The changed argument is the index of the column to age, checked with at(), so an index past the
// row throws out_of_range.
void putOverlapping(Ctx& c, std::string_view table, Columns columns, const Rows& rows, std::size_t changed) {
    Inserter ins(c.db, table, columns);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!onThisSide(c, i, rows.size())) continue;
        if (olderHere(c, i)) {
            // Copies the row so the shared literal list keeps its values for the other side.
            auto row = rows[i];
            row.at(changed) = older(row.at(changed));
            ins.row(row);
        } else {
            ins.row(rows[i]);
        }
    }
}

// ---------------------------------------------------------------------------
// Company, users and settings

void company(Ctx& c) {
    // Each side has its own company rows: the source has two, and the destination has one with
    // another name and licence.
    const Columns cols = {"IDTvrtka", "Naziv", "strLicenca", "Adresa", "Mjesto", "OIB"};
    if (c.source())
        putRows(c, "tblTvrtka", cols,
                {{1, "Stolarija Horvat d.o.o.", "LIC-2026-ZG01-7731", "Ilica 12", "Zagreb", "12345678901"},
                 {2, "Horvat Montaža j.d.o.o.", "LIC-2026-ZG01-7732", "Žitnjak 4", "Zagreb", nullptr}});
    else
        putRows(c, "tblTvrtka", cols,
                {{1, "Stolarija Horvat d.o.o. – Zagreb", "LIC-2025-ZG01-1104", "Ilica 12", "Zagreb", "12345678901"}});
}

void users(Ctx& c) {
    // Users 1 and 700 are on both sides; 2 and 701 only in the source, 10000..10002 only in the
    // destination.
    const Columns cols = {"IDKorisnik", "strUserName", "Ime", "Prezime", "Aktivan"};
    if (c.source())
        putRows(c, "tblKorisnik", cols,
                {{1, "admin", "Ivan", "Horvat", true},
                 {2, "mateja", "Mateja", "Šimić", true},
                 {700, "predlozak", "Predložak", "Zastupnika", false},
                 {701, "servis", "Đuro", "Čolak", nullptr}});
    else
        // User 1 runs the transfer; 10000 and up are the agents that take user 700's rights.
        putRows(c, "tblKorisnik", cols,
                {{1, "admin", "Ivan", "Horvat-Kovač", true},
                 {700, "predlozak", "Predložak", "Zastupnika", false},
                 {10000, "zg01", "Željko", "Kovačević", true},
                 {10001, "st02", "Snježana", "Perić", true},
                 {10002, "os03", "Čedomir", "Babić", false}});
}

void userRights(Ctx& c) {
    // The rights table; a grant refers to a right by its index in this array.
    struct Right { const char* code; const char* g0; const char* g1; const char* g2; };
    static constexpr Right kRights[] = {
        {"MAT_UNOS", "Materijal", "Unos", "-"},        {"MAT_CIJ", "Materijal", "Cijene", "-"},
        {"PON_NOVA", "Ponude", "Nova", "-"},           {"PON_BRIS", "Ponude", "Brisanje", "Potvrda"},
        {"PART_UNOS", "Partneri", "Unos", "-"},        {"POST_ŠIF", "Postavke", "Općenito", "Šifarnici"},
    };
    // One row per grant; e.g. {700, 3, false} writes PON_BRIS for user 700 with Pravo false.
    struct Grant { int user; int right; bool allowed; };
    static constexpr Grant kSource[] = {
        {1, 0, true}, {1, 1, true}, {1, 2, true}, {1, 3, true}, {1, 4, true}, {1, 5, true},
        {700, 0, true}, {700, 1, true}, {700, 2, true}, {700, 3, false}, {700, 4, true}, {700, 5, false},
        {10000, 0, true}, {10000, 1, false}, {10000, 2, true},
    };
    static constexpr Grant kDestination[] = {
        {1, 0, true}, {1, 1, true}, {1, 2, true}, {1, 3, true}, {1, 4, true}, {1, 5, true},
        {700, 0, true}, {700, 1, true},
        {10000, 0, true}, {10000, 1, true},
        {10001, 0, true}, {10001, 2, false}, {10001, 4, true},
        {10002, 3, true},
    };
    Inserter ins(c.db, "tblKorisnikOvlasti", {"ID", "Sifra", "Grupa0", "Grupa1", "Grupa2", "Pravo"});
    // Chooses the grant list by side, and writes each right's code and groups next to the grant's
    // user and flag.
    for (const auto& g : c.source() ? std::span<const Grant>(kSource) : std::span<const Grant>(kDestination)) {
        const Right& r = kRights[g.right];
        ins.row({g.user, r.code, r.g0, r.g1, r.g2, g.allowed});
    }
}

void userSettings(Ctx& c) {
    struct Setting { const char* section; const char* subsection; const char* key; const char* value; };
    static constexpr Setting kSettings[] = {
        {"Ispis", "Ponuda", "Predložak", "Ponuda_HR.rpt"},
        {"Ispis", "Ponuda", "Kopija", "2"},
        {"Cijene", "", "Faktor", "1,05"},
        {"Prikaz", "Mreža", "Širina", "1200"},
        {"Prikaz", "Mreža", "Boja", nullptr},
    };
    struct Use { int user; int setting; const char* value; };  // value nullptr: the setting's own
    static constexpr Use kSource[] = {
        {1, 0, nullptr}, {1, 3, nullptr},
        {700, 0, nullptr}, {700, 1, nullptr}, {700, 2, nullptr}, {700, 3, nullptr}, {700, 4, nullptr},
        {10000, 0, nullptr}, {10000, 1, "1"}, {10000, 2, nullptr},
    };
    static constexpr Use kDestination[] = {
        {1, 0, "Ponuda_EN.rpt"}, {1, 3, "1024"},
        {10000, 0, nullptr}, {10000, 1, "3"},
        {10001, 0, nullptr}, {10001, 2, "1,10"}, {10001, 3, nullptr},
        {10002, 4, nullptr},
    };
    Inserter ins(c.db, "tblKorisnikDefaulti", {"IDKorisnik", "Sekcija", "Podsekcija", "Kljuc", "Vrijednost"});
    // A use refers to a setting by its index in kSettings.
    for (const auto& u : c.source() ? std::span<const Use>(kSource) : std::span<const Use>(kDestination)) {
        const Setting& s = kSettings[u.setting];
        // The user's own value wins; otherwise the setting's value, so {10000, 1, "1"} writes
        // Kopija "1" instead of "2".
        const char* value = u.value ? u.value : s.value;
        // A setting without its own value and without a user value, such as Boja, is written as
        // Null.
        ins.row({u.user, s.section, s.subsection, s.key, value ? Cell(value) : Cell()});
    }
}

void settings(Ctx& c) {
    const Columns sectionCols = {"Sekcija", "Podsekcija", "Opis"};
    const Columns cols = {"Sekcija", "Podsekcija", "Kljuc", "Vrijednost"};
    // The counters of the host application, the same on both sides.
    const Rows counters = {
        {"Zastupnik", "", "SD_Counter", "4"},
        {"Zastupnik", "", "SD_Counter_TipskeDovazez", "2"},
        {"Parametri serije", "", "TS_Counter_Upd", "41"},
    };
    putRows(c, "tblDefaulti", cols, counters);
    if (c.source()) {
        // Section descriptions differ by side: Aluminij and Ispis exist only in the source, Arhiva
        // only in the destination, and the Prikaz description is Null in the source.
        putRows(c, "tblDefaultiSekcije", sectionCols,
                {{"Cijene", "", "Cijene i faktori"},
                 {"Cijene", "Aluminij", "Rabati za aluminij"},
                 {"Zastupnik", "", "Brojači zastupnika"},
                 {"Parametri serije", "", "Tipske stijene"},
                 {"Ispis", "Ponuda", "Ispis ponude"},
                 {"Prikaz", "Mreža", nullptr}});
        putRows(c, "tblDefaulti", cols,
                {{"Cijene", "", "Faktor", "1,08"},
                 {"Cijene", "", "Valuta", "EUR"},
                 {"Cijene", "", "PDV", "25"},
                 {"Cijene", "Aluminij", "Rabat", "12,5"},
                 {"Ispis", "Ponuda", "Zaglavlje", "Stolarija \"Horvat\" – ponuda"},
                 {"Prikaz", "Mreža", "Širina", "1200"}});
    } else {
        putRows(c, "tblDefaultiSekcije", sectionCols,
                {{"Cijene", "", "Cijene"},
                 {"Zastupnik", "", "Brojači zastupnika"},
                 {"Parametri serije", "", "Tipske stijene"},
                 {"Prikaz", "Mreža", "Prikaz mreže"},
                 {"Arhiva", "Staro", "Ne koristi se"}});
        // The destination keeps other values for shared keys, such as Faktor "1,00" against
        // "1,08", and has keys of its own, Tečaj and Put.
        putRows(c, "tblDefaulti", cols,
                {{"Cijene", "", "Faktor", "1,00"},
                 {"Cijene", "", "Valuta", "EUR"},
                 {"Cijene", "", "Tečaj", "7,5345"},
                 {"Prikaz", "Mreža", "Širina", "1024"},
                 {"Arhiva", "Staro", "Put", "C:\\Arhiva\\'stari' podaci"}});
    }
}

void dataLists(Ctx& c) {
    // The last argument is the changed column; here Naziv, so the destination's rows 1 and 3 get "
    // (staro)" appended.
    putOverlapping(c, "tblPodatakGlava", {"IDPodatak", "Naziv", "SysKorisnik"},
                   {{"Boje", "Popis boja", 0},
                    {"IDPodatak", "Opći podaci – čvrsto", 0},
                    {"VrstaStakla", "Vrste stakla", 1},
                    {"Mjere", "Mjerne jedinice", nullptr}},
                   1);
    // Opis is the changed column, and the row at index 4 has a Null SysKorisnik, which passes
    // because only the changed column is aged.
    putOverlapping(c, "tblPodatakStavka", {"IDPodatak", "Vrijednost", "Opis", "SysKorisnik"},
                   {{"IDPodatak", 1, "Prva stavka", 0},
                    {"IDPodatak", 2, "Druga stavka – šifra", 0},
                    {"IDPodatak", 3, "Treća stavka", 0},
                    {"VrstaStakla", 1, "Float 4 mm", 0},
                    {"VrstaStakla", 2, "Kaljeno 6 mm", nullptr},
                    {"IDPodatak", 4, "Četvrta stavka", 1}},
                   2);
    putOverlapping(c, "tblPodatakStavka2", {"IDPodatak", "Vrijednost", "Vrijednost2", "Opis", "SysKorisnik"},
                   {{"IDPodatak", 1, 1, "Kombinacija 1/1", 0},
                    {"IDPodatak", 1, 2, "Kombinacija 1/2", 0},
                    {"VrstaStakla", 2, 1, "Kaljeno – žuto", 0},
                    {"IDPodatak", 2, 1, "Kombinacija 2/1", nullptr},
                    {"Mjere", 1, 1, "Milimetar", 0}},
                   3);
    // Hrvatski is aged; the last row, with a Null English text, exists only in the destination.
    putOverlapping(c, "tblPrijevod", {"Grupa", "IndeksKey", "Hrvatski", "Engleski"},
                   {{"Gumbi", "cmdOcisti", "Očisti", "Clear"},
                    {"Izbornik", "mnuDatoteka", "Datoteka", "File"},
                    {"Izbornik", "mnuIzlaz", "Izlaz", "Exit"},
                    {"Poruke", "msgSpremljeno", "Podaci su spremljeni.", "Data saved."},
                    {"Poruke", "msgPotvrda", "Upišite \"Da\" ili 'Ne'", "Type \"Yes\" or 'No'"},
                    {"Poruke", "msgGreska", "Greška u radu", nullptr}},
                   2);
    putOverlapping(c, "tblCustomMenu", {"Form", "Rb", "Naziv", "Vidljiv"},
                   {{"frmPonuda", 1, "Ispis ponude", true},
                    {"frmPonuda", 2, "Kopiraj stavke", true},
                    {"frmMaterijal", 1, "Cjenik – uvoz", false},
                    {"frmMaterijal", 2, "Šifre dobavljača", true}},
                   2);
    putOverlapping(c, "tblCustomMenuCommands", {"MForm", "MRb", "Rb", "Naredba"},
                   {{"frmPonuda", 1, 1, "IspisPonude \"HR\""},
                    {"frmPonuda", 1, 2, "IspisPonude \"EN\""},
                    {"frmPonuda", 2, 1, "KopirajStavke"},
                    {"frmMaterijal", 1, 1, "UvozCjenika 'A%'"},
                    {"frmMaterijal", 2, 1, "Sifre"}},
                   3);
    putOverlapping(c, "tblCeTipGl", {"ID", "Naziv"},
                   {{1, "Prozori"}, {2, "Vrata"}, {3, "Stijene"}, {4, "Rolete"}, {5, "Komarnici"}}, 1);
    // Koeficijent is a number, so the destination's rows 1 and 3 hold 0.9 x + 0.01 of the source
    // values.
    putOverlapping(c, "tblCeTipSt", {"ID", "Rb", "Opis", "Koeficijent"},
                   {{1, 1, "Jednokrilni", 1.0},
                    {1, 2, "Dvokrilni", 1.15},
                    {2, 1, "Ulazna vrata", 1.4},
                    {3, 1, "Fiksna stijena", 0.85},
                    {4, 1, "Vanjska roleta", 1.2}},
                   3);
}

void notes(Ctx& c) {
    const Columns cols = {"vr_dok", "g_d", "rb", "sifra", "Tekst"};
    // Note numbers 1..6 are source-only and 7..9 destination-only, so no note is on both sides.
    if (c.source())
        putRows(c, "tblNapomene", cols,
                {{1, "G", 1, 1, "Ponuda vrijedi 15 dana."},
                 {1, "G", 2, 2, "Cijene su bez PDV-a; \"montaža\" se naplaćuje posebno."},
                 {1, "D", 1, 3, "Hvala na povjerenju!"},
                 {2, "G", 1, 4, "Plaćanje u roku 8 dana."},
                 {3, "D", 1, 5, "Isporuka 4–6 tjedana, ovisno o staklu 'Low-E'."},
                 {2, "D", 1, 6, nullptr}});
    else
        // The highest note number is 9, so the next added note gets 10.
        putRows(c, "tblNapomene", cols,
                {{1, "G", 1, 7, "Ponuda vrijedi 30 dana."},
                 {1, "D", 1, 8, "Hvala!"},
                 {2, "G", 2, 9, "Stara napomena – ne brisati"}});
}

void norms(Ctx& c) {
    // Vrijednost is aged; e.g. "Ugradnja okova", index 3, is 0.5 in the source and 0.46 in the
    // destination.
    putOverlapping(c, "tblNorme", {"IDNorma", "Naziv", "Vrijednost", "SysKorisnik"},
                   {{1, "Rezanje profila", 0.12, 0},
                    {2, "Zavarivanje kuta", 0.35, 0},
                    {3, "Čišćenje vara", 0.2, 0},
                    {4, "Ugradnja okova", 0.5, 1},
                    {5, "Ostakljivanje", 0.4, nullptr}},
                   2);
    putOverlapping(c, "tblNormeN", {"Tip_Mat", "Tip_Elm", "Rb", "Norma", "Opis", "SysKor"},
                   {{"A", "KRILO", "1", 0.6, "Aluminijsko krilo", 0},
                    {"A", "ŠTOK", "1", 0.45, "Aluminijski štok", 0},
                    {"P", "KRILO", "1", 0.4, "PVC krilo", 0},
                    {"P", "KRILO", "2", 0.1, "PVC krilo – pojačanje", nullptr},
                    {"D", "ŠTOK", "1", 0.8, "Drveni štok", 0}},
                   3);
    // Postotak is aged; e.g. "Veleprodaja" is 10.0 in the source and 9.01 in the destination.
    putOverlapping(c, "tblRabati", {"IDRabat", "Naziv", "Postotak", "SysKorisnik"},
                   {{"ZAST", "Zastupnički rabat", 15.0, 0},
                    {"VP", "Veleprodaja", 10.0, 0},
                    {"AKC", "Akcija \"Proljeće\"", 5.0, 0},
                    {"GOT", "Gotovinsko plaćanje", 3.0, 1},
                    {"STARI", "Stari kupci", 2.0, nullptr}},
                   2);
}

void partners(Ctx& c) {
    const Columns cols = {"IDPartner", "Naziv", "P_VrstaPartnera", "Adresa", "Mjesto", "OIB", "SysKorisnik"};
    // Partners 1..3 are on both sides with small differences, such as partner 1's address; 4..9
    // are source-only.
    if (c.source())
        // Kind 1 are customers, which the catalog leaves behind; 2 and 3 suppliers and agents.
        putRows(c, "tblPartner", cols,
                {{1, "Stolarija Horvat d.o.o.", 2, "Ilica 12", "Zagreb", "12345678901", 0},
                 {2, "Alu-Čelik Babić d.o.o.", 3, "Vukovarska 3", "Split", nullptr, 0},
                 {3, "Kupac Ana Marić", 1, "Čakovečka 7", "Varaždin", nullptr, 0},
                 {4, "Okovi Đurić j.d.o.o.", 2, "Žitnjak 14", "Zagreb", "98765432109", 1},
                 {5, "Drvo-Čolak obrt", 2, "Trg bana Jelačića 1", "Đakovo", nullptr, 0},
                 {6, "Ćosić Aluminij d.o.o.", 3, "Obala 'Lungomare' 12", "Rijeka", "11122233344", 0},
                 {7, "Kupac Željko Vuković", 1, nullptr, "Osijek", nullptr, nullptr},
                 {8, "Roletne \"Šibenik\" d.o.o.", 2, "Put Bioca 2", "Šibenik", nullptr, 0},
                 {9, "Kupac Snježana Novak", 1, "Križevačka 5", nullptr, nullptr, 0}});
    else
        // The highest number is 10004, so the next added partner gets 10005.
        putRows(c, "tblPartner", cols,
                {{1, "Stolarija Horvat d.o.o.", 2, "Ilica 10", "Zagreb", "12345678901", 0},
                 {2, "Alu-Čelik Babić d.o.o.", 3, "Vukovarska 3", "Split", nullptr, 0},
                 {3, "Kupac Ana Marić", 1, "Čakovečka 7", "Varaždin", nullptr, 0},
                 {10000, "Okovi Đurić j.d.o.o.", 2, "Žitnjak 10", "Zagreb", "98765432109", 0},
                 {10001, "Staklo Šimić d.o.o.", 3, "Osječka 22", "Osijek", nullptr, 0},
                 {10002, "PVC \"Žuta kuća\" d.o.o.", 2, "Splitska 8", "Požega", nullptr, 0},
                 {10003, "Građevina Knežević", 2, nullptr, "Križevci", nullptr, nullptr},
                 {10004, "Zastupnik Split – Perić", 3, "Poljička 40", "Split", nullptr, 0}});
}

// ---------------------------------------------------------------------------
// Colours, series and profiles

void coloursAndSeries(Ctx& c) {
    // Naziv is aged, so the destination's RAL9016 and RAL8017 get " (staro)".
    putOverlapping(c, "tblBoja", {"IDBoje", "Naziv", "RAL", "SysKorisnik"},
                   {{"ZH", "Zlatni hrast", nullptr, 0},
                    {"RAL9016", "Bijela", "9016", 0},
                    {"RAL7016", "Antracit siva", "7016", 0},
                    {"RAL8017", "Čokoladno smeđa", "8017", 0},
                    {"DB703", "Željezno siva metalik", nullptr, 1},
                    {"ORAH", "Orah", nullptr, 0}},
                   1);
    putOverlapping(c, "tblBojeSlojevi", {"IDBoje", "P_Sloj", "Opis", "Debljina"},
                   {{"ZH", 1, "Folija zlatni hrast", 0.2},
                    {"RAL9016", 1, "Temeljni sloj", 0.06},
                    {"RAL9016", 2, "Završni sloj", 0.08},
                    {"RAL7016", 1, "Prah – struktura", 0.08},
                    {"ORAH", 1, "Folija orah", 0.2}},
                   3);
    putOverlapping(c, "tblSerije", {"IDSerije", "Naziv", "Materijal"},
                   {{"D68", "Drvo Đurđevac 68", "Drvo"},
                    {"A70", "Alu 70 Štok", "Aluminij"},
                    {"P82", "PVC Čista linija 82", "PVC"},
                    {"A55", "Alu Žuta 55", "Aluminij"},
                    {"P70", "PVC Ćelija 70", "PVC"}},
                   1);
    putOverlapping(c, "tblBojeSerije", {"IDBoje", "IDSerije", "TipG", "Doplata"},
                   {{"ZH", "D68", "V", 12.5},
                    {"RAL9016", "A70", "V", 0.0},
                    {"RAL7016", "A70", "V", 8.0},
                    {"RAL7016", "P82", "U", 15.0},
                    {"RAL8017", "P70", "V", 9.5}},
                   3);
    putOverlapping(c, "tblGrupe", {"IDGrupeKonf", "Naziv"},
                   {{"G-KOMARNIK", "Komarnici"}, {"G-PROZOR", "Prozori"}, {"G-VRATA", "Vrata"},
                    {"G-ROLETA", "Rolete i žaluzine"}, {"G-STARO", "Stare konfiguracije"}},
                   1);
    // Zadana is a boolean, so in the destination the flags at indices 1 and 3 are flipped.
    putOverlapping(c, "tblGrupeBoja", {"IDGrupeKonf", "IDBoje", "Zadana"},
                   {{"G-KOMARNIK", "RAL9016", true},
                    {"G-PROZOR", "RAL9016", true},
                    {"G-PROZOR", "RAL7016", false},
                    {"G-VRATA", "RAL8017", true},
                    {"G-STARO", "ORAH", false}},
                   2);
    // Rb is an integer, so the destination's rows at indices 1 and 3 hold the source value plus
    // one.
    putOverlapping(c, "tblSerijeGrupe", {"IDSerije", "IDGrupeKonf", "Rb"},
                   {{"D68", "G-PROZOR", 3}, {"A70", "G-PROZOR", 1}, {"A70", "G-VRATA", 1},
                    {"P82", "G-PROZOR", 2}, {"P70", "G-STARO", 9}},
                   2);
    putOverlapping(c, "tblSerijeGrupeBoje", {"Serija", "Grupa", "BojaS", "BojaZ"},
                   {{"D68", "G-PROZOR", "ZH", "ZH"},
                    {"A70", "G-PROZOR", "RAL9016", "RAL9016"},
                    {"A70", "G-PROZOR", "RAL7016", "RAL9016"},
                    {"P82", "G-PROZOR", "RAL9016", "RAL9016"},
                    {"P70", "G-STARO", "ORAH", "ORAH"}},
                   3);
    // Changed column 5 is SifraN, the last column.
    putOverlapping(c, "tblPromjenaSerije", {"SerijaS", "SerijaN", "Grupa", "Funkcija", "SifraS", "SifraN"},
                   {{"A55", "A70", "G-PROZOR", "KRILO", "A-55-K", "A-70-K"},
                    {"A55", "A70", "G-PROZOR", "ŠTOK", "A-55-S", "A-70-S"},
                    {"P70", "P82", "G-PROZOR", "KRILO", "P-70-K", "P-82-K"},
                    {"P70", "P82", "G-VRATA", "PRAG", "P-70-P", "P-82-P"},
                    {"D68", "D78", "G-PROZOR", "KRILO", "D-68-K", "D-78-K"}},
                   5);
    putOverlapping(c, "tblStijena", {"serija", "objekt", "element", "Opis", "Sirina"},
                   {{"A70", 1, 1, "Lijevo polje", 900.0},
                    {"A70", 1, 2, "Desno polje", 900.0},
                    {"A70", 2, 1, "Nadsvjetlo", 1800.0},
                    {"P82", 1, 1, "Fiksno polje", 1200.0},
                    {"P82", 1, 2, "Krilo", 800.0}},
                   4);
    putOverlapping(c, "tblSPOkvirDefault", {"Serija", "Objekt", "Rbr", "Profil"},
                   {{"A70", "PROZOR", 1, "A-70-S"},
                    {"A70", "PROZOR", 2, "A-70-K"},
                    {"A70", "VRATA", 1, "A-70-V"},
                    {"P82", "PROZOR", 1, "P-82-S"},
                    {"P82", "VRATA", 1, "P-82-V"}},
                   3);
    putOverlapping(c, "tblSPSerijeProfila", {"SerijaProfila", "Profil", "Opis"},
                   {{"A70", "A-70-K", "Krilo"},
                    {"A70", "A-70-S", "Štok"},
                    {"A70", "A-70-P", "Prečka"},
                    {"P82", "P-82-S", "Štok"},
                    {"P82", "P-82-K", "Krilo"}},
                   2);
    putOverlapping(c, "tblProfili", {"SustavProfila", "Sifra", "Naziv", "Visina", "Tezina"},
                   {{"A70", "A-70-K", "Krilo 70", 78.0, 1.35},
                    {"A70", "A-70-S", "Štok 70", 70.0, 1.12},
                    {"A70", "A-70-P", "Prečka 70", 84.0, 1.4},
                    {"P82", "P-82-S", "Štok 82", 82.0, 1.6},
                    {"P82", "P-82-K", "Krilo 82", 90.0, nullptr}},
                   3);
    putOverlapping(c, "tblUkruteProfila", {"SustavProfila", "Sifra", "Ukruta"},
                   {{"P70", "P-70-K", "U-30"},
                    {"P82", "P-82-S", "U-40"},
                    {"P82", "P-82-K", "U-35"},
                    {"P82", "P-82-P", "U-45"},
                    {"P70", "P-70-S", "U-30"}},
                   2);
    putOverlapping(c, "tblSpojevi", {"SustavProfila", "Profil", "Oblik", "Rb", "Opis"},
                   {{"A70", "A-70-K", "L", 1, "Kutni spoj"},
                    {"A70", "A-70-K", "T", 1, "T-spoj"},
                    {"A70", "A-70-S", "L", 1, "Kutni spoj štoka"},
                    {"A70", "A-70-S", "L", 2, "Kutni spoj – lijepljeni"},
                    {"P82", "P-82-S", "L", 1, "Zavareni kut"}},
                   4);
    putOverlapping(c, "tblSpojnice", {"SustavProfila", "Profil", "Oblik", "Rb", "RbSpojnice", "Spojnica", "Kolicina"},
                   {{"A70", "A-70-K", "L", 1, 1, "KS-70", 2},
                    {"A70", "A-70-K", "L", 1, 2, "KS-70-Z", 1},
                    {"A70", "A-70-K", "T", 1, 1, "TS-70", 2},
                    {"A70", "A-70-S", "L", 1, 1, "KS-70-S", 2},
                    {"P82", "P-82-S", "L", 1, 1, "ZK-82", 1}},
                   6);
    putOverlapping(c, "tblSPOstakljenje", {"ID", "Naziv", "Debljina", "Ug"},
                   {{1, "4-16-4 Low-E", 24.0, 1.1},
                    {2, "4-12-4-12-4", 36.0, 0.7},
                    {3, "6-16-4 kaljeno", 26.0, 1.1},
                    {4, "44.2-16-4 lamistal", 28.8, 1.0},
                    {5, "Jednostruko 4 mm", 4.0, 5.8}},
                   3);
    putOverlapping(c, "tblSPGKHTipovi", {"Tip", "Naziv"},
                   {{"GKH-1", "Grijanje"}, {"GKH-2", "Klima"}, {"GKH-3", "Hlađenje"}, {"GKH-4", "Stari tip"}}, 1);
    putOverlapping(c, "tblSPGKHDefinicije", {"Tip", "Rb", "Vrijednost"},
                   {{"GKH-1", "1", "Snaga 2 kW"},
                    {"GKH-1", "2", "Snaga 3 kW"},
                    {"GKH-2", "1", "Inverter"},
                    {"GKH-3", "1", "Rashladni učinak 'A'"},
                    {"GKH-4", "1", "Ne koristi se"}},
                   2);
}

// ---------------------------------------------------------------------------
// Documents

void documents(Ctx& c) {
    // Offers (P) stay where they are; the catalog takes the T and R documents.
    const Rows heads = {
        {"T", "T-2026-001", 1, 1, dateTime(2026, 3, 2, 9, 15), 1250.0, nullptr, nullptr, "P-2026-001", nullptr, "Tipska stijena 'A70'"},
        {"T", "T-2026-002", 1, 2, dateTime(2026, 3, 9, 10, 0), 840.5, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"R", "R-2026-001", 1, 1, dateTime(2026, 4, 1, 8, 30), 3120.0, "RAZ-11", "RAC-101", "P-2026-001", "K-501", "Račun – \"gotovina\""},
        {"P", "P-2026-001", 700, 1, dateTime(2026, 2, 20, 14, 45), 3120.0, nullptr, nullptr, nullptr, nullptr, "Ponuda za kuću Marić"},
        {"R", "R-2026-002", 1, 3, dateTime(2026, 4, 3, 12, 0), 560.0, "RAZ-12", "RAC-102", nullptr, "K-502", nullptr},
        {"T", "T-2026-003", 1, 2, dateTime(2026, 4, 10, 7, 50), 99.9, nullptr, nullptr, nullptr, nullptr, "Žaluzina"},
        {"P", "P-2026-002", 1, 3, dateTime(2026, 4, 12, 16, 5), 410.0, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // Source holds heads 0..5, destination 1..6; the destination's heads 1, 3 and 5 have amounts
    // at 90 % plus one cent.
    putOverlapping(c, "tblPonRnGl",
                   {"VrDok", "BrDok", "Korisnik", "IDPartner", "Datum", "Iznos", "BrRaz", "BrRac", "BrPon", "KestraRN", "Napomena"},
                   heads, 5);
    // Items follow their document: only on the sides that hold it, older where it is older.
    Rows items, sums, translations, invoices;
    // Walks all heads, so invoice rows are gathered before the side filter below and then filtered
    // again by putOverlapping.
    for (std::size_t d = 0; d < heads.size(); ++d) {
        const auto& vr = std::get<std::string>(heads[d][0].v);
        const auto& br = std::get<std::string>(heads[d][1].v);
        if (vr == "R")
            invoices.push_back({vr, br, heads[d][2], heads[d][4], heads[d][5], heads[d][6], heads[d][7], heads[d][8], heads[d][9]});
        // Uses the same rule as putOverlapping, so items exist only for heads this side holds.
        if (!onThisSide(c, d, heads.size())) continue;
        for (int s = 1; s <= 2; ++s) {
            // Index d*10+s gives each item its own stream, so both sides draw the same quantity
            // and price for a shared item.
            Rng r(c.seed, "tblPonRnSt", d * 10 + static_cast<std::uint64_t>(s));
            // Quantity 1 to 4, drawn before the price; the order of the two draws fixes both
            // values.
            const double qty = static_cast<double>(1 + r.below(4));
            double price = r.amount(40.0, 900.0);
            // On older heads only the second item's price is lowered, and its sum below follows
            // the lowered price.
            if (olderHere(c, d) && s == 2) price = round2(price * 0.9);
            const std::string st = std::to_string(s);
            items.push_back({vr, br, st, s == 1 ? "Prozor dvokrilni, bijela" : "Ulazna vrata – \"Classic\"", qty, price});
            // The sum is quantity times price rounded to cents; only the first item has a
            // discount, 5.0, and the second has Null.
            sums.push_back({vr, br, st, round2(qty * price), s == 1 ? Cell(5.0) : Cell()});
            translations.push_back({2, vr, br, st, s == 1 ? "Double casement window, white" : "Entrance door \"Classic\""});
        }
    }
    // Added after the loop, so the invoice list is R-2026-001, R-2026-002, R-2026-003: the source
    // holds the first two, the destination the last two, and R-2026-002 is older there, 504.01
    // against 560.0.
    invoices.push_back({"R", "R-2026-003", 1, dateTime(2026, 4, 20, 9, 0), 1500.0, "RAZ-13", "RAC-103", nullptr, "K-503"});
    putRows(c, "tblPonRnSt", {"VrDok", "BrDok", "BrSt", "Opis", "Kolicina", "Cijena"}, items);
    putRows(c, "tblPonRnStKn", {"VrDok", "BrDok", "BrSt", "Iznos", "Rabat"}, sums);
    putRows(c, "tblPonRnStPrijevod", {"IDJezik", "VrDok", "BrDok", "BrSt", "Opis"}, translations);
    putOverlapping(c, "tblPonRnGlRn", {"VrDok", "BrDok", "Korisnik", "Datum", "Iznos", "BrRaz", "BrRac", "BrPon", "KestraRN"},
                   invoices, 4);
    putOverlapping(c, "tblPonRnStNaz", {"ID", "Naziv"},
                   {{1, "Prozor"}, {2, "Vrata"}, {3, "Stijena"}, {4, "Roleta"}, {5, "Komarnik"}}, 1);
    putOverlapping(c, "tblPonRnStNazPrm", {"NazID", "Sifra", "Vrijednost"},
                   {{1, "BOJA", "Bijela"}, {1, "ŠIRINA", "1200"}, {2, "BOJA", "Antracit"}, {3, "VISINA", "2400"},
                    {4, "MOTOR", "Da"}},
                   2);
}

void standardWalls(Ctx& c) {
    // Index 2 is Opis, so destination rows 1 and 3 get " (staro)".
    putOverlapping(c, "tblTipStGrupe", {"Serija", "BrSt", "Opis", "Sirina", "Visina"},
                   {{"A70", "1", "Izlog jednodijelni", 2000.0, 2400.0},
                    {"A70", "2", "Izlog s vratima", 3000.0, 2400.0},
                    {"A70", "3", "Stijena s nadsvjetlom", 2500.0, 3000.0},
                    {"P82", "1", "Balkonska stijena", 2400.0, 2200.0},
                    {"P82", "2", "Stara tipska stijena", 1800.0, 2100.0}},
                   2);
    putOverlapping(c, "tblGStijenaDef", {"IDDovazez", "Naziv"},
                   {{"GS-00", "Probna stijena"}, {"GS-01", "Ostakljena stijena A70"}, {"GS-02", "Stijena s kutom"},
                    {"GS-03", "Zimski vrt"}, {"GS-09", "Stara definicija"}},
                   1);
    putOverlapping(c, "tblGStijenaDefVisKut", {"IDDovazez", "visina", "Kut"},
                   {{"GS-01", 2000, 0.0}, {"GS-01", 2400, 5.0}, {"GS-02", 2400, 15.0}, {"GS-03", 3000, 30.0},
                    {"GS-09", 2100, 0.0}},
                   2);
    putOverlapping(c, "tblGStijenaVisKut", {"IDDovazez", "H", "Kut"},
                   {{"GS-01", 2000, 0.0}, {"GS-01", 2400, 2.5}, {"GS-02", 2400, 15.0}, {"GS-03", 2800, 25.0},
                    {"GS-09", 2100, 0.0}},
                   2);
    putOverlapping(c, "tblGStijenaCjenik", {"IDDovazez", "L", "H", "Cijena"},
                   {{"GS-01", 1000, 2000, 450.0}, {"GS-01", 2000, 2000, 780.0}, {"GS-01", 2000, 2400, 890.0},
                    {"GS-02", 1500, 2400, 1120.0}, {"GS-09", 1000, 2100, 300.0}},
                   3);
}

// ---------------------------------------------------------------------------
// Machines

void machines(Ctx& c) {
    // Naziv is aged; CNC0 is source-only and CNC9 destination-only.
    putOverlapping(c, "tblCNCMain", {"Ind", "Naziv"},
                   {{"CNC0", "Probni stroj"}, {"CNC1", "Obradni centar Šuko 4-osni"}, {"CNC2", "Pila Čelik-Rez"},
                    {"CNC3", "Stroj za okove Đ-200"}, {"CNC9", "Stari stroj"}},
                   1);
    putOverlapping(c, "tblCNCProfili", {"Ind", "Sifra", "Opis"},
                   {{"CNC1", "A-70-K", "Krilo 70"}, {"CNC1", "A-70-S", "Štok 70"}, {"CNC2", "A-70-K", "Krilo 70 – rez"},
                    {"CNC2", "P-82-S", "Štok 82"}, {"CNC9", "A-55-K", "Krilo 55"}},
                   2);
    // The destination keeps an older layout of this table without the machine column.
    if (c.source())
        putRows(c, "tblCNCStaklo", {"Ind", "Sifra", "Debljina", "Opis"},
                {{"CNC1", "4-16-4", 24.0, "Dvostruko"}, {"CNC1", "4-12-4-12-4", 36.0, "Trostruko"},
                 {"CNC2", "6-16-4", 26.0, "Kaljeno"}});
    else
        putRows(c, "tblCNCStaklo", {"Sifra", "Debljina", "Opis"},
                {{"4-16-4", 24.0, "Dvostruko (staro)"}, {"44.2-16-4", 28.8, "Lamistal"}});

    // Machinings and their parameters: the transfer of a machining takes its parameter rows along.
    struct Machining { const char* ind; const char* code; const char* name; double depth; };
    // Seven machinings; with putOverlapping, OBR-00 on CNC1 is source-only and OBR-99 on CNC9
    // destination-only.
    static constexpr Machining kMachinings[] = {
        {"CNC1", "OBR-00", "Probna obrada", 1.0},
        {"CNC1", "OBR-01", "Utor za okov", 12.0},
        {"CNC1", "OBR-02", "Rupa za ručku Ø12", 25.0},
        {"CNC1", "OBR-03", "Odvodnja vode", 5.0},
        {"CNC2", "OBR-01", "Rez 45°", 0.0},
        {"CNC2", "OBR-04", "Zarez za šarku", 8.0},
        {"CNC9", "OBR-99", "Stara obrada", 3.0},
    };
    const std::size_t n = std::size(kMachinings);
    Rows machiningRows;
    for (const auto& m : kMachinings) machiningRows.push_back({m.ind, m.code, m.name, m.depth});
    // Dubina is aged: OBR-01 on CNC1 is 12.0 in the source and 10.81 in the destination.
    putOverlapping(c, "tblCNCObrade", {"Ind", "Sifra", "Naziv", "Dubina"}, machiningRows, 3);

    static constexpr const char* kParameters[] = {"Brzina", "Posmak", "Alat"};
    static constexpr const char* kProfiles[] = {"A-70-K", "A-70-S"};
    // Two Inserters stay open together, so head and item rows are written interleaved, machining
    // by machining.
    Inserter head(c.db, "tblCNCObradePrmGl", {"Ind", "SifObr", "Rb", "Parametar", "Vrijednost"});
    Inserter item(c.db, "tblCNCObradePrmSt", {"Ind", "SifObr", "SifPrf", "Rb", "Parametar", "Vrijednost"});
    for (std::size_t k = 0; k < n; ++k) {
        // Uses the machining's index against the same list size, so parameters exist exactly where
        // their machining row does.
        if (!onThisSide(c, k, n)) continue;  // parameters follow their machining
        const auto& m = kMachinings[k];
        // The source has three head parameters per machining, the destination two, partly older.
        const int heads = c.source() ? 3 : 2;
        for (int p = 0; p < heads; ++p) {
            // Index k*10+p gives both sides the same value for a shared parameter.
            Rng r(c.seed, "tblCNCObradePrmGl", k * 10 + static_cast<std::uint64_t>(p));
            double value = r.amount(1.0, 500.0);
            // The destination lowers Posmak to 90 % on every machining it holds, not only on those
            // whose machining row is older.
            if (!c.source() && p == 1) value = round2(value * 0.9);
            head.row({m.ind, m.code, std::to_string(p + 1), kParameters[p], value});
        }
        for (std::size_t prf = 0; prf < std::size(kProfiles); ++prf) {
            // The destination has only the first profile's row, so the transfer has an A-70-S row
            // to add for every shared machining.
            if (!c.source() && prf == 1) continue;
            // Index k*10+prf gives matching values on both sides for A-70-K.
            Rng r(c.seed, "tblCNCObradePrmSt", k * 10 + prf);
            item.row({m.ind, m.code, kProfiles[prf], "1", "Pomak X", r.amount(-50.0, 50.0)});
        }
    }

    putOverlapping(c, "tblCNCObradeKolizije", {"Ind", "Rb", "Opis"},
                   {{"CNC1", "1", "Okov – ručka"}, {"CNC1", "2", "Odvodnja – okov"}, {"CNC2", "1", "Rez – zarez"},
                    {"CNC3", "1", "Šarka – brava"}, {"CNC9", "1", "Staro"}},
                   2);
    putOverlapping(c, "tblCNCObrDef", {"Ind", "Rb", "Obrada"},
                   {{"CNC1", 1, "OBR-01"}, {"CNC1", 2, "OBR-02"}, {"CNC1", 3, "OBR-03"}, {"CNC2", 1, "OBR-04"},
                    {"CNC9", 1, "OBR-99"}},
                   2);
    putOverlapping(c, "tblCNCPilaPrgGl", {"Ind", "Sifra", "Naziv"},
                   {{"CNC2", "PRG-1", "Rez 90°"}, {"CNC2", "PRG-2", "Rez 45° – 45°"}, {"CNC2", "PRG-3", "Rez za prečku"},
                    {"CNC2", "PRG-4", "Rez – poseban"}, {"CNC2", "PRG-9", "Stari program"}},
                   2);
    putOverlapping(c, "tblCNCPilaPrgSt", {"Ind", "Sifra", "SifraPrf", "Kut"},
                   {{"CNC2", "PRG-1", "A-70-K", 90.0}, {"CNC2", "PRG-2", "A-70-K", 45.0}, {"CNC2", "PRG-2", "A-70-S", 45.0},
                    {"CNC2", "PRG-3", "A-70-P", 90.0}, {"CNC2", "PRG-9", "A-55-K", 90.0}},
                   3);
    putOverlapping(c, "tblCNCProfiliOstIsk", {"Ind", "IDProfil", "IDBoja", "Duljina", "SysKorisnik"},
                   {{"CNC1", "A-70-K", "RAL9016", 1200.0, 0}, {"CNC1", "A-70-K", "RAL7016", 850.0, 0},
                    {"CNC1", "A-70-S", "RAL9016", 2300.0, 1}, {"CNC2", "P-82-S", "RAL9016", 640.0, nullptr},
                    {"CNC9", "A-55-K", "ZH", 300.0, 0}},
                   3);
    putOverlapping(c, "tblMsRs", {"Ind", "Naziv"},
                   {{"RS-0", "Probni raspored"}, {"RS-1", "Raspored – krila"}, {"RS-2", "Raspored – štokovi"},
                    {"RS-3", "Raspored – vrata"}, {"RS-9", "Stari raspored"}},
                   1);
    putOverlapping(c, "tblMsFz", {"Sifra", "Naziv"},
                   {{"FZ-0", "Proba"}, {"FZ-1", "Glodanje"}, {"FZ-2", "Bušenje"}, {"FZ-3", "Urezivanje navoja"},
                    {"FZ-9", "Stara faza"}},
                   1);
    putOverlapping(c, "tblMsRsFz", {"Ind", "SifFz", "Kolicina"},
                   {{"RS-1", "FZ-1", 2.0}, {"RS-1", "FZ-2", 4.0}, {"RS-2", "FZ-2", 6.0}, {"RS-3", "FZ-3", 1.0},
                    {"RS-9", "FZ-9", 1.0}},
                   2);
    putOverlapping(c, "tblMsSt", {"Sifra", "Naziv"},
                   {{"ST-0", "Proba"}, {"ST-1", "Stol 1 – lijevo"}, {"ST-2", "Stol 2 – desno"}, {"ST-3", "Čeoni stol"},
                    {"ST-9", "Stari stol"}},
                   1);
}

void lists(Ctx& c) {
    // Korisnik -1 marks rows shared by all users, next to rows of users 1 and 10000; Naziv is
    // aged.
    putOverlapping(c, "tblRkpGl", {"Korisnik", "RbG", "Naziv"},
                   {{-1, "1", "Zajednička rekapitulacija"},
                    {-1, "2", "Rekapitulacija – okovi"},
                    {1, "1", "Moja rekapitulacija"},
                    {-1, "3", "Rekapitulacija – staklo"},
                    {10000, "1", "Zastupnik ZG01"}},
                   2);
    putOverlapping(c, "tblRkpSt", {"Korisnik", "RbG", "Rb", "Opis", "Iznos"},
                   {{-1, "1", "1", "Profili", 1200.0},
                    {-1, "1", "2", "Okovi", 340.0},
                    {-1, "2", "1", "Šarke", 95.5},
                    {1, "1", "1", "Moje stavke", 10.0},
                    {-1, "3", "1", "Staklo 'Low-E'", 410.0}},
                   4);
    putOverlapping(c, "tblSifarnik", {"naziv", "vrijednost"},
                   {{"Jedinice", "kom;m;m²;kg"}, {"Vrsta stakla", "Float;Kaljeno;Lamistal"},
                    {"Načini plaćanja", "Gotovina;Kartica;Virman"}, {"Rokovi", "8;15;30"}, {"Staro", "x"}},
                   1);
    putOverlapping(c, "tblSifarnikCombo", {"naziv", "stavke"},
                   {{"cboBoja", "Bijela;Antracit"}, {"cboSerija", "A70;P82"}, {"cboOkov", "Šarka;Ručka;Brava"},
                    {"cboJezik", "HR;EN;DE"}, {"cboStaro", "-"}},
                   1);
}

// ---------------------------------------------------------------------------
// Materials

// Material-dependent tables, in the order the transfer visits them; a material
// has a row in table t when (index + t) is a multiple of three.
constexpr const char* kDependentTables[] = {"tblIspune", "tblKlupcice", "tblZaluzine", "tblLakovi",
                                            "tblOpsav", "tblMaterijalUsluga", "tblMaterijalOstalo"};

// E.g. material 0 has rows in tables 0, 3 and 6, material 1 in 2 and 5, and material 2 in 1 and 4.
bool hasDependentRow(long i, std::size_t table) { return (static_cast<std::size_t>(i) + table) % 3 == 0; }

// Builds one row of dependent table `table` for material i from its own stream, so both sides draw
// the same. The order of cells must match the columns demoSchema gives, because materials() builds
// the Inserter from them.
std::vector<Cell> dependentRow(Ctx& c, std::size_t table, long i, const std::string& id) {
    Rng r(c.seed, kDependentTables[table], static_cast<std::uint64_t>(i));
    // Older is decided by the material, not the row, so every dependent row of an older material
    // is older together.
    const bool older = !c.source() && c.plan.olderInDestination(i);
    // Amounts of older rows are scaled to 90 % before rounding, e.g. 200.00 becomes 180.00.
    const double factor = older ? 0.9 : 1.0;
    switch (table) {
    case 0: {
        static constexpr const char* kKinds[] = {"Panel", "Staklo", "Sendvič", "Lim"};
        // Elements of a braced list are evaluated left to right, so the draws happen in the
        // written order in every case.
        return {id, static_cast<double>(4 + r.below(40)), r.pick(kKinds),
                r.percent(20) ? Cell() : Cell(older ? "Ispuna – stari opis" : "Ispuna za krilo i štok")};
    }
    case 1: {
        static constexpr const char* kKinds[] = {"Aluminij", "PVC", "Kamen", "Drvo – hrast"};
        return {id, round2(r.amount(100.0, 400.0) * factor), r.pick(kKinds), r.percent(50)};
    }
    case 2: {
        static constexpr const char* kSlats[] = {"Z-90", "C-80", "S-50", "Flach 60"};
        return {id, r.pick(kSlats), r.percent(40), round2(r.amount(500.0, 3000.0) * factor)};
    }
    case 3: {
        // A colour index from the shared list, a whole number from 0 to 99, and a price.
        return {id, kColours[r.below(8)], static_cast<int>(r.below(100)), round2(r.amount(5.0, 60.0) * factor)};
    }
    case 4: {
        return {id, round2(r.amount(50.0, 600.0) * factor), static_cast<int>(1 + r.below(6)),
                r.percent(30) ? Cell() : Cell("Opšav s 'okapom'")};
    }
    case 5: {
        static constexpr const char* kServices[] = {"Montaža", "Demontaža", "Prijevoz", "Zidarska obrada"};
        // The hours amount is not scaled; only the last amount is older in the destination.
        return {id, r.pick(kServices), r.amount(0.25, 8.0), round2(r.amount(10.0, 90.0) * factor)};
    }
    // Older rows draw their date from 2023 alone, after the same earlier draws, so the amount
    // matches the source and only the date differs.
    default: {
        return {id, r.percent(25) ? Cell() : Cell("Napomena: \"ne slagati\" više od 10 komada"),
                r.amount(1.0, 100.0), older ? randomDate(r, 2023, 1) : randomDate(r, 2025, 2)};
    }
    }
}

void materials(Ctx& c) {
    const MaterialPlan& plan = c.plan;
    Inserter material(c.db, "tblMaterijal",
                      {"IDMaterijal", "Naziv", "Cijena", "IDPartner", "SysKorisnik", "VerzijaZ", "Prebacen", "JedMjere",
                       "DatumPromjene", "Slika"});
    // Column lists come from the layout; dependentRow gives the values in that order.
    const std::vector<TableDef> schema = demoSchema(c.side);
    std::vector<std::unique_ptr<Inserter>> dependents;
    for (const char* table : kDependentTables) {
        for (const auto& t : schema) {
            // dependents[t] lines up with kDependentTables[t] only while the layout lists each
            // dependent table once.
            if (t.name != table) continue;
            std::vector<std::string> names;
            for (const auto& col : t.columns) names.push_back(col.name);
            dependents.push_back(std::make_unique<Inserter>(c.db, table, names));
        }
    }
    // The source writes 0..count-1; the destination writes sharedFrom..end-1, its shared and own
    // materials.
    const long first = c.source() ? 0 : plan.sharedFrom;
    const long last = c.source() ? plan.count : plan.end;
    for (long i = first; i < last; ++i) {
        const std::string id = plan.id(i);
        const MaterialFacts f = materialFacts(c.seed, plan, i);
        if (c.source()) {
            // Source rows are written with Prebacen false and the full name, up to 80 characters.
            material.row({id, f.name, f.price, f.partner, f.sysKorisnik, f.version, false, f.unit, f.changed, f.picture});
        } else {
            const bool older = plan.olderInDestination(i);
            Cell price = f.price;
            // Older prices drop to 92 %, e.g. 100.00 becomes 92.00; a Null price stays Null.
            if (older && !price.isNull()) price = round2(std::get<double>(price.v) * 0.92);
            // Earlier unattended transfers leave their marks behind.
            const bool marked = i % 13 == 0;
            // Older rows get a prefixed name, version plus one and the 2023–2024 date; every
            // destination name is cut to 50 characters, without the word rule.
            material.row({id, firstChars(older ? "Stari naziv: " + f.name : f.name, 50), price, f.partner,
                          f.sysKorisnik, older ? f.version + 1 : f.version, marked, f.unit,
                          older ? f.olderChange : f.changed, f.picture});
        }
        // Dependent rows are written right after their material, in table order, on whichever side
        // holds the material.
        for (std::size_t t = 0; t < dependents.size(); ++t)
            if (hasDependentRow(i, t)) dependents[t]->row(dependentRow(c, t, i, id));
    }
}

// Compositions: every tenth material is built from two others. The destination
// holds a composition only where it holds all its materials, so the source has
// compositions whose materials the destination lacks.
void compositions(Ctx& c) {
    const MaterialPlan& plan = c.plan;
    Inserter ins(c.db, "tblMaterijalSastavnica", {"Sifra", "Rb", "SifraZ", "Kolicina"});
    const long first = c.source() ? 0 : plan.sharedFrom;
    const long last = c.source() ? plan.count : plan.end;
    for (long i = first; i < last; ++i) {
        // Parents are the materials with i % 10 == 5, e.g. 5, 15, 25.
        if (i % 10 != 5) continue;
        // Components come from the parent's own side: all materials in the
        // source, the shared and destination-only ones in the destination.
        const long span = c.source() || i < plan.count ? plan.count : plan.end - plan.sharedFrom;
        // Source parents and shared destination parents draw components from 0..count-1;
        // destination-only parents draw from sharedFrom..end-1.
        const long base = c.source() || i < plan.count ? 0 : plan.sharedFrom;
        // E.g. with count 100, parent 55 gets components 88 and 16; the destination holds 55 and
        // 88 but not 16, so it writes only row 1.
        long parts[2] = {base + (i * 7 + 3) % span, base + (i * 13 + 1) % span};
        for (int k = 0; k < 2; ++k) {
            // A component equal to its parent moves to the next index in the same range, wrapping
            // to its start.
            long part = parts[k] == i ? base + (parts[k] - base + 1) % span : parts[k];
            // The skipped component keeps its number, so a destination composition can have only
            // Rb 2.
            if (!c.source() && !plan.inDestination(part)) continue;
            // Index i*2+k gives each component its own stream, so both sides draw the same
            // quantity.
            Rng r(c.seed, "tblMaterijalSastavnica", static_cast<std::uint64_t>(i) * 2 + static_cast<std::uint64_t>(k));
            double qty = r.amount(0.5, 4.0);
            // Older parents add 1.0 to every component's quantity, e.g. parent 75 with count 100.
            if (!c.source() && plan.olderInDestination(i)) qty = round2(qty + 1.0);
            ins.row({plan.id(i), k + 1, plan.id(part), qty});
        }
    }
}

// Translations: English for every tenth material, German for every twentieth.
void translations(Ctx& c) {
    const MaterialPlan& plan = c.plan;
    Inserter ins(c.db, "tblMaterijalPrijevod", {"IDJezik", "IDMaterijal", "Naziv"});
    const long first = c.source() ? 0 : plan.sharedFrom;
    const long last = c.source() ? plan.count : plan.end;
    // Material 0 is always source-only, since sharedFrom is count / 2, so this row names a
    // material the destination lacks.
    if (!c.source()) {
        // A translation of a material that only the source has: the transfer
        // updates it even though it does not add such translations.
        ins.row({2, plan.id(0), "Old translation of a material the destination lacks"});
    }
    for (long i = first; i < last; ++i) {
        // Only multiples of ten; materialFacts is rebuilt per material to get the same names the
        // materials table used.
        if (i % 10 != 0) continue;
        const MaterialFacts f = materialFacts(c.seed, plan, i);
        const bool older = !c.source() && plan.olderInDestination(i);
        // Language 2 holds the English name; older materials get "Old: " and are cut to 80
        // characters.
        ins.row({2, plan.id(i), firstChars(older ? "Old: " + f.english : f.english, 80)});
        // Language 3 holds the German name, the same on both sides.
        if (i % 20 == 0) ins.row({3, plan.id(i), f.german});
    }
}

void materialLinks(Ctx& c) {
    const MaterialPlan& plan = c.plan;
    const long n = plan.count;
    // Colour components: the even ones name a component that only the source
    // has, every third a material that only the source has; the destination
    // holds those whose two materials it has, plus one of its own.
    static constexpr const char* kGroups[] = {"G-PROZOR", "G-VRATA", "G-ROLETA"};
    static constexpr const char* kColourIds[] = {"RAL9016", "RAL7016", "RAL8017", "ZH"};
    Inserter parts(c.db, "tblKomponenteUBoji", {"IDGrupeKonf", "IDKomponente", "IDBoje", "IDMaterijala"});
    // Twelve candidate rows; group and colour cycle by k % 3 and k % 4.
    for (long k = 0; k < 12; ++k) {
        // Even k gives a low component, 2..12, and odd k a high one, n-3, n-5 and so on; e.g. k 1
        // gives n-3.
        const long component = k % 2 == 0 ? 2 + k : n - 2 - k;
        const long material = k % 3 == 0 ? 3 + k : n - 3 - k;
        // With count 100 the destination keeps k 1, 5, 7 and 11: components 97, 93, 91, 87 with
        // materials 96, 92, 90, 86.
        if (c.source() || (plan.inDestination(component) && plan.inDestination(material)))
            parts.row({kGroups[k % 3], plan.id(component), kColourIds[k % 4], plan.id(material)});
    }
    // plan.id(count) is the first destination-only material, used as both component and material.
    if (!c.source()) parts.row({"G-STARO", plan.id(plan.count), "ORAH", plan.id(plan.count)});

    // Kolicina is aged; plan.id(2) is source-only and plan.id(count) destination-only, so each row
    // sits on the side that has its material when count is large.
    putOverlapping(c, "tblMaterijalSerija", {"IDMaterijal", "IDSerija", "Kolicina"},
                   {{plan.id(2), "A70", 1.0}, {plan.id(n - 2), "A70", 2.0}, {plan.id(n - 3), "P82", 1.5},
                    {plan.id(n - 4), "A70", 4.0}, {plan.id(plan.count), "P70", 1.0}},
                   2);
    // The destination-only last row is also at an odd index, so its leap-day date becomes
    // "2023-02-28 00:00:00" in the destination.
    putOverlapping(c, "tblMaterijalPasivan", {"IDMaterijal", "Serija", "Objekt", "Datum"},
                   {{plan.id(4), "A70", "PROZOR", dateTime(2026, 1, 15)},
                    {plan.id(n - 2), "A70", "VRATA", dateTime(2025, 6, 1)},
                    {plan.id(n - 5), "P82", "PROZOR", dateTime(2025, 9, 30, 12)},
                    {plan.id(plan.count), "P70", "PROZOR", dateTime(2024, 2, 29)}},
                   3);
    // Napomena is aged, so "Zamjena" and "Stara veza" get " (staro)" in the destination.
    putOverlapping(c, "tblUsporedneSifre", {"IDSustav", "IDMaterijal", "IDMaterijalUsporedna", "Napomena"},
                   {{"DOB-1", plan.id(6), "X-100", "Šifra dobavljača"},
                    {"DOB-1", plan.id(n - 2), "X-200", "Zamjena"},
                    {"DOB-2", plan.id(n - 6), "Y-7", "Dobavljač \"Čelik\""},
                    {"DOB-2", plan.id(plan.count), "Y-9", "Stara veza"}},
                   3);
}

// ---------------------------------------------------------------------------
// Action scripts

void actions(Ctx& c) {
    // Each Akcija holds lines separated by CR LF, with fields separated by " :: ".
    const Columns cols = {"ID", "Tip", "Firma", "FirmaZ", "Akcija"};
    // The two sides share IDs 1 and 2 but hold different scripts under them; Firma and FirmaZ mix
    // Null and empty text.
    if (c.source())
        putRows(c, "tblZasDwn", cols,
                {{1, "CIJ_1", nullptr, nullptr,
                  "XDB :: tblMaterijal :: Ide :: True\r\n"
                  "XDB :: tblMaterijal :: Where :: IDMaterijal LIKE 'A%'\r\n"
                  "CONTROL :: txtFaktor :: " + conv::formatFixed3Grouped(1.05)},
                 {2, "CIJ_1", "", "",
                  "' Cijene iz postavki\r\n"
                  "XDB :: tblDefaulti :: Ide :: True\r\n"
                  "XDB :: tblDefaulti :: Where :: Sekcija = 'Cijene'"},
                 {3, "CIJ_1", "ZG01", nullptr,
                  "XDB :: tblMaterijal :: Where :: IDMaterijal LIKE 'A%' OR IDMaterijal LIKE 'P%'\r\n"
                  "CONTROL :: chkFile :: 1"},
                 {4, "CIJ_1", "ST02", "ZG01", "XDB :: tblBoja,tblSerije :: Ide :: True"},
                 {5, "CIJ_2", nullptr, nullptr,
                  "XDB :: tblTvrtka :: Ide :: True\r\n"
                  "XDB :: tblTvrtka :: FieldsNo :: +strLicenca\r\n"
                  "XDB :: tblKorisnikOvlasti,tblKorisnikDefaulti :: Ide :: True\r\n"
                  "XDB :: tblKorisnikOvlasti,tblKorisnikDefaulti :: Where :: $ZAS$"},
                 {6, "CIJ_2", "", "ZG01", "XDB :: tblTipStGrupe :: Ide :: True"},
                 {7, "OKO_1", nullptr, nullptr, "XDB :: tblCNCMain :: Ide :: True"}});
    else
        putRows(c, "tblZasDwn", cols,
                {{1, "CIJ_1", nullptr, "",
                  "XDB :: tblPartner :: Ide :: True\r\n"
                  "XDB :: tblPartner :: Where :: P_VrstaPartnera > 1"},
                 {2, "CIJ_2", "ZG01", nullptr,
                  "CONTROL :: chkMatVerZ :: 1\r\n"
                  "XDB :: tblMaterijal :: Ide :: True\r\n"
                  "XDB :: tblMaterijal :: Where :: VerzijaZ = $VerzijaZ$"}});
}

}  // namespace

// Every Rng is created locally per table and row, so the values do not depend on the order of
// these calls; only the order of inserts does.
void fillDemoDatabase(DemoDb& db, Side side, const DemoOptions& options) {
    // The plan is built from options.materials and copied into the Ctx, so every helper sees the
    // same ranges.
    Ctx c{db, side, options.seed, MaterialPlan(options.materials)};
    company(c);
    users(c);
    userRights(c);
    userSettings(c);
    dataLists(c);
    settings(c);
    notes(c);
    norms(c);
    partners(c);
    coloursAndSeries(c);
    materials(c);
    compositions(c);
    translations(c);
    materialLinks(c);
    documents(c);
    standardWalls(c);
    machines(c);
    lists(c);
    actions(c);
}

}  // namespace prb::demo::detail
