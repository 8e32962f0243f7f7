// Action scripts and settings files on the program's own catalog and window:
// any text is applied, as lines and as a settings file cut into blocks, and
// the differences written back are applied again, without a crash or a hang
// (writing them back may be refused, with its message, where a character
// cannot be written in the host's code page).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "db/connections.h"
#include "engine/window/transfer_app.h"
#include "fuzz_support.h"
#include "platform/errors.h"
#include "startup/actions.h"

namespace {

struct Window {
    prb::RecordingHost host;
    prb::StartupParams params;
    prb::ProgramSettings settings;
    std::unique_ptr<prb::TransferApp> app;
    Window() {
        app = std::make_unique<prb::TransferApp>(host, params, prb::fuzz::scratchFolder(), settings);
        app->Form_Load();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Window window;
    const std::string text(reinterpret_cast<const char*>(data), size);

    prb::Form form = window.app->form();
    prb::XArray catalog = window.app->XDB();
    const std::vector<prb::GridColumn>& grid = form.gridColumns;
    prb::StartupParams params;
    params.Podtip = "Postavke CIJ_1";

    (void)prb::splitActionBlocks(text);
    prb::SubSpremiStanje(form, catalog, params);
    prb::SubIzvrsiAkcije(form, catalog, grid, params, prb::splitText(text, "\r\n"));

    // The same text as a settings file, cut into blocks, with its snapshot.
    const auto file = prb::fuzz::scratchFolder() / "Prebacivanje_Init.txt";
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }
    prb::Form fromFile = window.app->form();
    prb::XArray catalogFromFile = window.app->XDB();
    prb::SubAkcijeIzDatoteke(fromFile, catalogFromFile, fromFile.gridColumns, params, window.host, file);

    // The differences written back and applied again.
    const auto saved = prb::fuzz::scratchFolder() / "Prebacivanje_Save.txt";
    try {
        prb::SubSpremiAkcije(fromFile, catalogFromFile, fromFile.gridColumns, params, saved);
    } catch (const prb::RuntimeError& e) {
        // Refused, as the window says: a character the host's code page
        // cannot hold (a byte that code page leaves undefined was read).
        if (e.number() == prb::errnum::InvalidProcedureCall) return 0;
        throw;
    }
    prb::Form again = window.app->form();
    prb::XArray catalogAgain = window.app->XDB();
    prb::SubAkcijeIzDatoteke(again, catalogAgain, again.gridColumns, params, window.host, saved);
    return 0;
}
