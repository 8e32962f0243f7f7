// Small whole-file services for the settings and action-script files, and the
// pause that keeps the window live.
#pragma once

#include <filesystem>
#include <string>

#include "platform/host.h"
#include "platform/host_text.h"

namespace prb {

// Text of the whole file, its lines joined by CR LF, with no separator after
// the last line (a final line break of the file is not kept). A line ends at
// LF, CR LF or CR. Empty text for a missing file or a folder; a file that
// exists but cannot be read raises RuntimeError 75. The file is a host's: read
// as UTF-8 when it is valid UTF-8, else in the host's code page (host_text.h);
// used, when given, learns which.
std::string FunCitajDatoteku(const std::filesystem::path& path, HostEncoding* used = nullptr);

// Replaces the file by text followed by CR LF. Raises RuntimeError 75
// "Path/File access error" when the file cannot be created or written.
void SubPisiDatoteku(const std::filesystem::path& path, const std::string& text);

// As SubPisiDatoteku, but the text is written to a temporary file beside
// path first and then renamed over it: a reader never sees half a file, and
// when writing fails the earlier file stays as it was, byte for byte. Raises
// RuntimeError 75 when the file cannot be written.
void writeFileAtomically(const std::filesystem::path& path, const std::string& text);

// Deletes the file; any failure (missing, in use, read-only) is ignored. A
// folder is never deleted.
void SubObrisiDatoteku(const std::filesystem::path& path);

// Waits the given number of seconds on the host's steady clock, letting the
// window process its events meanwhile. Zero or less returns at once.
void SubCekaj(double seconds, Host& host);

}  // namespace prb
