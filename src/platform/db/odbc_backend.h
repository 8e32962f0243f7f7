// The ODBC backend of the database provider: SQL Server (or any database with
// an ODBC driver) through the unixODBC driver manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/provider.h"

namespace prb::db {

// Opens a connection from the ADO-form string ("Provider=SQLNCLI;Server=...;
// Database=...;UID=...;PWD=...;" or with "Integrated Security=SSPI;") through
// the driver settings.odbcDriver. provider() answers the "Provider=" field and
// connectionString() the string as given. A failure raises RuntimeError
// (errnum::ProviderGeneric) with the driver's diagnostics; the password and
// the connection string never appear in it.
std::unique_ptr<Connection> openOdbcConnection(const std::string& adoConnectionString,
                                               const ProviderSettings& settings);

// The ODBC connection string for an ADO-form string: DRIVER, SERVER, DATABASE,
// then UID and PWD, or Trusted_Connection=yes for integrated security, then
// settings.odbcExtra. The ADO form's MARS request is not passed on: nothing
// needs a second open result on a connection.
// A value that holds a character with a meaning in the ODBC syntax is enclosed
// in braces with "}" doubled, so no value can add attributes of its own.
std::string buildOdbcConnectionString(const std::string& adoConnectionString, const ProviderSettings& settings);

namespace odbc_detail {
// The provider error number for a driver diagnostic: 23xxx integrity
// violation, 42S02 missing table, others syntax or access.
std::int32_t errorNumberForDiagnostic(std::string_view sqlState, long nativeError, std::string_view message);
// An insert of an explicit value into a server's identity column as the trace
// shows it: "SET IDENTITY_INSERT t ON; <insert>; SET IDENTITY_INSERT t OFF",
// the three statements the backend sends one after another.
std::string identityInsertTrace(const std::string& table, const std::string& insert);
// The lookup of a block of keys (odbc_blocks.cpp) for rows keys, the table
// and its key columns as the statement names them (quoted where needed):
// "SELECT prb_v.prb_n, prb_t.* FROM (SELECT ? AS prb_n, ? AS prb_k0 UNION
// ALL ...) AS prb_v INNER JOIN <table> AS prb_t ON prb_t.<key> = prb_v.prb_k0 ...";
// keysOnly: "prb_t.<key>, ..." in place of "prb_t.*".
std::string blockLookupStatement(const std::string& table, const std::vector<std::string>& keyColumns,
                                 std::size_t rows, bool keysOnly = false);
}  // namespace odbc_detail

}  // namespace prb::db
