// One plain-text log file per run: the error log and the transfer log.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/value.h"

namespace prb {

// A field value as the transfer log shows it: its text (FunUTekst), except
// that binary contents are written as hexadecimal text ("0x" and two digits a
// byte), the first kLogBytesShown bytes only, followed by " ... (n bytes)"
// when longer: raw bytes would put NUL characters into the file, and bytes
// that read as CR LF would forge log lines.
inline constexpr std::size_t kLogBytesShown = 32;
std::string logFieldText(const Value& v);

class clsLogFile {
public:
    // Logs are written into programFolder; the host's clock dates their names.
    clsLogFile(std::filesystem::path programFolder, Host& host);
    ~clsLogFile();
    clsLogFile(const clsLogFile&) = delete;
    clsLogFile& operator=(const clsLogFile&) = delete;

    // Remembers the log's name, the first part of its file name.
    void Init(const std::string& V_KeyName);
    // Creates KeyName_dd.mm.yyyy_hh.mm.ss.txt in the program folder, dated
    // now in local time, or appends to it when a run in the same second made it. An open file is closed first. Raises
    // RuntimeError 75 naming the file when it cannot be created.
    void LFOpen();
    // Writes the text and CR LF. Ignored when the log is not open. Raises
    // RuntimeError 75 naming the file when writing fails.
    void LFWrite(const std::string& V_Text);
    // Writes out what is buffered and closes the file. Ignored when the log
    // is not open. Raises RuntimeError 75 naming the file when writing fails.
    void LFClose();

    const std::string& KeyName() const { return keyName_; }
    bool isOpen() const { return out_.is_open(); }
    // Path of the file opened last (empty before the first open).
    const std::filesystem::path& filePath() const { return path_; }

private:
    [[noreturn]] void raiseWriteError() const;

    std::filesystem::path folder_;
    Host& host_;
    std::string keyName_;
    std::filesystem::path path_;
    // Lines are many and short: a large buffer saves a system call per line.
    std::unique_ptr<char[]> buffer_;
    std::ofstream out_;
};

}  // namespace prb
