// The command server against real UDP datagrams on 127.0.0.1, each server on a free port.
#include "commands/cmd_handler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <system_error>
#include <thread>

#include "child_process.h"
#include "util/log_setup.h"
#include "os/clock.h"
#include "os/console.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "udp_sender.h"

using namespace Zv;
using namespace std::chrono_literals;
using namespace std::string_literals;
using zv::test::UdpSender;

namespace {

// Only a broken server makes a test wait this long; a working one answers at once.
constexpr auto patience = 30s;

// What the handlers were called with, in call order: "Name" or "Name(argument)".
class CallLog {
 public:
  // Called from handlers on the server's thread while the test thread reads. The lock is released
  // before the notify, so a woken waiter does not immediately block on it.
  void add(std::string call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }
    changed_.notify_all();
  }
  // Returns a copy taken under the lock, so a test can compare it while handlers go on adding
  // calls.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits until `call` was made; false when it is not made within `timeout`.
  bool waitFor(const std::string& call, std::chrono::milliseconds timeout = patience) const {
    // The predicate searches the whole log, so a call made before the wait began counts as well.
    // That also means an earlier call with the same text satisfies it.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return std::find(calls_.begin(), calls_.end(), call) != calls_.end(); });
  }
  // The returned handler keeps a plain pointer to this log, so the log has to outlive the server
  // that may run it. Tests therefore declare the log before the server.
  NoArgHandler recorder(std::string name) {
    return [this, name] { add(name); };
  }
  // The parentheses are added even for an empty argument, so "OpenScene()" tells a call with empty
  // text apart from a no-argument call.
  StringArgHandler argumentRecorder(std::string name) {
    return [this, name](const std::string& argument) { add(name + "(" + argument + ")"); };
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> calls_;
};

// Holds a handler until the test opens it.
class Gate {
 public:
  // Reports arrival without blocking, for handlers that wait on something else.
  void enter() {
    std::lock_guard lock(mutex_);
    entered_ = true;
    changed_.notify_all();
  }
  // Reports arrival, then blocks with no time limit until open() is called. If the gate is already
  // open it returns at once, since open_ is never reset.
  void pass() {
    enter();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }
  bool waitUntilEntered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return entered_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// Waits until `condition` holds; false when it does not within the patience.
template <typename Condition>
bool eventually(Condition condition) {
  // Polls state that offers nothing to wait on, such as captured console text or a counter. The
  // condition is tested before the deadline, so one that already holds returns without sleeping.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The renderer's six commands, each recording its calls.
void registerRendererCommands(CmdHandler& server, CallLog& log) {
  // OpenScene, registered after the loop, is the only one of the six whose handler receives text.
  for (const char* name : {"StartSync", "StopSync", "SyncLight", "SyncCamera", "SyncScene"})
    server.registerCommand(name, makeDccFuncWrapper(log.recorder(name)));
  server.registerCommand("OpenScene", makeDccFuncWrapper(log.argumentRecorder("OpenScene")));
}

using zv::test::freeUdpPort;
using zv::test::udpPortFree;

}  // namespace

TEST(CmdHandler, ProcessCmdSplitsTheTextAndMatchesNamesExactly) {
  CallLog log;
  const CommandTable table = {
      {"StartSync", makeDccFuncWrapper(log.recorder("StartSync"))},
      {"OpenScene", makeDccFuncWrapper(log.argumentRecorder("OpenScene"))},
      {"a", makeDccFuncWrapper(log.argumentRecorder("a"))},
  };
  // An empty second entry means that nothing may run. The text is split at the first colon only,
  // so "a:b:c" calls a with "b:c" and a Windows path keeps its own colon. A name without a colon
  // runs with an empty argument, but a colon with nothing after it runs nothing. The byte FF is
  // not valid UTF-8 and arrives as EF BF BD, the encoding of the replacement character.
  const std::pair<std::string, std::string> cases[] = {
      {"StartSync", "StartSync"},
      {"StartSync:", ""},
      {"startsync", ""},
      {"STARTSYNC", ""},
      {"StartSync:now", "StartSync"},  // a no-argument command ignores an argument
      {"OpenScene:C:\\a b.c4d", "OpenScene(C:\\a b.c4d)"},
      {"OpenScene", "OpenScene()"},
      {"OpenScene:", ""},
      {"a:b:c", "a(b:c)"},
      {"OpenScene:x\xFFy", "OpenScene(x\xEF\xBF\xBDy)"},
      {"Unknown", ""},
      {":", ""},
  };
  for (const auto& [text, call] : cases) {
    // The log is shared by all cases, so only the calls added after this count belong to the
    // current text.
    const size_t before = log.calls().size();
    CmdHandler::ProcessCmd(table, text, nullptr);
    const std::vector<std::string> calls = log.calls();
    const std::vector<std::string> made(calls.begin() + before, calls.end());
    EXPECT_EQ(made, call.empty() ? std::vector<std::string>{} : std::vector<std::string>{call}) << text;
  }
}

TEST(CmdHandler, RunsDatagramsOneAtATimeInArrivalOrder) {
  zv::os::ConsoleCapture console;
  CallLog log;
  Gate gate;
  CmdHandler server(true);
  registerRendererCommands(server, log);
  // Logs itself before blocking, so the order check below can expect it first, and then keeps the
  // server from running anything else.
  server.registerCommand("Hold", makeDccFuncWrapper(NoArgHandler([&] {
                           log.add("Hold");
                           gate.pass();
                         })));
  ASSERT_TRUE(server.start(0));
  UdpSender sender;

  sender.send(server.port(), "Hold");
  // Without this wait the later datagrams might be sent before the server is held, and nothing
  // would show that they queue up.
  ASSERT_TRUE(gate.waitUntilEntered());
  const std::vector<std::string> texts = {"OpenScene:/scenes/a b.c4d", "StopSync", "Nothing", "SyncCamera", "OpenScene"};
  for (const std::string& text : texts) sender.send(server.port(), text);
  // The gate is still closed here, so seeing the text on the console proves that datagrams are
  // received while a handler is running.
  ASSERT_TRUE(eventually([&] { return console.contains("Data: OpenScene"); }));
  gate.open();

  // This is the last text sent, and commands run in order, so once it is logged the earlier ones
  // are done. "Nothing" leaves no trace in the log because no such command is registered.
  ASSERT_TRUE(log.waitFor("OpenScene()"));
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"Hold", "OpenScene(/scenes/a b.c4d)", "StopSync", "SyncCamera",
                                                   "OpenScene()"}));
  EXPECT_TRUE(console.contains("Received packet from " + sender.name()));
  EXPECT_TRUE(console.contains("Data: StopSync"));
}

