#include "platform/db/jet_file.h"

#include <iconv.h>
#include <mdbtools.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/db/sqlite_backend.h"
#include "platform/utf.h"

namespace prb::db {

namespace fs = std::filesystem;

namespace {

std::atomic<int> stallSeconds{60};

constexpr std::size_t kHeaderSize = 0x20;
constexpr long kDaysFrom1899To1970 = 25569;

[[noreturn]] void fail(const std::string& jetPath, const std::string& why) {
    throw JetFileError("The Jet database '" + jetPath + "' " + why);
}


std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string quoteName(std::string_view name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// ---- the child's side: mdbtools into the embedded database ------------------

// What the child tells its parent, one line each: progress, or the reason it stopped.
class Reporter {
public:
    explicit Reporter(int fd) : fd_(fd) {}
    void progress(const JetLoadProgress& p) {
        send("P\t" + std::to_string(p.tableNumber) + "\t" + std::to_string(p.tableCount) + "\t" +
             std::to_string(p.rows) + "\t" + std::to_string(p.tableRows) + "\t" + oneLine(p.table) + "\n");
    }
    void error(const std::string& text) { send("E\t" + oneLine(text) + "\n"); }
    void note(const std::string& text) { send("N\t" + oneLine(text) + "\n"); }

private:
    static std::string oneLine(std::string s) {
        for (char& c : s)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        return s;
    }
    void send(const std::string& line) {
        const char* p = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the parent is gone; it no longer listens
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    int fd_;
};

struct MdbCloser {
    void operator()(MdbHandle* h) const { if (h) mdb_close(h); }
};
struct TableCloser {
    void operator()(MdbTableDef* t) const { if (t) mdb_free_tabledef(t); }
};
struct SqliteCloser {
    void operator()(sqlite3* d) const { if (d) sqlite3_close_v2(d); }
};
struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { if (s) sqlite3_finalize(s); }
};

// Jet column types beyond those the library names.
constexpr int kJetBigInt = 0x13;        // Large Number: a signed 64-bit integer
constexpr int kJetExtDateTime = 0x14;   // Date/Time Extended: 42 bytes of text

// A column as the table definition describes it: the library's names and
// order, and the bytes it reads wrongly or not at all (precision and scale,
// the calculated flag, the type a calculated column's value has).
struct ColumnInfo {
    std::string name;
    int type = 0;          // how the value is stored (for a calculated column: its result type)
    int number = 0;        // its bit in a row's null mask
    int varIndex = 0;      // its place in a row's variable-length offsets
    bool fixed = false;
    int fixedOffset = 0;
    int size = 0;          // bytes of a fixed value; a text's width in bytes
    int precision = 0;
    int scale = 0;
    bool autoNumber = false;
    bool calculated = false;
};

// The declared type of a column in the copy: one that the embedded
// database's provider reads back as the Jet type (a Byte widens to Int16,
// currency and decimal to Double), and whose affinity keeps every value as
// it is stored (a Memo is LONGTEXT so that '007' stays text).
std::string declaredType(const ColumnInfo& col, bool jet3) {
    switch (col.type) {
        case MDB_BOOL: return "BIT";
        case MDB_BYTE: return "BYTE";
        case MDB_INT: return "SMALLINT";
        case MDB_LONGINT: return col.autoNumber ? "COUNTER" : "LONG";
        case MDB_COMPLEX: return "LONG";
        case kJetBigInt: return "BIGINT";
        case MDB_MONEY: return "CURRENCY";
        case MDB_FLOAT: return "SINGLE";
        case MDB_DOUBLE: return "DOUBLE";
        case MDB_DATETIME: return "DATETIME";
        case kJetExtDateTime: return "DATETIME2";
        case MDB_BINARY: return "BINARY(" + std::to_string(col.size > 0 ? col.size : 255) + ")";
        case MDB_TEXT: {
            // Jet 4 and ACE keep text as two bytes a character, Jet 3 as one.
            const int width = jet3 ? col.size : col.size / 2;
            return "VARCHAR(" + std::to_string(width > 0 ? width : 255) + ")";
        }
        case MDB_MEMO: return "LONGTEXT";
        case MDB_OLE: return "LONGBINARY";
        case MDB_REPID: return "VARCHAR(38)";
        case MDB_NUMERIC:
            // A calculated decimal has a scale of its own in every value.
            if (col.calculated) return "NUMERIC";
            return "DECIMAL(" + std::to_string(col.precision) + "," + std::to_string(col.scale) + ")";
        default: return "LONGBINARY";
    }
}

std::string isoDate(double jetDate) {
    // Days since 1899-12-30; before it, the fraction still counts forward from midnight.
    const double day = std::trunc(jetDate);
    const double fraction = std::fabs(jetDate - day);
    std::int64_t seconds = static_cast<std::int64_t>(std::llround(fraction * 86400.0));
    std::int64_t days = static_cast<std::int64_t>(day) - kDaysFrom1899To1970;
    if (seconds >= 86400) {
        seconds -= 86400;
        days += jetDate < 0 ? -1 : 1;
    }
    return DateTime{days * 86400 + seconds}.iso();
}

// A Single as the shortest decimal that reads back as the same Single.
double singleAsDouble(float f) {
    if (!std::isfinite(f)) return static_cast<double>(f);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::int64_t le64(const unsigned char* p) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// A Jet decimal holds up to 28 digits: a 128-bit magnitude.
__extension__ typedef unsigned __int128 U128;

// A 128-bit magnitude with its scale as decimal text ("-12.50").
std::string decimalText(U128 magnitude, bool negative, int scale) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 0) {
        if (digits.size() <= static_cast<std::size_t>(scale))
            digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
    }
    return (negative && digits.find_first_not_of("0.") != std::string::npos ? "-" : "") + digits;
}

// A decimal value as the copy holds it exactly: a whole number that fits as
// an integer, otherwise the Double whose shortest text is the same number.
struct DecimalCell {
    bool integral = false;
    std::int64_t whole = 0;
    double real = 0;
    bool exact = true;
};

DecimalCell decimalCell(U128 magnitude, bool negative, int scale) {
    DecimalCell c;
    U128 pow = 1;
    for (int i = 0; i < scale; ++i) pow *= 10;
    if (magnitude % pow == 0 && magnitude / pow <= static_cast<U128>(INT64_MAX)) {
        c.integral = true;
        c.whole = static_cast<std::int64_t>(magnitude / pow) * (negative ? -1 : 1);
        return c;
    }
    const std::string text = decimalText(magnitude, negative, scale);
    c.real = std::strtod(text.c_str(), nullptr);
    // Exact when the Double, written with the decimal's own digits, is the decimal again.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", scale, c.real);
    std::string back = buf;
    if (back[0] == '-' && back.find_first_not_of("-0.") == std::string::npos) back.erase(0, 1);  // -0.00 is 0.00
    c.exact = back == text;
    return c;
}

class JetCopier {
public:
    JetCopier(std::string jetPath, std::string outPath, Reporter& reporter)
        : jetPath_(std::move(jetPath)), outPath_(std::move(outPath)), reporter_(reporter) {}
    ~JetCopier() {
        if (iconv_ != reinterpret_cast<iconv_t>(-1)) iconv_close(iconv_);
        for (auto& e : ownEntries_) g_ptr_array_free(e.props, TRUE);
    }

