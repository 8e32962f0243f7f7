// The build installed as a package installs it: into a staging folder
// (DESTDIR), then the installed terminal program is run from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::ProgramResult;
using prb::test::TempDir;

TEST(InstallTest, InstalledProgramRunsItsVersionAndDemo) {
    TempDir dir;
    const fs::path stage = dir / "stage";
    ProgramResult install = prb::test::runProgram(
        "/usr/bin/env", {"DESTDIR=" + stage.string(), "cmake", "--install", PRB_BUILD_DIR}, dir.path());
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const fs::path root = stage / fs::path(PRB_INSTALL_PREFIX).relative_path();
    const fs::path cli = root / "bin" / "prebacivanje-cli";
    ASSERT_TRUE(fs::exists(cli)) << cli;
    // The settings beside the installed program are the file in the settings folder.
    EXPECT_TRUE(fs::is_regular_file(root / "lib" / "prebacivanje" / "prebacivanje.ini"));
    EXPECT_TRUE(fs::is_symlink(root / "lib" / "prebacivanje" / "prebacivanje.ini"));
    EXPECT_TRUE(fs::is_regular_file(root / "share" / "man" / "man1" / "prebacivanje-cli.1.gz"));
    if (fs::exists(root / "lib" / "prebacivanje" / "prebacivanje")) {
        EXPECT_TRUE(fs::is_regular_file(root / "share" / "man" / "man1" / "prebacivanje.1.gz"));
    }

    ProgramResult version = prb::test::runProgram(cli.string(), {"--version"}, dir.path());
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("prebacivanje-cli ") + PRB_VERSION + "\n");

    ProgramResult help = prb::test::runProgram(cli.string(), {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("import-jet"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;

    const fs::path data = dir / "data";
    ProgramResult demo = prb::test::runProgram(cli.string(), {"demo", data.string()}, dir.path());
    ASSERT_EQ(demo.status, 0) << demo.err;
    EXPECT_NE(prb::test::queryScalar(data / "Korisnik-TRANS.mdb", "SELECT COUNT(*) FROM tblMaterijal"), "0");
    EXPECT_NE(prb::test::queryScalar(data / "Korisnik.mdb", "SELECT COUNT(*) FROM tblKorisnik"), "0");

    // Installed, the program folder is never written, also where it could be
    // (the administrator; here the folder stays writable): without --home or
    // PRB_HOME the home is the user's data folder, made on first use, and the
    // logs go there; the settings are still read from beside the program. The
    // quick start: "demo" without a folder, then "--all --user 1".
    const fs::path programDir = root / "lib" / "prebacivanje";
    const fs::path user = dir / "user";
    const fs::path home = user / ".local" / "share" / "prebacivanje";
    const std::vector<std::string> personEnv = {"-u", "PRB_HOME", "-u", "XDG_DATA_HOME", "HOME=" + user.string()};
    auto asPerson = [&](std::vector<std::string> args) {
        std::vector<std::string> all = personEnv;
        all.push_back(cli.string());
        all.insert(all.end(), args.begin(), args.end());
        return prb::test::runProgram("/usr/bin/env", all, dir.path());
    };
    ProgramResult personDemo = asPerson({"demo"});
    ASSERT_EQ(personDemo.status, 0) << personDemo.err;
    EXPECT_NE(personDemo.out.find((home / "Data" / "Korisnik-TRANS.mdb").string()), std::string::npos) << personDemo.out;
    ProgramResult run = asPerson({"--all", "--user", "1", "--log"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    int errorLogs = 0, runLogs = 0;
    for (const auto& e : fs::directory_iterator(home)) {
        const std::string name = e.path().filename().string();
        errorLogs += name.rfind("KLOP_ErrLog_", 0) == 0;
        runLogs += name.rfind("KLOP_Log_", 0) == 0;
    }
    EXPECT_EQ(errorLogs, 1);
    EXPECT_EQ(runLogs, 1);
    for (const auto& e : fs::directory_iterator(programDir))
        EXPECT_EQ(e.path().filename().string().rfind("KLOP_", 0), std::string::npos) << e.path();

    // The option still wins: a missing --home folder is refused, and nothing is made for it.
    ProgramResult missing = asPerson({"--home", (dir / "gone").string(), "--all", "--user", "1"});
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("--home: no such folder"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "gone"));
    // Nothing at all was written beside the installed program.
    std::vector<std::string> programFiles;
    for (const auto& e : fs::directory_iterator(programDir)) programFiles.push_back(e.path().filename().string());
    std::sort(programFiles.begin(), programFiles.end());
    std::vector<std::string> installed = {"prebacivanje-cli", "prebacivanje.ini"};
    if (fs::exists(programDir / "prebacivanje")) installed.insert(installed.begin(), "prebacivanje");
    EXPECT_EQ(programFiles, installed);
}

}  // namespace
