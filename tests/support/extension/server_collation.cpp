// A SQLite extension for the ODBC tests: the collation "prb_server" compares
// text as a server's usual collation does, without letter case (ASCII) and
// without trailing blanks ('TB1' = 'tb1  '). Debian's SQLite ODBC driver
// loads it (LoadExt=), so keys meet in the tests as they meet on a server.
#include <sqlite3ext.h>

#include <cctype>
#include <cstring>

SQLITE_EXTENSION_INIT1

namespace {

int serverCompare(void*, int leftLength, const void* left, int rightLength, const void* right) {
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    while (leftLength > 0 && a[leftLength - 1] == ' ') --leftLength;
    while (rightLength > 0 && b[rightLength - 1] == ' ') --rightLength;
    const int n = leftLength < rightLength ? leftLength : rightLength;
    for (int i = 0; i < n; ++i) {
        const int x = std::tolower(a[i]), y = std::tolower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return leftLength == rightLength ? 0 : (leftLength < rightLength ? -1 : 1);
}

}  // namespace

extern "C" int sqlite3_extension_init(sqlite3* db, char**, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_collation(db, "prb_server", SQLITE_UTF8, nullptr, serverCompare);
}
