/*
 * Checks how an installed renderer is found and judged usable. The way leads from the DisplayIcon
 * value of an uninstall entry to the folder before its last separator, and from there to the
 * programs and the config.ini inside that folder. Most tests use a fake installation, whose
 * in-memory registry serves the whole process while the object lives, so lookups must happen
 * within its scope. The test of the report for an unregistered renderer does without it and names
 * a registry file through the environment instead.
 */
#include "link/renderer_installation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fake_installation.h"
#include "os/console.h"
#include "scoped_env.h"
#include "util/string_utils.h"
#include "temp_dir.h"

using namespace Zv;
using zv::test::FakeInstallation;

// The separator is an argument, so Windows and POSIX paths are both checked in one run. A text
// without it comes back whole, a closing separator is merely cut off, and "/ru_zadireru.exe" gives
// an empty folder, since nothing stands before its only separator.
TEST(RendererInstallation, DisplayIconFolderIsTheTextBeforeTheLastSeparator) {
  struct Case {
    std::u16string displayIcon;
    char16_t separator;
    std::u16string folder;
  };
  const Case cases[] = {
      {u"C:\\Programs\\Render\\ru_zadireru.exe", u'\\', u"C:\\Programs\\Render"},
      {u"ru_zadireru.exe", u'\\', u"ru_zadireru.exe"},
      {u"C:\\Programs\\Render\\", u'\\', u"C:\\Programs\\Render"},
      {u"/opt/zo rudeda/ru_zadireru.exe", u'/', u"/opt/zo rudeda"},
      {u"/ru_zadireru.exe", u'/', u""},
      {u"C:\\Programs\\ru_zadireru.exe", u'/', u"C:\\Programs\\ru_zadireru.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displayIconFolder(c.displayIcon, c.separator), c.folder) << toUtf8(c.displayIcon);
  }
}

// A closing slash is not doubled. An empty folder gives an empty path, because joining it would
// name a launcher in the root directory.
TEST(RendererInstallation, LauncherPathLiesInTheFolder) {
  EXPECT_EQ(launcherPath(u"/opt/render"), u"/opt/render/ru_zadireru.exe");
  EXPECT_EQ(launcherPath(u"/opt/render/"), u"/opt/render/ru_zadireru.exe");
  EXPECT_EQ(launcherPath(u""), u"");
}

TEST(RendererInstallation, IsCompleteOnlyWithAllThreePrograms) {
  for (const char* missing : {"ru_zadireru.exe", "zv_view.exe", "ve_zudeduz/Binaries/Win64/ve_zudeduz.exe"}) {
    // A new installation for each name, so that exactly one program is missing at a time.
    FakeInstallation installation;
    installation.writeProgramFiles();
    // Confirms the complete state first; the failure further down can then only come from the
    // removed file.
    EXPECT_TRUE(isCompleteInstallation(installation.wideFolder()));
    EXPECT_EQ(missingInstallationFile(installation.wideFolder()), u"");
    std::filesystem::remove(installation.dir() / missing);
    EXPECT_FALSE(isCompleteInstallation(installation.wideFolder())) << missing;
    // The answer is the full path of the missing file, and an empty text stands for a complete
    // folder.
    EXPECT_EQ(missingInstallationFile(installation.wideFolder()), utf8ToWide(installation.dir() / missing));
  }
  EXPECT_FALSE(isCompleteInstallation(u""));
}

// The folders named here are not created by the test: the lookup works on the registry text alone
// and leaves the check of the files to others.
TEST(RendererInstallation, FindsTheFolderForTheUserBeforeTheMachine) {
  FakeInstallation installation;
  EXPECT_EQ(findRendererFolder(), u"");
  installation.registerDisplayIcon(zv::os::localMachineHive, "/opt/machine/ru_zadireru.exe");
  EXPECT_EQ(findRendererFolder(), u"/opt/machine");
  installation.registerDisplayIcon(zv::os::currentUserHive, "/home/u/render/ru_zadireru.exe");
  EXPECT_EQ(findRendererFolder(), u"/home/u/render");
  // Reading one hive directly still gives the machine's entry, so the user's entry takes
  // precedence without replacing it.
  EXPECT_EQ(readDisplayIconFolder(zv::os::localMachineHive), u"/opt/machine");
}

TEST(RendererInstallation, AnUnreadableDisplayIconIsReportedAndSkipped) {
  FakeInstallation installation;
  zv::os::ConsoleCapture console;
  installation.registerDisplayIcon(zv::os::localMachineHive, "/opt/machine/ru_zadireru.exe");

  auto& registry = installation.registry();
  const std::string userKey = FakeInstallation::uninstallKey(zv::os::currentUserHive);
  // Writing some other value creates the key. Without that the key would be missing altogether,
  // which is not reported.
  registry.writeValue(userKey, "DisplayName", std::string("Zo Rudeda"));  // the key, without the value
  EXPECT_EQ(readDisplayIconFolder(zv::os::currentUserHive), u"");
  // The search reads the user's hive again and so logs the same error a second time before it
  // moves on to the machine's.
  EXPECT_EQ(findRendererFolder(), u"/opt/machine");
  registry.writeValue(userKey, "DisplayIcon", uint32_t{1});  // not a text
  EXPECT_EQ(readDisplayIconFolder(zv::os::currentUserHive), u"");

  using zv::os::ConsoleStream;
  const auto lines = console.lines();
  // One line for each of the three reads of the user's hive: two for the absent value with code 2,
  // one for the value of the wrong type with code 13. The machine's entry is readable and adds
  // none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].stream, ConsoleStream::Err);
  EXPECT_EQ(lines[0].text, "Unable to query size of registry value, error code: 2");
  EXPECT_EQ(lines[1].text, lines[0].text);
  EXPECT_EQ(lines[2].stream, ConsoleStream::Err);
  EXPECT_EQ(lines[2].text, "Unable to query registry value of 'DisplayIcon', error code: 13");
}

// Found nowhere, the renderer is reported with the keys and the registry file looked at, and with
// what kept that file from being read.
TEST(RendererInstallation, AnUnregisteredRendererIsReportedWithTheKeysAndTheRegistryFile) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    std::string about;    // follows the file's path
  };
  const Case cases[] = {
      {"no file", nullptr, ", which does not exist"},
      {"not JSON", "{ not json",
       ", which cannot be parsed (parse error at line 1, column 4: syntax error while parsing object key - invalid "
       "literal; last read: '{ no'; expected string literal) and reads as empty"},
      {"no object", "[1]", ", which cannot be parsed (it holds no JSON object) and reads as empty"},
      {"another key only", R"({"HKEY_CURRENT_USER\\Software\\Other": {"DisplayIcon": "/x/y.exe"}})", ""},
  };
  const std::string key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zo Rudeda";
  for (const auto& c : cases) {
    zv::test::TempDir dir;
    // Without content the path is only put together and no file is written, which makes the "does
    // not exist" case.
    const std::string file = c.content ? dir.write("registry.json", c.content) : dir / "registry.json";
    // No in-memory registry is installed here, so the lookup goes to the file named by this
    // variable.
    zv::test::ScopedEnv registryFile("ZV_REGISTRY_FILE", file);
    EXPECT_EQ(findRendererFolder(), u"") << c.name;
    const std::string hives = "HKEY_CURRENT_USER" + key + " or HKEY_LOCAL_MACHINE" + key;
    // The text ends after the file's path when the file could be read but holds no matching key;
    // otherwise the reason follows.
    EXPECT_EQ(unregisteredRendererText(),
              "no text value DisplayIcon under " + hives + " in the registry file " + file + c.about)
        << c.name;
  }
}

