// Binary fields in the transfer log: written as text, never raw.
#include <gtest/gtest.h>

#include <string>

#include "transfer_fixture.h"

namespace {

TEST(TransferLogBinary, BinaryFieldIsLoggedAsHexadecimalTextOnItsOwnLine) {
    prb::test::TransferFixture f;
    const char* t = "CREATE TABLE tblB (Sifra VARCHAR(10), Slika BLOB)";
    // Bytes that would read as a line end and a forged line, then a NUL.
    f.databases({t, "INSERT INTO tblB VALUES ('A', X'0D0A2020205570646174652065006E64')"}, {t});
    f.form.setValue("chkFile", 1);
    ASSERT_TRUE(f.run(f.args("tblB", "Sifra", "Str")));
    EXPECT_EQ(f.dest("SELECT hex(Slika) FROM tblB"), (prb::test::Rows{{"0D0A2020205570646174652065006E64"}}));
    const std::string log = f.runLogText();
    EXPECT_NE(log.find("\r\n      Slika | 0x0D0A2020205570646174652065006E64\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\0'), std::string::npos);
}

}  // namespace