    void run() {
        std::unique_ptr<MdbHandle, MdbCloser> mdb(openFile());
        mdb_ = mdb.get();
        jet3_ = mdb_->f->jet_version == MDB_VER_JET3;
        pageSize_ = static_cast<std::size_t>(mdb_->fmt->pg_size);
        std::error_code ec;
        pageCount_ = fs::file_size(jetPath_, ec) / pageSize_;
        if (jet3_) openCodePage(mdb_->f->code_page);
        if (!mdb_read_catalog(mdb_, MDB_TABLE))
            fail(jetPath_, "cannot be read: its list of tables is damaged or the file is encrypted.");

        MdbCatalogEntry* objects = nullptr;
        for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
            if (entry->object_type == MDB_TABLE && std::strcmp(entry->object_name, "MSysObjects") == 0) objects = entry;
        }
        // Every Jet file's list of objects names itself; one that does not
        // was lost (an overwritten or missing page), not empty.
        if (!objects)
            fail(jetPath_, "cannot be read: its list of tables is damaged (the file is damaged or cut short).");
        const std::vector<MdbCatalogEntry*> tables = userTables(objects);

        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(outPath_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(raw);
            throw JetFileError("Cannot create the database '" + outPath_ + "'.");
        }
        db_.reset(raw);
        exec("PRAGMA journal_mode = OFF");
        exec("PRAGMA synchronous = OFF");
        exec("PRAGMA cache_size = -2000");

        const int count = static_cast<int>(tables.size());
        for (int i = 0; i < count; ++i) copyTable(tables[static_cast<std::size_t>(i)], i + 1, count);
        if (count == 0) exec("CREATE TABLE prb_empty(x); DROP TABLE prb_empty;");  // a database, not an empty file
        db_.reset();
    }

private:
    // The version is one byte at 0x14; Access 2010 and later may set the
    // three bytes after it, which the library takes for part of the version
    // and refuses. Such a file is opened through a copy of its header page
    // with those bytes cleared; the pages are then read from the file itself.
    MdbHandle* openFile() {
        auto cannotOpen = [&]() { fail(jetPath_, "cannot be opened: the file is damaged or no Jet database."); };
        std::ifstream in(jetPath_, std::ios::binary);
        std::string header(4096, '\0');
        in.read(header.data(), static_cast<std::streamsize>(header.size()));
        if (in.gcount() < 0x18) fail(jetPath_, "is cut short: it has no header.");
        header.resize(static_cast<std::size_t>(in.gcount()));
        if (header[0x15] == 0 && header[0x16] == 0 && header[0x17] == 0) {
            MdbHandle* mdb = mdb_open(jetPath_.c_str(), MDB_NOFLAGS);
            if (!mdb) cannotOpen();
            return mdb;
        }
        header[0x15] = header[0x16] = header[0x17] = '\0';
        const std::string headerCopy = outPath_ + ".header";
        {
            std::ofstream out(headerCopy, std::ios::binary | std::ios::trunc);
            out.write(header.data(), static_cast<std::streamsize>(header.size()));
            if (!out) fail(jetPath_, "cannot be read: no room for a copy of its header.");
        }
        MdbHandle* mdb = mdb_open(headerCopy.c_str(), MDB_NOFLAGS);
        std::error_code ec;
        fs::remove(headerCopy, ec);
        if (!mdb) cannotOpen();
        std::FILE* file = std::fopen(jetPath_.c_str(), "rb");
        if (!file) {
            mdb_close(mdb);
            cannotOpen();
        }
        std::fclose(mdb->f->stream);
        mdb->f->stream = file;
        return mdb;
    }

    void openCodePage(int codePage) {
        // Jet 3 keeps text in the code page its header names (Western European when it names none).
        const std::string name = "CP" + std::to_string(codePage > 0 ? codePage : 1252);
        iconv_ = iconv_open("UTF-8", name.c_str());
        if (iconv_ == reinterpret_cast<iconv_t>(-1)) iconv_ = iconv_open("UTF-8", "CP1252");
    }

    // The user tables, from the object list as the file holds it. The
    // library's own list takes deleted objects for live ones and passes
    // moved ones over, so its entries serve only to open what is listed here.
    std::vector<MdbCatalogEntry*> userTables(MdbCatalogEntry* objectsEntry) {
        std::unique_ptr<MdbTableDef, TableCloser> objects(mdb_read_table(objectsEntry));
        if (!objects || !mdb_read_columns(objects.get()))
            fail(jetPath_, "cannot be read: its list of tables is damaged.");
        const std::vector<ColumnInfo> cols = describeColumns(objects.get(), "MSysObjects");
        auto column = [&](const char* name) {
            for (std::size_t i = 0; i < cols.size(); ++i)
                if (cols[i].name == name) return i;
            fail(jetPath_, "cannot be read: its list of tables is damaged (it has no column " + std::string(name) + ").");
        };
        const std::size_t idCol = column("Id"), nameCol = column("Name"), typeCol = column("Type"), flagsCol = column("Flags");
        struct Listed {
            std::string name;
            std::uint32_t page;
        };
        std::vector<Listed> listed;
        bool listsItself = false;
        forEachRow(objects.get(), "MSysObjects", [&](const std::vector<unsigned char>& row) {
            crackRow(cols, row, "MSysObjects", cells_);
            const Cell& id = cells_[idCol];
            const Cell& name = cells_[nameCol];
            const Cell& type = cells_[typeCol];
            if (!id.present || !name.present || !type.present || id.len < 4 || type.len < 2) return;
            const std::uint32_t flags = cells_[flagsCol].present && cells_[flagsCol].len >= 4 ? le32(cells_[flagsCol].p) : 0;
            const std::string text = textOf(name.p, name.len);
            if ((le16(type.p) & 0x7f) != MDB_TABLE) return;
            if (text == "MSysObjects") listsItself = true;
            if (flags & 0x80000002u) return;  // system and hidden tables
            listed.push_back({text, le32(id.p) & 0x00ffffffu});
        });
        if (!listsItself)
            fail(jetPath_, "cannot be read: its list of tables is damaged (the file is damaged or cut short).");

        std::vector<MdbCatalogEntry*> tables;
        for (const auto& l : listed) {
            MdbCatalogEntry* found = nullptr;
            for (unsigned i = 0; i < mdb_->num_catalog && !found; ++i) {
                auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
                if (entry->object_type == MDB_TABLE && entry->table_pg == l.page) found = entry;
            }
            if (!found) {
                // Listed in a moved row the library passed over.
                auto& own = ownEntries_.emplace_back();
                own.mdb = mdb_;
                std::snprintf(own.object_name, sizeof own.object_name, "%s", l.name.c_str());
                own.object_type = MDB_TABLE;
                own.table_pg = l.page;
                own.props = g_ptr_array_new();
                found = &own;
            }
            tables.push_back(found);
        }
        return tables;
    }