// A missing key only means that the renderer is not installed for that hive, so it is no error. A
// key that lacks a readable value is one.
TEST(RendererInstallation, AMissingKeyIsSilent) {
  FakeInstallation installation;
  zv::os::ConsoleCapture console;
  EXPECT_EQ(readDisplayIconFolder(zv::os::currentUserHive), u"");
  EXPECT_TRUE(console.lines().empty());
}

TEST(RendererInstallation, ReadsTheVersionOfTheRegisteredFolder) {
  FakeInstallation installation;
  installation.writeVersion("2.4.1");
  // The config.ini already exists, but its folder can only be found through the registry.
  EXPECT_EQ(readInstallerVersion(), u"");  // nothing registered yet
  installation.registerUnder(zv::os::currentUserHive);
  EXPECT_EQ(readInstallerVersion(), u"2.4.1");
  // The name alone is not enough: the same entry in another section is not taken as the version.
  installation.dir().write("config.ini", "[Other]\nInstallerVersion=9\n");
  EXPECT_EQ(readInstallerVersion(), u"");
}

// Versions up to 1.7.1 cannot be attached; numbers compare as numbers, so 1.10.0 is newer, and
// a longer version with the same leading parts is newer too.
TEST(RendererInstallation, SupportsVersionsAbove171) {
  struct Case {
    const char* version;
    bool supported;
  };
  const Case cases[] = {
      {"", false},       {"1.7", false},     {"1.7.0", false}, {"1.7.1", false},
      {"1.7.1.0", true}, {"1.7.1.1", true}, {"1.7.2", true},  {"1.10.0", true}, {"2.0", true}, {"2.4.1", true},
  };
  for (const auto& c : cases) {
    // Complete and registered apart from the version, so the version alone decides the result.
    FakeInstallation installation;
    installation.installComplete(c.version);
    zv::os::ConsoleCapture console;
    EXPECT_EQ(isInstalledVersionSupported(), c.supported) << c.version;
    // Holds for refused versions as well, so the console shows which version led to the decision.
    EXPECT_TRUE(console.contains(c.version)) << "the version is reported: " << c.version;
  }
}