TEST(CmdHandler, KeepsTheFirstRegistrationAndTheTableAsItWasAtStart) {
  CallLog log;
  CmdHandler server(true);
  EXPECT_TRUE(server.registerCommand("StartSync", makeDccFuncWrapper(log.recorder("first"))));
  EXPECT_FALSE(server.registerCommand("StartSync", makeDccFuncWrapper(log.recorder("second"))));
  EXPECT_TRUE(server.registerCommand("StopSync", makeDccFuncWrapper(log.recorder("StopSync"))));
  ASSERT_TRUE(server.start(0));
  // Registration succeeds after the start, but the running server keeps using the table it started
  // with, so the datagram "Late" runs nothing.
  EXPECT_TRUE(server.registerCommand("Late", makeDccFuncWrapper(log.recorder("Late"))));

  UdpSender sender;
  for (const char* text : {"StartSync", "Late", "StopSync"}) sender.send(server.port(), text);
  // StopSync was sent after "Late", so its call proves that "Late" was already handled and
  // ignored.
  ASSERT_TRUE(log.waitFor("StopSync"));
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"first", "StopSync"}));
}

TEST(CmdHandler, RunsANoArgumentCommandSentWithAnArgumentWithoutIt) {
  CallLog log;
  CmdHandler server(true);
  registerRendererCommands(server, log);
  ASSERT_TRUE(server.start(0));
  UdpSender sender;
  // "SyncCamera:" is the one text here that runs nothing, because of its empty argument. The
  // others run and the text after the colon is dropped.
  for (const char* text : {"StartSync:x", "SyncScene:/scenes/a b.c4d", "SyncLight:a:b", "SyncCamera:", "StopSync"})
    sender.send(server.port(), text);

  ASSERT_TRUE(log.waitFor("StopSync"));
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"StartSync", "SyncScene", "SyncLight", "StopSync"}));
}

