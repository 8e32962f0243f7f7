#include "engine/run/transfer_counts.h"

#include <map>

#include <string_view>

#include "platform/text.h"

namespace prb {

namespace {

// Leading words of a statement compared without regard to letter case.
bool startsWithWords(std::string_view sql, std::string_view words) {
    const std::size_t start = sql.find_first_not_of(kWhitespace);
    const std::string_view rest = start == std::string_view::npos ? std::string_view() : sql.substr(start);
    return rest.size() >= words.size() && equalsNoCase(rest.substr(0, words.size()), words);
}

class CountingRecordset : public db::Recordset {
public:
    CountingRecordset(std::unique_ptr<db::Recordset> inner, CountRole role, CountTarget& target, bool countReads)
        : inner_(std::move(inner)), role_(role), target_(target), countReads_(countReads) {
        if (countReads_ && !inner_->eof()) countRead(1);
    }

    bool eof() const override { return inner_->eof(); }
    void moveNext() override {
        inner_->moveNext();
        if (countReads_ && !inner_->eof()) countRead(1);
    }
    long recordCount() const override { return inner_->recordCount(); }
    int fieldCount() const override { return inner_->fieldCount(); }
    const db::FieldInfo& field(int index) const override { return inner_->field(index); }
    Value value(int index) const override { return inner_->value(index); }
    void addNew() override {
        inner_->addNew();
        adding_ = true;
    }
    void setValue(int index, const Value& v) override { inner_->setValue(index, v); }
    void setValue(int index, Value&& v) override { inner_->setValue(index, std::move(v)); }
    void update() override {
        inner_->update();
        if (role_ == CountRole::Destination && target_.current) {
            if (adding_) ++target_.current->added;
            else ++target_.current->updated;
        }
        adding_ = false;
    }
    std::vector<std::vector<Value>> getRows() override {
        auto rows = inner_->getRows();
        // getRows hands over every remaining row; the first was counted on arrival.
        if (countReads_ && rows.size() > 1) countRead(static_cast<long>(rows.size()) - 1);
        return rows;
    }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool holdsResult() const override { return inner_->holdsResult(); }
    const db::Recordset& valuesFrom() const override { return inner_->valuesFrom(); }
    // Opened again, the recordset counts its rows as a new one would, so a
    // run keeps reusing recordsets through the counting as without it.
    bool reopen(const std::vector<Value>& params) override {
        if (!inner_->reopen(params)) return false;
        adding_ = false;
        if (countReads_ && !inner_->eof()) countRead(1);
        return true;
    }
    bool canReopen() const override { return inner_->canReopen(); }
    std::string lastWriteStatement() const override { return inner_->lastWriteStatement(); }

private:
    void countRead(long n) {
        if (target_.current) target_.current->read += n;
    }

    std::unique_ptr<db::Recordset> inner_;
    CountRole role_;
    CountTarget& target_;
    bool countReads_;
    bool adding_ = false;
};

// The counts of a block whose writes the database holds back land when the
// block's writes do; a block undone (and done again row by row) counts once.
class CountingKeyedRows final : public db::KeyedRows {
public:
    CountingKeyedRows(std::unique_ptr<db::KeyedRows> inner, CountTarget& target)
        : inner_(std::move(inner)), target_(target) {}

    void lookUp(const std::vector<std::vector<Value>>& keys) override {
        wrappers_.clear();  // the block's recordsets go with it
        pending_ = {};
        inner_->lookUp(keys);
    }
    db::Recordset* rowsOf(std::size_t i) override {
        db::Recordset* rs = inner_->rowsOf(i);
        if (!rs) return nullptr;
        auto& wrapped = wrappers_[rs];
        if (!wrapped) wrapped = std::make_unique<BlockRecordset>(*rs, *this);
        return wrapped.get();
    }
    bool holdsWrites() const override { return inner_->holdsWrites(); }
    void flush() override {
        inner_->flush();
        if (target_.current) {
            target_.current->added += pending_.added;
            target_.current->updated += pending_.updated;
        }
        pending_ = {};
    }
    std::vector<std::string> lastStatements() const override { return inner_->lastStatements(); }
    std::optional<std::size_t> refusedRow() const override { return inner_->refusedRow(); }

private:
    struct Pending {
        long added = 0, updated = 0;
    };

    // A block's recordset, lent, that tells its owner what it wrote.
    class BlockRecordset final : public db::LentRecordset {
    public:
        BlockRecordset(db::Recordset& rs, CountingKeyedRows& owner) : LentRecordset(rs), owner_(owner) {}
        void addNew() override {
            lent().addNew();
            adding_ = true;
        }
        void update() override {
            lent().update();
            owner_.counted(adding_);
            adding_ = false;
        }
        void close() override {
            lent().close();
            adding_ = false;
        }

