#include "platform/ini_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host_text.h"
#include "platform/text.h"

namespace prb {

namespace {

bool isBlank(char c) { return kIniBlanks.find(c) != std::string_view::npos; }


bool isQuote(char c) { return c == '"' || c == '\''; }

// Length in bytes of the UTF-8 sequence starting at s[i], or 1 when the bytes
// there are not a well-formed sequence (such a byte then counts as a character).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    if (lead >= 0xC2 && lead <= 0xDF) len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) len = 4;
    else return 1;
    if (i + len > s.size()) return 1;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

// The first `limit` characters of s, and how many there were.
std::string_view takeCharacters(std::string_view s, std::size_t limit, std::size_t& count) {
    std::size_t pos = 0;
    count = 0;
    while (pos < s.size() && count < limit) {
        pos += utf8SequenceLength(s, pos);
        ++count;
    }
    return s.substr(0, pos);
}

enum class LineKind { Blank, Comment, Section, Entry, Other };

// One line of the file as byte offsets into the file's text.
struct Line {
    std::size_t begin = 0;    // first byte of the line
    std::size_t end = 0;      // one past the last byte before the line break
    std::size_t next = 0;     // first byte of the following line
    LineKind kind = LineKind::Other;
    std::string_view name;    // section name or key, trimmed
    std::size_t valueBegin = 0;  // entries: first byte of the value after blanks
    std::string_view value;      // entries: value, trimmed
};

Line classify(std::string_view text, std::size_t begin, std::size_t end, std::size_t next) {
    Line line;
    line.begin = begin;
    line.end = end;
    line.next = next;
    std::string_view raw = text.substr(begin, end - begin);
    std::string_view content = trim(raw, kIniBlanks);
    if (content.empty()) {
        line.kind = LineKind::Blank;
    } else if (content.front() == ';' || content.front() == '#') {
        line.kind = LineKind::Comment;
    } else if (content.front() == '[') {
        const auto close = content.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = trim(content.substr(1, close - 1), kIniBlanks);
        }
    } else if (const auto eq = raw.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::Entry;
        line.name = trim(raw.substr(0, eq), kIniBlanks);
        std::size_t v = eq + 1;
        while (v < raw.size() && (raw[v] == ' ' || raw[v] == '\t')) ++v;
        line.valueBegin = begin + v;
        line.value = trim(raw.substr(eq + 1), kIniBlanks);
    }
    return line;
}

// Lines split at LF; a CR before the LF belongs to the line break. A UTF-8
// byte order mark at the start is not part of the first line.
std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
        const auto lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        if (lf != std::string_view::npos && end > pos && text[end - 1] == '\r') --end;
        lines.push_back(classify(text, pos, end, next));
        pos = next;
    }
    return lines;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// Index of the first header of section, or npos.
std::size_t findSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == LineKind::Section && equalsNoCase(lines[i].name, section)) return i;
    return std::string_view::npos;
}

// A value the reader would change (blanks at its ends, or quotes of its own
// around it) is written in double quotes so that it reads back unchanged.
std::string encodeValue(const std::string& value) {
    if (value.empty()) return value;
    const bool blankEnds = isBlank(value.front()) || isBlank(value.back());
    const bool quoted = value.size() >= 2 && isQuote(value.front()) && value.front() == value.back();
    if (blankEnds || quoted) return '"' + value + '"';
    return value;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool close() {
        if (fd_ < 0) return true;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces target by content through a temporary file in the same folder, so a
// reader sees either the old or the new file, never half of one.
bool replaceAtomically(const std::filesystem::path& target, std::string_view content) {
    struct stat original{};
    if (::stat(target.c_str(), &original) != 0) return false;
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    FileDescriptor fd(::mkstemp(name.data()));
    if (fd.get() < 0) return false;
    const std::filesystem::path tmpPath(name.data());
    bool ok = writeAll(fd.get(), content) && ::fsync(fd.get()) == 0 &&
              ::fchmod(fd.get(), original.st_mode & 07777) == 0;
    if (ok) {
        // Keeping the owner works only with the rights to do so; the file
        // stays usable by its owner either way.
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), original.st_uid, original.st_gid);
    }
    ok = fd.close() && ok;
    if (ok) ok = ::rename(tmpPath.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmpPath.c_str());
    return ok;
}

}  // namespace