// A server that runs the renderer commands, started on a free port, with a sender beside it.
class RunningCmdHandler : public testing::Test {
 protected:
  void SetUp() override {
    registerRendererCommands(server, log);
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can rely on a
    // listening server.
    ASSERT_TRUE(server.start(0));
  }

  // Members are destroyed in reverse order, so the server goes before the log and the console
  // capture that its threads may still use.
  zv::os::ConsoleCapture console;
  CallLog log;
  // Passing true turns off the timing file, so these tests leave none behind.
  CmdHandler server{true};
  UdpSender sender;
};

TEST_F(RunningCmdHandler, DropsEmptyOversizeAndTextlessDatagramsAndListensOn) {

  // The prefix "OpenScene:" has 10 characters, so 502 more make exactly 512, the largest size
  // accepted. The datagram with 503 is one byte too long.
  const std::string exactly512 = "OpenScene:" + std::string(502, 'y');
  sender.send(server.port(), "");
  sender.send(server.port(), "OpenScene:" + std::string(503, 'x'));
  sender.send(server.port(), exactly512);
  // The s suffix keeps the zero byte in the string. The command text ends at the first zero byte,
  // so this one loses only its tail, while the next one starts with a zero and has no text left.
  sender.send(server.port(), "OpenScene:/a.c4d\0"s);
  sender.send(server.port(), "\0StartSync"s);
  sender.send(server.port(), "StopSync");

  ASSERT_TRUE(log.waitFor("StopSync"));
  // substr(10) removes the "OpenScene:" prefix, which leaves the argument the handler receives.
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"OpenScene(" + exactly512.substr(10) + ")", "OpenScene(/a.c4d)", "StopSync"}));
  const std::string from = " from " + sender.name();
  EXPECT_TRUE(console.contains("Dropped a datagram of 0 bytes" + from + " (a command takes 1 to 512 bytes)"));
  EXPECT_TRUE(console.contains("Dropped a datagram of 513 bytes" + from + " (a command takes 1 to 512 bytes)"));
  EXPECT_TRUE(console.contains("Dropped a datagram without a command" + from));
}

TEST(CmdHandler, TakesCommandsFromTheRendererStandIn) {
  CallLog log;
  CmdHandler server(true);
  registerRendererCommands(server, log);
  ASSERT_TRUE(server.start(0));
  const std::string port = std::to_string(server.port());
  // The exit code is available only once the child process has ended, so the second child starts
  // after the first has sent its command and the order is fixed.
  EXPECT_EQ(zv::test::runChild({ZV_RENDERER_SIM_EXE, "command", "OpenScene:/scenes/x y.c4d", "--port", port}).exitCode, 0);
  EXPECT_EQ(zv::test::runChild({ZV_RENDERER_SIM_EXE, "command", "SyncScene", "--port", port}).exitCode, 0);
  ASSERT_TRUE(log.waitFor("SyncScene"));
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"OpenScene(/scenes/x y.c4d)", "SyncScene"}));
}

