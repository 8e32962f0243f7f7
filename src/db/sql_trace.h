// The statement trace: when support staff turn it on, every statement the
// program sends to a database is written to a file, one line each:
//   <connection> TAB <statement>
// connection is "source", "destination", "host" or "lookup"; the statement is
// the text as the program wrote it, before any translation for a server, with
// its bound values as "?" and its line breaks as "\n". Values never appear.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/provider.h"

namespace prb {

// Starts the trace of this process into file (emptied first); raises
// RuntimeError 75 when the file cannot be written. An empty path stops it.
void startSqlTrace(const std::filesystem::path& file);
void stopSqlTrace();
bool sqlTraceOn();

// When the trace is on and cn is open, replaces cn by a connection that
// writes each statement under the given connection name and passes it on.
void traceConnection(std::unique_ptr<db::Connection>& cn, std::string_view connection);

// A line under "path": how the table transfer writes a table, and why.
void tracePath(const std::string& line);

// The statement as the trace writes it (line breaks as "\n").
std::string traceLineOf(std::string_view statement);

// Called with each statement translated for a server, so the trace shows the
// text the program wrote rather than the translation.
void rememberTranslation(const std::string& translated, const std::string& original);

}  // namespace prb
