// Rules of the table transfer for materials and the tables that hang on them.
// Each is called at its step of the transfer and checks on its first line
// whether its table and run mode apply.
#pragma once

#include <array>
#include <string>

#include "engine/transfer/transfer_internal.h"

namespace prb::transfer {

// Tables holding rows of a material through their own IDMaterijal, in the
// order they are carried.
inline constexpr std::array<const char*, 7> kDependentTables = {
    "tblIspune", "tblKlupcice", "tblZaluzine", "tblLakovi", "tblOpsav", "tblMaterijalUsluga", "tblMaterijalOstalo"};
bool isDependentTable(const std::string& table);

// ---- marks: the unattended modes carry the selected materials and their dependents ----

// Source rows, material transfer: marks reset in both databases, set on the
// selected source materials.
void resetMaterialMarks(TableCall& call);
// Source rows, dependent table: the destination's rows of marked materials
// deleted; from becomes the source rows of marked materials (alias T). True
// when it applied.
bool readMarkedMaterialRows(TableCall& call, std::string& from);
// Completion: the dependent tables of all marked materials.
void transferDependentsOfMarked(TableCall& call);

// ---- interactive ----

// Entry (chkMatVerZ): the material version read, to be written into every written row.
void readMaterialVersion(TableCall& call);
// After each material row: the dependent tables of the row's material.
void transferDependentsOfRow(TableCall& call, const db::Recordset& src);
// The arguments of that transfer of one dependent table for the material
// numbered id (the blocks of materials set their calls up from it too).
TableArgs dependentRowsArgs(const TableCall& call, const std::string& table, const std::string& id);
// The source rows of a dependent table for several materials at once:
// "SELECT * FROM <table> WHERE IDMaterijal IN (?, ?, ...)", one mark a material.
std::string dependentRowsOfMaterials(const std::string& table, std::size_t materials);

// ---- rows and fields ----

// Before a row is added: True when a translation row is not to be added
// because its material is missing in the destination.
bool translationLacksMaterial(TableCall& call, const db::Recordset& src);
// Field loop: a material's price multiplied by the factor.
Value priceTimesFactor(TableCall& call, const Value& price);
// Why a price factor text was refused, naming the text, in the run's language.
std::string priceFactorRefusal(const std::string& text);
// Field loop: a material's name cut to the destination column's width, in
// two steps: the width of the destination's name column, and a name cut to it.
long nameWidth(const db::Recordset& dest);
Value nameCutTo(long width, const Value& name);
// The condition of a material's rows of a dependent table (its parameter:
// the material's number as text), and that condition as the once-per-run
// list shows it (the list's entry is it, " :: " and the table).
inline constexpr const char* kDependentRowsWhere = "IDMaterijal=?";
std::string dependentRowsCondition(const std::string& id);
// Key condition of each row (chkMatKompBoj): a colour component's two
// materials added before the component.
void addComponentMaterials(TableCall& call, const db::Recordset& src);
// Save: a composition row that failed because a material is missing gets its
// materials added (the error block is logged all the same); True when the save
// is to be tried again.
bool retryCompositionWithItsMaterials(TableCall& call, const RuntimeError& error, int retry,
                                      const db::Recordset& src);

}  // namespace prb::transfer