TEST(CmdHandler, DropsAndCountsWhatExceedsTheQueueWhileAHandlerRuns) {
  zv::os::ConsoleCapture console;
  CallLog log;
  Gate gate;
  constexpr size_t capacity = 8;
  constexpr int waiting = 40;
  CmdHandler server(true, capacity);
  registerRendererCommands(server, log);
  server.registerCommand("Hold", makeDccFuncWrapper(NoArgHandler([&] { gate.pass(); })));
  ASSERT_TRUE(server.start(0));
  UdpSender sender;

  sender.send(server.port(), "Hold");
  // Once Hold is running it has left the queue, so all 8 places are free for the commands that
  // follow.
  ASSERT_TRUE(gate.waitUntilEntered());
  for (int i = 0; i < waiting; ++i) sender.send(server.port(), "OpenScene:" + std::to_string(i));
  // 40 sent minus 8 queued leaves 32 dropped. Waiting for that number ensures that all 40 have
  // been received before the gate opens; otherwise a late one could find a place that had just
  // become free.
  ASSERT_TRUE(eventually([&] { return server.droppedCommands() == waiting - capacity; }));
  gate.open();

  // Numbers 0 to 7 fill the queue and 8 to 39 are refused, so the newest commands are lost and the
  // waiting ones are kept.
  ASSERT_TRUE(log.waitFor("OpenScene(7)"));
  // Sent only after the last waiting command has run, so the queue has room for it.
  sender.send(server.port(), "StopSync");
  ASSERT_TRUE(log.waitFor("StopSync"));
  std::vector<std::string> expected;
  // Hold is not expected in the log, because its handler here only waits at the gate and records
  // nothing.
  for (size_t i = 0; i < capacity; ++i) expected.push_back("OpenScene(" + std::to_string(i) + ")");
  expected.push_back("StopSync");
  EXPECT_EQ(log.calls(), expected);
  EXPECT_EQ(server.droppedCommands(), waiting - capacity);
  EXPECT_TRUE(console.contains("Command queue full, dropped: OpenScene:39"));
}

TEST_F(RunningCmdHandler, SurvivesAFloodOfMixedDatagrams) {

  const std::vector<std::string> junk = {
      "", std::string(513, 'z'), std::string(2000, 'q'), "Unknown", "startsync", "StartSync:", ":", "a:b:c",
      "\xFF\xFE\x01", "\0SyncLight"s, "StopSync :now", "Unknown:x",
  };
  int sentValid = 0;
  // One datagram in three is a valid command, 3334 in total. Odd numbers send SyncLight and even
  // ones OpenScene with a path of their own, so i = 6 sends /flood/6.c4d.
  for (int i = 0; i < 10000; ++i) {
    if (i % 3 == 0) {
      sender.send(server.port(), i % 2 ? "SyncLight" : "OpenScene:/flood/" + std::to_string(i) + ".c4d");
      ++sentValid;
    } else {
      sender.send(server.port(), junk[i % junk.size()]);
    }
  }
  // The kernel may drop datagrams of a flood itself, so the last command is sent until it is run.
  bool finalRun = false;
  // 100 attempts of 300 ms each add up to 30 seconds, the same patience the other waits have.
  for (int attempt = 0; attempt < 100 && !finalRun; ++attempt) {
    sender.send(server.port(), "StopSync");
    finalRun = log.waitFor("StopSync", 300ms);
  }
  ASSERT_TRUE(finalRun);

  const std::regex valid(R"(SyncLight|OpenScene\(/flood/\d+\.c4d\)|StopSync)");
  int runValid = 0;
  for (const std::string& call : log.calls()) {
    // The whole call must match, so a path that was cut short or mixed with another datagram is
    // caught as well as a command that should not have run.
    EXPECT_TRUE(std::regex_match(call, valid)) << call;
    // StopSync is left out of the count because it may have been sent, and run, more than once.
    runValid += call != "StopSync";
  }
  // Only an upper bound can be checked, since the kernel or a full queue may have dropped some of
  // the valid commands.
  EXPECT_LE(runValid, sentValid);
  EXPECT_LE(server.droppedCommands(), 10000u);
  EXPECT_TRUE(server.stop());
}

