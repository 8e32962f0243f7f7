// Bad input through the terminal program, one row per case: its exit status,
// its message, and nothing changed in either database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using prb::test::readFile;
using prb::test::TempDir;
using prb::test::writeFile;

// Each test gets its own temporary folder whose home/Data holds the source and destination
// database files, built again for every test.
class CliBadInputTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path home() const { return dir.path() / "home"; }
    fs::path source() const { return home() / "Data" / "Korisnik-TRANS.mdb"; }
    fs::path destination() const { return home() / "Data" / "Korisnik.mdb"; }

    // Both databases get tblSerije. The source holds one row in it, while the destination's copy
    // stays empty. The destination also holds user 1 in tblKorisnik, which the cases pass as
    // --user 1.
    void SetUp() override {
        const std::vector<std::string> schema = {"CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)"};
        auto s = schema;
        s.push_back("INSERT INTO tblSerije VALUES ('S1', 'serija')");
        prb::test::execSql(source(), s);
        auto d = schema;
        d.push_back("CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT, Ime TEXT, Prezime TEXT)");
        d.push_back("INSERT INTO tblKorisnik VALUES (1, 'ana', 'Ana', 'A')");
        prb::test::execSql(destination(), d);
    }
};

TEST_F(CliBadInputTest, EveryBadInputIsRefusedWithItsReasonAndChangesNothing) {
    const fs::path text = dir / "popis.txt";
    writeFile(text, "Ovo nije baza podataka.\r\n");
    const fs::path damaged = dir / "ostecena.mdb";
    {
        // The file is built as a real database first, 300 rows of 200 characters, so that it is
        // large enough to lose its last 4096 bytes with its header left whole.
        std::vector<std::string> big = {"CREATE TABLE tblSerije (IDSerije TEXT, Naziv TEXT)",
                                        "CREATE TABLE tblKorisnik (IDKorisnik INTEGER, strUserName TEXT, Ime TEXT, "
                                        "Prezime TEXT)",
                                        "INSERT INTO tblKorisnik VALUES (1, 'ana', 'Ana', 'A')"};
        for (int i = 0; i < 300; ++i) big.push_back("INSERT INTO tblSerije VALUES ('" + std::to_string(i) + "', '" +
                                                    std::string(200, 'x') + "')");
        prb::test::execSql(damaged, big);
        std::string bytes = readFile(damaged);
        // Only the tail is overwritten, so the file opens; the expected message is the refusal to
        // write, not the refusal to open.
        bytes.replace(bytes.size() - 4096, 4096, std::string(4096, '\xFF'));
        writeFile(damaged, bytes);
    }
    const fs::path empty = dir / "prazna.mdb";
    writeFile(empty, "");
    // A database file's header with no database behind it.
    const fs::path broken = dir / "slomljena.mdb";
    // The 16-byte header plus 4080 filler bytes makes a single 4096-byte file: it looks like a
    // database at first but cannot be opened.
    writeFile(broken, std::string("SQLite format 3\0", 16) + std::string(4080, '\x5A'));
    const std::string notADatabase = "\nThe file is not a database. Choose a database file.";
    // A single name component of 5000 characters is longer than common file systems allow.
    const std::string longName = (dir / std::string(5000, 'd')).string() + ".mdb";
    // The two bytes added to the name are not valid UTF-8.
    const std::string notUtf8 = (dir / "baza\xFF\xFE.mdb").string();
    const std::string src = source().string();
    const std::string dst = destination().string();

    struct Case {
        std::string what;
        std::vector<std::string> args;
        // Expected exit status: 1 where the run refuses its input, 2 where the command line itself
        // is refused.
        int status;
        std::string message;  // on standard error
    };
    // Each message is searched for as a substring of standard error, so "--factor:" only checks
    // the option's prefix.
    const std::vector<Case> cases = {
        {"text file as destination", {"--dest", text.string()}, 1,
         "Error opening the database: " + text.string() + notADatabase},
        {"text file as source", {"--source", text.string()}, 1,
         "Error opening the database: " + text.string() + notADatabase},
        {"empty file as destination", {"--dest", empty.string()}, 1,
         "Error opening the database: " + empty.string() + notADatabase},
        {"empty file as source", {"--source", empty.string()}, 1,
         "Error opening the database: " + empty.string() + notADatabase},
        {"damaged beyond opening, as source", {"--source", broken.string()}, 1,
         "Error opening the database: " + broken.string() +
             "\nThe database file is damaged. Restore it from a copy."},
        {"damaged beyond opening, as destination", {"--dest", broken.string()}, 1,
         "Error opening the database: " + broken.string() +
             "\nThe database file is damaged. Restore it from a copy."},
        {"damaged destination", {"--dest", damaged.string()}, 1, "The database file is damaged; nothing was written"},
        {"same file on both sides", {"--source", dst, "--dest", dst}, 1, "Wrong choice of databases!"},
        {"same file, other spelling", {"--source", (home() / "Data" / "." / "Korisnik.mdb").string()}, 1,
         "Wrong choice of databases!"},
        {"missing destination", {"--dest", (dir / "nema.mdb").string()}, 1, "Wrong choice of databases!"},
        {"folder as destination", {"--dest", dir.path().string()}, 1, "Wrong choice of databases!"},
        {"very long file name", {"--dest", longName}, 1, "Wrong choice of databases!"},
        {"file name not in UTF-8", {"--dest", notUtf8}, 1, "Wrong choice of databases!"},
        {"server field beginning with =", {"--dest", "SQLOLEDB;srv01;=Baza"}, 1,
         "Error opening the database: SQLOLEDB;srv01;=Baza"},
        {"absurd user", {"--user", "99999999999999999999999"}, 1, "The user does not exist!"},
        {"user not a number", {"--user", "ana\xFF"}, 1, "The user does not exist!"},
        {"absurd factor", {"--factor", "1e308"}, 2, "--factor: \"1e308\" is not a number"},
        {"factor not in UTF-8", {"--factor", "1\xFF"}, 2, "--factor:"},
        {"unknown table", {"--tables", std::string(3000, 't')}, 2, "the catalog has no table"},
    };
    // One snapshot serves every case, so a case that writes anything fails its own check and every
    // case after it.
    const std::string sourceBefore = readFile(source());
    const std::string destinationBefore = readFile(destination());
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--home", home().string(), "--tables", "tblSerije", "--lang", "EN"};
        // --user 1 is added only when the case brings no --user of its own, so the user cases pass
        // a single one.
        if (std::find(c.args.begin(), c.args.end(), "--user") == c.args.end()) args.insert(args.end(), {"--user", "1"});
        // The case's options come after the defaults, so the case's --dest, --source or --tables
        // follows the default ones on the command line.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = prb::test::runProgram(PRB_CLI_PATH, args, dir.path());
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(readFile(source()), sourceBefore) << c.what;
        EXPECT_EQ(readFile(destination()), destinationBefore) << c.what;
    }
}

