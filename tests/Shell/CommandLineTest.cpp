// The viewer's command line.
#include "Shell/CommandLine.h"
#include "TestSupport.h"

#include <string>
#include <vector>

namespace {

// Feeds argument lists to ParseCommandLine and checks what comes back by two ways: the returned
// result and the options filled by reference. The tests go through Parse, which puts the program
// name in front and starts from fresh options, so no case sees values left by another. Accepted
// lists are checked field by field, refused ones by exit code and the form of their message, and
// the help by the phrases it must hold.
struct TParsed {
  TCommandLine Result;
  TRunOptions Options;
};

// The list is taken by value, so the insert leaves the caller's table alone: {"--frames", "3"}
// arrives as a count of 3 with "nadro" at index 0. The array dies on return, but the texts it
// points to belong to the caller. No null pointer follows the last argument, so the count is the
// only end mark.
TParsed Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "nadro");
  TParsed parsed;
  parsed.Result = ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), parsed.Options);
  return parsed;
}

}  // namespace

TEST(CommandLineTest, RunOptions) {
  struct TCase {
    std::vector<const char*> Arguments;
    std::string Scene;
    int Frames;
    std::string Screenshot;
    bool Headless;
  };
  // The rows cover the defaults, both spellings of a value ("--frames 3" and "--frames=30") and
  // "--", after which a name starting with dashes is still taken as the scene.
  const std::vector<TCase> cases = {
      {{}, "nadro/nadro22h.zqs", 0, "", false},
      {{"demo/a.zqs"}, "demo/a.zqs", 0, "", false},
      {{"--frames", "3", "--screenshot", "f.png"}, "nadro/nadro22h.zqs", 3, "f.png", false},
      {{"--headless", "--frames=30", "--screenshot=out.png", "x.zqs"}, "x.zqs", 30, "out.png", true},
      {{"--", "--odd-name.zqs"}, "--odd-name.zqs", 0, "", false},
  };
  for (const TCase& c : cases) {
    const TParsed parsed = Parse(c.Arguments);
    EXPECT_TRUE(parsed.Result.Run);
    EXPECT_EQ(parsed.Options.ScenePath, c.Scene);
    EXPECT_EQ(parsed.Options.FrameLimit, c.Frames);
    // A null path means no screenshot was asked for; it becomes "" because a std::string cannot be
    // compared with a null pointer.
    EXPECT_EQ(parsed.Options.ScreenshotPath != nullptr ? parsed.Options.ScreenshotPath : "", c.Screenshot);
    EXPECT_EQ(parsed.Result.Headless, c.Headless);
  }
}

TEST(CommandLineTest, NormalsModes) {
  EXPECT_EQ(Parse({}).Options.Normals, TNormalsMode::Auto);
  const std::pair<const char*, TNormalsMode> cases[] = {
      {"auto", TNormalsMode::Auto},
      {"file", TNormalsMode::File},
      {"compute", TNormalsMode::Compute},
      {"off", TNormalsMode::Off},
  };
  for (const auto& [name, mode] : cases) {
    const TParsed parsed = Parse({"--normals", name});
    EXPECT_TRUE(parsed.Result.Run) << name;
    EXPECT_EQ(parsed.Options.Normals, mode) << name;
  }
}

TEST(CommandLineTest, ThumbnailNamesItsSizeSceneAndPicture) {
  // The second row shows that --headless may go with --thumbnail, while --frames beside it is
  // refused in the bad cases below.
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--thumbnail", "256", "x.zqs", "out.png"},
        std::vector<const char*>{"--thumbnail=256", "x.zqs", "out.png", "--headless"}}) {
    const TParsed parsed = Parse(arguments);
    ASSERT_TRUE(parsed.Result.Run) << parsed.Result.Output;
    EXPECT_EQ(parsed.Result.ThumbnailSize, 256);
    EXPECT_STREQ(parsed.Options.ScenePath, "x.zqs");
    EXPECT_STREQ(parsed.Result.ThumbnailScene, "x.zqs");
    EXPECT_STREQ(parsed.Result.ThumbnailPath, "out.png");
    EXPECT_TRUE(parsed.Result.SceneGiven);
  }
}