TEST(CmdHandler, StopEndsAHandlerThatHonoursTheStopTokenAndClosesThePort) {
  CmdHandler server(true);
  Gate entered;
  std::atomic<bool> gaveUp = false;
  // Taken before the start and kept as a separate copy, so the handler can wait on it and the test
  // can still ask it after the server has stopped.
  const std::stop_token stopping = server.stopToken();
  server.registerCommand("StartSync", makeDccFuncWrapper(NoArgHandler([&] {
                           std::mutex mutex;
                           std::condition_variable_any never;
                           std::unique_lock lock(mutex);
                           entered.enter();
                           // The predicate is always false, so notifications and spurious wakeups
                           // do not end this wait; only a stop request does.
                           never.wait(lock, stopping, [] { return false; });
                           gaveUp = true;
                         })));
  ASSERT_TRUE(server.start(0));
  // Saved now because port() returns 0 once the server has stopped.
  const uint16_t port = server.port();
  UdpSender().send(port, "StartSync");
  ASSERT_TRUE(entered.waitUntilEntered());

  EXPECT_TRUE(server.stop());
  // Set on the handler's last line, so finding it true right after stop() shows that stop() waited
  // for the handler to return.
  EXPECT_TRUE(gaveUp);
  EXPECT_TRUE(stopping.stop_requested());
  EXPECT_EQ(server.port(), 0);
  EXPECT_TRUE(udpPortFree(port));
}

TEST(CmdHandler, StopGivesUpOnAHandlerThatIgnoresTheStopToken) {
  zv::os::ConsoleCapture console;
  // The handler's state is its own: it outlives the server that gave up on it.
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  {
    CmdHandler server(true);
    // Captures the shared pointers by value. References to locals would dangle if the test ended
    // before the abandoned handler did.
    server.registerCommand("StartSync", makeDccFuncWrapper(NoArgHandler([gate, finished] {
                             gate->pass();
                             *finished = true;
                           })));
    ASSERT_TRUE(server.start(0));
    UdpSender().send(server.port(), "StartSync");
    ASSERT_TRUE(gate->waitUntilEntered());
    // The handler is blocked at the gate and does not look at the stop token, so 50 ms pass and
    // stop() reports failure instead of waiting on.
    EXPECT_FALSE(server.stop(50ms));
    EXPECT_TRUE(console.contains("A command handler did not stop in time; it is left to end on its own"));
  }
  // The server has been destroyed by now with its handler still blocked. Opening the gate lets
  // that handler finish, which the next line confirms.
  gate->open();
  EXPECT_TRUE(eventually([&] { return finished->load(); }));
}

TEST(CmdHandler, StopAndDestructionAreSafeInEveryState) {
  { CmdHandler neverStarted(false); }
  {
    CmdHandler server(true);
    // Stopping a server that was never started succeeds and does not use it up: the start on the
    // next line still works.
    EXPECT_TRUE(server.stop());
    ASSERT_TRUE(server.start(0));
    EXPECT_TRUE(server.stop());
    EXPECT_TRUE(server.stop());
    EXPECT_FALSE(server.start(0));  // a stopped server does not listen again
    EXPECT_EQ(server.port(), 0);
  }
  // This server is left running, so its destructor has to end the threads at the close of the
  // test.
  CmdHandler started(true);
  ASSERT_TRUE(started.start(0));
}

TEST(CmdHandler, StartFailsOnAPortInUse) {
  zv::os::ConsoleCapture console;
  CmdHandler first(true);
  ASSERT_TRUE(first.start(0));
  CmdHandler second(true);
  EXPECT_FALSE(second.start(first.port()));
  // A failed start leaves the port at 0, the same value as after a stop.
  EXPECT_EQ(second.port(), 0);
  // The number behind EADDRINUSE differs between platforms, so the expected text is built from the
  // constant.
  EXPECT_TRUE(console.contains("Bind failed with error code : " + std::to_string(EADDRINUSE) + " "));
  EXPECT_TRUE(second.stop());
}

