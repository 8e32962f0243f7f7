#include "cli/commands.h"

#include <string>
#include <utility>

namespace prb::cli {

void prepareApp(CLI::App& app) {
    app.name(kProgramName);
    // --version prints the name and the version on standard output and exits 0.
    app.set_version_flag("--version", std::string(kProgramName) + " " + PRB_VERSION, "Print the version and exit");
    app.require_subcommand(1, 1);
    // The error, then the usage of the command that was being given.
    app.failure_message([](const CLI::App* a, const CLI::Error& e) {
        return std::string(kProgramName) + ": " + e.what() + "\n\n" + a->help();
    });
}

int run(CLI::App& app, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        // A command's own failure keeps its status; --help is a success;
        // anything else is a wrong command line.
        if (e.get_name() == "RuntimeError" || status == kExitOk) return status;
        return kExitUsage;
    }
    return kExitOk;
}

void exitWith(int status) { throw CLI::RuntimeError(status); }

void setDefaultAction(CLI::App& app, std::function<void()> action) {
    app.require_subcommand(0, 1);
    // The application's own callback also runs after a subcommand's.
    app.callback([&app, action = std::move(action)] {
        if (app.get_subcommands().empty()) action();
    });
}

}  // namespace prb::cli
