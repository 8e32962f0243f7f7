// PrebaceneTablice: the (condition " :: " table) pairs already transferred in
// the current run, in the order they came.
//
// A material run adds several pairs per material (the material and each of its
// dependent tables under the same condition), so the list is kept compact: the
// table names and the conditions are each stored once, and a pair is two
// small numbers. Entries are compared exactly, letter case included, and come
// back as the same text that was added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace prb {

namespace detail {

// An open-addressing set of numbers 0..2^32-2 that stand for items kept
// elsewhere; the caller hashes and compares the items. Four bytes a slot.
class IdIndex {
public:
    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        used_ = 0;
    }
    std::size_t bytesReserved() const { return slots_.capacity() * sizeof(std::uint32_t); }
    // The id whose item hash/equal describe, or -1.
    template <class Equal>
    std::int64_t find(std::size_t hash, Equal&& equal) const {
        if (slots_.empty()) return -1;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint32_t s = slots_[i];
            if (s == 0) return -1;
            if (equal(s - 1)) return s - 1;
        }
    }
    // Adds an id known not to be present; hashOf gives any id's hash.
    template <class HashOf>
    void insert(std::uint32_t id, std::size_t hash, HashOf&& hashOf) {
        if ((used_ + 1) * 4 > slots_.size() * 3) grow(hashOf);
        place(id, hash);
        ++used_;
    }

private:
    void place(std::uint32_t id, std::size_t hash) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = id + 1;
    }
    template <class HashOf>
    void grow(HashOf&& hashOf) {
        std::vector<std::uint32_t> old(slots_.empty() ? 16 : slots_.size() * 2, 0);
        old.swap(slots_);
        for (std::uint32_t s : old)
            if (s != 0) place(s - 1, hashOf(s - 1));
    }

    std::vector<std::uint32_t> slots_;
    std::size_t used_ = 0;
};

// Texts stored back to back in fixed-size blocks, each numbered in the order
// it came: no per-text allocation and no slack beyond the last block. A
// text's place is four bytes (block, offset).
class TextStore {
public:
    void clear();
    std::uint32_t add(std::string_view text);  // its place
    std::string_view at(std::uint32_t place) const;
    std::size_t bytesReserved() const;

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t usedInLast_ = 0;
};

// Numbers kept in fixed-size blocks: a growing array without a copy or slack.
template <class T>
class BlockArray {
public:
    static constexpr std::size_t kBlock = 4096;
    void clear() {
        blocks_.clear();
        blocks_.shrink_to_fit();
        size_ = 0;
    }
    void push_back(T v) {
        if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
        blocks_.back()[size_ % kBlock] = v;
        ++size_;
    }
    T& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    std::size_t size() const { return size_; }
    std::size_t bytesReserved() const {
        return blocks_.size() * kBlock * sizeof(T) + blocks_.capacity() * sizeof(blocks_[0]);
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace detail

class TransferredList {
public:
    void clear();
    bool contains(std::string_view key) const;
    // False when no key "where :: table" is in the list, whatever the table
    // (a run asks it once for a condition before asking for its tables).
    bool hasCondition(std::string_view where) const { return findWhere(where) >= 0; }
    // Appends the key when it is not in the list yet.
    void add(std::string_view key);
    std::size_t size() const { return wide_ ? widePairs_.size() : pairs_.size(); }
    bool empty() const { return size() == 0; }
    std::string operator[](std::size_t i) const;
    std::vector<std::string> entries() const;
    // The memory the list holds, for the benchmarks.
    std::size_t bytesReserved() const;

private:
    struct Split {
        std::string_view where;
        std::string_view table;
        bool hasTable = false;
    };
    static Split split(std::string_view key);
    std::int64_t findTable(std::string_view name, bool hasTable) const;
    std::int64_t findWhere(std::string_view where) const;
    bool inSet(std::uint32_t set, std::uint32_t table) const;
    std::uint32_t setWith(std::uint32_t set, std::uint32_t table);
    void appendPair(std::uint32_t where, std::uint32_t table);

    // Table names, with id 0 for keys without the " :: " separator.
    std::vector<std::string> tables_{std::string()};
    std::unordered_map<std::string, std::uint32_t> tableIds_;

    // Each condition once: its text and the set of tables transferred under
    // it. Conditions share their sets (a material's dependent tables are the
    // same for every material), so a condition costs a few bytes besides its text.
    struct Where {
        std::uint32_t text;
        std::uint32_t set;
    };
    detail::TextStore texts_;
    detail::BlockArray<Where> wheres_;
    detail::IdIndex whereIndex_;
    std::vector<std::vector<std::uint32_t>> sets_{{}};  // sorted table ids; set 0 is empty
    std::map<std::vector<std::uint32_t>, std::uint32_t> setIds_;
    std::unordered_map<std::uint64_t, std::uint32_t> setSteps_;  // (set, table) -> set with it

    // The pairs in the order they came: condition and table in four bytes
    // while they fit, else eight.
    detail::BlockArray<std::uint32_t> pairs_;
    detail::BlockArray<std::uint64_t> widePairs_;
    bool wide_ = false;
};

}  // namespace prb