TEST(CmdHandler, StartFailsCleanlyWhenAThreadCannotBeStarted) {
  // The same kind of error that the std::thread constructor throws when the system cannot create
  // another thread.
  const std::system_error outOfThreads(std::make_error_code(std::errc::resource_unavailable_try_again));
  // The drainer starts first, then the listener: fail each in turn.
  for (const int failingStart : {1, 2}) {
    SCOPED_TRACE("failing thread start " + std::to_string(failingStart));
    zv::test::TempDir dir;
    // Gives timing a place to go, and the server below is created with timing on, so the empty
    // timingFile() afterwards is a result of the failed start.
    zv::test::ScopedEnv timingDir("ZV_COMMAND_TIMING_DIR", dir / "timing");
    zv::os::ConsoleCapture console;
    int starts = 0;
    std::atomic<int> ended = 0;
    // Counts each request for a thread and throws on the chosen one. Other threads run their body
    // and then raise ended, which is atomic because it is changed on those threads and read by the
    // test.
    const CmdHandler::ThreadStarter startThread = [&](std::function<void()> body) {
      if (++starts == failingStart) throw outOfThreads;
      return std::thread([&ended, body = std::move(body)] {
        body();
        ++ended;
      });
    };
    // Picks a definite port instead of 0, because port() returns 0 after the failure and the test
    // still has to check that this one was released.
    const uint16_t port = freeUdpPort();
    {
      CmdHandler server(false, CmdHandler::defaultQueueCapacity, startThread);
      EXPECT_FALSE(server.start(port));
      // When the first start fails no thread has run, so 0 is expected. When the second fails, the
      // first thread must already have been told to end and have done so, which gives 1.
      EXPECT_EQ(ended, failingStart - 1) << "the threads that started have ended";
      EXPECT_EQ(server.port(), 0);
      EXPECT_TRUE(udpPortFree(port));
      EXPECT_EQ(server.timingFile(), "");
    }
    EXPECT_TRUE(console.contains("Could not start the command server: "s + outOfThreads.what()));
  }
}

TEST(CmdHandler, AHandlerThatThrowsDoesNotStopTheCommandsBehindIt) {
  zv::os::ConsoleCapture console;
  CallLog log;
  CmdHandler server(true);
  registerRendererCommands(server, log);
  // The exception is caught per command and reported with the command's name and its what() text,
  // and the next command in the queue still runs.
  server.registerCommand("Fail", makeDccFuncWrapper(NoArgHandler([] { throw std::runtime_error("no document"); })));
  ASSERT_TRUE(server.start(0));
  UdpSender sender;
  sender.send(server.port(), "Fail");
  sender.send(server.port(), "SyncLight");
  ASSERT_TRUE(log.waitFor("SyncLight"));
  EXPECT_TRUE(console.contains("Command failed: Fail: no document"));
}

TEST(CmdHandler, TimesEachCommandRunIntoTheRunsTimingFile) {
  zv::test::TempDir dir;
  zv::test::ScopedEnv timingDir("ZV_COMMAND_TIMING_DIR", dir / "timing");
  // Time moves only when a handler advances this clock, so the durations in the file are exact and
  // do not depend on the speed of the machine.
  zv::os::ManualClock clock;
  zv::os::ScopedClock useClock(clock);
  zv::os::ConsoleCapture console;
  CallLog log;
  CmdHandler server(false);
  server.registerCommand("StartSync", makeDccFuncWrapper(NoArgHandler([&] { clock.advance(1500ms); })));
  server.registerCommand("OpenScene", makeDccFuncWrapper(StringArgHandler([&](const std::string&) { clock.advance(250ms); })));
  server.registerCommand("StopSync", makeDccFuncWrapper(log.recorder("StopSync")));
  ASSERT_TRUE(server.start(0));
  UdpSender sender;
  // "Unknown" runs nothing and gets no entry in the file. "StartSync:x" is timed under the bare
  // command name, hence the second StartSyncTime.
  for (const char* text : {"StartSync", "Unknown", "StartSync:x", "OpenScene:/a.c4d", "StopSync"}) sender.send(server.port(), text);
  ASSERT_TRUE(log.waitFor("StopSync"));
  // StopSync appears in the log while its handler is still running, before its time can be known.
  // Stopping the server first makes sure that the last entry has been written when the file is
  // read.
  ASSERT_TRUE(server.stop());

  const std::filesystem::path file = server.timingFile();
  EXPECT_EQ(file.parent_path(), std::filesystem::path(dir / "timing"));
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(\d{8}-\d{6}\.csv)"))) << file;
  // Each command run adds its name with "Time:", then the seconds, each followed by a comma and a
  // space: 1500 ms gives 1.5 and 250 ms gives 0.25. StopSync does not advance the clock, so its
  // time is 0.
  EXPECT_EQ(zv::test::readFile(file),
            "StartSyncTime:, 1.5, StartSyncTime:, 1.5, OpenSceneTime:, 0.25, StopSyncTime:, 0, ");
  EXPECT_TRUE(console.contains("StartSyncTime:1.5"));
}

