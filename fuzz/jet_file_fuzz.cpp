// The Jet file reader on any file: its format is told from the header, and
// reading it into an embedded database either works or ends in an error that
// names the file; never a crash, a hang or a file left behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "platform/db/jet_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quick = [] {
        prb::db::setJetStallSeconds(2);
        return true;
    }();
    (void)quick;
    const auto in = prb::fuzz::scratchFolder() / "input.mdb";
    const auto out = prb::fuzz::scratchFolder() / "copy.sqlite";
    { std::ofstream(in, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)); }
    std::filesystem::remove(out);
    const prb::db::JetFormat format = prb::db::jetFileFormat(in.string());
    (void)prb::db::jetFormatName(format);
    if (format == prb::db::JetFormat::None) return 0;
    try {
        prb::db::convertJetFile(in.string(), out.string());
    } catch (const prb::db::JetFileError& e) {
        prb::fuzz::require(!std::filesystem::exists(out), "nothing is left at the output on failure", e.description());
        prb::fuzz::require(e.description().find(in.string()) != std::string::npos ||
                               e.description().find("input.mdb") != std::string::npos,
                           "the error names the file", e.description());
    }
    return 0;
}
