// The window under a real X server, driven as a person drives it: the program
// is started on demo databases, the right mouse button ticks the tables, the
// user is typed, the transfer button is clicked, the message is answered with
// Enter and the rows are looked for in the destination. Skipped, saying why,
// when Xvfb or xdotool is missing or no X server can be started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/connections.h"
#include "demo/demo_data.h"
#include "engine/window/transfer_app.h"
#include "platform/ini_profile.h"
#include "qt_app.h"
#include "support/support.h"
#include "ui/main_window.h"

extern char** environ;

namespace prb {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The full path of a program on PATH, or "".
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// The environment with some variables replaced.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& replaced) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (!replaced.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : replaced) env.push_back(name + "=" + value);
    return env;
}

// A child process ended with the object (SIGTERM, then waited for).
class Child {
public:
    Child() = default;
    Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
          posix_spawn_file_actions_t* actions = nullptr) {
        std::vector<std::string> argvStore{program};
        argvStore.insert(argvStore.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argvStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStore = env;
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit status once the process has ended by itself within the time; nullopt otherwise.
    std::optional<int> waitExit(std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (pid_ > 0 && Clock::now() < end) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

class RealXTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string xdotool;
    std::string display;
    std::unique_ptr<Child> server;

    void SetUp() override {
        test::qtApp();
        const std::string xvfb = onPath("Xvfb");
        xdotool = onPath("xdotool");
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
        if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";

        // Xvfb picks a free display itself and writes its number into the pipe.
        // -noreset: without it the server resets whenever its last client
        // leaves (each xdotool call is one), and the program, connecting
        // during such a reset, fails to start ("could not connect to display").
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        server = std::make_unique<Child>(
            xvfb,
            std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                                     "tcp", "-noreset"},
            environmentWith({}), &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
        if (!server->started() || number.empty()) GTEST_SKIP() << "no X server could be started with " << xvfb;
        display = ":" + number;
    }

    // xdotool on the test's display; its standard output.
    std::string x(const std::vector<std::string>& args, int* status = nullptr) {
        const char* before = std::getenv("DISPLAY");
        const std::string saved = before ? before : "";
        setenv("DISPLAY", display.c_str(), 1);
        auto r = test::runProgram(xdotool, args, dir.path());
        if (before)
            setenv("DISPLAY", saved.c_str(), 1);
        else
            unsetenv("DISPLAY");
        if (status) *status = r.status;
        return r.out;
    }

    // The first window whose name matches, waiting up to limit; "" when none shows.
    std::string waitForWindow(const std::string& namePattern, std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            std::string out = x({"search", "--onlyvisible", "--name", namePattern}, &status);
            if (status == 0 && !out.empty()) return out.substr(0, out.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return {};
    }

    std::map<std::string, int> geometry(const std::string& window) {
        std::map<std::string, int> g;
        std::stringstream lines(x({"getwindowgeometry", "--shell", window}));
        std::string line;
        while (std::getline(lines, line)) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        }
        return g;
    }

    void clickAt(const std::string& window, QPoint at, int button) {
        x({"mousemove", "--window", window, std::to_string(at.x()), std::to_string(at.y())});
        x({"click", std::to_string(button)});
    }
};

// The program in a folder of its own, its demo databases in Data below it.
fs::path programFolder(const fs::path& home) {
    fs::create_directories(home / "Data");
    fs::copy_file(fs::path(PRB_BIN_DIR) / "prebacivanje", home / "prebacivanje");
    fs::copy_file(fs::path(PRB_BIN_DIR) / "prebacivanje.ini", home / "prebacivanje.ini");
    demo::createDemoDatabases(home / "Data", demo::DemoOptions{demo::kMinDemoMaterials, 7});
    return home;
}

TEST_F(RealXTest, AnUnattendedRunThatStopsEndsTheWindowWithFailureAndTellsTheHost) {
    struct Case {
        const char* reason;
        const char* ini;
    };
    const Case cases[] = {
        {"no such user", "[Pokretanje]\r\nPodtip=Lomardis\r\n"},
        // A Jet file, read only, named as the destination.
        {"Jet file as destination", "[Pokretanje]\r\nPodtip=Lomardis\r\nBazaU=Stara.mdb\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path home = programFolder(dir / ("program" + std::to_string(n++)));
        std::string jetHeader(4096, '\0');
        jetHeader.replace(0, 19, std::string("\0\1\0\0Standard Jet DB", 19));
        test::writeFile(home / "Data" / "Stara.mdb", jetHeader);
        test::writeFile(home / "Dovazez.ini", c.ini);
        Child program((home / "prebacivanje").string(), {},
                      environmentWith({{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}}));
        ASSERT_TRUE(program.started()) << c.reason;
        const std::string box = waitForWindow("^Prebacivanje$", std::chrono::seconds(60));
        ASSERT_FALSE(box.empty()) << "no message box from the unattended run: " << c.reason;
        auto g = geometry(box);
        x({"mousemove", "--window", box, std::to_string(g["WIDTH"] / 2), "5"});
        x({"key", "Return"});
        const auto status = program.waitExit(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value()) << "the window did not close itself after the stopped run: " << c.reason;
        EXPECT_EQ(*status, 1) << c.reason;
        EXPECT_EQ(getProfileString("Pokretanje", "Error", "<missing>", 255, home / "Dovazez.ini"), "Lomardis")
            << c.reason;
    }
}

TEST_F(RealXTest, APersonTicksTypesTransfersAndAnswersTheMessage) {
    const fs::path home = programFolder(dir / "program");
    const fs::path source = home / "Data" / demo::kDemoSourceFile;
    const fs::path destination = home / "Data" / demo::kDemoDestinationFile;
    const auto colours = test::queryLines(source, "SELECT IDBoje FROM tblBoja ORDER BY 1");
    const auto series = test::queryLines(source, "SELECT IDSerije FROM tblSerije ORDER BY 1");
    std::set<std::string> missingBefore;
    {
        const auto d = test::queryLines(destination, "SELECT IDBoje FROM tblBoja");
        const std::set<std::string> have(d.begin(), d.end());
        for (const auto& id : colours)
            if (!have.count(id)) missingBefore.insert(id);
    }
    ASSERT_FALSE(missingBefore.empty()) << "the demo destination lacks no colour; nothing would show the transfer";

    // Ctrl+S saves the boxes into the program folder's Dovazez.ini when there is one.
    test::writeFile(home / "Dovazez.ini", "[Pokretanje]\r\n");
    const auto partners = test::queryLines(destination, "SELECT IDPartner FROM tblPartner ORDER BY IDPartner");
    ASSERT_GE(partners.size(), 3u);
    // The window handles the keys in its own time: Ctrl+S, then what it saved, once it is there.
    auto savedPartner = [&](const std::string& expected) {
        x({"key", "ctrl+s"});
        std::string saved;
        const auto end = Clock::now() + std::chrono::seconds(10);
        do {
            saved = getProfileString(kAppTitle, "frmPrebacivanje :: txtPartner", "<missing>", 255,
                                     home / "Dovazez.ini");
            if (saved == expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < end);
        return saved;
    };

    Child program((home / "prebacivanje").string(), {},
                  environmentWith({{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}}));
    ASSERT_TRUE(program.started());
    const std::string window = waitForWindow("^Prebacivanje podataka$", std::chrono::seconds(30));
    ASSERT_FALSE(window.empty()) << "the window did not show on " << display;
    auto g = geometry(window);
    ASSERT_GT(g["WIDTH"], 0);

    // Where the widgets lie: the same window laid out offscreen at the same size.
    StartupParams params;
    RecordingHost host;
    const ProgramSettings settings = loadProgramSettings(home);
    TransferApp model(host, params, home, settings);
    model.Form_Load();
    ui::MainWindow layout(model, host, settings);
    layout.resize(g["WIDTH"], g["HEIGHT"]);
    layout.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout));
    auto centre = [&](const char* name) {
        QWidget* w = layout.widget(name);
        return w->mapTo(&layout, w->rect().center());
    };
    const QPoint user = centre("txtKorisnik");
    const QPoint transfer = centre("cmdPrebaci");
    const QPoint exit = centre("cmdIzlaz");
    QWidget* grid = layout.catalogView()->viewport();
    const QPoint overGrid = grid->mapTo(&layout, grid->rect().center());

    // The partner list from the keyboard: the window opens in the source box and
    // five tabs reach the partner's "...". Enter chooses the current row, Escape
    // chooses nothing, a click on the code's heading sorts it descending, a
    // double-click chooses.
    auto openPartners = [&] {
        x({"key", "space"});
        const std::string list = waitForWindow("^Partneri$", std::chrono::seconds(10));
        EXPECT_FALSE(list.empty()) << "the partner list did not open";
        return list;
    };
    auto closed = [&](const std::string& list) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end && !x({"search", "--onlyvisible", "--name", "^Partneri$"}).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return x({"search", "--onlyvisible", "--name", "^Partneri$"}).empty() && !list.empty();
    };
    x({"mousemove", "--window", window, "1", "1"});
    x({"key", "--delay", "50", "Tab", "Tab", "Tab", "Tab", "Tab"});
    std::string list = openPartners();
    x({"key", "--delay", "50", "Down", "Return"});
    ASSERT_TRUE(closed(list));
    EXPECT_EQ(savedPartner(partners[1]), partners[1]);

    list = openPartners();
    x({"key", "--delay", "50", "Down", "Down", "Escape"});
    ASSERT_TRUE(closed(list));
    EXPECT_EQ(savedPartner(partners[1]), partners[1]);

    list = openPartners();
    ASSERT_FALSE(list.empty());
    // The list's own layout: a margin of 4, then the heading, then rows.
    clickAt(list, QPoint(30, 12), 1);
    x({"key", "Return"});
    ASSERT_TRUE(closed(list));
    EXPECT_EQ(savedPartner(partners.back()), partners.back());

    list = openPartners();
    ASSERT_FALSE(list.empty());
    x({"mousemove", "--window", list, "100", "40"});
    x({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(closed(list));
    EXPECT_EQ(savedPartner(partners.front()), partners.front());

    // The right button over the grid ticks every table; the user is typed over the "0".
    clickAt(window, overGrid, 3);
    clickAt(window, user, 1);
    x({"key", "ctrl+a"});
    x({"type", "1"});
    clickAt(window, transfer, 1);

    // The run ends with its message box (the application's title alone); Enter answers it.
    const std::string box = waitForWindow("^Prebacivanje$", std::chrono::seconds(180));
    ASSERT_FALSE(box.empty()) << "no message box after the transfer button";
    auto boxGeometry = geometry(box);
    x({"mousemove", "--window", box, std::to_string(boxGeometry["WIDTH"] / 2), "5"});
    x({"key", "Return"});
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end && !x({"search", "--onlyvisible", "--name", "^Prebacivanje$"}).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Every colour and series of the source is in the destination now.
    const auto coloursAfter = test::queryLines(destination, "SELECT IDBoje FROM tblBoja");
    const std::set<std::string> haveColours(coloursAfter.begin(), coloursAfter.end());
    for (const auto& id : colours) EXPECT_TRUE(haveColours.count(id)) << "colour " << id;
    const auto seriesAfter = test::queryLines(destination, "SELECT IDSerije FROM tblSerije");
    const std::set<std::string> haveSeries(seriesAfter.begin(), seriesAfter.end());
    for (const auto& id : series) EXPECT_TRUE(haveSeries.count(id)) << "series " << id;

    // The exit button ends the program, which reports success.
    clickAt(window, exit, 1);
    const auto status = program.waitExit(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "the program did not end after the exit button";
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace prb
