/*
 * Registers a command and a scene saver with the host's plug-in registry and checks what is
 * recorded, how ids are claimed and how both are run. A command is one object that the registry
 * takes over and frees, while a saver is registered as a function that makes a new object for each
 * export. Counters of living objects show that both are freed, and the fixture empties the shared
 * registry, host commands and document list before and after each test.
 */
#include "plugin_registry.h"

#include <gtest/gtest.h>

#include "base_document.h"
#include "document_list.h"
#include "host_commands.h"

using cinema::BaseDocument;
using cinema::Filename;
using cinema::String;

namespace {

// Constructors raise these counters and destructors lower them. After a reset, a value above zero
// means a leaked object and one below zero an object freed twice.
int commandsAlive = 0;
int saversAlive = 0;

// A command that counts its objects and remembers the document it ran on.
class CountingCommand : public cinema::CommandData {
 public:
  CountingCommand() { ++commandsAlive; }
  ~CountingCommand() override { --commandsAlive; }
  bool Execute(BaseDocument* doc, cinema::GeDialog*) override {
    ranOn = doc;
    return true;
  }
  BaseDocument* ranOn = nullptr;
};

class CountingSaver : public cinema::SceneSaverData {
 public:
  CountingSaver() { ++saversAlive; }
  ~CountingSaver() override { --saversAlive; }
  int32_t Save(const Filename& name, BaseDocument* doc, int32_t) override {
    // Gives 0 only with both a file name and a document, so the results show whether the registry
    // passed the two on.
    return name.IsPopulated() && doc ? 0 : -4;
  }
};

cinema::SceneSaverData* makeSaver() { return new CountingSaver; }

// The default argument is evaluated at each call, so each registration gets its own object. The
// registry takes it over even when it refuses the registration, so callers must not delete it.
bool registerCommand(int32_t id, CountingCommand* data = new CountingCommand) {
  return cinema::RegisterCommandPlugin(id, String("Zo Rudeda"), 0, String("zv_icon.ico"), String("Sync to Zo Rudeda"),
                                       data);
}

bool registerSaver(int32_t id) {
  return cinema::RegisterSceneSaverPlugin(id, String("ZvA(.zva)"), 0, makeSaver, String("ZvA export"), String("zva"));
}

}  // namespace

class PluginRegistry : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    // The registry still owns the test's commands at this point, so they have to be released
    // before the counters can be expected to be zero.
    reset();
    EXPECT_EQ(commandsAlive, 0);
    EXPECT_EQ(saversAlive, 0);
  }
  static void reset() {
    cinema::pluginRegistry().clear();
    cinema::hostCommands().clear();
    cinema::documentList().clear();
  }
};

TEST_F(PluginRegistry, RecordsEveryArgumentAndRunsThePluginsAsTheHostWould) {
  auto* command = new CountingCommand;
  ASSERT_TRUE(registerCommand(1055557, command));
  ASSERT_TRUE(registerSaver(1056564));

  const auto commands = cinema::pluginRegistry().commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].id, 1055557);
  EXPECT_EQ(commands[0].name, "Zo Rudeda");
  EXPECT_EQ(commands[0].info, 0);
  EXPECT_EQ(commands[0].icon, "zv_icon.ico");
  EXPECT_EQ(commands[0].help, "Sync to Zo Rudeda");
  EXPECT_EQ(commands[0].data, command);
  const auto savers = cinema::pluginRegistry().sceneSavers();
  ASSERT_EQ(savers.size(), 1u);
  EXPECT_EQ(savers[0].id, 1056564);
  EXPECT_EQ(savers[0].name, "ZvA(.zva)");
  EXPECT_EQ(savers[0].allocator, &makeSaver);
  EXPECT_EQ(savers[0].description, "ZvA export");
  EXPECT_EQ(savers[0].suffix, "zva");

  BaseDocument document;
  EXPECT_TRUE(cinema::pluginRegistry().executeCommand(1055557, &document));
  EXPECT_EQ(command->ranOn, &document);
  // The id exists but belongs to the saver, so there is no command to run and the answer is false.
  EXPECT_FALSE(cinema::pluginRegistry().executeCommand(1056564, &document));
  EXPECT_EQ(cinema::pluginRegistry().saveWith(1056564, Filename(String("/out/car.zva")), &document), 0);
  EXPECT_EQ(cinema::pluginRegistry().saveWith(1056564, Filename(), &document), -4);
  // An empty result means no saver has this id, which keeps that case apart from a saver that ran
  // and returned an error such as -4.
  EXPECT_EQ(cinema::pluginRegistry().saveWith(1055557, Filename(String("/out/car.zva")), &document), std::nullopt);
  EXPECT_EQ(saversAlive, 0);  // each export's saver is freed after it saved

  // This frees the command, so `command` and the pointer in the copied record must not be used
  // after it.
  cinema::pluginRegistry().clear();  // the module is unloaded
  EXPECT_EQ(commandsAlive, 0);
  EXPECT_TRUE(cinema::pluginRegistry().commands().empty());
}