// Read-only files and folders, and a full disk, need what the machine may not
// give: a user whom permissions bind, a small file system to fill.
TEST_F(CliBadInputTest, ReadOnlyDestinationIsRefusedAndLeftAlone) {
    // Root bypasses the permission bits, so the files could still be written and the test would
    // prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not bind, so no file is read-only";
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const std::string opening = "Error opening the database: " + destination().string() + "\n";
    const fs::path hostIni = home() / "Dovazez.ini";
    struct Case {
        std::string what;
        fs::path makeReadOnly;
        fs::perms restore;
        // "999" is not in tblKorisnik, whose only user is 1, so the third case must stop with the
        // missing-user message.
        std::string user;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"read-only file", destination(), fs::perms::owner_read | fs::perms::owner_write, "1",
         opening + "The database file is read-only"},
        {"read-only folder", destination().parent_path(), fs::perms::owner_all, "1",
         opening + "The folder of the database file is read-only"},
        // The host's INI of an unattended run cannot take the failure: the
        // run still stops with its message and its exit status.
        {"read-only host INI in a run mode", hostIni, fs::perms::owner_read | fs::perms::owner_write, "999",
         "The user does not exist!"},
    };
    for (const auto& c : cases) {
        // The INI is written again before each case, because the third case makes it read-only and
        // its restore happens only afterwards.
        writeFile(hostIni, "[Pokretanje]\r\nPodtip=Lomardis\r\nFirma=ZG01\r\n");
        // A folder needs owner_exec to be entered, so it gets read-and-enter rights; a file gets
        // read rights only.
        fs::permissions(c.makeReadOnly,
                        readOnly | (fs::is_directory(c.makeReadOnly) ? fs::perms::owner_exec : fs::perms::none));
        const std::string before = readFile(destination());
        const auto r = prb::test::runProgram(
            PRB_CLI_PATH, {"--home", home().string(), "--tables", "tblSerije", "--user", c.user, "--lang", "EN"},
            dir.path());
        // Rights are restored before the checks, so later cases and the temporary folder's removal
        // can write there again.
        fs::permissions(c.makeReadOnly, c.restore);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(r.out.find("Run succeeded"), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(readFile(destination()), before) << c.what;
        // A journal left beside the destination would mean an unfinished write.
        EXPECT_FALSE(fs::exists(destination().string() + "-journal")) << c.what;
    }
}