    // Every live row of a table, in page order, its bytes handed to fn. A
    // moved row is read where it now lives; a deleted one is passed over.
    template <typename Fn>
    void forEachRow(MdbTableDef* t, const std::string& name, Fn&& fn) {
        const std::size_t rco = mdb_->fmt->row_count_offset;
        std::vector<unsigned char> page, row;
        mdb_rewind_table(t);
        while (mdb_read_next_dpg(t)) {
            page.assign(mdb_->pg_buf, mdb_->pg_buf + pageSize_);
            const unsigned rows = le16(page.data() + rco);
            if (rco + 2 + rows * 2 > pageSize_)
                fail(jetPath_, "cannot be read: a page of table '" + name + "' is damaged.");
            for (unsigned r = 0; r < rows; ++r) {
                const unsigned loc = le16(page.data() + rco + 2 + r * 2);
                if (loc & 0x8000) continue;  // deleted
                if (!rowBytes(page, r, row)) fail(jetPath_, "cannot be read: a row of table '" + name + "' is damaged.");
                if (loc & 0x4000) {
                    if (row.size() < 4 || !rowAt(le32(row.data()), row))
                        fail(jetPath_, "cannot be read: a moved row of table '" + name + "' is damaged.");
                }
                fn(row);
            }
        }
        // The pages ended: where the table's page map names a page the file
        // does not hold, the file was cut short.
        const gint32 next = mdb_map_find_next(mdb_, t->usage_map, static_cast<unsigned>(t->map_sz), t->cur_phys_pg);
        if (next > 0 && static_cast<std::uint64_t>(next) >= pageCount_)
            beyondEnd("table '" + name + "' continues on page", static_cast<std::uint64_t>(next));
    }

