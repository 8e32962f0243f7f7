// The terminal front end: one line per command below.
#include <CLI/CLI.hpp>

#include "cli/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"Transfers data between two databases."};
    prb::cli::prepareApp(app);
    prb::cli::addTranslateCommand(app);
    prb::cli::addDemoCommand(app);
    prb::cli::addImportJetCommand(app);
    prb::cli::addTransferCommand(app);
    return prb::cli::run(app, argc, argv);
}
