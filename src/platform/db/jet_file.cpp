#include "platform/db/jet_file.h"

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
#include <filesystem>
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

// The declared type of a column in the copy: one that the embedded
// database's provider reads back as the Jet type (a Byte widens to Int16,
// currency and decimal to Double, a replication id to its text).
std::string declaredType(const MdbColumn& col, bool jet3) {
    switch (col.col_type) {
        case MDB_BOOL: return "BIT";
        case MDB_BYTE: return "BYTE";
        case MDB_INT: return "SMALLINT";
        case MDB_LONGINT: return col.is_long_auto ? "COUNTER" : "LONG";
        case MDB_COMPLEX: return "LONG";
        case MDB_MONEY: return "CURRENCY";
        case MDB_FLOAT: return "SINGLE";
        case MDB_DOUBLE: return "DOUBLE";
        case MDB_DATETIME: return "DATETIME";
        case MDB_BINARY: return "BINARY(" + std::to_string(col.col_size > 0 ? col.col_size : 255) + ")";
        case MDB_TEXT: {
            // Jet 4 and ACE keep text as two bytes a character, Jet 3 as one.
            const int width = jet3 ? col.col_size : col.col_size / 2;
            return "VARCHAR(" + std::to_string(width > 0 ? width : 255) + ")";
        }
        case MDB_MEMO: return "MEMO";
        case MDB_OLE: return "LONGBINARY";
        case MDB_REPID: return "VARCHAR(38)";
        case MDB_NUMERIC:
            return "DECIMAL(" + std::to_string(col.col_prec) + "," + std::to_string(col.col_scale) + ")";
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

class JetCopier {
public:
    JetCopier(std::string jetPath, std::string outPath, Reporter& reporter)
        : jetPath_(std::move(jetPath)), outPath_(std::move(outPath)), reporter_(reporter) {}

    void run() {
        std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(jetPath_.c_str(), MDB_NOFLAGS));
        if (!mdb) fail(jetPath_, "cannot be opened: the file is damaged or no Jet database.");
        mdb_ = mdb.get();
        jet3_ = mdb_->f->jet_version == MDB_VER_JET3;
        if (!mdb_read_catalog(mdb_, MDB_TABLE))
            fail(jetPath_, "cannot be read: its list of tables is damaged or the file is encrypted.");

        std::vector<MdbCatalogEntry*> tables;
        for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
            if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry)) tables.push_back(entry);
        }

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
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw JetFileError("Cannot write the copy of '" + jetPath_ + "': " + msg);
        }
    }

    void copyTable(MdbCatalogEntry* entry, int number, int count) {
        const std::string name = entry->object_name;
        std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
        if (!table) fail(jetPath_, "cannot be read: the definition of table '" + name + "' is damaged.");
        MdbTableDef* t = table.get();
        if (!mdb_read_columns(t)) fail(jetPath_, "cannot be read: the columns of table '" + name + "' are damaged.");
        mdb_read_indices(t);

        std::string create = "CREATE TABLE " + quoteName(name) + " (";
        for (unsigned c = 0; c < t->num_cols; ++c) {
            const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(t->columns, c));
            if (c) create += ", ";
            create += quoteName(col->name) + " " + declaredType(*col, jet3_);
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
                const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(t->columns, colIndex));
                if (!keys.empty()) keys += ", ";
                keys += quoteName(col->name);
            }
            create += ", PRIMARY KEY (" + keys + ")";
            break;
        }
        create += ")";
        exec(create);

        std::string insert = "INSERT INTO " + quoteName(name) + " VALUES (";
        for (unsigned c = 0; c < t->num_cols; ++c) insert += c ? ",?" : "?";
        insert += ")";
        sqlite3_stmt* rawStmt = nullptr;
        if (sqlite3_prepare_v2(db_.get(), insert.c_str(), -1, &rawStmt, nullptr) != SQLITE_OK)
            throw JetFileError("Cannot write the copy of '" + jetPath_ + "': " + sqlite3_errmsg(db_.get()));
        std::unique_ptr<sqlite3_stmt, StmtCloser> stmt(rawStmt);

        JetLoadProgress progress{name, number, count, 0, static_cast<long>(t->num_rows)};
        reporter_.progress(progress);
        exec("BEGIN");
        std::vector<MdbField> fields(t->num_cols);
        mdb_rewind_table(t);
        while (mdb_fetch_row(t)) {
            // The row just read is still in the page buffer: read its fields
            // again with their Null flags, which the library's own binding loses.
            const unsigned row = t->cur_row - 1;
            int start = 0;
            size_t size = 0;
            if (mdb_find_row(mdb_, static_cast<int>(row), &start, &size) != 0)
                fail(jetPath_, "cannot be read: a row of table '" + name + "' is damaged.");
            start &= 0x1fff;
            const int n = mdb_crack_row(t, start, size, fields.data());
            if (n < 0 || static_cast<unsigned>(n) < t->num_cols)
                fail(jetPath_, "cannot be read: a row of table '" + name + "' is damaged.");
            sqlite3_reset(stmt.get());
            sqlite3_clear_bindings(stmt.get());
            for (unsigned i = 0; i < t->num_cols; ++i) {
                const MdbField& f = fields[i];
                if (f.colnum < 0 || f.colnum >= static_cast<int>(t->num_cols)) continue;
                auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, f.colnum));
                bindField(stmt.get(), f.colnum + 1, *col, f, name);
            }
            if (sqlite3_step(stmt.get()) != SQLITE_DONE)
                fail(jetPath_, "cannot be copied: table '" + name + "': " + sqlite3_errmsg(db_.get()));
            ++progress.rows;
            if (progress.rows % 256 == 0) reporter_.progress(progress);
        }
        exec("COMMIT");
        // A file cut short or with lost pages ends a table early: that is
        // not a smaller table but a damaged file.
        if (progress.rows != progress.tableRows)
            fail(jetPath_, "cannot be read whole: table '" + name + "' holds " + std::to_string(progress.tableRows) +
                               " rows, of which " + std::to_string(progress.rows) +
                               " could be read. The file is damaged.");
        reporter_.progress(progress);
    }

    // A long value (memo, OLE) gathered from its pages; a chain longer than
    // the length the value announces is a damaged file, not a longer value.
    std::string longValue(MdbColumn& col, const MdbField& f, const std::string& table) {
        if (f.siz < MDB_MEMO_OVERHEAD) return {};
        char header[MDB_MEMO_OVERHEAD];
        std::memcpy(header, mdb_->pg_buf + f.start, MDB_MEMO_OVERHEAD);
        const std::size_t announced = le32(reinterpret_cast<const unsigned char*>(header)) & 0x3fffffffu;
        std::vector<char> chunk(2 * MDB_PGSIZE);
        std::string out;
        col.bind_ptr = chunk.data();
        col.cur_value_start = f.start;
        col.cur_value_len = f.siz;
        std::size_t len = mdb_ole_read(mdb_, &col, header, chunk.size());
        while (len > 0) {
            out.append(chunk.data(), len);
            if (out.size() > announced + MDB_PGSIZE) {
                col.bind_ptr = nullptr;
                fail(jetPath_, "cannot be read: a long value in table '" + table + "' is damaged.");
            }
            len = mdb_ole_read_next(mdb_, &col, header);
        }
        col.bind_ptr = nullptr;
        return out;
    }

    std::string textOf(const char* src, std::size_t len) {
        if (len == 0) return {};
        std::vector<char> out(4 * len + 16);
        mdb_unicode2ascii(mdb_, src, len, out.data(), out.size());
        return std::string(out.data(), strnlen(out.data(), out.size()));
    }

    void bindField(sqlite3_stmt* s, int idx, MdbColumn& col, const MdbField& f, const std::string& table) {
        const unsigned char* p = mdb_->pg_buf + f.start;
        if (col.col_type == MDB_BOOL) {  // the value is the Null flag itself
            sqlite3_bind_int(s, idx, f.is_null ? 0 : 1);
            return;
        }
        if (f.is_null) {
            sqlite3_bind_null(s, idx);
            return;
        }
        auto need = [&](int n) {
            if (f.siz < n || f.start < 0 || f.start + n > static_cast<int>(mdb_->fmt->pg_size))
                fail(jetPath_, "cannot be read: a value in table '" + table + "' is damaged.");
        };
        switch (col.col_type) {
            case MDB_BYTE: need(1); sqlite3_bind_int(s, idx, p[0]); return;
            case MDB_INT: {
                need(2);
                sqlite3_bind_int(s, idx, static_cast<std::int16_t>(p[0] | p[1] << 8));
                return;
            }
            case MDB_LONGINT:
            case MDB_COMPLEX: need(4); sqlite3_bind_int64(s, idx, static_cast<std::int32_t>(le32(p))); return;
            case MDB_MONEY: {
                need(8);
                const std::int64_t v = static_cast<std::int64_t>(static_cast<std::uint64_t>(le32(p)) |
                                                                 static_cast<std::uint64_t>(le32(p + 4)) << 32);
                sqlite3_bind_double(s, idx, static_cast<double>(v) / 10000.0);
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
            case MDB_BINARY:
                if (f.siz <= 0) sqlite3_bind_zeroblob(s, idx, 0);
                else sqlite3_bind_blob(s, idx, p, f.siz, SQLITE_TRANSIENT);
                return;
            case MDB_TEXT: {
                const std::string text = textOf(reinterpret_cast<const char*>(p), static_cast<std::size_t>(f.siz));
                sqlite3_bind_text(s, idx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                return;
            }
            case MDB_MEMO: {
                const std::string raw = longValue(col, f, table);
                const std::string text = textOf(raw.data(), raw.size());
                sqlite3_bind_text(s, idx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                return;
            }
            case MDB_OLE: {
                const std::string raw = longValue(col, f, table);
                if (raw.empty()) sqlite3_bind_zeroblob(s, idx, 0);
                else sqlite3_bind_blob(s, idx, raw.data(), static_cast<int>(raw.size()), SQLITE_TRANSIENT);
                return;
            }
            case MDB_REPID: {
                need(16);
                char* text = mdb_col_to_string(mdb_, mdb_->pg_buf, f.start, MDB_REPID, f.siz);
                sqlite3_bind_text(s, idx, text ? text : "", -1, SQLITE_TRANSIENT);
                g_free(text);
                return;
            }
            case MDB_NUMERIC: {
                need(17);
                char* text = mdb_numeric_to_string(mdb_, f.start, col.col_scale, col.col_prec);
                sqlite3_bind_double(s, idx, text ? std::strtod(text, nullptr) : 0.0);
                g_free(text);
                return;
            }
            default:
                if (f.siz <= 0) sqlite3_bind_zeroblob(s, idx, 0);
                else sqlite3_bind_blob(s, idx, p, f.siz, SQLITE_TRANSIENT);
                return;
        }
    }

    std::string jetPath_;
    std::string outPath_;
    Reporter& reporter_;
    MdbHandle* mdb_ = nullptr;
    bool jet3_ = false;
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
    const std::uint32_t version = le32(header + 0x14);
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
    const std::uint32_t version = le32(header + 0x14);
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
