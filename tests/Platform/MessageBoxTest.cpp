// Message boxes through the test seam: what the hook is shown, box after
// box and for a box shown from inside the hook.
#include "Platform/Platform.h"
#include "TestSupport.h"

#include <string>
#include <vector>

using namespace Platform;

namespace {

using MessageBoxTest = GlobalStateTest;

TEST_F(MessageBoxTest, EveryBoxReachesTheHookWithItsOwnTexts) {
  std::vector<std::string> seen;
  SetMessageBoxHook([&seen](const TMessageBoxRecord& box) {
    seen.push_back(box.Caption + "/" + box.Text);
    if (box.Text == "outer") {
      // A box from inside the hook: the outer one's record stays as it was.
      EXPECT_EQ(ShowMessageBox("Inner", "a longer inner text than the outer one", TBoxButtons::YesNo,
                               TBoxIcon::Stop),
                TBoxAnswer::No);
      seen.push_back("after: " + box.Caption + "/" + box.Text);
    }
    return box.Buttons == TBoxButtons::YesNo ? TBoxAnswer::No : TBoxAnswer::Ok;
  });
  const std::string longText(600, 'x');
  EXPECT_EQ(ShowMessageBox("Error", longText.c_str(), TBoxButtons::Ok, TBoxIcon::None), TBoxAnswer::Ok);
  EXPECT_EQ(ShowMessageBox(nullptr, "short", TBoxButtons::Ok, TBoxIcon::None), TBoxAnswer::Ok);
  EXPECT_EQ(ShowMessageBox("Outer", "outer", TBoxButtons::Ok, TBoxIcon::Information), TBoxAnswer::Ok);
  EXPECT_EQ(ShowMessageBox("Last", nullptr, TBoxButtons::YesNo, TBoxIcon::Exclamation), TBoxAnswer::No);
  SetMessageBoxHook({});
  EXPECT_EQ(seen, (std::vector<std::string>{"Error/" + longText, "/short", "Outer/outer",
                                            "Inner/a longer inner text than the outer one", "after: Outer/outer",
                                            "Last/"}));
}

}  // namespace
