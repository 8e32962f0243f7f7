// UTF-8 <-> UTF-16. Bytes that are no valid UTF-8, and a surrogate left alone
// (a cut through a pair), become U+FFFD, so every output is valid.
#pragma once

#include <string>
#include <string_view>

namespace prb {

std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);
// Whether the bytes are well-formed UTF-8 (no overlong form, surrogate or
// number beyond Unicode).
bool validUtf8(std::string_view s);

}  // namespace prb
