#include "log/log_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "db/values.h"
#include "platform/errors.h"

namespace prb {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// "dd.mm.yyyy_hh.mm.ss" of the moment in local time.
std::string stamp(std::chrono::system_clock::time_point moment) {
    const std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&t, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d_%02d.%02d.%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

std::string logFieldText(const Value& v) {
    if (v.kind() != ValueKind::Bytes) return FunUTekst(v);
    static const char digits[] = "0123456789ABCDEF";
    const auto& bytes = v.bytes();
    const std::size_t shown = std::min(bytes.size(), kLogBytesShown);
    std::string out = "0x";
    for (std::size_t i = 0; i < shown; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    if (bytes.size() > shown) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

clsLogFile::clsLogFile(std::filesystem::path programFolder, Host& host)
    : folder_(std::move(programFolder)), host_(host), buffer_(std::make_unique<char[]>(kBufferSize)) {}

clsLogFile::~clsLogFile() {
    // What is buffered still reaches the file; a failure here has nobody left to tell.
    if (out_.is_open()) out_.close();
}

void clsLogFile::Init(const std::string& V_KeyName) { keyName_ = V_KeyName; }

void clsLogFile::LFOpen() {
    if (out_.is_open()) LFClose();
    path_ = folder_ / (keyName_ + "_" + stamp(host_.now()) + ".txt");
    out_.clear();
    // The buffer must be handed over before the file is opened to be used.
    out_.rdbuf()->pubsetbuf(buffer_.get(), kBufferSize);
    // Appended: two runs in the same second share the name, and the second
    // must not wipe out the first one's lines.
    out_.open(path_, std::ios::out | std::ios::binary | std::ios::app);
    if (!out_.is_open())
        raise(errnum::PathFileAccess, "Path/File access error: cannot create the log file " + path_.string());
}

void clsLogFile::LFWrite(const std::string& V_Text) {
    if (!out_.is_open()) return;
    out_.write(V_Text.data(), static_cast<std::streamsize>(V_Text.size()));
    out_.write("\r\n", 2);
    if (!out_) raiseWriteError();
}

void clsLogFile::LFClose() {
    if (!out_.is_open()) return;
    out_.close();
    if (out_.fail()) {
        out_.clear();
        raiseWriteError();
    }
}

void clsLogFile::raiseWriteError() const {
    raise(errnum::PathFileAccess, "Path/File access error: cannot write the log file " + path_.string());
}

}  // namespace prb
