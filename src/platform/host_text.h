// The host application's own files (its INI file, the settings and action
// files it hands over) are written in its code page, Windows-1250 for
// Croatian, or in UTF-8. A file is read as UTF-8 when it is valid UTF-8 and
// in the host's code page otherwise; what is written back keeps the encoding
// the file was read in, so the host reads it as it wrote it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace prb {

// How a host file was read: UTF-8 (codePage empty) or a code page as the
// system's converter names it ("CP1250").
struct HostEncoding {
    std::string codePage;
    bool operator==(const HostEncoding&) const = default;
};

// The code page of host files that are not UTF-8: "CP1250" unless a setting
// names another. A setting's "1252" means "CP1252"; other names are passed
// to the converter as they are ("ISO-8859-2").
const std::string& hostCodePage();
void setHostCodePage(const std::string& name);
// The converter's name for a setting's code page: "" and blanks give CP1250.
std::string codePageName(std::string_view setting);
// Whether the system can convert from and to the code page.
bool codePageKnown(const std::string& name);

struct HostText {
    std::string text;  // UTF-8
    HostEncoding encoding;
};

// Raw bytes of a host file as UTF-8 text: unchanged when valid UTF-8, else
// converted from the host's code page. A byte the code page does not define
// becomes U+FFFD, which no code page can write back: such a file is read but
// never rewritten.
HostText decodeHostText(std::string_view raw);

// UTF-8 text in the encoding a file was read in; nullopt when a character
// cannot be written in that code page, or the text is no valid UTF-8 (the
// caller refuses the write rather than write another character).
std::optional<std::string> encodeHostText(std::string_view utf8, const HostEncoding& encoding);

}  // namespace prb