    // A page the file does not hold: the file was not copied whole (or a
    // damaged page names one).
    [[noreturn]] void beyondEnd(const std::string& what, std::uint64_t page) const {
        fail(jetPath_, "is cut short or damaged: " + what + " " + std::to_string(page) + ", beyond its end (" +
                           std::to_string(pageCount_) + " pages). The file was not copied whole or is damaged.");
    }

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw JetFileError("Cannot write the copy of '" + jetPath_ + "': " + msg);
        }
    }

    // One page as the library reads it (decoded where the file is encoded).
    bool readPage(std::uint32_t page, std::vector<unsigned char>& out) {
        if (page >= pageCount_ || mdb_read_alt_pg(mdb_, page) != static_cast<ssize_t>(pageSize_)) return false;
        out.assign(mdb_->alt_pg_buf, mdb_->alt_pg_buf + pageSize_);
        return true;
    }

    // The table definition's bytes, over all its pages.
    std::vector<unsigned char> tableDefinition(std::uint32_t first, const std::string& table) {
        std::vector<unsigned char> def, page;
        std::uint32_t pg = first;
        for (int n = 0; pg != 0; ++n) {
            if (pg >= pageCount_)
                beyondEnd("the definition of table '" + table + "' is on page", pg);
            if (n > 1000 || !readPage(pg, page) || page[0] != 0x02)
                fail(jetPath_, "cannot be read: the definition of table '" + table + "' is damaged.");
            if (def.empty()) def = page;
            else def.insert(def.end(), page.begin() + 8, page.end());
            pg = le32(page.data() + 4);
        }
        return def;
    }

    std::vector<ColumnInfo> describeColumns(MdbTableDef* t, const std::string& table) {
        const MdbFormatConstants* fmt = mdb_->fmt;
        const std::vector<unsigned char> def = tableDefinition(static_cast<std::uint32_t>(t->entry->table_pg), table);
        // The column entries follow one entry per real index (their count at 31, Jet 4: 51).
        const std::size_t realIndexes = le32(def.data() + (jet3_ ? 31 : 51));
        const std::size_t first = fmt->tab_cols_start_offset + realIndexes * fmt->tab_ridx_entry_size;
        const unsigned declared = le16(def.data() + fmt->tab_num_cols_offset);
        if (first + static_cast<std::size_t>(declared) * fmt->tab_col_entry_size > def.size())
            fail(jetPath_, "cannot be read: the definition of table '" + table + "' is damaged.");
        // Column entries by their number.
        std::vector<const unsigned char*> entries;
        for (unsigned i = 0; i < declared; ++i) entries.push_back(def.data() + first + i * fmt->tab_col_entry_size);

        std::vector<ColumnInfo> cols;
        for (unsigned c = 0; c < t->num_cols; ++c) {
            const auto* mc = static_cast<const MdbColumn*>(g_ptr_array_index(t->columns, c));
            const unsigned char* e = nullptr;
            for (const unsigned char* cand : entries)
                if (le16(cand + fmt->col_num_offset) == mc->col_num && cand[0] == mc->col_type) e = cand;
            if (!e) fail(jetPath_, "cannot be read: the definition of table '" + table + "' is damaged.");
            ColumnInfo ci;
            ci.name = mc->name;
            ci.type = mc->col_type;
            ci.number = mc->col_num;
            ci.varIndex = static_cast<int>(mc->var_col_num);
            ci.fixed = mc->is_fixed != 0;
            ci.fixedOffset = mc->fixed_offset;
            ci.size = mc->col_size;
            ci.autoNumber = mc->is_long_auto != 0;
            ci.precision = e[11];
            ci.scale = e[12];
            if (!jet3_) ci.calculated = (e[fmt->col_flags_offset + 1] & 0xC0) == 0xC0;
            if (ci.calculated) {
                // The value's own type is a property of the column, not its stored type.
                const char* rt = mdb_col_get_prop(mc, "ResultType");
                if (!rt || std::atoi(rt) <= 0)
                    fail(jetPath_, "cannot be read: the calculated column '" + ci.name + "' of table '" + table +
                                       "' does not say the type of its values (its properties are damaged).");
                ci.type = std::atoi(rt);
            }
            cols.push_back(std::move(ci));
        }
        return cols;
    }

    void copyTable(MdbCatalogEntry* entry, int number, int count) {
        const std::string name = entry->object_name;
        if (entry->table_pg >= pageCount_)
            beyondEnd("the definition of table '" + name + "' is on page", entry->table_pg);
        std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
        if (!table) fail(jetPath_, "cannot be read: the definition of table '" + name + "' is damaged.");
        MdbTableDef* t = table.get();
        if (!mdb_read_columns(t)) fail(jetPath_, "cannot be read: the columns of table '" + name + "' are damaged.");
        mdb_read_indices(t);
        const std::vector<ColumnInfo> cols = describeColumns(t, name);
        for (const auto& c : cols)
            if (c.type == MDB_COMPLEX)
                reporter_.note("column '" + c.name + "' of table '" + name +
                               "' is an attachment or multi-value column: the copy holds the number that keys its values "
                               "in Access's hidden tables, not the values.");

        std::string create = "CREATE TABLE " + quoteName(name) + " (";
        for (std::size_t c = 0; c < cols.size(); ++c) {
            if (c) create += ", ";
            create += quoteName(cols[c].name) + " " + declaredType(cols[c], jet3_);
        }
        // The primary key comes from the Jet primary-key index.
        for (unsigned k = 0; t->indices && k < t->num_idxs; ++k) {
            const auto* idx = static_cast<const MdbIndex*>(g_ptr_array_index(t->indices, k));
            if (idx->index_type != 1 || idx->num_keys == 0) continue;
            std::string keys;
            for (unsigned j = 0; j < idx->num_keys && j < MDB_MAX_IDX_COLS; ++j) {
                const int colIndex = idx->key_col_num[j] - 1;
                if (colIndex < 0 || colIndex >= static_cast<int>(t->num_cols))
                    fail(jetPath_, "cannot be read: the primary key of table '" + name + "' is damaged.");
                if (!keys.empty()) keys += ", ";
                keys += quoteName(cols[static_cast<std::size_t>(colIndex)].name);
            }
            create += ", PRIMARY KEY (" + keys + ")";
            break;
        }
        create += ")";
        exec(create);

        std::string insert = "INSERT INTO " + quoteName(name) + " VALUES (";
        for (std::size_t c = 0; c < cols.size(); ++c) insert += c ? ",?" : "?";
        insert += ")";
        sqlite3_stmt* rawStmt = nullptr;
        if (sqlite3_prepare_v2(db_.get(), insert.c_str(), -1, &rawStmt, nullptr) != SQLITE_OK)
            throw JetFileError("Cannot write the copy of '" + jetPath_ + "': " + sqlite3_errmsg(db_.get()));
        std::unique_ptr<sqlite3_stmt, StmtCloser> stmt(rawStmt);

        JetLoadProgress progress{name, number, count, 0, static_cast<long>(t->num_rows), {}};
        reporter_.progress(progress);
        exec("BEGIN");
        forEachRow(t, name, [&](const std::vector<unsigned char>& row) {
            copyRow(stmt.get(), cols, row, name);
            ++progress.rows;
            if (progress.rows % 256 == 0) reporter_.progress(progress);
        });
        exec("COMMIT");
        // A file with lost pages ends a table early: that is not a smaller
        // table but a damaged file. More rows than declared are all read.
        if (progress.rows < progress.tableRows)
            fail(jetPath_, "cannot be read: table '" + name + "' holds " + std::to_string(progress.tableRows) +
                               " rows, of which " + std::to_string(progress.rows) +
                               " could be read. The file is damaged or was not copied whole.");
        progress.tableRows = std::max(progress.tableRows, progress.rows);
        reporter_.progress(progress);
    }

    // The bytes of row r of a data page.
    bool rowBytes(const std::vector<unsigned char>& page, unsigned r, std::vector<unsigned char>& out) const {
        const std::size_t rco = mdb_->fmt->row_count_offset;
        const std::size_t start = le16(page.data() + rco + 2 + r * 2) & 0x1fff;
        const std::size_t end = r == 0 ? pageSize_ : le16(page.data() + rco + r * 2) & 0x1fff;
        if (start >= end || end > pageSize_ || start < rco + 2) return false;
        out.assign(page.begin() + static_cast<std::ptrdiff_t>(start), page.begin() + static_cast<std::ptrdiff_t>(end));
        return true;
    }

    // A row named by its page and number (a moved row, a long value's part).
    bool rowAt(std::uint32_t pgRow, std::vector<unsigned char>& out) {
        std::vector<unsigned char> page;
        const std::uint32_t pg = pgRow >> 8;
        const unsigned r = pgRow & 0xff;
        if (!readPage(pg, page)) return false;
        const unsigned rows = le16(page.data() + mdb_->fmt->row_count_offset);
        if (r >= rows) return false;
        return rowBytes(page, r, out);
    }

    // A long value (memo, OLE) gathered from its pages; a chain that ends
    // before the length the value announces is a damaged file.
    std::string longValue(const unsigned char* p, std::size_t n, const std::string& table, const std::string& column) {
        if (n == 0) return {};
        auto damaged = [&]() {
            fail(jetPath_, "cannot be read: the long value of column '" + column + "' in table '" + table + "' is damaged.");
        };
        if (n < MDB_MEMO_OVERHEAD) damaged();
        const std::uint32_t head = le32(p);
        const std::size_t announced = head & 0x3fffffffu;
        std::string out;
        if (head & 0x80000000u) {
            if (announced > n - MDB_MEMO_OVERHEAD) damaged();
            out.assign(reinterpret_cast<const char*>(p) + MDB_MEMO_OVERHEAD, announced);
            return out;
        }
        std::vector<unsigned char> part;
        if (head & 0x40000000u) {
            if (!rowAt(le32(p + 4), part) || part.size() < announced) damaged();
            out.assign(reinterpret_cast<const char*>(part.data()), announced);
            return out;
        }
        std::uint32_t next = le32(p + 4);
        while (out.size() < announced) {
            if (next == 0 || !rowAt(next, part) || part.size() < 4) damaged();
            next = le32(part.data());
            out.append(reinterpret_cast<const char*>(part.data()) + 4, part.size() - 4);
        }
        if (out.size() > announced + pageSize_) damaged();
        out.resize(announced);
        return out;
    }

    // Text as Jet stores it: Jet 3 in its code page; Jet 4 and ACE as
    // UTF-16, or compressed (runs of one-byte characters, a zero byte
    // switching between runs) after the mark FF FE.
    std::string textOf(const unsigned char* p, std::size_t n) {
        if (n == 0) return {};
        if (jet3_) {
            std::string out(4 * n + 4, '\0');
            char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
            std::size_t inLeft = n, outLeft = out.size();
            char* o = out.data();
            iconv(iconv_, nullptr, nullptr, nullptr, nullptr);
            while (inLeft > 0) {
                if (iconv(iconv_, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1)) break;
                if (errno != EILSEQ && errno != EINVAL) break;
                const char repl[] = "\xEF\xBF\xBD";  // a byte the code page has no letter for
                if (outLeft < 3) break;
                std::memcpy(o, repl, 3);
                o += 3;
                outLeft -= 3;
                ++in;
                --inLeft;
            }
            out.resize(out.size() - outLeft);
            return out;
        }
        std::u16string u;
        u.reserve(n);
        if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) {
            // Every zero byte ends a run, whichever kind: the runs Access
            // leaves as UTF-16 never hold one.
            bool compressed = true;
            std::size_t start = 2;
            for (std::size_t i = 2; i <= n; ++i) {
                if (i < n && p[i] != 0) continue;
                if (compressed)
                    for (std::size_t k = start; k < i; ++k) u.push_back(p[k]);
                else
                    for (std::size_t k = start; k + 1 < i; k += 2) u.push_back(static_cast<char16_t>(le16(p + k)));
                compressed = !compressed;
                start = i + 1;
            }
        } else {
            for (std::size_t i = 0; i + 1 < n; i += 2) u.push_back(static_cast<char16_t>(le16(p + i)));
        }
        return utf16ToUtf8(u);
    }

    // Where each column's value lies in a row. A column the table gained
    // after the row was written is not in the row: Null (No for a Yes/No).
    struct Cell {
        bool present = false;  // not Null (for a Yes/No column: Yes)
        const unsigned char* p = nullptr;
        std::size_t len = 0;
    };

    void crackRow(const std::vector<ColumnInfo>& cols, const std::vector<unsigned char>& row, const std::string& table,
                  std::vector<Cell>& cells) {
        const unsigned char* R = row.data();
        const std::size_t n = row.size();
        auto damaged = [&]() { fail(jetPath_, "cannot be read: a row of table '" + table + "' is damaged."); };
        const std::size_t head = jet3_ ? 1 : 2;
        if (n < head + 1) damaged();
        const unsigned rowCols = jet3_ ? R[0] : le16(R);
        const std::size_t maskSize = (rowCols + 7) / 8;
        if (maskSize + head > n) damaged();
        const unsigned char* mask = R + n - maskSize;

        // The offsets of the variable-length values, with the end of the last one.
        std::vector<std::size_t> varOffsets;
        bool anyVar = false;
        for (const auto& c : cols) anyVar = anyVar || !c.fixed;
        if (anyVar) {
            if (jet3_) {
                if (n < maskSize + 2) damaged();
                const unsigned varCount = R[n - maskSize - 1];
                unsigned jumps = static_cast<unsigned>((n - 1) / 256);
                const std::ptrdiff_t colPtr = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(maskSize) -
                                              static_cast<std::ptrdiff_t>(jumps) - 2;
                if (colPtr - static_cast<std::ptrdiff_t>(varCount) < 0) damaged();
                if (jumps > 0 && static_cast<std::size_t>(colPtr - static_cast<std::ptrdiff_t>(varCount)) / 256 < jumps) --jumps;
                unsigned used = 0;
                for (unsigned i = 0; i <= varCount; ++i) {
                    while (used < jumps && i == R[n - maskSize - 2 - used]) ++used;
                    varOffsets.push_back(R[colPtr - static_cast<std::ptrdiff_t>(i)] + used * 256u);
                }
            } else {
                if (n < maskSize + 4) damaged();
                const unsigned varCount = le16(R + n - maskSize - 2);
                if (n < maskSize + 2 + 2 * (varCount + 1)) damaged();
                for (unsigned i = 0; i <= varCount; ++i) varOffsets.push_back(le16(R + n - maskSize - 4 - 2 * i));
            }
        }

        cells.assign(cols.size(), Cell{});
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const ColumnInfo& c = cols[i];
            Cell& cell = cells[i];
            const bool inRow = static_cast<unsigned>(c.number) < rowCols;
            cell.present = inRow && (mask[c.number / 8] & (1u << (c.number % 8))) != 0;
            if (!cell.present || (c.type == MDB_BOOL && !c.calculated)) continue;
            if (c.fixed) {
                const std::size_t at = head + static_cast<std::size_t>(c.fixedOffset);
                if (at + static_cast<std::size_t>(c.size) > n - maskSize) damaged();
                cell.p = R + at;
                cell.len = static_cast<std::size_t>(c.size);
            } else if (static_cast<std::size_t>(c.varIndex) + 1 >= varOffsets.size()) {
                cell.present = false;  // gained later: Null
            } else {
                const std::size_t from = varOffsets[static_cast<std::size_t>(c.varIndex)];
                const std::size_t to = varOffsets[static_cast<std::size_t>(c.varIndex) + 1];
                if (from > to || to > n) damaged();
                cell.p = R + from;
                cell.len = to - from;
            }
        }
    }

    void copyRow(sqlite3_stmt* s, const std::vector<ColumnInfo>& cols, const std::vector<unsigned char>& row,
                 const std::string& table) {
        auto damaged = [&]() { fail(jetPath_, "cannot be read: a row of table '" + table + "' is damaged."); };
        crackRow(cols, row, table, cells_);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const ColumnInfo& c = cols[i];
            const int idx = static_cast<int>(i) + 1;
            if (c.type == MDB_BOOL && !c.calculated) {  // the value is the Null flag itself
                sqlite3_bind_int(s, idx, cells_[i].present ? 1 : 0);
                continue;
            }
            if (!cells_[i].present) continue;  // Null
            const unsigned char* p = cells_[i].p;
            std::size_t len = cells_[i].len;
            std::string unwrapped;
            if (c.calculated && c.type != MDB_MEMO && c.type != MDB_OLE) {
                // A calculated value: a 20-byte header with its length at 16, then the value.
                if (len < 20) {
                    sqlite3_bind_null(s, idx);
                    continue;
                }
                const std::size_t valueLen = le32(p + 16);
                if (valueLen > len - 20) damaged();
                if (valueLen == 0) {  // a calculated value not yet reckoned
                    sqlite3_bind_null(s, idx);
                    continue;
                }
                unwrapped.assign(reinterpret_cast<const char*>(p) + 20, valueLen);
                p = reinterpret_cast<const unsigned char*>(unwrapped.data());
                len = valueLen;
            }
            bindValue(s, idx, c, p, len, table);
        }
        if (sqlite3_step(s) != SQLITE_DONE)
            fail(jetPath_, "cannot be copied: table '" + table + "': " + sqlite3_errmsg(db_.get()));
    }

    void bindDecimal(sqlite3_stmt* s, int idx, U128 magnitude, bool negative, int scale, const ColumnInfo& c,
                     const std::string& table) {
        const DecimalCell cell = decimalCell(magnitude, negative, scale);
        if (cell.integral) {
            sqlite3_bind_int64(s, idx, cell.whole);
            return;
        }
        sqlite3_bind_double(s, idx, cell.real);
        if (!cell.exact && rounded_[c.name]++ == 0)
            reporter_.note("column '" + c.name + "' of table '" + table + "' holds decimals with more digits than a Double (" +
                           decimalText(magnitude, negative, scale) + "); the copy keeps the nearest Double.");
    }

    void bindValue(sqlite3_stmt* s, int idx, const ColumnInfo& c, const unsigned char* p, std::size_t len,
                   const std::string& table) {
        auto need = [&](std::size_t k) {
            if (len < k) fail(jetPath_, "cannot be read: a value of column '" + c.name + "' in table '" + table + "' is damaged.");
        };
        switch (c.type) {
            case MDB_BOOL: need(1); sqlite3_bind_int(s, idx, p[0] != 0 ? 1 : 0); return;  // a calculated Yes/No
            case MDB_BYTE: need(1); sqlite3_bind_int(s, idx, p[0]); return;
            case MDB_INT: need(2); sqlite3_bind_int(s, idx, static_cast<std::int16_t>(le16(p))); return;
            case MDB_LONGINT:
            case MDB_COMPLEX: need(4); sqlite3_bind_int64(s, idx, static_cast<std::int32_t>(le32(p))); return;
            case kJetBigInt: need(8); sqlite3_bind_int64(s, idx, le64(p)); return;
            case MDB_MONEY: {
                need(8);
                const std::int64_t v = le64(p);
                const bool neg = v < 0;
                const U128 mag = neg ? static_cast<U128>(-(v + 1)) + 1 : static_cast<U128>(v);
                bindDecimal(s, idx, mag, neg, 4, c, table);
                return;
            }
            case MDB_FLOAT: {
                need(4);
                float v;
                std::memcpy(&v, p, 4);
                sqlite3_bind_double(s, idx, singleAsDouble(v));
                return;
            }
            case MDB_DOUBLE: {
                need(8);
                double v;
                std::memcpy(&v, p, 8);
                sqlite3_bind_double(s, idx, v);
                return;
            }
            case MDB_DATETIME: {
                need(8);
                double v;
                std::memcpy(&v, p, 8);
                if (!std::isfinite(v) || std::fabs(v) > 3e6)
                    fail(jetPath_, "cannot be read: a date in table '" + table + "' is damaged.");
                const std::string iso = isoDate(v);
                sqlite3_bind_text(s, idx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
                return;
            }
            case kJetExtDateTime: {
                const std::string iso = extendedDate(p, len, c, table);
                sqlite3_bind_text(s, idx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
                return;
            }
            case MDB_TEXT: {
                const std::string text = textOf(p, len);
                sqlite3_bind_text(s, idx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                return;
            }
            case MDB_MEMO: {
                std::string raw = longValue(p, len, table, c.name);
                if (c.calculated) raw = unwrapCalculated(raw, c, table);
                const std::string text = textOf(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
                sqlite3_bind_text(s, idx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                return;
            }
            case MDB_OLE: {
                std::string raw = longValue(p, len, table, c.name);
                if (c.calculated) raw = unwrapCalculated(raw, c, table);
                if (raw.empty()) sqlite3_bind_zeroblob(s, idx, 0);
                else sqlite3_bind_blob(s, idx, raw.data(), static_cast<int>(raw.size()), SQLITE_TRANSIENT);
                return;
            }
            case MDB_REPID: {
                need(16);
                char text[40];
                std::snprintf(text, sizeof text,
                              "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", p[3], p[2],
                              p[1], p[0], p[5], p[4], p[7], p[6], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
                sqlite3_bind_text(s, idx, text, -1, SQLITE_TRANSIENT);
                return;
            }
            case MDB_NUMERIC: {
                U128 mag = 0;
                bool neg = false;
                int scale = c.scale;
                if (c.calculated) {
                    // Calculated: length (2), scale, sign, then the digits as
                    // 8-byte little-endian words, the most significant first
                    // (a leading 4-byte word when the length is not a multiple of 8).
                    if (len == 0) {
                        sqlite3_bind_null(s, idx);
                        return;
                    }
                    need(4);
                    const int total = le16(p);
                    std::size_t bytes = (total > 0 ? static_cast<std::size_t>(total) : len - 2) - 2;
                    bytes = std::min<std::size_t>(bytes / 4 * 4, 16);
                    need(4 + bytes);
                    scale = p[2];
                    neg = p[3] != 0;
                    const unsigned char* d = p + 4;
                    std::size_t pos = 0;
                    auto word = [&](std::size_t width) {
                        for (std::size_t k = width; k-- > 0;) mag = mag << 8 | d[pos + k];
                        pos += width;
                    };
                    if (bytes % 8 != 0) word(4);
                    while (pos < bytes) word(8);
                } else {
                    // Sign, then 16 bytes: four little-endian 32-bit words, the most significant first.
                    need(17);
                    neg = (p[0] & 0x80) != 0;
                    for (int w = 0; w < 4; ++w) mag = mag << 32 | le32(p + 1 + 4 * w);
                }
                bindDecimal(s, idx, mag, neg, scale, c, table);
                return;
            }
            default:
                // Binary and what has no type here: the bytes as they are.
                if (len == 0) sqlite3_bind_zeroblob(s, idx, 0);
                else sqlite3_bind_blob(s, idx, p, static_cast<int>(len), SQLITE_TRANSIENT);
                return;
        }
    }

    std::string unwrapCalculated(const std::string& raw, const ColumnInfo& c, const std::string& table) {
        if (raw.size() < 20) return {};
        const std::size_t valueLen = le32(reinterpret_cast<const unsigned char*>(raw.data()) + 16);
        if (valueLen > raw.size() - 20)
            fail(jetPath_, "cannot be read: a value of column '" + c.name + "' in table '" + table + "' is damaged.");
        return raw.substr(20, valueLen);
    }

    // Date/Time Extended: the text "days:ticks:digits", days since 0001-01-01
    // (19 digits), ten-millionths of a second into the day (19 digits), and
    // the precision. The copy keeps all seven decimals as text.
    std::string extendedDate(const unsigned char* p, std::size_t len, const ColumnInfo& c, const std::string& table) {
        const std::string text(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), len));
        unsigned long long days = 0, ticks = 0;
        constexpr unsigned long long kTicksPerSecond = 10000000ULL;
        if (std::sscanf(text.c_str(), "%llu:%llu", &days, &ticks) != 2 || ticks >= 86400 * kTicksPerSecond ||
            days > 3652058)
            fail(jetPath_, "cannot be read: a Date/Time Extended value of column '" + c.name + "' in table '" + table +
                               "' is damaged.");
        constexpr long long kDaysFrom0001To1970 = 719162;
        const std::string iso = DateTime{(static_cast<long long>(days) - kDaysFrom0001To1970) * 86400 +
                                         static_cast<long long>(ticks / kTicksPerSecond)}
                                    .iso();
        char frac[16];
        std::snprintf(frac, sizeof frac, ".%07llu", ticks % kTicksPerSecond);
        return iso + frac;
    }

    std::string jetPath_;
    std::string outPath_;
    Reporter& reporter_;
    MdbHandle* mdb_ = nullptr;
    bool jet3_ = false;
    std::size_t pageSize_ = 4096;
    std::uint64_t pageCount_ = 0;
    iconv_t iconv_ = reinterpret_cast<iconv_t>(-1);
    std::map<std::string, long> rounded_;  // decimals kept as the nearest Double, by column
    std::vector<Cell> cells_;
    std::deque<MdbCatalogEntry> ownEntries_;  // tables the library's list lacks
    std::unique_ptr<sqlite3, SqliteCloser> db_;
};
// ---- the parent's side: the watched child -------------------------------------

void applyLine(const std::string& line, const JetProgressFn& progress, std::string& error) {
    if (line.size() < 2) return;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    if (parts[0] == "E" && parts.size() >= 2) {
        error = parts[1];
    } else if (parts[0] == "N" && parts.size() >= 2 && progress) {
        JetLoadProgress p;
        p.note = parts[1];
        progress(p);
    } else if (parts[0] == "P" && parts.size() >= 6 && progress) {
        JetLoadProgress p;
        p.tableNumber = std::atoi(parts[1].c_str());
        p.tableCount = std::atoi(parts[2].c_str());
        p.rows = std::atol(parts[3].c_str());
        p.tableRows = std::atol(parts[4].c_str());
        p.table = parts[5];
        progress(p);
    }
}

// Address space the child may add to what it inherits: enough for any
// legitimate long value, not enough to take the machine down.
constexpr rlim_t kChildExtraAddressSpace = rlim_t{4} << 30;

void limitChildMemory() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    if (!(statm >> pages)) return;
    const rlim_t current = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{current + kChildExtraAddressSpace, current + kChildExtraAddressSpace};
    setrlimit(RLIMIT_AS, &limit);
}

void loadWatched(const std::string& jetPath, const std::string& outPath, const JetProgressFn& progress) {
    int fds[2];
    if (pipe(fds) != 0) fail(jetPath, "cannot be read: no pipe to the reader.");
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        fail(jetPath, "cannot be read: the reader cannot be started.");
    }
    if (pid == 0) {
        close(fds[0]);
        // The library prints its complaints; the reasons reach the parent through the pipe.
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        limitChildMemory();
        Reporter reporter(fds[1]);
        int status = 0;
        try {
            JetCopier(jetPath, outPath, reporter).run();
        } catch (const std::exception& e) {
            reporter.error(e.what());
            status = 1;
        } catch (...) {
            reporter.error("The Jet database '" + jetPath + "' cannot be read.");
            status = 1;
        }
        close(fds[1]);
        _exit(status);  // no exit handlers of the parent's program run in the child
    }
    close(fds[1]);

    std::string pending, error;
    bool stalled = false;
    const int stall = stallSeconds.load();
    auto lastSign = std::chrono::steady_clock::now();
    char buf[4096];
    for (;;) {
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = poll(&pfd, 1, 250);
        if (r < 0 && errno == EINTR) continue;
        if (r > 0) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the child closed its end
            lastSign = std::chrono::steady_clock::now();
            pending.append(buf, static_cast<std::size_t>(n));
            std::size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                applyLine(pending.substr(0, nl), progress, error);
                pending.erase(0, nl + 1);
            }
            continue;
        }
        if (std::chrono::steady_clock::now() - lastSign > std::chrono::seconds(stall)) {
            stalled = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stalled)
        fail(jetPath, "cannot be read: the reader made no progress for " + std::to_string(stall) +
                          " seconds (the file is damaged).");
    if (WIFSIGNALED(status))
        fail(jetPath, "cannot be read: the reader stopped on signal " + std::to_string(WTERMSIG(status)) +
                          " (the file is damaged).");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (!error.empty()) throw JetFileError(error);
        fail(jetPath, "cannot be read.");
    }
}

