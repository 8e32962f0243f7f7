/*
 * Rules that fit one table transfer to particular tables or condition placeholders. Each function
 * first checks the call's table name or Where text and returns at once when the rule does not
 * apply. Entry rules rewrite the call's own arguments (Where, WhereDel, KeyFields, KeyTypes)
 * before the rows are read. Others start nested transfers from arguments built by nestedArgs, or
 * write a generated number into the destination row. They share only the TableCall, its arguments
 * and its run context.
 */
#include "engine/transfer/table_rules.h"

#include "engine/transfer/material_rules.h"

#include "db/sql_helpers.h"
#include "db/values.h"
#include "engine/transfer/identifiers.h"
#include "platform/text.h"

namespace prb::transfer {

void replaceVersionPlaceholders(TableCall& call) {
    auto& a = call.a;
    if (a.Where.empty()) return;
    // Only Where is searched; WhereDel follows it.
    if (a.Where.find("$VerzijaZ$") != std::string::npos) {
        const std::string v = FunUTekst(Value(call.ctx.env.params.VerzijaZ));
        replaceAll(a.Where, "$VerzijaZ$", v);
        replaceAll(a.WhereDel, "$VerzijaZ$", v);
    }
    // $VerzijaM$ is replaced only for these five tables; for any other table the placeholder stays
    // in the condition as written.
    if (a.Where.find("$VerzijaM$") != std::string::npos &&
        (a.Tablica == "tblPonRnGl" || a.Tablica == "tblPonRnSt" || a.Tablica == "tblPonRnStKn" ||
         a.Tablica == "tblPonRnStPrijevod" || a.Tablica == "tblTipStGrupe")) {
        const std::string v = FunUTekst(Value(call.ctx.env.params.SD_Counter_TipskeDovazez));
        replaceAll(a.Where, "$VerzijaM$", v);
        replaceAll(a.WhereDel, "$VerzijaM$", v);
    }
}

bool isAgentPlaceholder(const std::string& where) {
    // Only an exact match counts: surrounding text or spaces inside the parentheses make it an
    // ordinary condition.
    return where == "$TORVEL_ZAS$" || where == "($TORVEL_ZAS$)" || where == "$ZAS$" || where == "($ZAS$)";
}

bool copyTemplateUserToAgents(TableCall& call) {
    if (!isAgentPlaceholder(call.a.Where)) return false;
    const bool defaults = call.a.Tablica == "tblKorisnikDefaulti";
    // For any other table the placeholder still ends the call, with no rows transferred.
    if (!defaults && call.a.Tablica != "tblKorisnikOvlasti") return true;
    db::Connection& dest = *call.a.destination;
    // The user numbers are read first: the nested transfers write into the
    // same database while the list is walked.
    std::vector<Value> users;
    {
        auto rs = dest.openRecordset(FunPripremiSQL("SELECT * FROM tblKorisnik WHERE IDKorisnik >= 10000", dest),
                                     db::CursorType::ForwardOnly, db::LockType::ReadOnly);
        const int col = rs->fieldIndex("IDKorisnik");
        // Where the field index is not found, the value is asked for by name instead.
        for (; !rs->eof(); rs->moveNext()) users.push_back(col >= 0 ? rs->value(col) : rs->value("IDKorisnik"));
        rs->close();
    }
    // tblKorisnikDefaulti is keyed by IDKorisnik and tblKorisnikOvlasti by ID.
    const std::string key = defaults ? "IDKorisnik" : "ID";
    for (const Value& user : users) {
        const std::string id = FunUTekst(user);
        TableArgs n = nestedArgs(call, call.a.Tablica);
        n.Delete = true;
        n.Update = true;
        n.AddNew = true;
        // Each pass reads user 700's rows and writes them with the key fixed to this agent's
        // number, after deleting that agent's rows. SamoJednom is false because every pass has the
        // same Where, which would otherwise pass later users over.
        n.Where = key + " = 700";
        n.KeyFields = key;
        n.KeyTypes = "Lng";
        n.Fields = key;
        n.Types = "Lng";
        n.Values = id;
        n.WhereDel = key + " = ?";
        n.WhereDelParams = {user};
        n.SamoJednom = false;
        transferNestedOrFail(std::move(n), call.ctx);
    }
    return true;
}

void addMissingSettingsSections(TableCall& call) {
    if (call.a.Tablica != "tblDefaulti") return;
    TableArgs n = nestedArgs(call, "tblDefaultiSekcije");
    // Only sections the destination lacks are added; existing ones are left unchanged.
    n.Update = false;
    n.AddNew = true;
    n.KeyFields = "Sekcija,Podsekcija";
    n.KeyTypes = "Str,Str";
    n.SamoJednom = true;
    transferNestedOrFail(std::move(n), call.ctx);
}

void raiseWallTypeCounter(TableCall& call) {
    if (call.a.Tablica != "tblTipStGrupe") return;
    SubPovecajTSCounter(*call.a.destination);
}

bool addIndToCncKey(TableCall& call) {
    auto& a = call.a;
    // rfind at position 0 tests for the prefix, so any table whose name starts with tblCNC
    // qualifies.
    if (a.Tablica.rfind("tblCNC", 0) != 0) return true;
    const bool inSource = call.ctx.columnExists(*a.source, a.Tablica, "Ind");
    const bool inDest = call.ctx.columnExists(*a.destination, a.Tablica, "Ind");
    if (inSource != inDest) return false;
    if (inSource) {
        // Example: KeyFields "Sifra" with KeyTypes "Str" becomes "Sifra,Ind" with "Str,Str".
        a.KeyFields += a.KeyFields.empty() ? "Ind" : ",Ind";
        a.KeyTypes += a.KeyTypes.empty() ? "Str" : ",Str";
    }
    return true;
}

void transferMachiningParameters(TableCall& call, const db::Recordset& src) {
    if (call.a.Tablica != "tblCNCObrade") return;
    const std::string ind = fieldText(src, "Ind");
    const std::string sifra = fieldText(src, "Sifra");
    struct Nested {
        const char* table;
        const char* keys;
        const char* types;
    };
    // Both parameter tables are read by this row's Ind and Sifra, matched against their SifObr.
    // With SamoJednom set, a pair already read in this run is passed over.
    for (const Nested& t : {Nested{"tblCNCObradePrmGl", "Ind,SifObr,Rb", "Str,Str,Str"},
                            Nested{"tblCNCObradePrmSt", "Ind,SifObr,SifPrf,Rb", "Str,Str,Str,Str"}}) {
        TableArgs n = nestedArgs(call, t.table);
        n.Update = true;
        n.AddNew = true;
        n.Where = "Ind=? AND SifObr=?";
        n.WhereParams = {Value(ind), Value(sifra)};
        n.KeyFields = t.keys;
        n.KeyTypes = t.types;
        n.SamoJednom = true;
        transferNestedOrFail(std::move(n), call.ctx);
    }
}

void assignPartnerNumber(TableCall& call, db::Recordset& dest) {
    if (call.a.Tablica != "tblPartner") return;
    const std::int32_t id = FunNoviIDPartner(*call.a.destination);
    dest.setValue(std::string_view("IDPartner"), Value(id));
    call.log("      IDPartner | " + FunUTekst(Value(id)));
}

void assignNoteNumber(TableCall& call, db::Recordset& dest) {
    // Only when FunJeSQLServer returns 0; otherwise sifra is left as copied.
    if (call.a.Tablica != "tblNapomene" || FunJeSQLServer(*call.a.destination) != 0) return;
    dest.setValue(std::string_view("sifra"), Value(FunNovaSifraNapomene(*call.a.destination)));
}

}  // namespace prb::transfer
