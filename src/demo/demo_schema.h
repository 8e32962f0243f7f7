// Table layouts of the demo databases.
#pragma once

#include <string>
#include <vector>

namespace prb::demo::detail {

enum class Side { Source, Destination };

struct ColumnDef {
    std::string name;
    std::string type;  // declared type, e.g. "VARCHAR(50)", "INTEGER", "BOOLEAN"
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;      // key columns first
    std::vector<std::string> key;        // primary key, in order
    std::vector<std::string> constraints;  // further table constraints
};

// The tables of one side, in creation order. The sides differ on purpose in
// three places that the transfer rules react to: the width of tblMaterijal.Naziv,
// the column Ind of tblCNCStaklo (source only) and the foreign keys of
// tblMaterijalSastavnica (destination only).
std::vector<TableDef> demoSchema(Side side);

std::string createTableSql(const TableDef& table);

// The same table for a SQL Server database, as the host's server schema has
// it: server types (NVARCHAR, FLOAT, BIT, VARBINARY(MAX), ...), text compared
// by the server's collation, and the columns the server numbers as
// IDENTITY: tblTvrtka.IDTvrtka and tblNapomene.sifra (a Jet AutoNumber is an
// IDENTITY there), into which a transfer writes explicit values only between
// SET IDENTITY_INSERT ON and OFF.
std::string createServerTableSql(const TableDef& table);

}  // namespace prb::demo::detail
