// The transfer window's model over small database files in a temporary
// folder: the fixture of the tests that press its buttons (runs, run modes,
// bad input).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/connections.h"
#include "engine/run/catalog.h"
#include "engine/window/transfer_app.h"
#include "support/support.h"

namespace prb::test {

// A fast-clock host that also lets a test look at the window when each message
// box opens, and stands at one fixed moment, so the logs' file names are known
// beforehand.
class ObservingHost : public FastHost {
public:
    std::function<void(const std::string&)> onMessage;
    void showMessage(const std::string& text, const std::string& title, MsgIcon icon) override {
        if (onMessage) onMessage(text);
        FastHost::showMessage(text, title, icon);
    }
    std::chrono::system_clock::time_point now() const override { return moment; }
    std::chrono::system_clock::time_point moment = std::chrono::system_clock::now();
    // The moment as the logs' file names show it.
    std::string stamp() const {
        const std::time_t t = std::chrono::system_clock::to_time_t(moment);
        std::tm local{};
        localtime_r(&t, &local);
        char text[40];
        std::strftime(text, sizeof text, "%d.%m.%Y_%H.%M.%S", &local);
        return text;
    }
};

template <class HostT = FastHost>
class WindowFixture : public ::testing::Test {
protected:
    TempDir dir;
    HostT host;
    StartupParams params;
    ProgramSettings settings = loadProgramSettings(std::filesystem::path(PRB_CLI_PATH).parent_path());

    // The Data folder holds the two databases under the names the window's
    // boxes show by default for a program in the temporary folder.
    std::filesystem::path data() const { return dir.path() / "Data"; }
    std::filesystem::path source() const { return data() / "Korisnik-TRANS.mdb"; }
    std::filesystem::path destination() const { return data() / "Korisnik.mdb"; }

    // The window of a program in programDir, loaded.
    std::unique_ptr<TransferApp> load(const std::filesystem::path& programDir) {
        auto app = std::make_unique<TransferApp>(host, params, programDir, settings);
        app->Form_Load();
        return app;
    }
    // The same with the boxes naming the two databases and user 1, as for a
    // program anywhere else.
    std::unique_ptr<TransferApp> loadNamingTheDatabases(const std::filesystem::path& programDir) {
        auto app = load(programDir);
        app->form().setText("txtBazaIz", source().string());
        app->form().setText("txtBazaU", destination().string());
        app->form().setText("txtKorisnik", "1");
        return app;
    }

    // Ticks the catalog rows of the tables.
    static void tick(TransferApp& app, const std::vector<std::string>& tables) {
        for (const auto& t : tables) {
            const int r = catalogRowOf(app.XDB(), t);
            ASSERT_GE(r, 0) << t;
            app.XDB().set(r, colIde, Value(true));
        }
    }
    // The texts of the message boxes shown so far.
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : host.messages) out.push_back(m.text);
        return out;
    }
    // The log files in folder whose names start with prefix + "_".
    static std::vector<std::filesystem::path> logFiles(const std::filesystem::path& folder,
                                                       const std::string& prefix) {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().rfind(prefix + "_", 0) == 0) out.push_back(e.path());
        return out;
    }
    std::vector<std::filesystem::path> logFiles(const std::string& prefix) const {
        return logFiles(dir.path(), prefix);
    }
};

}  // namespace prb::test