std::string getProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                             std::size_t bufferSize, const std::filesystem::path& file, std::size_t* copied) {
    std::string_view found = defaultValue;
    const auto raw = readWholeFile(file);
    const std::optional<std::string> text = raw ? std::optional<std::string>(decodeHostText(*raw).text) : std::nullopt;
    if (text) {
        const auto lines = splitLines(*text);
        const std::string_view wantedSection = trim(section, kIniBlanks);
        const std::string_view wantedKey = trim(key, kIniBlanks);
        const auto start = findSection(lines, wantedSection);
        if (start != std::string_view::npos) {
            for (std::size_t i = start + 1; i < lines.size() && lines[i].kind != LineKind::Section; ++i) {
                if (lines[i].kind == LineKind::Entry && equalsNoCase(lines[i].name, wantedKey)) {
                    found = lines[i].value;
                    if (found.size() >= 2 && isQuote(found.front()) && found.front() == found.back())
                        found = found.substr(1, found.size() - 2);
                    break;
                }
            }
        }
    }
    std::size_t count = 0;
    std::string result(bufferSize == 0 ? std::string_view{} : takeCharacters(found, bufferSize - 1, count));
    if (copied) *copied = count;
    return result;
}

bool writeProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::filesystem::path& file) {
    const std::string_view sectionName = trim(section, kIniBlanks);
    const std::string_view keyName = trim(key, kIniBlanks);
    if (sectionName.empty() || keyName.empty()) return false;
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return false;
    if (sectionName.find(']') != std::string_view::npos) return false;
    if (keyName.find('=') != std::string_view::npos) return false;
    if (keyName.front() == '[' || keyName.front() == ';' || keyName.front() == '#') return false;

    // Through a link the file it leads to is rewritten; the link stays.
    std::error_code ec;
    const auto target = std::filesystem::canonical(file, ec);
    if (ec) return false;
    const auto raw = readWholeFile(target);
    if (!raw) return false;
    // Read as the host wrote it and written back in the same encoding; a
    // value that encoding cannot hold is refused, not written as another.
    const HostText host = decodeHostText(*raw);
    const std::optional<std::string> text = host.text;
    auto replaceAtomically = [&](const std::filesystem::path& path, const std::string& utf8) {
        const auto bytes = encodeHostText(utf8, host.encoding);
        return bytes && prb::replaceAtomically(path, *bytes);
    };
    // Replacing by rename would get round a read-only file; such a file stays as it is.
    if (::access(target.c_str(), W_OK) != 0) return false;

    const auto lines = splitLines(*text);
    std::string eol = "\r\n";
    if (const auto lf = text->find('\n'); lf != std::string::npos && (lf == 0 || (*text)[lf - 1] != '\r'))
        eol = "\n";
    const std::string entry = std::string(keyName) + "=" + encodeValue(value);

    std::string out;
    out.reserve(text->size() + entry.size() + sectionName.size() + 8);
    const auto start = findSection(lines, sectionName);
    if (start == std::string_view::npos) {
        out = *text;
        if (!out.empty() && out.back() != '\n') out += eol;
        out += "[" + std::string(sectionName) + "]" + eol + entry + eol;
        return replaceAtomically(target, out);
    }

    std::size_t lastNonBlank = start;
    std::size_t i = start + 1;
    for (; i < lines.size() && lines[i].kind != LineKind::Section; ++i) {
        const Line& line = lines[i];
        if (line.kind == LineKind::Entry && equalsNoCase(line.name, keyName)) {
            out.append(*text, 0, line.valueBegin);
            out += encodeValue(value);
            out.append(*text, line.end, std::string::npos);
            return replaceAtomically(target, out);
        }
        if (line.kind != LineKind::Blank) lastNonBlank = i;
    }

    const Line& after = lines[lastNonBlank];
    out.append(*text, 0, after.next);
    if (after.next == after.end) out += eol;  // the section's last line ended the file without a break
    out += entry + eol;
    out.append(*text, after.next, std::string::npos);
    return replaceAtomically(target, out);
}

}  // namespace prb
