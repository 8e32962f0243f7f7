#include "db/connections.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/db/jet_file.h"
#include "platform/errors.h"
#include "platform/host_text.h"
#include "platform/ini_profile.h"
#include "platform/language.h"
#include "platform/text.h"

namespace prb {

namespace {

// The first line of every open failure, in the run's language.
std::string openingFailed() { return inRunLanguage("Pogreška kod otvaranja baze: ", "Error opening the database: "); }

}  // namespace

// ---- Settings -----------------------------------------------------------------

namespace {

constexpr std::size_t kSettingBuffer = 4096;

struct SettingSource {
    std::string value;
    bool present = false;
    std::string origin;  // where the value came from, for error messages
};

SettingSource readSetting(const std::filesystem::path& file, const char* section, const char* key,
                          const char* environmentName) {
    if (const char* env = std::getenv(environmentName)) return {env, true, environmentName};
    // A default no file holds tells a missing key from an empty value.
    static const std::string kMissing("\x01");
    std::string v = getProfileString(section, key, kMissing, kSettingBuffer, file);
    if (v == kMissing) return {{}, false, key};
    return {std::move(v), true, std::string(key) + " in " + file.string()};
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

ProgramSettings loadProgramSettings(const std::filesystem::path& programDir) {
    const std::filesystem::path file = programDir / kProgramSettingsFile;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) raise(errnum::FileNotFound, "File not found: " + file.string());

    ProgramSettings s;
    s.standardPassword = readSetting(file, "Baze", "StandardnaLozinka", "PRB_DB_PASSWORD").value;
    s.hostDbPassword = readSetting(file, "Baze", "LozinkaHostBaze", "PRB_HOST_DB_PASSWORD").value;
    s.transferPassword = readSetting(file, "Baze", "LozinkaPrijenosa", "PRB_TRANSFER_PASSWORD").value;
    s.serverLogin = readSetting(file, "Baze", "PrijavaPosluzitelja", "PRB_SERVER_LOGIN").value;

    // The driver and the timeout keep the provider's defaults when not given.
    if (auto driver = readSetting(file, "ODBC", "Driver", "PRB_ODBC_DRIVER"); driver.present && !driver.value.empty())
        s.provider.odbcDriver = driver.value;
    s.provider.odbcExtra = readSetting(file, "ODBC", "Extra", "PRB_ODBC_EXTRA").value;
    if (auto timeout = readSetting(file, "ODBC", "ConnectTimeout", "PRB_CONNECT_TIMEOUT");
        timeout.present && !trimBlanks(timeout.value).empty()) {
        const std::string_view text = trimBlanks(timeout.value);
        int seconds = 0;
        const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (err != std::errc() || end != text.data() + text.size() || seconds < 0)
            raise(errnum::TypeMismatch,
                  timeout.origin + " is not a whole number of seconds: \"" + timeout.value + "\"");
        s.provider.connectTimeoutSeconds = seconds;
    }
    s.traceSqlFile = readSetting(file, "Dijagnostika", "TragSQL", "PRB_TRACE_SQL").value;
    s.rowByRow = trimBlanks(readSetting(file, "Dijagnostika", "RedPoRed", "PRB_ROW_BY_ROW").value) == "1";
    if (auto integrated = readSetting(file, "ODBC", "IntegratedLogin", "PRB_INTEGRATED_LOGIN");
        integrated.present && !trimBlanks(integrated.value).empty())
        s.integratedLogin = trimBlanks(integrated.value) == "1";
    if (auto arrays = readSetting(file, "ODBC", "ParameterArrays", "PRB_ODBC_PARAMETER_ARRAYS");
        arrays.present && !trimBlanks(arrays.value).empty()) {
        const std::string_view text = trimBlanks(arrays.value);
        if (text != "0" && text != "1")
            raise(errnum::TypeMismatch, arrays.origin + " is neither 0 nor 1: \"" + arrays.value + "\"");
        s.provider.parameterArrays = text == "1";
    }
    const auto codePage = readSetting(file, "Domacin", "KodnaStranica", "PRB_HOST_CODE_PAGE");
    s.hostCodePage = codePageName(codePage.value);
    if (!codePageKnown(s.hostCodePage))
        raise(errnum::TypeMismatch, codePage.origin + " names no code page this system converts: \"" +
                                        codePage.value + "\" (such as 1250)");
    const auto language = readSetting(file, "Domacin", "Jezik", "PRB_LANGUAGE");
    s.language = upperAscii(std::string(trimBlanks(language.value)));
    if (!s.language.empty() && s.language != "HR" && s.language != "EN")
        raise(errnum::TypeMismatch, language.origin + " is neither HR nor EN: \"" + language.value + "\"");
    return s;
}

bool usesIntegratedLogin(const ProgramSettings& settings) {
    if (settings.integratedLogin) return *settings.integratedLogin;
    // FreeTDS and most other drivers have no integrated login here: trying it
    // first would only cost a timeout and leave a failed login in the server's log.
    return settings.provider.odbcDriver.find("for SQL Server") != std::string::npos;
}

// ---- Opening a database ------------------------------------------------------

namespace {

// What the caller's variable holds after a failed attempt: a connection that
// never opened. Using it raises the provider's "object closed" error instead
// of reaching through an empty pointer. It keeps no connection string, so no
// password lingers in it.
class UnopenedConnection final : public db::Connection {
public:
    const std::string& connectionString() const override { return empty_; }
    const std::string& provider() const override { return empty_; }
    int state() const override { return 0; }
    void close() override {}
    long execute(const std::string&, const std::vector<Value>&) override { closed(); }
    std::unique_ptr<db::Recordset> openRecordset(const std::string&, db::CursorType, db::LockType,
                                                 const std::vector<Value>&) override {
        closed();
    }
    void beginTransaction() override { closed(); }
    void commit() override { closed(); }
    void rollback() override { closed(); }
    bool inTransaction() const override { return false; }
    bool hasTable(const std::string&) override { closed(); }
    bool hasColumn(const std::string&, const std::string&) override { closed(); }

private:
    [[noreturn]] static void closed() {
        raise(errnum::ObjectClosed, "Operation is not allowed when the object is closed.");
    }
    std::string empty_;
};

[[noreturn]] void refuseDatabaseText() {
    raise(errnum::InvalidProcedureCall, "The database text cannot give a connection string");
}

// A value goes into the connection string only when it cannot be read as
// something else: a ";" would end it and start another attribute, a leading
// quote or brace would make it a quoted value running past its ";", and a
// leading "=" would make "Database==x" a key "Database=" with the value x, so
// the database (and with it where the fixed login goes) would be lost.
void checkPlainValue(std::string_view v) {
    if (v.find(';') != std::string_view::npos) refuseDatabaseText();
    const std::string_view t = trimBlanks(v);
    if (!t.empty() && (t.front() == '\'' || t.front() == '"' || t.front() == '{' || t.front() == '='))
        refuseDatabaseText();
}

// A file path goes in as it is unless a reader would change it: blanks at its
// ends would be trimmed, and a leading quote, brace or "=" read as syntax.
// Such a path is quoted, so the file opened is exactly the file looked up.
bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string filePathValue(const std::string& path) {
    const bool plain = !path.empty() && !isBlankChar(path.front()) && !isBlankChar(path.back()) &&
                       path.front() != '\'' && path.front() != '"' && path.front() != '{' && path.front() != '=';
    if (plain) return path;
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::vector<std::string> splitFields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = text.find(';', start);
        fields.push_back(text.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
        if (semicolon == std::string::npos) return fields;
        start = semicolon + 1;
    }
}

std::string connectionStringFor(const std::string& databaseText, const std::string& password,
                                const ProgramSettings& settings) {
    if (databaseText.find(';') == std::string::npos) {
        // The password stands between single quotes: one inside would end it early.
        if (password.find('\'') != std::string::npos) refuseDatabaseText();
        return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + filePathValue(databaseText) +
               ";Persist Security Info=False;Jet OLEDB:Database Password='" + password + "'";
    }
    const std::vector<std::string> fields = splitFields(databaseText);
    if (fields.size() < 3) raise(errnum::SubscriptOutOfRange, "Subscript out of range");
    for (std::size_t i = 0; i < 3; ++i) checkPlainValue(fields[i]);
    std::string cs = "Provider=" + fields[0] + ";" + "Server=" + fields[1] + ";" + "Database=" + fields[2] + ";";
    // Only the password text decides between the fixed login and integrated security.
    if (password == settings.standardPassword) {
        checkPlainValue(settings.serverLogin);
        checkPlainValue(settings.standardPassword);
        cs += "DataTypeCompatibility=80;MARS Connection=True;UID=" + settings.serverLogin +
              ";PWD=" + settings.standardPassword + ";";
    } else {
        cs += "Integrated Security=SSPI;DataTypeCompatibility=80;MARS Connection=True;";
    }
    return cs;
}

const std::string kUnrecognizedFormat = "\x01unrecognized";

enum class Outcome { Opened, NotTried, Failed, JetUnreadable };

// The provider's own words for a file that is no database of its kind. Only
// which of our texts to show is taken from them, never the words themselves.
bool saysNotADatabase(const std::string& description) {
    return description.rfind("Unrecognized database format", 0) == 0;
}

Outcome tryOpen(std::unique_ptr<db::Connection>& cn, const std::string& databaseText, const std::string& password,
                Host& host, const ProgramSettings& settings, const ConnectionOpener& open, std::string& reason) {
    bool asked = false;  // the backend was asked: its words say why
    try {
        if (databaseText.find(';') == std::string::npos) {
            std::error_code ec;
            const auto status = std::filesystem::status(databaseText, ec);
            // Not finding the file is an answer; being unable to look is a failure.
            if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
                raise(errnum::PathFileAccess, "Path/File access error");
            if (!std::filesystem::is_regular_file(status)) return Outcome::NotTried;
        }
        host.setMousePointer(MousePointer::Hourglass);
        // The variable's previous connection is released here, not closed.
        cn = std::make_unique<UnopenedConnection>();
        const std::string connectionString = connectionStringFor(databaseText, password, settings);
        asked = true;
        std::unique_ptr<db::Connection> opened = open(connectionString, settings.provider);
        if (!opened || opened->state() != 1) raise(errnum::ProviderGeneric, "The connection did not open");
        cn = std::move(opened);
        host.setMousePointer(MousePointer::Default);
        return Outcome::Opened;
    } catch (const db::JetFileError& e) {
        // The Jet reader's reasons name the file and never a password: the
        // person is told why. Another password would not change them.
        host.setMousePointer(MousePointer::Default);
        reason = e.description();
        return Outcome::JetUnreadable;
    } catch (const RuntimeError& e) {
        host.setMousePointer(MousePointer::Default);
        if (saysNotADatabase(e.description())) reason = kUnrecognizedFormat;
        // A server's backend says why without its secrets; the settings'
        // secrets are masked once more here, whatever the driver repeated.
        if (asked && databaseText.find(';') != std::string::npos) {
            reason = e.description();
            for (const std::string* secret : {&settings.standardPassword, &settings.hostDbPassword,
                                              &settings.transferPassword, &settings.serverLogin, &password})
                if (!secret->empty()) replaceAll(reason, *secret, "***");
        }
        return Outcome::Failed;
    } catch (...) {
        // A wrong database password of a Jet file lands here too: another
        // password may open it. Whatever failed, the provider's text is dropped: it may quote the
        // connection string and with it a password.
        host.setMousePointer(MousePointer::Default);
        return Outcome::Failed;
    }
}

}  // namespace

bool FunOtvoriBazu(std::unique_ptr<db::Connection>& cn, const std::string& databaseText, const std::string& password,
                   Host& host, const ProgramSettings& settings, const ConnectionOpener& givenOpener) {
    if (databaseText.empty()) return false;
    static const ConnectionOpener kProviderOpener = db::openConnection;
    const ConnectionOpener& open = givenOpener ? givenOpener : settings.opener ? settings.opener : kProviderOpener;
    std::string reason;
    const bool server = databaseText.find(';') != std::string::npos;
    // Without integrated login a server gets the fixed login at once: one attempt, one timeout.
    const std::string& first = server && !usesIntegratedLogin(settings) ? settings.standardPassword : password;
    Outcome outcome = tryOpen(cn, databaseText, first, host, settings, open, reason);
    if (outcome == Outcome::Failed && first != settings.standardPassword) {
        // One silent retry with the password the database most likely has.
        const std::string& fallback =
            databaseText.find("db01") != std::string::npos ? settings.hostDbPassword : settings.standardPassword;
        outcome = tryOpen(cn, databaseText, fallback, host, settings, open, reason);
    }
    if (outcome == Outcome::Opened) return true;
    if (outcome == Outcome::Failed) {
        std::string text = openingFailed() + databaseText;
        if (!server) {
            const std::string why =
                databaseFileReason(databaseFileFacts(databaseText), reason == kUnrecognizedFormat, false);
            if (!why.empty()) text += "\r\n" + why;
        } else if (!reason.empty()) {
            text += "\r\n" + reason;
        }
        host.showMessage(text, kAppTitle, MsgIcon::None);
    }
    if (outcome == Outcome::JetUnreadable)
        host.showMessage(openingFailed() + databaseText + "\r\n" + reason, kAppTitle, MsgIcon::None);
    return false;
}

DatabaseFileFacts databaseFileFacts(const std::string& path) {
    namespace fs = std::filesystem;
    DatabaseFileFacts f;
    std::error_code ec;
    const auto st = fs::status(path, ec);
    f.exists = !ec && fs::exists(st);
    f.folder = f.exists && fs::is_directory(st);
    if (f.exists && !f.folder) {
        f.empty = fs::file_size(path, ec) == 0 && !ec;
        char header[16] = {};
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            f.databaseHeader = std::fread(header, 1, sizeof header, file) == sizeof header &&
                               std::memcmp(header, "SQLite format 3", sizeof header) == 0;
            std::fclose(file);
        }
        f.jetHeader = db::jetFileFormat(path) != db::JetFormat::None;
        f.fileWritable = ::access(path.c_str(), W_OK) == 0;
        fs::path folder = fs::path(path).parent_path();
        if (folder.empty()) folder = ".";
        f.folderWritable = ::access(folder.c_str(), W_OK) == 0;
    }
    return f;
}

std::string databaseFileReason(const DatabaseFileFacts& f, bool unrecognized, bool forWriting) {
    if (!f.exists)
        return inRunLanguage("Datoteka baze ne postoji. Provjerite putanju ili odaberite drugu datoteku.",
                             "The database file does not exist. Check the path or choose another file.");
    if (f.folder)
        return inRunLanguage("Ovo je mapa, a ne datoteka baze. Odaberite datoteku baze u njoj.",
                             "This is a folder, not a database file. Choose the database file inside it.");
    if (f.jetHeader) return {};  // the Jet reader gives its own reasons
    if (f.empty || (!f.databaseHeader && unrecognized))
        return inRunLanguage("Datoteka nije baza. Odaberite datoteku baze.",
                             "The file is not a database. Choose a database file.");
    if (f.databaseHeader && unrecognized)
        return inRunLanguage("Datoteka baze je oštećena. Vratite je iz kopije.",
                             "The database file is damaged. Restore it from a copy.");
    if (forWriting && !f.fileWritable)
        return inRunLanguage("Datoteka baze je samo za čitanje; u nju nije ništa zapisano. Omogućite pisanje u nju "
                             "ili odaberite drugu datoteku.",
                             "The database file is read-only; nothing was written into it. Allow writing to it or "
                             "choose another file.");
    if (forWriting && !f.folderWritable)
        return inRunLanguage("Mapa datoteke baze je samo za čitanje; u nju nije ništa zapisano. Omogućite pisanje "
                             "u mapu ili odaberite drugu.",
                             "The folder of the database file is read-only; nothing was written into it. Allow "
                             "writing to the folder or choose another one.");
    return {};
}

std::string destinationWriteRefusal(const std::string& databaseText) {
    if (databaseText.find(';') != std::string::npos) return {};
    const DatabaseFileFacts f = databaseFileFacts(databaseText);
    if (!f.exists || f.folder || (f.fileWritable && f.folderWritable)) return {};
    return openingFailed() + databaseText + "\r\n" + databaseFileReason(f, false, true);
}

bool FunJeJetDatoteka(const std::string& databaseText) {
    return databaseText.find(';') == std::string::npos && db::jetFileFormat(databaseText) != db::JetFormat::None;
}

std::string jetDestinationRefusal(const std::string& databaseText) {
    if (!FunJeJetDatoteka(databaseText)) return {};
    return inRunLanguage("Odredišna baza je Jet datoteka, u koju se ne može pisati: " + databaseText + "\r\n" +
                             "Jet datoteka može biti samo izvor. Pretvorite je naredbom 'prebacivanje-cli "
                             "import-jet' i odaberite pretvorenu bazu kao odredište.",
                         "The destination is a Jet file, which cannot be written: " + databaseText + "\r\n" +
                             "A Jet file can only be the source. Convert it with 'prebacivanje-cli import-jet' "
                             "and choose the converted database as the destination.");
}

}  // namespace prb
