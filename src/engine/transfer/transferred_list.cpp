/*
 * Keeps the run's list of transferred-table keys compactly. Each key is split at its last " :: "
 * into a condition text and a table name; table names get small ids, and each condition text is
 * stored once in blocks of length-prefixed bytes. Each distinct condition points to an interned,
 * sorted set of table ids, so contains needs a name lookup, a hashed condition lookup and a binary
 * search. Entries are also recorded in the order added as packed (condition, table) pairs, from
 * which operator[] and entries rebuild the keys. A key with no separator uses table id 0, the
 * empty name that clear puts in place.
 */
#include "engine/transfer/transferred_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace prb {

namespace {

constexpr std::string_view kSeparator = " :: ";
constexpr std::size_t kTextBlock = 64 * 1024;  // offsets fit in 16 bits
// A narrow pair packs a condition id below 2^24 above a table id below 2^8 in one 32-bit word.
constexpr std::uint32_t kNarrowWheres = 1u << 24;
constexpr std::uint32_t kNarrowTables = 1u << 8;

std::size_t hashText(std::string_view text) { return std::hash<std::string_view>{}(text); }

[[noreturn]] void full() { throw std::length_error("the list of transferred tables is full"); }

// An id is the count at the time, so ids run 0, 1, 2 in order of creation; a count at the 32-bit
// maximum less one raises full.
std::uint32_t nextId(std::size_t count) {
    if (count >= std::numeric_limits<std::uint32_t>::max() - 1) full();
    return static_cast<std::uint32_t>(count);
}

}  // namespace

namespace detail {

void TextStore::clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    usedInLast_ = 0;
}

std::uint32_t TextStore::add(std::string_view text) {
    unsigned char prefix[10];
    std::size_t prefixLen = 0;
    // The length is written 7 bits a byte, low bits first, with the high bit set on every byte but
    // the last; e.g. 300 gives 0xAC, then 0x02.
    for (std::size_t n = text.size();; n >>= 7) {
        prefix[prefixLen++] = static_cast<unsigned char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
        if (n < 0x80) break;
    }
    const std::size_t need = prefixLen + text.size();
    // A text longer than a block gets a block of its own, starting at offset 0.
    if (blocks_.empty() || usedInLast_ >= kTextBlock || kTextBlock - usedInLast_ < need) {
        // The block index has to fit the upper 16 bits of a place.
        if (blocks_.size() >= 0xFFFF) full();
        blocks_.push_back(std::make_unique<char[]>(std::max(need, kTextBlock)));
        usedInLast_ = 0;
    }
    char* at = blocks_.back().get() + usedInLast_;
    std::memcpy(at, prefix, prefixLen);
    if (!text.empty()) std::memcpy(at + prefixLen, text.data(), text.size());
    // Block index in the upper 16 bits, offset in the lower; an oversized text starts at offset 0,
    // so its offset always fits.
    const auto place = static_cast<std::uint32_t>(((blocks_.size() - 1) << 16) | usedInLast_);
    usedInLast_ += need;
    return place;
}

std::string_view TextStore::at(std::uint32_t place) const {
    const char* p = blocks_[place >> 16].get() + (place & 0xFFFF);
    std::size_t n = 0;
    // Reads back the prefix that add wrote, then views the bytes after it without copying them.
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    return {p, n};
}

std::size_t TextStore::bytesReserved() const {
    // Every block holds at least kTextBlock bytes; longer ones are counted as that.
    return blocks_.size() * kTextBlock + blocks_.capacity() * sizeof(blocks_[0]);
}

}  // namespace detail

void TransferredList::clear() {
    tables_.assign(1, std::string());
    tableIds_.clear();
    texts_.clear();
    wheres_.clear();
    whereIndex_.clear();
    sets_.assign(1, {});
    setIds_.clear();
    setSteps_.clear();
    pairs_.clear();
    widePairs_.clear();
    wide_ = false;
}

TransferredList::Split TransferredList::split(std::string_view key) {
    // Any split point gives the same text back; the last separator keeps the
    // table names few.
    const std::size_t at = key.rfind(kSeparator);
    if (at == std::string_view::npos) return {key, {}, false};
    return {key.substr(0, at), key.substr(at + kSeparator.size()), true};
}

// Id 0 for a key without a separator; -1 when the name was never added. A key ending in " :: "
// carries an empty name that gets its own id, so it rebuilds with its separator.
std::int64_t TransferredList::findTable(std::string_view name, bool hasTable) const {
    if (!hasTable) return 0;
    const auto it = tableIds_.find(std::string(name));
    if (it == tableIds_.end()) return -1;
    return it->second;
}

std::int64_t TransferredList::findWhere(std::string_view where) const {
    return whereIndex_.find(hashText(where), [&](std::uint32_t id) { return texts_.at(wheres_[id].text) == where; });
}

