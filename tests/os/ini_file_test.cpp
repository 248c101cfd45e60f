/*
 * Checks how a value is looked up in an INI file, using a table of small files that each isolate
 * one parsing rule. The rows are written to disk and read back with "default" as the fallback, so
 * a row expecting "default" means the key was not found, while a key with nothing after its equals
 * sign gives an empty string. A helper encodes the UTF-16 rows, and a second test covers paths
 * that give no content.
 */
#include "os/ini_file.h"

#include <gtest/gtest.h>

#include "os/code_page.h"
#include "temp_dir.h"

using zv::os::readPrivateProfileString;

namespace {

// `text` as UTF-16 with a byte order mark, in either byte order.
std::string utf16WithMark(const std::string& text, bool littleEndian) {
  std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : zv::os::multiByteToWide(text)) {
    // For U+4E2D the low byte is 2D and the high byte 4E, so little endian appends 2D 4E and big
    // endian 4E 2D. A character above U+FFFF arrives as two surrogate units, each split on its
    // own.
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

}  // namespace

TEST(IniFile, ReadsValuesByTheProfileRules) {
  struct Case {
    const char* what;
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "[Version]\nInstallerVersion=2.4.1\n", "Version", "InstallerVersion", "2.4.1"},
      {"letter case", "[VERSION]\ninstallerVERSION=3\n", "version", "InstallerVersion", "3"},
      {"blanks", " \t[ Version ]\t\n \t InstallerVersion \t=  \t2.4 beta \t\n", "Version", "InstallerVersion",
       "2.4 beta"},
      {"quotes", "[S]\nk= \" a b \" \n", "S", "k", " a b "},
      {"one pair of quotes", "[S]\nk=\"\"x\"\"\n", "S", "k", "\"x\""},
      {"lone quote", "[S]\nk=\"abc\n", "S", "k", "\"abc"},
      {"single quotes kept", "[S]\nk='abc'\n", "S", "k", "'abc'"},
      {"comment lines", "[S]\n;k=1\n  ; [T]\nk=2\n", "S", "k", "2"},
      {"other section", "[A]\nk=1\n[B]\nk=2\n", "B", "k", "2"},
      {"section met again", "[S]\na=1\n[T]\nk=2\n[S]\nk=3\n", "S", "k", "3"},
      {"first key wins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
      {"empty value", "[S]\nk=\nother=1\n", "S", "k", ""},
      {"equals in value", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"CR LF", "[S]\r\nk=v\r\n", "S", "k", "v"},
      {"no final line end", "[S]\nk=v", "S", "k", "v"},
      {"UTF-8 with mark", "\xEF\xBB\xBF[S]\nk=Gr\xC3\xBC\xC3\x9F" "e\n", "S", "k", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"UTF-8 without mark", "[S]\nk=\xE4\xB8\xAD\n", "S", "k", "\xE4\xB8\xAD"},
      {"UTF-16LE", utf16WithMark("[S]\r\nk=\xE4\xB8\xAD \xF0\x9F\x98\x80\r\n", true), "S", "k",
       "\xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"UTF-16BE", utf16WithMark("[S]\nk=v\n", false), "S", "k", "v"},
      {"missing key", "[S]\nother=1\n", "S", "k", "default"},
      {"missing section", "[T]\nk=1\n", "S", "k", "default"},
      {"key before any section", "k=1\n[S]\n", "S", "k", "default"},
      {"line without equals", "[S]\nk\n", "S", "k", "default"},
      {"section name is not a prefix", "[Sec]\nk=1\n", "S", "k", "default"},
      {"empty file", "", "S", "k", "default"},
  };
  zv::test::TempDir dir;
  for (const auto& c : cases) {
    // The rows share one file name, so a lookup must see the new content and not a result kept
    // from the row before.
    const std::string path = dir.write("config.ini", c.file);
    EXPECT_EQ(readPrivateProfileString(path, c.section, c.key, "default"), c.expected) << c.what;
  }
}

TEST(IniFile, AMissingOrUnreadableFileGivesTheDefault) {
  zv::test::TempDir dir;
  EXPECT_EQ(readPrivateProfileString(dir / "missing.ini", "S", "k", "fallback"), "fallback");
  // The folder itself exists but has no content to read as a file.
  EXPECT_EQ(readPrivateProfileString(dir.str(), "S", "k", "fallback"), "fallback");
}
