// INI profile services on any file: reading never fails, and a key written is
// read back as written while another entry keeps its value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "platform/ini_profile.h"

namespace {

using prb::fuzz::require;

std::string folded(std::string s) {
    const char* blanks = " \t";
    const auto first = s.find_first_not_of(blanks);
    s = first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(blanks) - first + 1);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Values that come back exactly as written: no blanks at the ends (they are
// not part of a value), no enclosing quotes, no control characters.
bool plainValue(const std::string& v) {
    if (v.empty()) return true;
    if (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t') return false;
    if (v.front() == '"' || v.front() == '\'') return false;
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(40);
    const std::string key = in.ConsumeRandomLengthString(40);
    const std::string value = in.ConsumeRandomLengthString(200);
    const std::string otherSection = in.ConsumeRandomLengthString(40);
    const std::string otherKey = in.ConsumeRandomLengthString(40);
    const std::size_t buffer = in.ConsumeIntegralInRange<std::size_t>(0, 300);
    const std::string content = in.ConsumeRemainingBytesAsString();

    const auto file = prb::fuzz::scratchFolder() / "profile.ini";
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << content; }

    std::size_t copied = 0;
    const std::string read = prb::getProfileString(section, key, "default", buffer, file, &copied);
    require(buffer == 0 || read.size() < buffer * 4 + 8, "a value is cut to the buffer", read);

    const std::string otherBefore = prb::getProfileString(otherSection, otherKey, "\x01", 4096, file);
    if (!prb::writeProfileString(section, key, value, file)) return 0;
    if (plainValue(value) && value.size() < 4000)
        require(prb::getProfileString(section, key, "\x01", 4096, file) == value, "the value written reads back",
                value);
    const bool same = folded(otherSection) == folded(section) && folded(otherKey) == folded(key);
    if (!same)
        require(prb::getProfileString(otherSection, otherKey, "\x01", 4096, file) == otherBefore,
                "another entry keeps its value", otherKey);
    return 0;
}