bool TransferredList::inSet(std::uint32_t set, std::uint32_t table) const {
    const auto& s = sets_[set];
    return std::binary_search(s.begin(), s.end(), table);
}

// Set ids are interned: a set plus a table gives the same id each time, cached in setSteps_ by
// both ids. Equal sorted vectors share one id through setIds_. E.g. conditions that gained tables
// 3 then 5, or 5 then 3, from the empty set 0 both end on the one set {3,5}.
std::uint32_t TransferredList::setWith(std::uint32_t set, std::uint32_t table) {
    const std::uint64_t step = (static_cast<std::uint64_t>(set) << 32) | table;
    if (const auto it = setSteps_.find(step); it != setSteps_.end()) return it->second;
    std::vector<std::uint32_t> bigger = sets_[set];
    bigger.insert(std::upper_bound(bigger.begin(), bigger.end(), table), table);
    auto [it, added] = setIds_.try_emplace(bigger, 0);
    if (added) {
        it->second = nextId(sets_.size());
        sets_.push_back(std::move(bigger));
    }
    setSteps_.emplace(step, it->second);
    return it->second;
}

void TransferredList::appendPair(std::uint32_t where, std::uint32_t table) {
    // Once an id outgrows the 24/8-bit split, every narrow pair is rewritten as 64 bits (condition
    // high, table low), in the same order, and all later pairs are wide.
    if (!wide_ && (where >= kNarrowWheres || table >= kNarrowTables)) {
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            const std::uint32_t p = pairs_[i];
            widePairs_.push_back((static_cast<std::uint64_t>(p >> 8) << 32) | (p & 0xFF));
        }
        pairs_.clear();
        wide_ = true;
    }
    if (wide_)
        widePairs_.push_back((static_cast<std::uint64_t>(where) << 32) | table);
    else
        pairs_.push_back((where << 8) | table);
}

bool TransferredList::contains(std::string_view key) const {
    const Split s = split(key);
    const std::int64_t table = findTable(s.table, s.hasTable);
    if (table < 0) return false;
    const std::int64_t where = findWhere(s.where);
    if (where < 0) return false;
    return inSet(wheres_[static_cast<std::size_t>(where)].set, static_cast<std::uint32_t>(table));
}

void TransferredList::add(std::string_view key) {
    const Split s = split(key);
    std::int64_t table = findTable(s.table, s.hasTable);
    if (table < 0) {
        table = nextId(tables_.size());
        tables_.emplace_back(s.table);
        tableIds_.emplace(tables_.back(), static_cast<std::uint32_t>(table));
    }
    std::int64_t where = findWhere(s.where);
    if (where < 0) {
        where = nextId(wheres_.size());
        // A new condition starts on set 0, the empty set.
        wheres_.push_back({texts_.add(s.where), 0});
        whereIndex_.insert(static_cast<std::uint32_t>(where), hashText(s.where),
                           [&](std::uint32_t id) { return hashText(texts_.at(wheres_[id].text)); });
    }
    Where& w = wheres_[static_cast<std::size_t>(where)];
    const auto t = static_cast<std::uint32_t>(table);
    // A key already present is recorded no further, so each entry appears once.
    if (inSet(w.set, t)) return;
    // Raises when the entry count is at the id limit, before the condition's set and the pairs
    // change.
    nextId(size());
    w.set = setWith(w.set, t);
    appendPair(static_cast<std::uint32_t>(where), t);
}

std::string TransferredList::operator[](std::size_t i) const {
    if (i >= size()) throw std::out_of_range("no such entry in the list of transferred tables");
    std::uint32_t where = 0;
    std::uint32_t table = 0;
    if (wide_) {
        where = static_cast<std::uint32_t>(widePairs_[i] >> 32);
        table = static_cast<std::uint32_t>(widePairs_[i] & 0xFFFFFFFFu);
    } else {
        where = pairs_[i] >> 8;
        table = pairs_[i] & 0xFF;
    }
    std::string out(texts_.at(wheres_[where].text));
    // Table 0 stands for a key without a separator, so none is added back.
    if (table != 0) {
        out += kSeparator;
        out += tables_[table];
    }
    return out;
}

std::vector<std::string> TransferredList::entries() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
}

std::size_t TransferredList::bytesReserved() const {
    std::size_t total = texts_.bytesReserved() + wheres_.bytesReserved() + whereIndex_.bytesReserved() +
                        pairs_.bytesReserved() + widePairs_.bytesReserved();
    for (const auto& t : tables_) total += sizeof(t) + t.capacity();
    for (const auto& s : sets_) total += sizeof(s) + s.capacity() * sizeof(std::uint32_t);
    // Entries of the three hash maps are counted at a flat 64 bytes each, an estimate rather than
    // a measurement.
    return total + (tableIds_.size() + setIds_.size() + setSteps_.size()) * 64;
}

}  // namespace prb
