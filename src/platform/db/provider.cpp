#include "platform/db/provider.h"

#include "platform/db/jet_file.h"
#include "platform/db/odbc_backend.h"
#include "platform/db/sqlite_backend.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace prb::db {

namespace {

// The connection string's names and blanks (platform/text.h).
bool equalNoCase(std::string_view a, std::string_view b) { return equalsNoCase(a, b); }
std::string_view trimmed(std::string_view s) { return trim(s, kWhitespace); }

// The provider of the file databases; every other provider goes to a server.
constexpr std::string_view kFileProvider = "Microsoft.Jet.OLEDB.4.0";

}  // namespace

int Recordset::fieldIndex(std::string_view name) const {
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (equalsNoCase(field(i).name, name)) return i;
    return -1;
}

void raiseObjectClosed() { raise(errnum::ObjectClosed, "Operation is not allowed when the object is closed."); }

void raiseNoCurrentRecord() {
    raise(errnum::BofOrEof,
          "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
          "record.");
}

void raiseItemNotFound() {
    raise(errnum::ColumnNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

void raiseNotUpdatable() {
    raise(errnum::ReadOnly,
          "Current Recordset does not support updating. This may be a limitation of the provider, or of the selected "
          "locktype.");
}

Value Recordset::value(std::string_view name) const {
    const int i = fieldIndex(name);
    if (i < 0)
        raiseItemNotFound();
    return value(i);
}

void Recordset::setValue(std::string_view name, const Value& v) {
    const int i = fieldIndex(name);
    if (i < 0)
        raiseItemNotFound();
    setValue(i, v);
}

std::string connectionStringAttribute(const std::string& cs, std::string_view key) {
    std::size_t i = 0;
    const std::size_t n = cs.size();
    while (i < n) {
        const std::size_t eq = cs.find('=', i);
        const std::size_t semi = cs.find(';', i);
        if (eq == std::string::npos) break;
        if (semi != std::string::npos && semi < eq) {  // a part without "=": passed over
            i = semi + 1;
            continue;
        }
        const std::string_view k = trimmed(std::string_view(cs).substr(i, eq - i));
        std::size_t j = eq + 1;
        while (j < n && (cs[j] == ' ' || cs[j] == '\t')) ++j;
        std::string value;
        if (j < n && (cs[j] == '\'' || cs[j] == '"' || cs[j] == '{')) {
            const char close = cs[j] == '{' ? '}' : cs[j];
            ++j;
            while (j < n) {
                if (cs[j] == close) {
                    if (close != '}' && j + 1 < n && cs[j + 1] == close) {  // a doubled quote is one quote
                        value += close;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += cs[j++];
            }
            const std::size_t next = cs.find(';', j);
            i = next == std::string::npos ? n : next + 1;
        } else {
            const std::size_t end = cs.find(';', j);
            value = std::string(trimmed(std::string_view(cs).substr(j, (end == std::string::npos ? n : end) - j)));
            i = end == std::string::npos ? n : end + 1;
        }
        if (equalNoCase(k, key)) return value;
    }
    return {};
}

std::unique_ptr<Connection> openConnection(const std::string& connectionString, const ProviderSettings& settings) {
    if (equalNoCase(connectionStringAttribute(connectionString, "Provider"), kFileProvider)) {
        // A real Jet file is told from the embedded database by its header.
        if (jetFileFormat(connectionStringAttribute(connectionString, "Data Source")) != JetFormat::None)
            return openJetConnection(connectionString);
        return openSqliteConnection(connectionString);
    }
    return openOdbcConnection(connectionString, settings);
}

}  // namespace prb::db