TEST(CmdHandler, TimingFileGoesBesideTheLogUnlessSkipped) {
  // A log folder of this run's own, gone at the end, so a repetition starts without one too.
  zv::test::TempDir appData;
  zv::test::ScopedEnv appDataEnv("LOCALAPPDATA", appData.str());
  // Removes the variable for this test, so a value set on the machine cannot replace the default
  // place beside the log.
  zv::test::ScopedEnv noTimingDir("ZV_COMMAND_TIMING_DIR", std::nullopt);
  // Has to come after LOCALAPPDATA is redirected, so that the path lies in the temporary folder.
  const std::filesystem::path logFolder = std::filesystem::path(logFilePath()).parent_path();
  {
    CallLog log;
    CmdHandler untimed(true);
    untimed.registerCommand("StopSync", makeDccFuncWrapper(log.recorder("StopSync")));
    ASSERT_TRUE(untimed.start(0));
    UdpSender().send(untimed.port(), "StopSync");
    ASSERT_TRUE(log.waitFor("StopSync"));
    EXPECT_EQ(untimed.timingFile(), "");
    // A server without timing does not even create the log folder, although it has run a command.
    EXPECT_FALSE(std::filesystem::exists(logFolder));
  }
  CallLog log;
  CmdHandler timed(false);
  timed.registerCommand("StopSync", makeDccFuncWrapper(log.recorder("StopSync")));
  ASSERT_TRUE(timed.start(0));
  UdpSender().send(timed.port(), "StopSync");
  ASSERT_TRUE(log.waitFor("StopSync"));
  ASSERT_TRUE(timed.stop());
  EXPECT_EQ(std::filesystem::path(timed.timingFile()).parent_path(), logFolder);
  // The real clock is in use here, so only the start of the entry can be compared and not the
  // measured time.
  EXPECT_TRUE(zv::test::readFile(timed.timingFile()).starts_with("StopSyncTime:, "));
}

TEST(CmdHandler, TakesThePortFromTheEnvironmentWhenItIsOne) {
  // Only a whole decimal number from 1 to 65535 is taken. Zero, 65536, trailing letters, an empty
  // value and a negative number all fall back to 12552.
  const std::pair<const char*, uint16_t> cases[] = {
      {"12600", 12600}, {"65535", 65535}, {"0", 12552}, {"65536", 12552}, {"12a", 12552}, {"", 12552}, {"-5", 12552},
  };
  for (const auto& [value, port] : cases) {
    zv::test::ScopedEnv env("ZV_COMMAND_PORT", value);
    EXPECT_EQ(commandPort(), port) << value;
  }
  // A variable that is not set at all gives the default too, the same as one that is set but
  // empty.
  zv::test::ScopedEnv unset("ZV_COMMAND_PORT", std::nullopt);
  EXPECT_EQ(commandPort(), defaultCommandPort);
}
