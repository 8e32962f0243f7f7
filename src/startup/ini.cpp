#include "startup/ini.h"

#include <filesystem>

#include "platform/ini_profile.h"

namespace prb {

namespace {

// The reads hand the profile service a buffer of this many characters, the
// last of them kept for the terminating NUL: values are at most 254 long.
constexpr std::size_t kValueBuffer = 255;

bool isOrdinaryFile(const std::string& fileName) {
    std::error_code ec;
    return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

void reportMissing(const std::string& fileName, const char* function, Host& host) {
    host.showMessage("File Not Found: " + fileName + "\r\n" + "Please refer to code in function '" + function + "'",
                     "INI File Not Found", MsgIcon::Exclamation);
}

}  // namespace

std::string GetKeyVal(const std::string& Section, const std::string& Key, const std::string& Default,
                      const std::string& FileName, Host& host) {
    if (!isOrdinaryFile(FileName)) {
        reportMissing(FileName, "GetKeyVal", host);
        return {};
    }
    std::size_t copied = 0;
    std::string value = getProfileString(Section, Key, Default, kValueBuffer, FileName, &copied);
    if (copied == 0) return {};
    // The value ends at its first NUL, as a character buffer would end it.
    if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    return value;
}

bool AddToINI(const std::string& Section, const std::string& Key, const std::string& Value,
              const std::string& FileName, Host& host) {
    if (!isOrdinaryFile(FileName)) {
        reportMissing(FileName, "AddToINI", host);
        return false;
    }
    // A write that fails leaves the file as it was.
    return writeProfileString(Section, Key, Value, FileName);
}

bool FileExists(const std::string& FileName) {
    std::error_code ec;
    [[maybe_unused]] const auto length = std::filesystem::file_size(FileName, ec);
    return !ec;
}

}  // namespace prb
