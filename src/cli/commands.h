// The terminal front end's commands. Each command lives in its own file and
// adds itself to the application with one call from main().
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

#include "db/connections.h"

namespace prb::cli {

inline constexpr const char* kProgramName = "prebacivanje-cli";

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command ran and failed
inline constexpr int kExitUsage = 2;    // the command line was wrong

// Common set-up: usage on errors, exactly one subcommand unless a default
// action is set.
void prepareApp(CLI::App& app);

// Parses the command line and runs the chosen command; returns the exit
// status the command set (kExitUsage for a wrong command line).
int run(CLI::App& app, int argc, const char* const* argv);

// Ends the running command with the given exit status; the command prints its
// own message first.
[[noreturn]] void exitWith(int status);

// The action run when no subcommand is named (the transfer run).
void setDefaultAction(CLI::App& app, std::function<void()> action);

// Subcommands.
void addTranslateCommand(CLI::App& app);
void addDemoCommand(CLI::App& app);
void addImportJetCommand(CLI::App& app);
// The transfer run: the action without a subcommand, its options on the program itself.
// opener, when set, opens every database the run opens (a front end built for
// the tests reaches database files through another backend with it).
void addTransferCommand(CLI::App& app, ConnectionOpener opener = {});

}  // namespace prb::cli
