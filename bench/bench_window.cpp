// Window benchmark: what the window adds to a run.
//
// The whole catalog (every row ticked, user 1) is transferred from the demo
// databases with N materials (default 100000), by the window's own transfer
// button, three ways, each on fresh copies of the same files:
//   window         - the window as the program shows it, its host processing
//                    pending window events at a row's progress step at most
//                    every few milliseconds (at every other step at once);
//   every step     - the same window, its host processing them at every
//                    row's step too, for reference;
//   model          - the same window, its host processing no events at all:
//                    the run with nothing asked of the window system.
// Each is run five times and the medians are compared; every run must end
// with the run's success message. Run it under a window system (xvfb-run) to
// measure a real one; without DISPLAY it uses Qt's offscreen platform.
//
// Usage: bench_window [N]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "demo/demo_data.h"
#include "engine/run/catalog.h"
#include "engine/window/transfer_app.h"
#include "platform/host.h"
#include "ui/main_window.h"
#include "ui/qt_host.h"

namespace fs = std::filesystem;
using namespace prb;

namespace {

const std::string kSuccess = "Podaci su ažurirani!";

// The window's host, its message boxes recorded instead of shown.
class WindowHost : public ui::QtHost {
public:
    void showMessage(const std::string& text, const std::string&, MsgIcon) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class EveryStepHost final : public WindowHost {
public:
    void processEventsAtRowStep() override { processEvents(); }
};

class ModelHost final : public WindowHost {
public:
    void processEvents() override {}
    void processEventsAtRowStep() override {}
};

template <typename H>
double timedRun(const fs::path& work, const fs::path& demo) {
    fs::remove_all(work);
    fs::create_directories(work / "Data");
    for (const char* f : {"Korisnik-TRANS.mdb", "Korisnik.mdb"}) fs::copy_file(demo / f, work / "Data" / f);
    H host;
    StartupParams params;
    ProgramSettings settings = loadProgramSettings(PRB_PROGRAM_DIR);
    TransferApp app(host, params, work, settings);
    app.Form_Load();
    ui::MainWindow window(app, host, settings);
    window.show();
    QCoreApplication::processEvents();
    app.form().at("txtKorisnik").text = "1";
    for (int r = 0; r < app.XDB().rowCount(); ++r) app.XDB().set(r, colIde, Value(true));
    const auto start = std::chrono::steady_clock::now();
    app.cmdPrebaci_Click();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (host.messages.size() != 1 || host.messages.front() != kSuccess) {
        std::fprintf(stderr, "bench_window: the run did not succeed: %s\n",
                     host.messages.empty() ? "(no message)" : host.messages.back().c_str());
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);
    const long materials = argc > 1 ? std::atol(argv[1]) : 100000;
    const fs::path dir = fs::temp_directory_path() / ("prb-bench-window-" + std::to_string(getpid()));
    fs::create_directories(dir / "demo");
    demo::createDemoDatabases(dir / "demo", demo::DemoOptions{materials, 7});
    std::vector<double> window, everyStep, model;
    constexpr int kRuns = 5;
    for (int i = 0; i < kRuns; ++i) {
        window.push_back(timedRun<WindowHost>(dir / "run", dir / "demo"));
        everyStep.push_back(timedRun<EveryStepHost>(dir / "run", dir / "demo"));
        model.push_back(timedRun<ModelHost>(dir / "run", dir / "demo"));
    }
    const double w = median(window), e = median(everyStep), m = median(model);
    std::printf("%10s %10s %14s %10s %12s %14s  %s\n", "materials", "window s", "every step s", "model s", "window/model",
                "every/model", QGuiApplication::platformName().toStdString().c_str());
    std::printf("%10ld %10.3f %14.3f %10.3f %12.2f %14.2f\n", materials, w, e, m, w / m, e / m);
    fs::remove_all(dir);
    return 0;
}
