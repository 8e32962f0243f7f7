// Rows read from a recordset and held in memory, read again through the same
// interface: a block of source rows that a transfer looks at twice (once for
// its keys, once row by row). Read-only; stands on one row at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/db/provider.h"

namespace prb::db {

class HeldRows final : public Recordset {
public:
    // The fields of the rows to be held, as the recordset they come from has them.
    explicit HeldRows(const Recordset& from) {
        for (int i = 0; i < from.fieldCount(); ++i) fields_.push_back(from.field(i));
    }

    // Takes the current row of from (which has the same fields).
    void hold(const Recordset& from) {
        std::vector<Value> row;
        row.reserve(fields_.size());
        for (int i = 0; i < static_cast<int>(fields_.size()); ++i) row.push_back(from.value(i));
        rows_.push_back(std::move(row));
    }
    void clear() {
        rows_.clear();
        pos_ = 0;
    }
    std::size_t size() const { return rows_.size(); }
    // Stands on row i (size() for past the end).
    void position(std::size_t i) { pos_ = i; }
    std::size_t position() const { return pos_; }
    const Value& at(std::size_t row, int field) const { return rows_[row][static_cast<std::size_t>(field)]; }

    bool eof() const override { return pos_ >= rows_.size(); }
    void moveNext() override {
        if (eof()) raiseNoCurrentRecord();
        ++pos_;
    }
    long recordCount() const override { return static_cast<long>(rows_.size()); }
    int fieldCount() const override { return static_cast<int>(fields_.size()); }
    const FieldInfo& field(int index) const override {
        if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) raiseItemNotFound();
        return fields_[static_cast<std::size_t>(index)];
    }
    Value value(int index) const override {
        if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) raiseItemNotFound();
        if (eof()) raiseNoCurrentRecord();
        return rows_[pos_][static_cast<std::size_t>(index)];
    }
    void addNew() override { raiseNotUpdatable(); }
    void setValue(int, const Value&) override { raiseNotUpdatable(); }
    void update() override { raiseNotUpdatable(); }
    std::vector<std::vector<Value>> getRows() override {
        std::vector<std::vector<Value>> out(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(pos_, rows_.size())),
                                            rows_.end());
        pos_ = rows_.size();
        return out;
    }
    void close() override { clear(); }
    bool isOpen() const override { return true; }

private:
    std::vector<FieldInfo> fields_;
    std::vector<std::vector<Value>> rows_;
    std::size_t pos_ = 0;
};

}  // namespace prb::db
