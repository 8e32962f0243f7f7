// The program with its window: the settings beside the program, the window's
// load, the first activation once it shows, and the end when it unloads.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connections.h"
#include "db/sql_trace.h"
#include "engine/window/transfer_app.h"
#include "platform/errors.h"
#include "startup/program_home.h"
#include "ui/main_window.h"
#include "ui/qt_host.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const std::filesystem::path programDir = QCoreApplication::applicationDirPath().toStdString();

    prb::ui::QtHost host;
    prb::ProgramSettings settings;
    try {
        settings = prb::loadProgramSettings(programDir);
    } catch (const std::exception& e) {
        host.showMessage(std::string(prb::kProgramSettingsFile) + ": " + prb::describe(e),
                         prb::kAppTitle, prb::MsgIcon::Critical);
        return 1;
    }

    // The statement trace for support, when the settings name a file (a
    // relative name is taken in the program folder); before the form loads,
    // which opens the host's databases.
    if (!settings.traceSqlFile.empty()) {
        try {
            prb::startSqlTrace(programDir / settings.traceSqlFile);
        } catch (const prb::RuntimeError& e) {
            host.showMessage(e.description(), prb::kAppTitle, prb::MsgIcon::Exclamation);
        }
    }

    // The home: --home, else PRB_HOME, else the program folder, else (installed,
    // not writable) the user's data folder.
    std::filesystem::path home;
    try {
        std::vector<std::string> args;
        for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());
        home = prb::resolveProgramHome(prb::homeOptionOf(args), programDir);
    } catch (const std::exception& e) {
        host.showMessage(e.what(), prb::kAppTitle, prb::MsgIcon::Critical);
        return 1;
    }

    prb::StartupParams params;
    prb::TransferApp app(host, params, home, settings);
    try {
        app.Form_Load();
    } catch (const std::exception& e) {
        host.showMessage(prb::failureMessage("Form_Load", e), prb::kAppTitle, prb::MsgIcon::None);
        return 1;
    }

    prb::ui::MainWindow window(app, host, settings);
    host.setParent(&window);
    window.show();
    // The first activation runs once the window is on screen; in the
    // unattended modes the model unloads and the window closes itself.
    QTimer::singleShot(0, &window, &prb::ui::MainWindow::firstActivation);
    const int rc = application.exec();
    host.setParent(nullptr);
    // The host that started an unattended run learns from the status too: a
    // run that stopped at its checks transferred nothing and is no success.
    const prb::RunOutcome outcome = app.lastOutcome();
    const bool unattended = !params.Podtip.empty() && !prb::FunPostavke(params);
    if (outcome == prb::RunOutcome::Failed || app.automationFailed()) return 1;
    if (unattended && outcome != prb::RunOutcome::Succeeded) return 1;
    return rc;
}
