// The table catalog: the fixed list of tables a run can copy, one row each,
// held in the window's grid array XDB.
#pragma once

#include <string>

#include "db/grid_array.h"

namespace prb {

// Columns of a catalog row.
enum CatalogColumn : int {
    colIde = 0,
    colProgress = 1,
    colTablica = 2,
    colDelete = 3,
    colUpdate = 4,
    colAddNew = 5,
    colWhere = 6,
    colKeyFields = 7,
    colKeyTypes = 8,
    colFields = 9,
    colTypes = 10,
    colValues = 11,
    colFieldsNo = 12,
    colWhereDel = 13,
    colHidden = 14,
    kCatalogColumns = 15,
};

// Data-field names of columns 0..13, as the grid and the scripts address them.
const char* catalogFieldName(int column);
// Column of a data-field name, -1 when none.
int catalogColumnOf(const std::string& fieldName);

void SubDodajTablicu(XArray& XDB, bool Ide, bool Progress, const std::string& Tablica, bool Delete, bool Update,
                     bool AddNew, const std::string& Where, const std::string& KeyFields,
                     const std::string& KeyTypes, const std::string& Fields, const std::string& Types,
                     const std::string& Values, const std::string& FieldsNo, const std::string& WhereDel);

// Builds the 73 rows in the order of the run mode; userText is the user box's text.
void buildCatalog(XArray& XDB, const std::string& Podtip, const std::string& userText);

// First activation in a run mode: Delete False and the condition and field
// columns emptied in every row.
void resetCatalogForRunMode(XArray& XDB);

// The first row whose Tablica is `table`; -1 when none.
int catalogRowOf(const XArray& XDB, const std::string& table);

// Right mouse button over the grid: every row's Ide inverted.
void invertIde(XArray& XDB);

}  // namespace prb
