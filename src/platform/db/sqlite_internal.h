// What the embedded database's connection (sqlite_backend.cpp) shares with its
// table copy (sqlite_copy.cpp): the field writer's column conversions, the
// declared types, and the catalog questions both ask. Not for other callers.
#pragma once

#include <sqlite3.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/provider.h"

namespace prb::db::sqlite {

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// A declared column type as a field (an empty declaration: typed by its values).
FieldInfo describeDeclared(std::string name, const char* decl);
// A result column's text, without a copy; valid until the next step.
std::string_view columnText(sqlite3_stmt* s, int col);

// "yyyy-mm-dd hh:mm:ss", the form dates are stored in.
std::array<char, 19> isoText(const DateTime& d);
// A text longer than the column's declared width (in characters).
bool tooLong(std::string_view s, const FieldInfo& f);
// A value the column takes as it is (no conversion, no refusal).
bool fitsAsIs(const Value& v, const FieldInfo& f);

// A recordset of this backend whose current row stands in a statement: the
// table copy reads a value there where the field writer would take it as it
// is, without making a Value of it.
class RowOfStatement {
public:
    // The statement standing on the current row; null when there is none.
    virtual sqlite3_stmt* rowStatement() const = 0;

protected:
    ~RowOfStatement() = default;
};
// A value made ready for its column as the field writer makes it; raises
// where the field writer raises (a text beyond its width, a type mismatch).
Value toColumn(const Value& v, const FieldInfo& f, const std::string& table);

struct ForeignKey {
    std::string parent;
    std::vector<std::string> from, to;  // `to` empty: the parent's primary key
};
std::vector<ForeignKey> foreignKeys(sqlite3* db, const std::string& table);
std::vector<std::string> primaryKey(sqlite3* db, const std::string& table);

// A statement of the program's own, its "?" bound to texts in order; null
// when it does not prepare.
StmtPtr preparedWith(sqlite3* db, const char* sql, std::initializer_list<std::string_view> texts);

}  // namespace prb::db::sqlite
