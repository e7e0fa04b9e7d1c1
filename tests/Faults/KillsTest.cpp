// Commands that are ended from outside: SIGTERM and SIGINT end a load at
// once with exit codes 1 and 130, and kill -9 at any moment leaves no
// process and no partial file, and the output of an earlier run as it was.
#include "FaultsSupport.h"

#include "Core/Scene.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "ModelImport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

class KillsTest : public FaultsTest {
 protected:
  void SetUp() override {
    FaultsTest::SetUp();
    // Orphaned grandchildren (a model reader whose zqs is gone) come to
    // this process, so that the test sees whether any is left.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  }
  // zqs with arguments in Dir, its output dropped.
  pid_t Start(const std::vector<std::string>& arguments) const {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(Dir.c_str()) != 0) _exit(120);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      std::vector<char*> argv{const_cast<char*>(NADRO_ZQS_TOOL)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(NADRO_ZQS_TOOL, argv.data());
      _exit(121);
    }
    return child;
  }
  // True when every process this test started has ended within a second.
  static bool NoProcessLeft() {
    const auto until = TClock::now() + 1s;
    for (;;) {
      const pid_t ended = waitpid(-1, nullptr, WNOHANG);
      if (ended < 0 && errno == ECHILD) return true;
      if (ended == 0 && TClock::now() > until) return false;
      if (ended == 0) std::this_thread::sleep_for(5ms);
    }
  }
};

// Blocks until a process has the FIFO at path open for reading (it is then
// inside its load, waiting for bytes that never come); the writing end,
// kept open, or -1 after ten seconds.
int WaitForReader(const std::string& path) {
  const auto until = TClock::now() + 10s;
  while (TClock::now() < until) {
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) return writer;
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

// Whether process has file open.
bool HasOpen(pid_t process, const fs::path& file) {
  std::error_code ec;
  const fs::path wanted = fs::canonical(file, ec);
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", ec)) {
    std::error_code gone;
    if (fs::read_symlink(entry.path(), gone) == wanted) return true;
  }
  return false;
}

TEST_F(KillsTest, SignalsEndALoadAtOnceWithTheUsualCodes) {
  // A model whose material library is a FIFO: its reader waits inside the
  // import's child for ever. A scene zqs reads itself is caught inside its
  // load (the scene file open) and held there with SIGSTOP.
  Write("p.obj", "mtllib pipe.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_EQ(mkfifo((Dir / "pipe.mtl").c_str(), 0600), 0);
  CopyDemo("demo");
  const struct {
    std::vector<std::string> Arguments;
    const char* Waits;  // the FIFO, or the scene file
    int Signal;
    int Exit;
  } cases[] = {
      {{"import", "p.obj", "-o", "p.zqs"}, "pipe.mtl", SIGTERM, 1},
      {{"import", "p.obj", "-o", "p.zqs"}, "pipe.mtl", SIGINT, 130},
      {{"info", "demo/nadro22h.zqs"}, "demo/nadro22h.zqs", SIGTERM, 1},
      {{"info", "--json", "demo/nadro22h.zqs"}, "demo/nadro22h.zqs", SIGINT, 130},
      {{"export", "demo/nadro22h.zqs", "-o", "out.glb"}, "demo/nadro22h.zqs", SIGTERM, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments[0] + " " + std::to_string(c.Signal));
    const bool fifo = fs::is_fifo(Dir / c.Waits);
    pid_t zqs = -1;
    int writer = -1;
    for (int attempt = 0; attempt < 20 && zqs < 0; ++attempt) {
      zqs = Start(c.Arguments);
      if (fifo) {
        writer = WaitForReader((Dir / c.Waits).string());
        break;
      }
      // Caught with its scene open; a load that ended first is tried again.
      int status = 0;
      while (!HasOpen(zqs, Dir / c.Waits) && waitpid(zqs, &status, WNOHANG) == 0) {
      }
      kill(zqs, SIGSTOP);
      if (!HasOpen(zqs, Dir / c.Waits)) {
        kill(zqs, SIGKILL);
        waitpid(zqs, &status, 0);
        zqs = -1;
      }
    }
    ASSERT_GT(zqs, 0);
    ASSERT_TRUE(!fifo || writer >= 0);
    const auto sent = TClock::now();
    kill(zqs, c.Signal);
    kill(zqs, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(zqs, &status, 0), zqs);
    EXPECT_LT(TClock::now() - sent, 1s);
    if (writer >= 0) close(writer);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.Exit);
    EXPECT_TRUE(NoProcessLeft());
    EXPECT_FALSE(fs::exists(Dir / "p.zqs"));
    // The scene may still be open when the export writes: a file there is
    // whole (the length its header states).
    if (fs::exists(Dir / "out.glb")) {
      const std::string glb = ReadText(Dir / "out.glb");
      uint32_t length = 0;
      ASSERT_GE(glb.size(), 12u);
      std::memcpy(&length, glb.data() + 8, 4);
      EXPECT_EQ(length, glb.size());
      fs::remove(Dir / "out.glb");
    }
  }
}

