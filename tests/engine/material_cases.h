// The material cases: materials with their dependent rows, and the run's
// rules on them (price factor, name width, material version, the once-per-run
// list, the unattended modes, failing rows). Each states whether the embedded
// destination writes it a statement a table; the one-statement comparison
// (material_copy_test.cpp) and the blocks on a server (paths_harness_test.cpp)
// run every case against row by row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/transfer/table_transfer.h"
#include "transfer_fixture.h"

namespace prb::test {

using Strings = std::vector<std::string>;

// The tables each case compares, in both databases.
inline const char* const kMaterialTables[] = {"tblMaterijal",         "tblIspune",
                                              "tblLakovi",            "tblOpsav",
                                              "tblDefaulti",          "tblMaterijalPrijevod",
                                              "tblMaterijalSastavnica"};

struct MaterialScenario {
    const char* name;
    Strings source, dest;
    bool copied;  // the embedded destination writes it a statement a table
    std::function<void(TransferFixture&, TableArgs&)> adjust = {};
    // The path a server destination takes, as the statement trace names it
    // (checked where given).
    const char* serverPath = nullptr;
};

// Among them, the order of a material's dependent rows (several rows of one
// material in the database's order, materials without rows, block ends) and
// numbers that the dependent table takes for equal.
std::vector<MaterialScenario> materialScenarios();

// The call of tblMaterijal every case makes, on these connections: keyed by
// IDMaterijal, with progress, SysKorisnik fixed to 7 and a price factor of
// 1.5 in the system's format; then the case's own changes (adjust).
TableArgs materialCall(TransferFixture& f, const MaterialScenario& s, db::Connection& source,
                       db::Connection& destination);

// A case's words as a test name: "a key met twice" -> "AKeyMetTwice_3"
// (its place in the table after the underscore).
std::string caseTestName(const std::string& words, std::size_t place);

}  // namespace prb::test
