// Host files in either encoding: UTF-8 when valid, else the host's code page,
// and written back in the encoding they were read in.
#include "platform/host_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/ini_profile.h"
#include "support/support.h"

namespace prb {
namespace {

// "Čakovec, Šibenik, Đakovo, ćup, žuto" in Windows-1250 and in UTF-8.
const std::string kCp1250 = "\xC8" "akovec, \x8A" "ibenik, \xD0" "akovo, \xE6" "up, \x9E" "uto";
const std::string kUtf8 = "Čakovec, Šibenik, Đakovo, ćup, žuto";

TEST(HostTextTest, ReadsUtf8AsItIsAndAnythingElseInTheHostsCodePage) {
    struct Case {
        const char* name;
        std::string raw;
        std::string text;
        std::string codePage;  // "" for UTF-8
    };
    const Case cases[] = {
        {"UTF-8", kUtf8, kUtf8, ""},
        {"ASCII", "IDBoje = 1", "IDBoje = 1", ""},
        {"Windows-1250", kCp1250, kUtf8, "CP1250"},
        // A byte Windows-1250 does not define: read, marked, never written back.
        {"undefined byte", "a\x81" "b", "a\uFFFD" "b", "CP1250"},
        // Cut UTF-8 and overlong forms are not UTF-8.
        {"cut UTF-8", "\xC4", "\xC3\x84", "CP1250"},
        {"overlong", "\xC0\xAF", "ŔŻ", "CP1250"},
    };
    for (const Case& c : cases) {
        const HostText read = decodeHostText(c.raw);
        EXPECT_EQ(read.text, c.text) << c.name;
        EXPECT_EQ(read.encoding.codePage, c.codePage) << c.name;
        const auto back = encodeHostText(read.text, read.encoding);
        if (std::string(c.name) == "undefined byte") {
            EXPECT_FALSE(back.has_value());
        } else {
            ASSERT_TRUE(back.has_value()) << c.name;
            EXPECT_EQ(*back, c.raw) << c.name;
        }
    }
    // A character the code page lacks cannot be written in it.
    EXPECT_FALSE(encodeHostText("日本", HostEncoding{"CP1250"}).has_value());
    EXPECT_EQ(encodeHostText("日本", HostEncoding{}), "日本");
}

TEST(HostTextTest, ASettingNamesAnotherCodePage) {
    EXPECT_EQ(codePageName(""), "CP1250");
    EXPECT_EQ(codePageName(" 1252 "), "CP1252");
    EXPECT_EQ(codePageName("ISO-8859-2"), "ISO-8859-2");
    EXPECT_TRUE(codePageKnown("CP1250"));
    EXPECT_TRUE(codePageKnown("CP1252"));
    EXPECT_FALSE(codePageKnown("CP99999"));
    setHostCodePage("CP1252");
    EXPECT_EQ(decodeHostText("caf\xE9").text, "café");  // é in Windows-1252
    setHostCodePage("CP1250");
    EXPECT_EQ(decodeHostText("\xE8").text, "č");  // the same byte is č in Windows-1250
}

TEST(HostTextTest, TheHostsIniAndActionFilesInEitherEncoding) {
    test::TempDir dir;
    for (const bool cp1250 : {true, false}) {
        const std::string name = cp1250 ? "Windows-1250" : "UTF-8";
        const std::string& firma = cp1250 ? kCp1250 : kUtf8;
        const auto ini = dir / "Dovazez.ini";
        test::writeFile(ini, "[Pokretanje]\r\nFirma=" + firma + "\r\n");
        EXPECT_EQ(getProfileString("Pokretanje", "Firma", "", 255, ini), kUtf8) << name;
        // Written back in the encoding it was read in; the rest of the file unchanged.
        ASSERT_TRUE(writeProfileString("Pokretanje", "Error", "Postavke Ž", ini)) << name;
        EXPECT_EQ(test::readFile(ini), "[Pokretanje]\r\nFirma=" + firma + "\r\nError=Postavke " +
                                           (cp1250 ? std::string("\x8E") : std::string("Ž")) + "\r\n")
            << name;
        // A value the file's encoding cannot hold is refused, the file left as it was.
        const std::string before = test::readFile(ini);
        EXPECT_EQ(writeProfileString("Pokretanje", "Error", "日本", ini), !cp1250) << name;
        if (cp1250) {
            EXPECT_EQ(test::readFile(ini), before);
        }

        const auto script = dir / "Prebacivanje_Init.txt";
        test::writeFile(script, "XDB :: tblBoja :: Where :: Naziv = '" + firma + "'\r\n");
        HostEncoding used;
        EXPECT_EQ(FunCitajDatoteku(script, &used), "XDB :: tblBoja :: Where :: Naziv = '" + kUtf8 + "'") << name;
        EXPECT_EQ(used.codePage, cp1250 ? "CP1250" : "") << name;
    }
}

}  // namespace
}  // namespace prb
