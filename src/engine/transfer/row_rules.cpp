/*
 * Builds the table of row rules once and answers, per call, which of them act and which of them
 * keep the call off a fast path. Each rule carries a predicate on the call, a SetForm saying what
 * a fast path can do in its place, and the per-row hooks the row loop calls. rulesOf keeps the
 * table's order, so the hooks of several rules run in that order within one step. The firstX
 * helpers return the first rule that blocks a path, so the chooser can quote that rule's `what` as
 * the reason.
 */
#include "engine/transfer/row_rules.h"

#include "engine/transfer/material_rules.h"
#include "engine/transfer/table_rules.h"

namespace prb::transfer {

namespace {

bool isMaterial(const TableCall& call) { return call.a.Tablica == "tblMaterijal"; }

bool onTable(const TableCall& call, const char* table) { return call.a.Tablica == table; }

// Every hook, field and naming member keeps its default (null, false, empty), so each rule below
// sets only what its form and steps use.
RowRule makeRule(const char* what, bool (*applies)(const TableCall&), SetForm set) {
    RowRule r;
    r.what = what;
    r.applies = applies;
    r.set = set;
    return r;
}

std::vector<RowRule> makeRules() {
    std::vector<RowRule> rules;

    // ---- values of a material row ----
    RowRule price = makeRule(
        "a material's price is multiplied by the price factor", [](const TableCall& c) { return isMaterial(c); },
        SetForm::Transform);
    price.field = "Cijena";
    // The returned function holds the call by reference, so it is only good while that TableCall
    // lives.
    price.transform = [](TableCall& call, const db::Recordset&) -> std::function<Value(const Value&)> {
        // The factor is read for every price: the box may change during a run.
        return [&call](const Value& v) { return priceTimesFactor(call, v); };
    };
    rules.push_back(price);

    RowRule name = makeRule(
        "a material's name is cut to the destination's width", [](const TableCall& c) { return isMaterial(c); },
        SetForm::Transform);
    name.field = "Naziv";
    name.exactFieldOnly = true;
    // Unlike the price, the width is read from the destination once, when the call plans its
    // fields, and is kept in the function.
    name.transform = [](TableCall&, const db::Recordset& dest) -> std::function<Value(const Value&)> {
        return [width = nameWidth(dest)](const Value& v) { return nameCutTo(width, v); };
    };
    rules.push_back(name);

    // Only one of this rule and the version rule can act on a call: this one needs an unattended
    // run and the version rule an attended one.
    RowRule mark = makeRule(
        "an unattended run marks each written material",
        [](const TableCall& c) { return isMaterial(c) && c.ctx.unattended(); }, SetForm::WrittenAfter);
    // Without exactFieldOnly, a destination lacking this field raises when the value is written
    // after the field loop.
    mark.field = "Prebacen";
    mark.value = [](const TableCall&) { return Value(true); };
    rules.push_back(mark);

    RowRule version = makeRule(
        "each written material gets the material version",
        [](const TableCall& c) { return isMaterial(c) && !c.ctx.unattended() && c.ctx.ticked(c.ctx.chkMatVerZ); },
        SetForm::WrittenAfter);
    version.field = "VerzijaZ";
    version.exactFieldOnly = true;
    version.value = [](const TableCall& c) { return Value(c.materialVersion); };
    rules.push_back(version);

    RowRule dependents = makeRule(
        "each material brings its rows of the dependent tables",
        [](const TableCall& c) { return isMaterial(c) && !c.ctx.unattended(); }, SetForm::DependentRows);
    // In decideAndWrite this hook is skipped while the dependent rows go a block at a time.
    dependents.afterRow = transferDependentsOfRow;
    rules.push_back(dependents);

    // ---- rules only the row loop applies ----
    RowRule partner = makeRule(
        "a new partner gets the next partner number", [](const TableCall& c) { return onTable(c, "tblPartner"); },
        SetForm::None);
    // A None rule's hooks exist only in the row loop, so any table it acts on stays row by row.
    partner.onAdd = assignPartnerNumber;
    rules.push_back(partner);

    RowRule note = makeRule(
        "a new note gets the next note number", [](const TableCall& c) { return onTable(c, "tblNapomene"); },
        SetForm::None);
    note.onAdd = assignNoteNumber;
    rules.push_back(note);

    RowRule machining = makeRule(
        "each machining brings its parameter tables", [](const TableCall& c) { return onTable(c, "tblCNCObrade"); },
        SetForm::None);
    machining.afterRow = transferMachiningParameters;
    rules.push_back(machining);

    // ---- rules the blocks apply a block at a time (the one statement does not) ----
    RowRule translation = makeRule(
        "a translation is added only when its material is there",
        [](const TableCall& c) { return onTable(c, "tblMaterijalPrijevod"); }, SetForm::AddedWhereNamedFound);
    // One naming field, as AddedWhereNamedFound requires for skipAdd to mean "the named material
    // is not there".
    translation.skipAdd = translationLacksMaterial;
    translation.namedTable = "tblMaterijal";
    translation.namedKey = "IDMaterijal";
    translation.namingFields = {"IDMaterijal"};
    rules.push_back(translation);

    RowRule composition = makeRule(
        "a composition that lacks a material adds it and is saved again",
        [](const TableCall& c) { return onTable(c, "tblMaterijalSastavnica"); }, SetForm::RetriedApart);
    composition.retrySave = retryCompositionWithItsMaterials;
    composition.namedTable = "tblMaterijal";
    composition.namedKey = "IDMaterijal";
    // Both fields are looked up against tblMaterijal's IDMaterijal, each value compared as text.
    composition.namingFields = {"Sifra", "SifraZ"};
    rules.push_back(composition);

    // ---- rules only the row loop applies ----

    RowRule components = makeRule(
        "a colour component's materials are added before it",
        [](const TableCall& c) { return onTable(c, "tblKomponenteUBoji") && c.ctx.ticked(c.ctx.chkMatKompBoj); },
        SetForm::None);
    // Runs after the key condition is built and before its trailing " AND " is cut.
    components.keyCondition = addComponentMaterials;
    rules.push_back(components);

    return rules;
}

}  // namespace

std::span<const RowRule> rowRules() {
    // Built on the first call and kept for the program's life, so the pointers handed out by
    // rulesOf never dangle.
    static const std::vector<RowRule> rules = makeRules();
    return rules;
}

std::vector<const RowRule*> rulesOf(const TableCall& call) {
    std::vector<const RowRule*> out;
    for (const RowRule& r : rowRules())
        if (r.applies(call)) out.push_back(&r);
    return out;
}

// For example, a call on tblPartner returns the partner rule, whose text then becomes the reason.
const RowRule* firstRowOnlyRule(const std::vector<const RowRule*>& rules) {
    for (const RowRule* r : rules)
        if (r->set == SetForm::None) return r;
    return nullptr;
}

// Transform, WrittenAfter and DependentRows are passed over; the first AddedWhereNamedFound,
// RetriedApart or None rule is returned, so a tblMaterijalPrijevod call yields the translation
// rule.
const RowRule* firstRuleNotCopied(const std::vector<const RowRule*>& rules) {
    for (const RowRule* r : rules) {
        if (r->set == SetForm::Transform || r->set == SetForm::WrittenAfter || r->set == SetForm::DependentRows) continue;
        return r;
    }
    return nullptr;
}

// Unlike firstRuleNotCopied, a DependentRows rule stops the search here.
const RowRule* firstRuleNotBrought(const std::vector<const RowRule*>& rules) {
    for (const RowRule* r : rules) {
        if (r->set == SetForm::Transform || r->set == SetForm::WrittenAfter) continue;
        return r;
    }
    return nullptr;
}

bool bringsDependentRows(const std::vector<const RowRule*>& rules) {
    for (const RowRule* r : rules)
        if (r->set == SetForm::DependentRows) return true;
    return false;
}

}  // namespace prb::transfer
