#include "platform/host_text.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "platform/text.h"
#include "platform/utf.h"

namespace prb {

namespace {

std::string& codePageSetting() {
    static std::string name = "CP1250";
    return name;
}

class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Converts in; a sequence the converter refuses is skipped and, when
// replacement is given, replaced by it. False when anything was refused.
bool convert(iconv_t cd, std::string_view in, std::string& out, std::string_view replacement) {
    bool whole = true;
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    std::vector<char> buf(4096);
    while (left > 0) {
        char* dst = buf.data();
        std::size_t room = buf.size();
        const std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: one byte of input that cannot be converted.
        whole = false;
        out += replacement;
        ++src;
        --left;
    }
    return whole;
}

}  // namespace

const std::string& hostCodePage() { return codePageSetting(); }

void setHostCodePage(const std::string& name) { codePageSetting() = name.empty() ? "CP1250" : name; }

std::string codePageName(std::string_view setting) {
    const std::string_view s = trim(setting, kSpaces);
    if (s.empty()) return "CP1250";
    if (s.find_first_not_of("0123456789") == std::string_view::npos) return "CP" + std::string(s);
    return std::string(s);
}

bool codePageKnown(const std::string& name) {
    Converter a("UTF-8", name), b(name, "UTF-8");
    return a.ok() && b.ok();
}

HostText decodeHostText(std::string_view raw) {
    if (validUtf8(raw)) return {std::string(raw), {}};
    HostText out;
    out.encoding.codePage = hostCodePage();
    Converter cv("UTF-8", out.encoding.codePage);
    // A code page the system does not know (refused where it is set): every
    // byte beyond ASCII is then unknown.
    if (!cv.ok()) {
        for (char c : raw) out.text += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
        return out;
    }
    convert(cv.get(), raw, out.text, "\xEF\xBF\xBD");
    return out;
}

std::optional<std::string> encodeHostText(std::string_view utf8, const HostEncoding& encoding) {
    // Bytes that are no UTF-8 would turn a UTF-8 file into one that reads
    // as the code page: every other letter in it would change.
    if (encoding.codePage.empty()) return validUtf8(utf8) ? std::optional<std::string>(std::string(utf8)) : std::nullopt;
    Converter cv(encoding.codePage, "UTF-8");
    if (!cv.ok()) return std::nullopt;
    std::string out;
    if (!convert(cv.get(), utf8, out, "")) return std::nullopt;
    return out;
}

}  // namespace prb
