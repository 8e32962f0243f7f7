/*
 * Produces the next numbers for new partner and note rows by reading the highest stored value
 * through a descending TOP 1 query and adding one, reads or raises the counters kept in
 * tblDefaulti, and checks whether a user number exists in tblKorisnik. The numbering functions
 * share nextAfterHighest, which leaves the caller's starting value untouched when the table is
 * empty. Errors from the connection pass through to the caller.
 */
#include "engine/transfer/identifiers.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "db/sql_helpers.h"
#include "db/values.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/value_convert.h"

namespace prb {

namespace {

// Highest value of the first column plus one, or nothing when no row comes back.
bool nextAfterHighest(db::Connection& cn, const std::string& sql, std::int32_t& next) {
    auto rs = cn.openRecordset(FunPripremiSQL(sql, cn), db::CursorType::ForwardOnly, db::LockType::ReadOnly);
    if (rs->eof()) {
        rs->close();
        return false;
    }
    const std::int32_t highest = conv::toInt32(rs->value(0));
    rs->close();
    // Adding one to the int32 maximum would wrap, so the overflow is raised instead.
    if (highest == std::numeric_limits<std::int32_t>::max()) raiseOverflow();
    next = highest + 1;
    return true;
}

}  // namespace

std::int32_t FunNoviIDPartner(db::Connection& cn) {
    // When no row comes back, r keeps 10000; a highest of 42 gives 43, which the return lifts to
    // 10000.
    std::int32_t r = 10000;
    nextAfterHighest(cn, "SELECT TOP 1 IDPartner FROM tblPartner ORDER BY IDPartner DESC", r);
    return r < 10000 ? 10000 : r;
}

std::int32_t FunNovaSifraNapomene(db::Connection& cn) {
    std::int32_t r = 1;
    nextAfterHighest(cn, "SELECT TOP 1 sifra FROM tblNapomene ORDER BY sifra DESC", r);
    return r;
}

std::int16_t FunSljedeciSDCounter(db::Connection& cn) {
    const Value v = FunDohvatiVrijednost(
        "SELECT Vrijednost FROM tblDefaulti WHERE Sekcija = 'Zastupnik' AND Kljuc = 'SD_Counter'", cn);
    // The -1 passed to FunUBroj makes a missing or non-numeric counter come out as 0 once one is
    // added.
    const std::int16_t n = FunUBroj(v, -1, false);
    if (n == std::numeric_limits<std::int16_t>::max()) raiseOverflow();
    return static_cast<std::int16_t>(n + 1);
}

void SubPovecajTSCounter(db::Connection& cn) {
    // The increment is done by the database inside the statement, so nothing is read back here.
    cn.execute(FunPripremiSQL("UPDATE tblDefaulti SET Vrijednost = TRIM(CSTR(INT(Vrijednost) + 1)) "
                              "WHERE Sekcija = 'Parametri serije' AND Kljuc = 'TS_Counter_Upd'",
                              cn));
}

bool FunPostojiKorisnik(db::Connection& cn, const std::string& userText) {
    // Only a whole number (a sign and digits, spaces around allowed) names a
    // user; the number is bound, never pasted into the statement.
    std::string digits(trim(userText, kSpaces));
    // Any text that is not a whole number returns false here or further down, before any query is
    // sent.
    if (digits.empty()) return false;
    bool negative = false;
    if (digits[0] == '-' || digits[0] == '+') {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    if (digits.empty()) return false;
    for (char ch : digits)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A number beyond the int64 range makes from_chars report an error, so the function returns
    // false. For example, "  -42 " becomes the digits "42" with negative set, and -42 is bound.
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    auto rs = cn.openRecordset(FunPripremiSQL("SELECT IDKorisnik FROM tblKorisnik WHERE IDKorisnik=?", cn),
                               db::CursorType::ForwardOnly, db::LockType::ReadOnly,
                               {Value(negative ? -number : number)});
    const bool found = !rs->eof();
    rs->close();
    return found;
}

}  // namespace prb