TEST_F(KillsTest, SignalsEndTheViewersLoadWithTheUsualCodes) {
  // A scene of a newer version: its message goes to standard error as the
  // load begins, and many objects behind it keep the load going a while.
  TZQSWriter w;
  w.Version(5031);
  for (int i = 0; i < 60000; ++i) {
    w.BeginObject();
    w.ObjectId(std::to_string(100 + i));
    w.ObjectType(i == 0 ? OT_CAMERA : OT_VISIBLEOBJECT);
    w.EndObject();
  }
  ASSERT_TRUE(w.Save((Dir / "long.zqs").string()));
  for (const auto& [signal, exit] : {std::pair{SIGTERM, 1}, std::pair{SIGINT, 130}}) {
    SCOPED_TRACE(signal);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t viewer = fork();
    if (viewer == 0) {
      if (chdir(Dir.c_str()) != 0) _exit(120);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(fds[1], 2);
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      execl(NADRO_VIEWER, NADRO_VIEWER, "long.zqs", "--headless", "--frames", "1", static_cast<char*>(nullptr));
      _exit(121);
    }
    close(fds[1]);
    // The message of the version: the load has begun. Held there at once.
    std::string said;
    char buffer[256];
    while (said.find("vyssi verzi") == std::string::npos) {
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      said.append(buffer, static_cast<size_t>(got));
    }
    kill(viewer, SIGSTOP);
    ASSERT_NE(said.find("vyssi verzi"), std::string::npos) << said;
    kill(viewer, signal);
    kill(viewer, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(viewer, &status, 0), viewer);
    close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), exit);
  }
}

TEST_F(KillsTest, KillNineAtAnyMomentLeavesNothingAndTheOldOutputStands) {
  const std::string model = "/usr/share/assimp/models/IFC/AC14-FZK-Haus.ifc";
  CopyDemo("demo");
  const std::vector<std::vector<std::string>> commands = {
      {"import", model, "-o", "haus.zqs"},
      {"export", "demo/nadro22h.zqs", "-o", "demo.glb"},
      {"export", "demo/nadro22h.zqs", "-o", "demo.gltf"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[3]);
    // A whole run first: its output is what must stand after the kills.
    const pid_t whole = Start(command);
    int status = 0;
    ASSERT_EQ(waitpid(whole, &status, 0), whole);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto before = Contents();
    bool leftTemporaries = false;
    for (const auto delay : {0ms, 2ms, 5ms, 10ms, 20ms, 40ms, 70ms, 100ms, 150ms}) {
      SCOPED_TRACE(delay.count());
      const pid_t zqs = Start(command);
      std::this_thread::sleep_for(delay);
      kill(zqs, SIGKILL);
      ASSERT_EQ(waitpid(zqs, &status, 0), zqs);
      EXPECT_TRUE(NoProcessLeft());
      // A file is given its final name through a hidden one when it replaces
      // another: killed in that moment, the hidden name (".NAME.part-PID-N")
      // stays, whole, until the next run in the folder takes it away. No
      // other name may differ, and none may be partial.
      auto after = Contents();
      const std::string mark = ".part-" + std::to_string(zqs) + "-";
      for (auto entry = after.begin(); entry != after.end();) {
        const fs::path name(entry->first);
        const std::string file = name.filename().string();
        const size_t at = file.find(mark);
        if (file.empty() || file[0] != '.' || at == std::string::npos) {
          ++entry;
          continue;
        }
        const std::string final = (name.parent_path() / file.substr(1, at - 1)).string();
        EXPECT_EQ(entry->second, before.at(final)) << entry->first << " is not whole";
        leftTemporaries = true;
        entry = after.erase(entry);
      }
      EXPECT_EQ(after, before);
    }
    // The next run removes what killed writers left.
    const pid_t whole2 = Start(command);
    ASSERT_EQ(waitpid(whole2, &status, 0), whole2);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Contents(), before) << (leftTemporaries ? "temporaries of killed runs stay" : "");
  }
}

TEST_F(KillsTest, AModelTheReaderCannotFinishIsStoppedAtItsScaledLimit) {
  // 69 bytes of binary PLY cut right after its header: 2^32 - 1 vertices of
  // no properties, which Assimp's reader counts through one by one (40 to
  // 50 s on our machines) before it finds no mesh. Its limit is 10 s + 3 s
  // for the megabyte begun.
  const std::string ply = "ply\nformat binary_big_endian 1.0\nelement vertex 4294967295\nend_header";
  ASSERT_EQ(ply.size(), 69u);
  Write("cut.ply", ply);
  const auto before = Contents();
  const auto started = TClock::now();
  const TProgramRun run = Zqs("import cut.ply -o cut.zqs");
  EXPECT_LT(TClock::now() - started, 30s);
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, "zqs import: cut.ply: the model reader took longer than 13 s and was stopped\n");
  EXPECT_TRUE(NoProcessLeft());
  EXPECT_EQ(Contents(), before);
}

TEST(ReaderLimitsTest, TheTimeFitsTheModelsSizeAndTheMemoryTheMachine) {
  const struct {
    uint64_t Bytes;
    int Seconds;
  } cases[] = {
      {0, 10}, {69, 13}, {1 << 20, 13}, {(1 << 20) + 1, 16}, {100u << 20, 310}, {1ull << 40, 600},
  };
  for (const auto& c : cases) EXPECT_EQ(ReaderLimitsFor(c.Bytes).Seconds, c.Seconds) << c.Bytes;
  const double machineMB = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / (1 << 20);
  EXPECT_NEAR(ReaderLimitsFor(0).MemoryMB, std::max(1024.0, machineMB / 2), 1.0);
}

TEST_F(FaultsTest, TheImportStatesItsReaderLimits) {
  const TProgramRun help = Zqs("import --help");
  EXPECT_NE(help.Out.find("--time-limit S"), std::string::npos) << help.Out;
  EXPECT_NE(help.Out.find("--memory-limit MB"), std::string::npos) << help.Out;
  WriteModel("m.obj", "m.jpg");
  const TProgramRun run = Zqs("import m.obj -o m.zqs --time-limit 7 --memory-limit 2000");
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Out.find("  reader limits: 7 s, 2000 MB\n"), std::string::npos) << run.Out;
  EXPECT_EQ(Zqs("import m.obj -o m.zqs --time-limit 0").Exit, 2);
}

}  // namespace
