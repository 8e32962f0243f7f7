#include "engine/transfer/material_rules.h"

#include <cmath>

#include "db/sql_helpers.h"
#include "db/values.h"
#include "engine/transfer/identifiers.h"
#include "engine/transfer/table_transfer.h"
#include "i18n/captions.h"
#include "platform/number_format.h"
#include "platform/value_convert.h"

namespace prb::transfer {

namespace {

bool isMaterial(const TableCall& call) { return call.a.Tablica == "tblMaterijal"; }

const std::string kMarkedJoin = " T INNER JOIN tblMaterijal M ON T.IDMaterijal = M.IDMaterijal WHERE M.Prebacen = True";

// A material of the given number, added when the destination lacks it.
TableArgs materialArgs(const TableCall& call, const std::string& id) {
    TableArgs n = nestedArgs(call, "tblMaterijal");
    n.Update = false;
    n.AddNew = true;
    n.Where = "IDMaterijal=?";
    n.WhereParams = {Value(id)};
    n.KeyFields = "IDMaterijal";
    n.KeyTypes = "Str";
    n.SamoJednom = true;
    return n;
}

// First n characters (not bytes) of a UTF-8 text.
std::string leftChars(const std::string& s, long n) {
    std::size_t i = 0;
    for (long count = 0; i < s.size() && count < n; ++count) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

}  // namespace

bool isDependentTable(const std::string& table) {
    for (const char* d : kDependentTables)
        if (table == d) return true;
    return false;
}

void resetMaterialMarks(TableCall& call) {
    if (!isMaterial(call) || !call.ctx.unattended()) return;
    db::Connection& source = *call.a.source;
    db::Connection& dest = *call.a.destination;
    source.execute(FunPripremiSQL("UPDATE tblMaterijal SET Prebacen = False", source));
    dest.execute(FunPripremiSQL("UPDATE tblMaterijal SET Prebacen = False", dest));
    std::string sql = "UPDATE tblMaterijal SET Prebacen = True";
    if (!call.a.Where.empty()) sql += " WHERE " + call.a.Where;
    source.execute(FunPripremiSQL(sql, source), call.a.WhereParams);
}

bool readMarkedMaterialRows(TableCall& call, std::string& from) {
    if (!isDependentTable(call.a.Tablica) || !call.ctx.unattended()) return false;
    db::Connection& dest = *call.a.destination;
    const std::string& t = call.a.Tablica;
    std::string del;
    if (FunJeSQLServer(dest) == 1)
        del = "DELETE FROM " + t + " WHERE IDMaterijal IN (SELECT T.IDMaterijal FROM " + t + kMarkedJoin + ")";
    else
        del = "DELETE T.* FROM " + t + kMarkedJoin;
    dest.execute(FunPripremiSQL(del, dest));
    from = t + kMarkedJoin;
    return true;
}

void readMaterialVersion(TableCall& call) {
    if (!isMaterial(call) || call.ctx.unattended() || !call.ctx.ticked(call.ctx.chkMatVerZ)) return;
    call.materialVersion = FunSljedeciSDCounter(*call.a.destination);
}

bool translationLacksMaterial(TableCall& call, const db::Recordset& src) {
    if (call.a.Tablica != "tblMaterijalPrijevod") return false;
    db::Connection& dest = *call.a.destination;
    const std::string id = fieldText(src, "IDMaterijal");
    auto rs = dest.openRecordset(FunPripremiSQL("SELECT IDMaterijal FROM tblMaterijal WHERE IDMaterijal = ?", dest),
                                 db::CursorType::ForwardOnly, db::LockType::ReadOnly, {Value(id)});
    const bool missing = rs->eof() || rs->value(0).isNull();
    rs->close();
    return missing;
}

std::string priceFactorRefusal(const std::string& text) {
    const NumberFormat& nf = numberFormat();
    const std::string example = "1" + nf.group + "250" + nf.decimal + "5, 1" + nf.decimal + "05";
    return inRunLanguage("Faktor cijene \"" + text +
                             "\" nije broj veći od nule s najviše tri decimale u formatu brojeva sustava (npr. " +
                             example + "). Cijene nisu prepisane; ispravite faktor pa pokrenite prijenos ponovo.",
                         "The price factor \"" + text +
                             "\" is not a number above zero with at most three decimals in the system's number "
                             "format (such as " + example + "). No price was written; correct the factor and run the "
                             "transfer again.");
}

namespace {

// The factor a text reads as, in the number format of now: the last text read
// is kept, since every price of a table reads the same one.
std::optional<double> factorOf(const std::string& text) {
    struct Read {
        std::string text, decimal, group;
        std::optional<double> factor;
        bool done = false;
    };
    thread_local Read last;
    const NumberFormat& nf = numberFormat();
    if (!last.done || last.text != text || last.decimal != nf.decimal || last.group != nf.group)
        last = {text, nf.decimal, nf.group, conv::parsePriceFactor(text), true};
    return last.factor;
}

}  // namespace

Value priceTimesFactor(TableCall& call, const Value& price) {
    // The factor is read for every price: the box may change during a run.
    // A text that is no factor (a script's "1,05" under a decimal point, a
    // sign, a fourth decimal) fails the table rather than being guessed at.
    const std::string& text = call.ctx.textOf(call.ctx.txtFaktor);
    const std::optional<double> read = factorOf(text);
    if (!read) raise(errnum::TypeMismatch, priceFactorRefusal(text));
    const double factor = *read;
    if (price.isNull()) return price;
    // A product beyond the range of a number would be written as Infinity;
    // it fails the table like any other overflow.
    const double product = conv::toDouble(price) * factor;
    if (!std::isfinite(product)) raiseOverflow();
    return Value(product);
}

long nameWidth(const db::Recordset& dest) {
    const int d = dest.fieldIndex("Naziv");
    return d >= 0 ? dest.field(d).definedSize : db::kUnlimitedTextSize;
}

Value nameCutTo(long width, const Value& name) {
    if (name.isNull()) return name;
    return Value(leftChars(conv::toText(name), width));
}

std::string dependentRowsCondition(const std::string& id) {
    // As renderCondition shows the condition with its text parameter, built
    // directly: it is made for every material and dependent table.
    std::string out = "IDMaterijal='";
    out.reserve(out.size() + id.size() + 1);
    for (char c : id) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

void transferDependentsOfRow(TableCall& call, const db::Recordset& src) {
    if (!isMaterial(call) || call.ctx.unattended()) return;
    const std::string id = fieldText(src, "IDMaterijal");
    for (const char* d : kDependentTables) {
        if (!call.ctx.columnExists(*call.a.destination, d, "IDMaterijal")) continue;
        transferNestedOrFail(dependentRowsArgs(call, d, id), call.ctx);
    }
}

TableArgs dependentRowsArgs(const TableCall& call, const std::string& table, const std::string& id) {
    TableArgs n = nestedArgs(call, table);
    n.Update = true;
    n.AddNew = call.a.AddNew;
    n.Where = kDependentRowsWhere;
    n.WhereParams = {Value(id)};
    n.KeyFields = "IDMaterijal";
    n.KeyTypes = "Str";
    n.SamoJednom = true;
    return n;
}

std::string dependentRowsOfMaterials(const std::string& table, std::size_t materials) {
    std::string sql = "SELECT * FROM " + table + " WHERE IDMaterijal IN (";
    for (std::size_t i = 0; i < materials; ++i) sql += i ? ", ?" : "?";
    return sql + ")";
}

void transferDependentsOfMarked(TableCall& call) {
    if (!isMaterial(call) || !call.ctx.unattended()) return;
    for (const char* d : kDependentTables) {
        TableArgs n = nestedArgs(call, d);
        n.Progress = true;
        n.Update = true;
        n.AddNew = true;
        n.KeyFields = "IDMaterijal";
        n.KeyTypes = "Str";
        n.SamoJednom = true;
        transferNestedOrFail(std::move(n), call.ctx);
    }
}

void addComponentMaterials(TableCall& call, const db::Recordset& src) {
    if (call.a.Tablica != "tblKomponenteUBoji" || !call.ctx.ticked(call.ctx.chkMatKompBoj)) return;
    for (const char* field : {"IDKomponente", "IDMaterijala"}) {
        TableArgs n = materialArgs(call, fieldText(src, field));
        n.Fields = "IDPartner,SysKorisnik";
        n.Types = "Lng,Lng";
        n.Values = call.ctx.textOf(call.ctx.txtPartner) + "," + call.ctx.textOf(call.ctx.txtKorisnik);
        transferNestedOrFail(std::move(n), call.ctx);
    }
}

namespace {

// The save failed because the composition names a material the destination lacks.
bool compositionLacksMaterial(const TableCall& call, const RuntimeError& error, int retry) {
    if (call.a.Tablica != "tblMaterijalSastavnica" || retry > 2) return false;
    if (error.number() != errnum::ErrorsOccurred && error.number() != errnum::IntegrityViolation) return false;
    std::string d = error.description();
    for (auto& ch : d)
        if (ch == '"') ch = '\'';
    return d.find("'tblMaterijal'") != std::string::npos || d.find("'dbo.tblMaterijal'") != std::string::npos;
}

// The composition's materials added; stops at one that cannot be added.
void addCompositionMaterials(TableCall& call, const db::Recordset& src) {
    for (const char* field : {"Sifra", "SifraZ"}) {
        // A composition without this material names nothing to add; a Null
        // reference cannot be what the save failed on.
        if (src.value(std::string_view(field)).isNull()) continue;
        TableArgs n = materialArgs(call, fieldText(src, field));
        n.Fields = "SysKorisnik";
        n.Types = "Lng";
        n.Values = call.ctx.textOf(call.ctx.txtKorisnik);
        // A material that cannot be added leaves the retry to fail again.
        if (!transferNested(std::move(n), call.ctx)) return;
    }
}

}  // namespace

bool retryCompositionWithItsMaterials(TableCall& call, const RuntimeError& error, int retry,
                                      const db::Recordset& src) {
    if (!compositionLacksMaterial(call, error, retry)) return false;
    // The block is logged also for an error that the retry then cures.
    call.writeErrorLog(call.errorBlock(error.number()));
    addCompositionMaterials(call, src);
    return true;
}

}  // namespace prb::transfer
