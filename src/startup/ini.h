// INI file access for the rest of the program: read one key, write one key,
// test whether a file exists. A missing INI file is reported to the user.
#pragma once

#include <string>

#include "platform/host.h"

namespace prb {

// Value of Key in Section of FileName (a full path), at most 254 characters.
// A key present with an empty value gives empty text, a missing key gives
// Default. When FileName is not an existing ordinary file, the user is told
// and the result is empty text.
std::string GetKeyVal(const std::string& Section, const std::string& Key, const std::string& Default,
                      const std::string& FileName, Host& host);

// Sets Key in Section of FileName (a full path), adding the section or the
// key when missing. A missing file is reported to the user and never created.
// False when nothing was written (a missing or read-only file, a full disk).
bool AddToINI(const std::string& Section, const std::string& Key, const std::string& Value,
              const std::string& FileName, Host& host);

// True when the length of the file can be read: an existing ordinary file,
// also an empty one. A missing file, a bad path or a folder give false.
bool FileExists(const std::string& FileName);

}  // namespace prb
