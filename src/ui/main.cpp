// The program with its window: the settings beside the program, the window's
// load, the first activation once it shows, and the end when it unloads.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <exception>
#include <filesystem>

#include "db/connections.h"
#include "engine/transfer_app.h"
#include "platform/errors.h"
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

    prb::StartupParams params;
    prb::TransferApp app(host, params, programDir, settings);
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
    return app.lastOutcome() == prb::RunOutcome::Failed ? 1 : rc;
}