TEST(CommandLineTest, BadArgumentsGiveOneLineAndExitCodeTwo) {
  // Sizes 8 and 5000 are refused while 256 passes above, so the limits lie between them.
  // 99999999999 does not fit a 32-bit int and must be refused, not wrapped.
  const std::vector<std::vector<const char*>> cases = {
      {"--bogus"}, {"-x"},          {"--frames"},       {"--frames", "0"}, {"--frames", "-3"},
      {"--frames", "3x"}, {"--frames", "99999999999"}, {"--screenshot"},  {"--screenshot="},
      {"--headless=1"},   {"a.zqs", "b.zqs"},
      // --thumbnail SIZE SCENE OUT.png, alone.
      {"--thumbnail"}, {"--thumbnail", "256", "a.zqs"}, {"--thumbnail", "8", "a.zqs", "o.png"},
      {"--thumbnail", "5000", "a.zqs", "o.png"}, {"--thumbnail", "big", "a.zqs", "o.png"},
      {"--thumbnail", "256", "a.zqs", "o.png", "b.zqs"}, {"a.zqs", "--thumbnail", "256", "b.zqs", "o.png"},
      {"--thumbnail", "256", "a.zqs", "o.png", "--frames", "3"},
      {"--screenshot", "s.png", "--thumbnail", "256", "a.zqs", "o.png"},
      {"--navigate"}, {"--navigate", "run"}, {"--navigate=Walk"}, {"--navigate="},
      {"--normals"}, {"--normals", "smooth"}, {"--normals=Auto"},
  };
  for (const auto& arguments : cases) {
    const TParsed parsed = Parse(arguments);
    EXPECT_FALSE(parsed.Result.Run) << arguments[0];
    EXPECT_EQ(parsed.Result.ExitCode, 2) << arguments[0];
    EXPECT_TRUE(parsed.Result.OutputIsError);
    const std::string& text = parsed.Result.Output;
    // Must come before the newline check: for an empty text, size() - 1 wraps round to npos, which
    // is also what find returns, and the check would pass.
    ASSERT_FALSE(text.empty());
    // The first newline has to be the last character, which rules out both a second line and a
    // missing line end.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(text.rfind("nadro: ", 0), 0u) << text;
  }
}

TEST(CommandLineTest, HelpAndVersionEndWithExitCodeZero) {
  for (const char* option : {"--help", "-h", "--version"}) {
    // --bogus alone gives exit code 2; after one of these options it must not change the outcome.
    const TParsed parsed = Parse({option, "--bogus"});
    EXPECT_FALSE(parsed.Result.Run) << option;
    EXPECT_EQ(parsed.Result.ExitCode, 0) << option;
    EXPECT_FALSE(parsed.Result.OutputIsError) << option;
    EXPECT_NE(parsed.Result.Output.find("nadro"), std::string::npos) << option;
  }
}

TEST(CommandLineTest, HelpListsEveryKeyAndTheMouse) {
  const std::string help = Parse({"--help"}).Result.Output;
  // The trailing spaces matter: "F1 " cannot be satisfied by "F12".
  for (const char* item : {"Escape", "F1 ", "F2 ", "F3 ", "F4 ", "H  ", "L  ", "Up", "Down", "Left, Right",
                           "keypad 8, 2", "keypad 7, 9", "keypad 1, 3", "keypad -, +", "left Ctrl", "left button", "right button", "F12", ".zqs file",
                           "Exit codes"}) {
    EXPECT_NE(help.find(item), std::string::npos) << item;
  }
}

TEST(CommandLineTest, NavigateNamesTheStartMode) {
  for (const char* mode : {"fly", "walk", "orbit"}) {
    // The options point into the arguments, which live as long as the test.
    const std::string joined = std::string("--navigate=") + mode;
    for (const TParsed& parsed : {Parse({"--navigate", mode}), Parse({joined.c_str()})}) {
      EXPECT_TRUE(parsed.Result.Run) << parsed.Result.Output;
      ASSERT_NE(parsed.Options.Navigate, nullptr);
      EXPECT_STREQ(parsed.Options.Navigate, mode);
    }
  }
  EXPECT_EQ(Parse({}).Options.Navigate, nullptr);
  // The help names the option, the modes, their keys and the help overlay.
  const std::string help = Parse({"--help"}).Result.Output;
  for (const char* item : {"--navigate fly|walk|orbit", "Keys in walk mode", "Keys in orbit mode", "W, Up / S, Down",
                           "Shift runs", "Tab ", "Home ", "F10 ", "wheel", "middle button"}) {
    EXPECT_NE(help.find(item), std::string::npos) << item;
  }
}