TEST_F(PluginRegistry, APlannedFailureFailsExactlyThatRegistrationAndFreesItsCommand) {
  struct Case {
    int failing;
    bool commandRegistered;
    bool saverRegistered;
  };
  // The number counts registrations after the reset. The command is the first and the saver the
  // second, so a planned failure of 3 leaves both untouched.
  for (const Case& c : {Case{1, false, true}, Case{2, true, false}, Case{3, true, true}}) {
    reset();
    cinema::pluginRegistry().failRegistration(c.failing);
    EXPECT_EQ(registerCommand(1055557), c.commandRegistered) << c.failing;
    // With failure 1 the count is already 0 here, before any clear: the refused command was freed
    // within the call.
    EXPECT_EQ(commandsAlive, c.commandRegistered ? 1 : 0) << c.failing;
    EXPECT_EQ(registerSaver(1056564), c.saverRegistered) << c.failing;
    EXPECT_EQ(cinema::pluginRegistry().commands().size(), c.commandRegistered ? 1u : 0u);
    EXPECT_EQ(cinema::pluginRegistry().sceneSavers().size(), c.saverRegistered ? 1u : 0u);
    // Failed registrations count as attempts too, so the number is 2 in each case.
    EXPECT_EQ(cinema::pluginRegistry().attempts(), 2);
  }
  // The third registration of the last case is still planned to fail.
  EXPECT_FALSE(registerCommand(1));
  // A planned failure is used up once it has happened, so the next registration succeeds.
  EXPECT_TRUE(registerCommand(2));
}

TEST_F(PluginRegistry, AnIdIsTakenOnceAcrossEveryKindOfPlugin) {
  ASSERT_TRUE(registerCommand(1055557));
  EXPECT_FALSE(registerCommand(1055557));
  EXPECT_FALSE(registerSaver(1055557));
  // A missing command object or allocator is refused even though ids 7 and 8 are free.
  EXPECT_FALSE(cinema::RegisterCommandPlugin(7, String("none"), 0, String(), String(), nullptr));
  EXPECT_FALSE(cinema::RegisterSceneSaverPlugin(8, String("none"), 0, nullptr, String(), String("zva")));
  // Two command objects were made; the duplicate was freed when it was refused and the first is
  // still registered.
  EXPECT_EQ(commandsAlive, 1);
  EXPECT_EQ(cinema::pluginRegistry().commands().size(), 1u);
  EXPECT_TRUE(cinema::pluginRegistry().sceneSavers().empty());
}

TEST_F(PluginRegistry, HostCommandsRunOnlyWhenDefinedAndEnabledAndPluginCommandsRunOnTheActiveDocument) {
  int saves = 0;
  EXPECT_FALSE(cinema::IsCommandEnabled(12098));
  cinema::CallCommand(12098);  // unknown: recorded, nothing runs

  // Defined but disabled: the action must not run until setEnabled turns it on.
  cinema::hostCommands().define(12098, false, [&] { ++saves; });
  EXPECT_FALSE(cinema::IsCommandEnabled(12098));
  cinema::CallCommand(12098);
  EXPECT_EQ(saves, 0);
  cinema::hostCommands().setEnabled(12098, true);
  EXPECT_TRUE(cinema::IsCommandEnabled(12098));
  cinema::CallCommand(12098);
  EXPECT_EQ(saves, 1);

  auto* command = new CountingCommand;
  ASSERT_TRUE(registerCommand(1055557, command));
  // CallCommand takes only an id, so the plug-in command gets the active document, which is the
  // one inserted here.
  BaseDocument* active = cinema::InsertBaseDocument(std::make_unique<BaseDocument>());
  EXPECT_TRUE(cinema::IsCommandEnabled(1055557));
  cinema::CallCommand(1055557);
  EXPECT_EQ(command->ranOn, active);
  // Calls are recorded whether or not anything ran: 12098 appears once as unknown, once as
  // disabled and once as enabled, followed by the plug-in's command.
  EXPECT_EQ(cinema::hostCommands().calls(), (std::vector<int32_t>{12098, 12098, 12098, 1055557}));
}
