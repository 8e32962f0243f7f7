// The terminal front end as the tests run it over ODBC: the same transfer
// run and demo command, but a database file whose name is listed in
// PRB_TEST_OVER_ODBC (file names, comma separated: "Korisnik.mdb" or
// "Korisnik.mdb,Korisnik-TRANS.mdb") is reached through the ODBC backend and
// Debian's SQLite ODBC driver, behind a strict server's rules (no second
// open result, an error ends the transaction; support/strict_server.h), with
// the collation prb_server loaded. So a whole run of the program takes the
// paths it takes on a server (blocks of keys, held writes) on files the
// tests can read back. Every other database opens as the program opens it.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "platform/db/provider.h"
#include "support/strict_server.h"

namespace {

bool listedOverOdbc(const std::filesystem::path& file) {
    const char* list = std::getenv("PRB_TEST_OVER_ODBC");
    if (!list) return false;
    const std::string names = std::string(",") + list + ",";
    return names.find("," + file.filename().string() + ",") != std::string::npos;
}

std::unique_ptr<prb::db::Connection> open(const std::string& connectionString,
                                          const prb::db::ProviderSettings& settings) {
    const auto file = prb::db::findConnectionAttribute(prb::db::parseConnectionString(connectionString),
                                                       {"Data Source"});
    if (file && listedOverOdbc(*file))
        return std::make_unique<prb::test::StrictServer>(prb::test::openOdbcInEmbeddedDialect(*file));
    return prb::db::openConnection(connectionString, settings);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Transfers data between two databases (database files listed in PRB_TEST_OVER_ODBC over ODBC)."};
    prb::cli::prepareApp(app);
    prb::cli::addDemoCommand(app);
    prb::cli::addTransferCommand(app, open);
    return prb::cli::run(app, argc, argv);
}
