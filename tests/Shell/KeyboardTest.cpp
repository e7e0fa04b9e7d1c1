// The keyboard device of the frame: its trace entries, the snapshot, and
// the frames without a device or after the device lost the keyboard.
#include "Core/Application.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"
#include "Shell/Keyboard.h"
#include "TestSupport.h"

#include <cstring>
#include <string>

using namespace Platform;
using namespace KeyCode;

namespace {

// Indices into the feed's Usages. The snapshot holds the same two keys at DIK_H and DIK_UP, which
// is a different numbering.
constexpr int kUsageH = 0x0B, kUsageUp = 0x52;

class KeyboardTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    Feed.Usages[kUsageH] = 1;
    Feed.Usages[kUsageUp] = 1;
    // The feed is handed over by address, so a later change to Feed, such as letting H go, is seen
    // by the next read without feeding again.
    FeedKeyboard(&Feed);
  }
  // Counts the nonzero bytes, so a working read of the two held keys gives 2 and a snapshot filled
  // with 0x80 gives 256.
  int KeysDown() const {
    int down = 0;
    for (uint8_t byte : KeyboardState) down += byte != 0;
    return down;
  }
  TKeyboardFeed Feed;
};

// The place in this text is also expected on its own in ErrorPlace, so the two must change
// together.
const char kNoDeviceReport[] =
    "\nLightError: \n\nMon Oct 27 19:58:50 2003 Keyboard.cpp Line: 88:\nNeidentifikovatelna zakerna chyba.: "
    "Reading keyboard failed";

}  // namespace

TEST_F(KeyboardTest, CreatedDeviceReadsTheKeysEachFrame) {
  EXPECT_EQ(CreateDIDevice(nullptr), 0);
  EXPECT_STREQ(PrevLogEntry, "\nMon Oct 27 19:58:50 2003 Keyboard.cpp Line: 44 - Entering: CreateDIDevice()");
  EXPECT_STREQ(LastLogEntry, "\nMon Oct 27 19:58:50 2003 Keyboard.cpp Line: 70 - Exiting: CreateDIDevice()");
  EXPECT_EQ(ReadImmediateData(), 0);
  EXPECT_EQ(KeyboardState[DIK_H], 0x80);
  EXPECT_EQ(KeyboardState[DIK_UP], 0x80);
  EXPECT_EQ(KeysDown(), 2);
  Feed.Usages[kUsageH] = 0;
  EXPECT_EQ(ReadImmediateData(), 0);
  EXPECT_EQ(KeyboardState[DIK_H], 0);
  EXPECT_EQ(KeysDown(), 1);
  // Per-frame reads leave no trace in the log.
  EXPECT_STREQ(LastLogEntry, "\nMon Oct 27 19:58:50 2003 Keyboard.cpp Line: 70 - Exiting: CreateDIDevice()");
}

TEST_F(KeyboardTest, LostKeyboardGivesAnEmptyFrameThenComesBack) {
  ASSERT_EQ(CreateDIDevice(nullptr), 0);
  ASSERT_EQ(ReadImmediateData(), 0);
  ASSERT_EQ(KeysDown(), 2);
  Feed.HasKeyboard = false;
  for (int frame = 0; frame < 3; ++frame) {
    // A lost keyboard is not an error: the read returns 0 and clears the snapshot, so no key stays
    // stuck down.
    EXPECT_EQ(ReadImmediateData(), 0);
    EXPECT_EQ(KeysDown(), 0) << "held keys read as up while the keyboard is away";
  }
  Feed.HasKeyboard = true;
  EXPECT_EQ(ReadImmediateData(), 0);  // acquires the keyboard again, still empty
  EXPECT_EQ(KeysDown(), 0);
  EXPECT_EQ(ReadImmediateData(), 0);
  EXPECT_EQ(KeysDown(), 2);
}

// A device made while its window does not hold the keyboard starts reading
// once the window has it.
TEST_F(KeyboardTest, DeviceMadeWithoutTheKeyboardStartsLater) {
  Feed.HasKeyboard = false;
  ASSERT_EQ(CreateDIDevice(nullptr), 0);
  EXPECT_EQ(ReadImmediateData(), 0);
  EXPECT_EQ(KeysDown(), 0);
  Feed.HasKeyboard = true;
  // The first read after the keyboard comes back only acquires it, so the keys are expected from
  // the second.
  ReadImmediateData();
  EXPECT_EQ(ReadImmediateData(), 0);
  EXPECT_EQ(KeysDown(), 2);
}

TEST_F(KeyboardTest, FailedCreationLeavesNoKeysAndReportsMissingDevice) {
  struct TCase {
    TFault Fault;
    bool DeviceKept;  // set-up failed after the device was made
  };
  // Only the last fault strikes with the device already made: Keyboard stays set, and reads return
  // 0 with an empty snapshot. After the other two there is no device and reads return 1.
  const TCase cases[] = {{TFault::OpenInput, false}, {TFault::OpenKeyboard, false}, {TFault::KeyboardFormat, true}};
  for (const TCase& c : cases) {
    ResetViewerState();
    FeedKeyboard(&Feed);
    InjectFault(c.Fault);
    EXPECT_NE(CreateDIDevice(nullptr), 0);
    EXPECT_EQ(Keyboard != nullptr, c.DeviceKept);
    EXPECT_STREQ(LastLogEntry, "\nMon Oct 27 19:58:50 2003 Keyboard.cpp Line: 44 - Entering: CreateDIDevice()")
        << "no exit entry after a failure";
    for (int frame = 0; frame < 2; ++frame) {
      // Emptied each frame, so the report found below was written by this frame's read.
      ResetLog();
      // Filled beforehand so that a cleared snapshot (0 keys) can be told from one left alone
      // (256); starting from zeros, both would look the same.
      std::memset(KeyboardState, 0x80, sizeof KeyboardState);
      EXPECT_EQ(ReadImmediateData(), c.DeviceKept ? 0 : 1);
      EXPECT_EQ(KeysDown(), c.DeviceKept ? 0 : 256) << "no device: the snapshot is not touched";
      if (c.DeviceKept) {
        EXPECT_STREQ(LastLogEntry, "");
      } else {
        EXPECT_STREQ(LastLogEntry, kNoDeviceReport) << "one report each frame";
        EXPECT_STREQ(ErrorPlace, "Mon Oct 27 19:58:50 2003 Keyboard.cpp Line: 88");
      }
    }
    EXPECT_TRUE(Boxes.Boxes().empty());
  }
}

TEST_F(KeyboardTest, SecondDeviceReplacesTheFirst) {
  ASSERT_EQ(CreateDIDevice(nullptr), 0);
  ASSERT_EQ(CreateDIDevice(nullptr), 0);
  // A count of 2 would mean that the second creation overwrote the pointer without releasing the
  // first device.
  EXPECT_EQ(LiveCounts().Keyboards, 1) << "the first device was given back";
  EXPECT_EQ(LiveCounts().InputSystems, 1);
  EXPECT_EQ(ReadImmediateData(), 0);
  EXPECT_EQ(KeysDown(), 2);
  ReleaseDIDevice();
  EXPECT_EQ(Keyboard, nullptr);
  EXPECT_EQ(DirectInput, nullptr);
  EXPECT_EQ(LiveCounts().Keyboards, 0);
  EXPECT_EQ(LiveCounts().InputSystems, 0);
  ReleaseDIDevice();  // nothing left to give back
  EXPECT_EQ(ReadImmediateData(), 1);
}
