// The keyboard device: the snapshot by scan-set code, read through the key
// table from physical keys (USB HID usage IDs), and losing the keyboard.
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"
#include "TestSupport.h"

#include <set>

using namespace Platform;
using namespace KeyCode;

namespace {

class KeyboardDeviceTest : public GlobalStateTest {
 protected:
  // The steps build on each other: system, device, format, acquire. The feed is handed over by
  // address, so a test changes what the next read sees just by writing to Feed.
  void SetUp() override {
    GlobalStateTest::SetUp();
    FeedKeyboard(&Feed);
    ASSERT_EQ(OpenInputSystem(System), kInputOk);
    ASSERT_EQ(OpenKeyboard(System, nullptr, Device), kInputOk);
    ASSERT_EQ(SetKeyboardFormat(Device), kInputOk);
    ASSERT_EQ(AcquireKeyboard(Device), kInputOk);
  }
  // Reads the snapshot with exactly the given usages down.
  std::set<int> Read(std::initializer_list<int> usages) {
    // Starting from a fresh feed releases the keys of the previous call.
    Feed = TKeyboardFeed{};
    for (int usage : usages) Feed.Usages[usage] = 1;
    uint8_t state[256] = {};
    EXPECT_EQ(ReadKeyboard(Device, state), kInputOk);
    std::set<int> down;
    for (int code = 0; code < 256; ++code) {
      if (state[code] != 0) {
        // A key that is down reads as exactly 0x80, not just as some value other than zero.
        EXPECT_EQ(state[code], 0x80);
        down.insert(code);
      }
    }
    return down;
  }
  TKeyboardFeed Feed;
  TInputSystem* System = nullptr;
  TKeyboardDevice* Device = nullptr;
};

}  // namespace

TEST_F(KeyboardDeviceTest, PhysicalKeysGiveTheirScanSetCodes) {
  struct TCase {
    int Usage;  // from the USB HID usage tables
    int Code;
  };
  const TCase cases[] = {
      {0x04, DIK_A},       {0x0B, DIK_H},        {0x0F, DIK_L},         {0x1D, DIK_Z},
      {0x1E, DIK_1},       {0x27, DIK_0},        {0x29, DIK_ESCAPE},    {0x3A, DIK_F1},
      {0x45, DIK_F12},     {0x52, DIK_UP},       {0x51, DIK_DOWN},      {0x50, DIK_LEFT},
      {0x4F, DIK_RIGHT},   {0x4A, DIK_HOME},     {0x4D, DIK_END},       {0x59, DIK_NUMPAD1},
      {0x5A, DIK_NUMPAD2}, {0x5B, DIK_NUMPAD3},  {0x5C, DIK_NUMPAD4},   {0x5E, DIK_NUMPAD6},
      {0x5F, DIK_NUMPAD7}, {0x60, DIK_NUMPAD8},  {0x61, DIK_NUMPAD9},   {0x62, DIK_NUMPAD0},
      {0x63, DIK_DECIMAL}, {0x57, DIK_ADD},      {0x56, DIK_SUBTRACT},  {0x55, DIK_MULTIPLY},
      {0x54, DIK_DIVIDE},  {0x58, DIK_NUMPADENTER}, {0x53, DIK_NUMLOCK}, {0xE0, DIK_LCONTROL},
      {0xE4, DIK_RCONTROL}, {0xE1, DIK_LSHIFT},  {0xE5, DIK_RSHIFT},    {0xE2, DIK_LMENU},
      {0xE6, DIK_RMENU},   {0xE3, DIK_LWIN},     {0x65, DIK_APPS},      {0x2C, DIK_SPACE},
  };
  for (const TCase& c : cases) {
    // Comparing whole sets also catches a key that sets a second code: usage 0x04 must give DIK_A
    // and nothing else.
    EXPECT_EQ(Read({c.Usage}), std::set<int>{c.Code}) << std::hex << c.Usage;
  }
}

// Keypad keys keep their own codes when Num Lock is held with them, and
// never read as the arrow block.
TEST_F(KeyboardDeviceTest, KeypadIsNotTheArrowBlock) {
  // Usage 0x60 is keypad 8 and 0x52 the up arrow. Held together they must give two codes, which
  // fails if both map to the same one.
  EXPECT_EQ(Read({0x53, 0x60}), (std::set<int>{DIK_NUMLOCK, DIK_NUMPAD8}));
  EXPECT_EQ(Read({0x60, 0x52}), (std::set<int>{DIK_NUMPAD8, DIK_UP}));
  EXPECT_EQ(Read({0xE0, 0xE4}), (std::set<int>{DIK_LCONTROL, DIK_RCONTROL}));
}

TEST_F(KeyboardDeviceTest, EveryKeyOfAFullBoardHasItsOwnCode) {
  Feed = TKeyboardFeed{};
  // Presses all 256 usages, including those that belong to no key; these must leave the snapshot
  // alone.
  for (int usage = 0; usage < 256; ++usage) Feed.Usages[usage] = 1;
  uint8_t state[256] = {};
  ASSERT_EQ(ReadKeyboard(Device, state), kInputOk);
  // Counts codes, not usages: two keys sharing a code would set one byte between them and bring
  // the total below 105.
  int down = 0;
  for (uint8_t byte : state) down += byte != 0;
  EXPECT_EQ(down, 105);  // 104 keys and the extra key of ISO boards
}

// The first read after the loss reports it and ends the acquisition, so the second read gives a
// different result. Acquiring fails while the keyboard is away, and its return alone does not
// resume reading: the caller has to acquire again.
TEST_F(KeyboardDeviceTest, LosingTheKeyboardNeedsAFreshAcquire) {
  Feed.HasKeyboard = false;
  uint8_t state[256] = {};
  EXPECT_EQ(ReadKeyboard(Device, state), kInputLost);
  EXPECT_EQ(ReadKeyboard(Device, state), kInputNotAcquired);
  EXPECT_EQ(AcquireKeyboard(Device), kInputNotAcquired);
  Feed.HasKeyboard = true;
  EXPECT_EQ(ReadKeyboard(Device, state), kInputNotAcquired);
  EXPECT_EQ(AcquireKeyboard(Device), kInputOk);
  EXPECT_EQ(ReadKeyboard(Device, state), kInputOk);
}

// Uses a second device because the fixture's own already has its format. The fault makes the
// format call fail, and the acquire and the read that depend on it must then fail too instead of
// working with a half-prepared device.
TEST_F(KeyboardDeviceTest, DeviceWithoutFormatCannotBeAcquired) {
  TKeyboardDevice* second = nullptr;
  ASSERT_EQ(OpenKeyboard(System, nullptr, second), kInputOk);
  InjectFault(TFault::KeyboardFormat);
  EXPECT_NE(SetKeyboardFormat(second), kInputOk);
  EXPECT_NE(AcquireKeyboard(second), kInputOk);
  uint8_t state[256] = {};
  EXPECT_NE(ReadKeyboard(second, state), kInputOk);
  CloseKeyboard(second);
  EXPECT_EQ(ReadKeyboard(second, state), kInputFailed);  // a closed device is no device
}