// The folder of a temporary copy, readable by its owner only; removed with the object.
class TempCopy {
public:
    TempCopy() {
        std::string pattern = (fs::temp_directory_path() / "prebacivanje-jet-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw JetFileError("Cannot create a temporary folder for a Jet database.");
        dir_ = pattern;
    }
    ~TempCopy() { remove(); }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;
    fs::path file() const { return dir_ / "copy.db"; }
    void remove() {
        if (dir_.empty()) return;
        std::error_code ec;
        fs::remove_all(dir_, ec);
        dir_.clear();
    }

private:
    fs::path dir_;
};

// The provider's connection on the temporary copy; the copy goes when the connection closes.
class JetConnection final : public ForwardingConnection {
public:
    JetConnection(std::string cs, std::unique_ptr<TempCopy> copy, std::unique_ptr<Connection> inner)
        : ForwardingConnection(std::move(inner)), cs_(std::move(cs)), copy_(std::move(copy)) {}
    ~JetConnection() override { close(); }

    const std::string& connectionString() const override { return cs_; }
    void close() override {
        inner().close();
        if (copy_) copy_->remove();
    }

private:
    std::string cs_;
    std::unique_ptr<TempCopy> copy_;
};

// The database password field of the header (40 bytes at 0x42) as an
// unprotected file holds it. A password is XORed into it: Jet 3 keeps up to
// 14 letters as single bytes in the first 14 bytes (what follows them is
// other header data); Jet 4 and ACE keep up to 20 letters as UTF-16LE words
// and further mask every even two-byte word with the same two bytes of the
// file's own stamp, the odd words not. The stamp is not known here, so a
// candidate password is checked by what it must leave: nothing on the odd
// words and one and the same two bytes on every even word.
constexpr unsigned char kEmptyPasswordField[40] = {
    0x86, 0xfb, 0xec, 0x37, 0x5d, 0x44, 0x9c, 0xfa, 0xc6, 0x5e, 0x28, 0xe6, 0x13, 0xb6, 0x8a, 0x60, 0x54, 0x94, 0x7b, 0x36,
    0xf5, 0x72, 0xdf, 0xb1, 0x77, 0xf4, 0x13, 0x43, 0xcf, 0xaf, 0xb1, 0x33, 0x34, 0x61, 0x79, 0x5b, 0x92, 0xb5, 0x7c, 0x2a};
constexpr std::size_t kPasswordOffset = 0x42;
constexpr std::size_t kJet3PasswordLetters = 14;
constexpr std::size_t kJet4PasswordLetters = 20;

// Whether the header's field is the one the password leaves. Letters are
// compared exactly, letter case included, as Jet compares them. Jet 3 keeps
// one byte a letter: a letter beyond U+00FF cannot be in its field.
bool passwordMatches(const unsigned char* field, bool jet3, const std::string& password) {
    const std::u16string letters = utf8ToUtf16(password);
    for (char16_t c : letters)
        if (c == 0 || (jet3 && c > 0xff)) return false;
    if (jet3) {
        if (letters.size() > kJet3PasswordLetters) return false;
        for (std::size_t i = 0; i < kJet3PasswordLetters; ++i) {
            const unsigned letter = i < letters.size() ? letters[i] : 0;
            if ((field[i] ^ kEmptyPasswordField[i]) != letter) return false;
        }
        return true;
    }
    if (letters.size() > kJet4PasswordLetters) return false;
    unsigned stamp = 0;
    for (std::size_t word = 0; word < kJet4PasswordLetters; ++word) {
        const std::size_t at = word * 2;
        const unsigned letter = word < letters.size() ? letters[word] : 0;
        const unsigned stored = (field[at] ^ kEmptyPasswordField[at]) | (field[at + 1] ^ kEmptyPasswordField[at + 1]) << 8;
        const unsigned rest = stored ^ letter;
        if (word == 0) stamp = rest;
        if (rest != (word % 2 == 1 ? 0 : stamp)) return false;
    }
    return true;
}

bool holdsPassword(const unsigned char* field, bool jet3) { return !passwordMatches(field, jet3, ""); }

// Checks the file before the reader is started. password is the candidate
// from the connection string; nullopt where none can be given.
void checkReadable(const std::string& jetPath, const std::optional<std::string>& password) {
    std::error_code ec;
    if (!fs::is_regular_file(jetPath, ec)) throw JetFileError("Could not find file '" + jetPath + "'.");
    const JetFormat format = jetFileFormat(jetPath);
    if (format == JetFormat::None) fail(jetPath, "is not a Jet database (its header is not one).");
    std::ifstream in(jetPath, std::ios::binary);
    unsigned char header[kPasswordOffset + sizeof kEmptyPasswordField] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // The version is the one byte at 0x14; what follows it is not part of it.
    const std::uint32_t version = header[0x14];
    if (version > MDB_VER_ACCDB_2019)
        fail(jetPath, "has a format version this reader does not know (" + std::to_string(version) +
                          "); Jet 3, Jet 4 and ACE files up to version " + std::to_string(MDB_VER_ACCDB_2019) +
                          " can be read.");
    const std::uintmax_t size = fs::file_size(jetPath, ec);
    const std::uintmax_t page = version == MDB_VER_JET3 ? 2048 : 4096;
    if (ec || size < 2 * page || size % page != 0)
        fail(jetPath, "is cut short: " + std::to_string(size) + " bytes, not a whole number of " +
                          std::to_string(page) + "-byte pages. The file is damaged or was not copied whole.");
    const unsigned char* field = header + kPasswordOffset;
    const bool jet3 = version == MDB_VER_JET3;
    if (!holdsPassword(field, jet3)) return;  // opens whatever password is given, as Jet does
    if (format == JetFormat::Ace)
        fail(jetPath,
             "is encrypted with a database password, which this reader cannot decrypt. Remove the password in the "
             "program that made the file, then open it again.");
    if (!password)
        fail(jetPath,
             "is protected by a database password, and none is given here. Open it as a source with its password, "
             "or remove the password in the program that made the file.");
    if (!passwordMatches(field, jet3, *password)) throw JetPasswordError();
}

}  // namespace

