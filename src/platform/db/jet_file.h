// Real Jet 3, Jet 4 and ACE files (".mdb", ".accdb" made on Windows, up to
// Access 2019). They serve as a source only: opening one copies it, table by
// table and page by page, into a temporary embedded database
// (sqlite_backend.h) and every statement the program writes runs there
// unchanged; the temporary database is removed when the connection closes.
// The Jet file itself is never written: what the run's rules write into the
// source (material marks) lives in the temporary copy, for that run only.
//
// The mdbtools library opens the file and reads its table definitions and
// the pages each table owns; rows and values are read here from the
// documented row format, since the library reads some of them wrong. The
// copy keeps every user table: columns with their types and text widths,
// the primary key from the Jet primary-key index, Null, text as UTF-8 (Memo
// as LONGTEXT, so text stays text), dates to the second, Date/Time Extended
// as text with its seven decimals, DECIMAL(precision, scale), Large Number as
// BIGINT, GUIDs as {8-4-4-4-12}, calculated columns as the value Access
// stored, Booleans, long binary (OLE) columns as their bytes. Currency and
// decimals are the exact integer when whole, otherwise a Double; a Single is
// the shortest decimal that reads back as the same Single (0.1, not
// 0.100000001490116). What the copy cannot hold exactly (a decimal with more
// digits than a Double, an attachment or multi-value column) is told through
// a progress note. Secondary indexes and relationships are not copied.
//
// The library trusts the file it reads; a damaged file can crash it or send
// it round a loop. So the reading runs in a child process, watched: a child
// that dies, or reports no progress for a while, ends in an error naming the
// file, and so does a file cut short, whose object list is lost, or whose
// tables hold fewer rows than their definitions say (more are all read).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/db/provider.h"
#include "platform/errors.h"

namespace prb::db {

enum class JetFormat { None, Jet3, Jet4, Ace };

// The format that the file's header names; None for a file that is no Jet
// file (an embedded database, a text, a missing file).
JetFormat jetFileFormat(const std::string& path);
const char* jetFormatName(JetFormat format);

// Why a Jet file cannot be read; the text names the file and never holds a
// password, so it can be shown as it is.
class JetFileError : public RuntimeError {
public:
    explicit JetFileError(std::string description) : RuntimeError(errnum::ProviderGeneric, std::move(description)) {}
};

// The password given does not open the file: an ordinary failure to open
// (another password may), with the provider's own text "Not a valid password.".
class JetPasswordError : public RuntimeError {
public:
    JetPasswordError() : RuntimeError(errnum::AuthenticationFailed, "Not a valid password.") {}
};

struct JetLoadProgress {
    std::string table;   // the table being copied
    int tableNumber = 0; // 1-based
    int tableCount = 0;
    long rows = 0;       // rows of this table copied so far
    long tableRows = 0;  // rows its definition holds
    std::string note;    // when set, only this: what the copy cannot hold exactly
};
using JetProgressFn = std::function<void(const JetLoadProgress&)>;

// Writes the embedded-database equivalent of the Jet file jetPath into
// outPath, which must not exist; nothing is left at outPath on failure.
// No password is given here: a file with a database password is refused.
// Raises JetFileError.
void convertJetFile(const std::string& jetPath, const std::string& outPath, const JetProgressFn& progress = {});

// Opens the Jet file that the ADO-form connection string's "Data Source"
// names, through a temporary embedded database. A Jet 3 or Jet 4 file with a
// database password opens only when "Jet OLEDB:Database Password" holds it
// (letter case counts); an unprotected file opens whatever that holds. An ACE
// file with a password is encrypted and refused. Raises JetPasswordError for a
// wrong password, JetFileError for a file that cannot be read.
std::unique_ptr<Connection> openJetConnection(const std::string& adoConnectionString);

// Seconds without a sign of progress from the reading child after which it
// is taken for stuck; tests shorten it.
void setJetStallSeconds(int seconds);

}  // namespace prb::db
