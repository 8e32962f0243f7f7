// Shared pieces of the fuzz targets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

namespace prb::fuzz {

// A property that must hold: report and stop, so the input is kept.
inline void require(bool ok, const char* what, std::string_view detail = {}) {
    if (ok) return;
    std::fprintf(stderr, "property failed: %s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// A folder of this process's own under the temporary folder, made once.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path dir = [] {
        auto p = std::filesystem::temp_directory_path() / ("prb-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("prb-fuzz-" + std::to_string(::getpid())),
                                        ec);
        });
        return p;
    }();
    return dir;
}

}  // namespace prb::fuzz