// The destination on a small file system that fills up during the table: the
// table fails, and the file as the next opening reads it is as before.
TEST_F(CliBadInputTest, FullDiskFailsTheTableAndKeepsTheDestination) {
    const fs::path mnt = dir / "mali-disk";
    fs::create_directories(mnt);
    // The mount is tried only as root; 256 KB is small enough to fill with the filler file below.
    if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "a full disk needs a small file system mounted for the test (root and mount rights), "
                        "which this run does not have";
    // Its destructor runs before the fixture's TempDir is removed, so the folder is no longer a
    // mount point by then. MNT_DETACH unmounts even while something still holds it.
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mnt};
    std::vector<std::string> rows;
    // 600 rows of about 410 bytes each, some 240 KB, must fit in what the 200 KB filler leaves of
    // 256 KB (56 KB less the destination), so the table cannot fit.
    for (int i = 0; i < 600; ++i)
        rows.push_back("INSERT INTO tblSerije VALUES ('N" + std::to_string(i) + "', '" + std::string(400, 'n') + "')");
    prb::test::execSql(source(), rows);
    const fs::path dest = mnt / "Korisnik.mdb";
    fs::copy_file(destination(), dest);
    // What is left free is far less than the table needs.
    writeFile(mnt / "puni", std::string(200 * 1024, 'x'));
    const std::string before = readFile(dest);
    const auto r = prb::test::runProgram(
        PRB_CLI_PATH,
        {"--home", home().string(), "--tables", "tblSerije", "--user", "1", "--dest", dest.string(), "--lang", "EN"},
        dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Error in function"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("tblSerije: failed, rolled back"), std::string::npos) << r.out;
    // The rollback is complete when it is reported: no journal is needed to
    // read the file as before, so the file alone is the database.
    EXPECT_FALSE(fs::exists(dest.string() + "-journal"));
    fs::remove(mnt / "puni");
    const fs::path alone = dir / "alone.mdb";
    // The copy is made without any journal beside it, so the byte comparison proves the file alone
    // is as it was.
    fs::copy_file(dest, alone);
    EXPECT_EQ(readFile(alone), before);
    EXPECT_EQ(prb::test::queryScalar(dest, "PRAGMA integrity_check"), "ok");
    // The destination's tblSerije was empty before the run, so 0 means none of the source's 601
    // rows stayed.
    EXPECT_EQ(prb::test::queryScalar(dest, "SELECT COUNT(*) FROM tblSerije"), "0");
}

}  // namespace
