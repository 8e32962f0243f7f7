// Which keys the destination database may take for equal, told without
// asking it. A transfer that looks up a block of keys at once must know
// whether a row it adds could be met by the lookup of a later row of the same
// block; it asks this instead of the database.
//
// The signature is coarser than any comparison the databases make: keys that
// a database compares as equal always have the same signature (numbers and
// numeric text by their value; text without regard to letter case or
// trailing spaces). Keys whose comparison depends on more than that (text
// with letters beyond ASCII or control characters, which collations may fold
// or ignore; dates, bytes, Booleans) have none: they are never taken as safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/value.h"

namespace prb::transfer {

std::optional<std::string> keySignature(const std::vector<Value>& key);

}  // namespace prb::transfer