JetFormat jetFileFormat(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[kHeaderSize] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return JetFormat::None;
    if (header[0] != 0x00 || header[1] != 0x01 || header[2] != 0x00 || header[3] != 0x00) return JetFormat::None;
    const std::string_view magic(reinterpret_cast<const char*>(header + 4), 15);
    const std::uint32_t version = header[0x14];
    if (magic == "Standard ACE DB") return JetFormat::Ace;
    if (magic != "Standard Jet DB") return JetFormat::None;
    return version == MDB_VER_JET3 ? JetFormat::Jet3 : JetFormat::Jet4;
}

const char* jetFormatName(JetFormat format) {
    switch (format) {
        case JetFormat::Jet3: return "Jet 3";
        case JetFormat::Jet4: return "Jet 4";
        case JetFormat::Ace: return "ACE";
        case JetFormat::None: break;
    }
    return "none";
}

void setJetStallSeconds(int seconds) { stallSeconds = seconds > 0 ? seconds : 1; }

void convertJetFile(const std::string& jetPath, const std::string& outPath, const JetProgressFn& progress) {
    checkReadable(jetPath, std::nullopt);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(outPath, ec))) throw JetFileError("The file '" + outPath + "' already exists.");
    // Written under a temporary name beside the target, renamed only when whole.
    const std::string partial = outPath + ".part";
    fs::remove(partial, ec);
    try {
        loadWatched(jetPath, partial, progress);
        fs::rename(partial, outPath);
    } catch (...) {
        fs::remove(partial, ec);
        throw;
    }
}

std::unique_ptr<Connection> openJetConnection(const std::string& cs) {
    const std::string jetPath = connectionStringAttribute(cs, "Data Source");
    checkReadable(jetPath, connectionStringAttribute(cs, "Jet OLEDB:Database Password"));
    auto copy = std::make_unique<TempCopy>();
    loadWatched(jetPath, copy->file().string(), {});
    std::unique_ptr<Connection> inner =
        openSqliteConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + copy->file().string() + ";");
    return std::make_unique<JetConnection>(cs, std::move(copy), std::move(inner));
}

}  // namespace prb::db