    private:
        CountingKeyedRows& owner_;
        bool adding_ = false;
    };

    void counted(bool added) {
        if (inner_->holdsWrites()) {
            ++(added ? pending_.added : pending_.updated);
        } else if (target_.current) {
            ++(added ? target_.current->added : target_.current->updated);
        }
    }

    std::unique_ptr<db::KeyedRows> inner_;
    CountTarget& target_;
    Pending pending_;
    std::map<db::Recordset*, std::unique_ptr<BlockRecordset>> wrappers_;
};

class CountingConnection final : public db::ForwardingConnection {
public:
    CountingConnection(db::Connection& inner, CountRole role, CountTarget& target)
        : ForwardingConnection(inner), role_(role), target_(target) {}

    long execute(const std::string& sql, const std::vector<Value>& params) override {
        long n = inner().execute(sql, params);
        if (role_ == CountRole::Destination && target_.current && n > 0 && startsWithWords(sql, "DELETE"))
            target_.current->deleted += n;
        return n;
    }

    std::unique_ptr<db::Recordset> openRecordset(const std::string& sql, db::CursorType cursor, db::LockType lock,
                                                 const std::vector<Value>& params) override {
        return std::make_unique<CountingRecordset>(inner().openRecordset(sql, cursor, lock, params), role_, target_,
                                                   readsTable(sql));
    }

    std::unique_ptr<db::Recordset> openRowsForEach(const std::string& sql, ValueFeed feed) override {
        auto rs = inner().openRowsForEach(sql, std::move(feed));
        if (!rs) return nullptr;
        return std::make_unique<CountingRecordset>(std::move(rs), role_, target_, readsTable(sql));
    }

    // Writes undone by going back to a savepoint are not counted: the counts
    // written since it go back with them (rows read stay read).
    void savepoint(const std::string& name) override {
        inner().savepoint(name);
        if (role_ == CountRole::Destination) saved_.emplace_back(name, target_.current ? *target_.current : TableCounts{});
    }
    void rollbackToSavepoint(const std::string& name) override {
        inner().rollbackToSavepoint(name);
        if (role_ != CountRole::Destination || !target_.current) return;
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            if (it->first == name) {
                target_.current->added = it->second.added;
                target_.current->updated = it->second.updated;
                target_.current->deleted = it->second.deleted;
                break;
            }
    }
    void releaseSavepoint(const std::string& name) override {
        inner().releaseSavepoint(name);
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            if (it->first == name) {
                saved_.erase(std::next(it).base());
                break;
            }
    }

    std::unique_ptr<db::KeyedRows> keyedRows(const std::string& table, const std::vector<std::string>& keyFields,
                                             db::KeyedRead read = db::KeyedRead::WholeRows) override {
        auto rows = inner().keyedRows(table, keyFields, read);
        if (!rows || role_ != CountRole::Destination) return rows;
        return std::make_unique<CountingKeyedRows>(std::move(rows), target_);
    }
    void rowsReadAgain(long rows) override {
        inner().rowsReadAgain(rows);
        if (role_ == CountRole::Source && target_.current)
            target_.current->read = std::max(0L, target_.current->read - rows);
    }
    db::TableCopyOutcome copyTables(const std::vector<db::TableCopyPart>& parts) override {
        // The source rows the copy read were counted as they came. A copy not
        // done counts nothing: the row loop reads the first table's source
        // again from its first row (which its recordset counts once more as
        // it opens).
        const TableCounts before = target_.current ? *target_.current : TableCounts{};
        db::TableCopyOutcome out = inner().copyTables(parts);
        if (role_ == CountRole::Destination && target_.current) {
            if (out.done) {
                target_.current->added += out.added;
                target_.current->updated += out.updated;
            } else {
                *target_.current = before;
                if (out.read && target_.current->read > 0) --target_.current->read;
            }
        }
        return out;
    }
private:
    // Only the table reads count as rows read ("SELECT * FROM", or "SELECT
    // T.* FROM" for marked materials); probes ("SELECT TOP 1 ...") and
    // single-value lookups do not.
    bool readsTable(const std::string& sql) const {
        return role_ == CountRole::Source &&
               (startsWithWords(sql, "SELECT * FROM") || startsWithWords(sql, "SELECT T.* FROM"));
    }

    CountRole role_;
    CountTarget& target_;
    std::vector<std::pair<std::string, TableCounts>> saved_;  // counts at each open savepoint
};

}  // namespace

std::unique_ptr<db::Connection> makeCountingConnection(db::Connection& inner, CountRole role, CountTarget& target) {
    return std::make_unique<CountingConnection>(inner, role, target);
}

}  // namespace prb
