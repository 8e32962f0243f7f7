// The build installed as a package installs it: into a staging folder
// (DESTDIR), then the installed terminal program is run from there.
#include <gtest/gtest.h>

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
}

}  // namespace
