// Opening the databases the program works with, from one text that names a
// database file or a server database, and the program settings that hold the
// passwords and the server driver.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/db/provider.h"
#include "platform/host.h"

namespace prb {

// Name of the settings file shipped beside the program.
inline constexpr const char* kProgramSettingsFile = "prebacivanje.ini";

// Opens a connection from an ADO-form connection string; failure raises.
using ConnectionOpener =
    std::function<std::unique_ptr<db::Connection>(const std::string& connectionString, const db::ProviderSettings&)>;

// Settings from the [Baze] and [ODBC] sections of the settings file. Never
// log or show them: they hold passwords.
struct ProgramSettings {
    std::string standardPassword;  // StandardnaLozinka: the system's databases and the fixed server login
    std::string hostDbPassword;    // LozinkaHostBaze: the host application's main database ("db01")
    std::string transferPassword;  // LozinkaPrijenosa: what transfers and lookups open databases with
    std::string serverLogin;       // PrijavaPosluzitelja: the fixed server login
    db::ProviderSettings provider; // [ODBC] Driver, Extra, ConnectTimeout
    std::string traceSqlFile;      // [Dijagnostika] TragSQL: the statement trace's file, empty for none
    bool rowByRow = false;         // [Dijagnostika] RedPoRed=1: every row looked up and written on its own
    // [ODBC] IntegratedLogin=1/0: whether a server is tried with integrated
    // login first; unset, only where the driver has one (Microsoft's).
    std::optional<bool> integratedLogin;
    std::string hostCodePage = "CP1250";  // [Domacin] KodnaStranica: host files that are not UTF-8
    std::string language;          // [Domacin] Jezik: "HR" or "EN", empty when not set
    // How FunOtvoriBazu opens a connection string when its caller names no
    // opener; unset: db::openConnection. Not from the file: a front end built
    // for the tests puts its own here.
    ConnectionOpener opener;
};

// Whether a server open tries integrated login (else the fixed login alone,
// one attempt, so one timeout bounds the wait).
bool usesIntegratedLogin(const ProgramSettings& settings);

// Reads prebacivanje.ini in programDir. An environment variable overrides a
// key when it is set, even to an empty text: PRB_DB_PASSWORD,
// PRB_HOST_DB_PASSWORD, PRB_TRANSFER_PASSWORD, PRB_SERVER_LOGIN,
// PRB_ODBC_DRIVER, PRB_ODBC_EXTRA, PRB_CONNECT_TIMEOUT, PRB_INTEGRATED_LOGIN,
// PRB_ODBC_PARAMETER_ARRAYS, PRB_TRACE_SQL, PRB_ROW_BY_ROW, PRB_HOST_CODE_PAGE, PRB_LANGUAGE.
// A missing file raises RuntimeError 53; a timeout that is no whole number of seconds,
// parameter arrays neither 0 nor 1, a code page the system cannot convert or a language
// other than HR and EN raise 13.
ProgramSettings loadProgramSettings(const std::filesystem::path& programDir);

// Opens the database that databaseText names into cn and returns true when it
// is open.
//  - "" : false at once, cn untouched, no message, pointer unchanged.
//  - no ";": a database file; a missing file gives false at once, silently.
//  - with ";": "provider;server;database[;...]", fields past the third ignored.
// The standard password selects the fixed server login, any other password
// integrated security (where usesIntegratedLogin; else a server is opened
// with the fixed login alone). A failed open with another password than the standard
// one is retried once, silently, with the host database password when the
// text contains "db01" (case-sensitive) and the standard one otherwise; what
// still fails shows "Pogreška kod otvaranja baze: " + databaseText and gives
// false; for a server the second line is the backend's reason, without
// passwords or the login. After a failed attempt cn holds a connection that is not open
// (state 0; every use raises "object closed").
// A real Jet file (platform/db/jet_file.h) that cannot be read is not
// retried: the message gives the reader's reason on a second line.
// open: how a connection string is opened; unset, settings.opener, else
// db::openConnection.
bool FunOtvoriBazu(std::unique_ptr<db::Connection>& cn, const std::string& databaseText, const std::string& password,
                   Host& host, const ProgramSettings& settings, const ConnectionOpener& open = {});

// What the program may say about a database file whose open failed, or
// that is to be written: only facts about the file, never a password.
struct DatabaseFileFacts {
    bool exists = false;
    bool folder = false;
    bool empty = false;
    bool databaseHeader = false;  // begins as the program's database files do
    bool jetHeader = false;
    bool fileWritable = true;
    bool folderWritable = true;  // the journal of a write is created there
};
DatabaseFileFacts databaseFileFacts(const std::string& path);

// The second line of "Pogreška kod otvaranja baze: ": why, and what to do;
// "" when the facts do not say. unrecognized: the provider found no database
// of its kind in the file. forWriting: the file is a destination.
std::string databaseFileReason(const DatabaseFileFacts& facts, bool unrecognized, bool forWriting);

// A destination file the run could not write (it or its folder read-only):
// the whole message, to be shown before anything is written; "" otherwise
// and for a server database.
std::string destinationWriteRefusal(const std::string& databaseText);

// The database text names a real Jet file (by its header), not an embedded database.
bool FunJeJetDatoteka(const std::string& databaseText);

// A real Jet file cannot be a destination (nothing can write it): the
// message that says so, naming the file; "" for any other database text.
std::string jetDestinationRefusal(const std::string& databaseText);

}  // namespace prb
