// LoadScene: one call from a source and its options to the loaded registry
// and a report, and the registry's typed accessors over what it loaded.
#include "Core/Events/Events.h"
#include "Core/Stream/LogFile.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Pictures.h"
#include "SceneFixture.h"

#include <string>
#include <vector>

namespace {

using LoadSceneTest = GlobalStateTest;

// Objects 11 (visible, textured from "t.bmp"), 12 (camera), 13 (light) and
// 14 (visible), in that order; the start camera is 12.
std::vector<uint8_t> FourObjectScene() {
  TZQSWriter w;
  w.Version(5030);
  WriteObject(w, "10", OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.Texture("t.bmp"); });
  WriteObject(w, "11", OT_CAMERA);
  WriteObject(w, "12", OT_LIGHT);
  WriteObject(w, "13", OT_VISIBLEOBJECT);
  w.StartCamera("12");
  return w.Data();
}

std::vector<std::string> Ids(const std::vector<TSceneObject*>& objects) {
  std::vector<std::string> ids;
  for (const TSceneObject* object : objects) ids.push_back(object->ID);
  return ids;
}

TEST_F(LoadSceneTest, BytesWithATextureSetLoadAndReportWhatTheRegistryHolds) {
  const std::vector<uint8_t> bytes = FourObjectScene();
  const TTextureFileSet textures{{"mem/t.bmp", EncodeBmp(TTestPicture::Rows(2, {{1, 2, 3}, {4, 5, 6}}))}};
  TSceneLoadOptions options;
  options.TextureFiles = &textures;
  const TSceneLoadReport report = LoadScene(TSceneSource::Bytes(bytes, "mem/scene.zqs"), options);

  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_TRUE(report.Messages.empty());  // not collected
  EXPECT_EQ(report.Objects, 4);
  EXPECT_EQ(report.VisibleObjects, 2);
  EXPECT_EQ(report.Cameras, 1);
  EXPECT_EQ(report.Lights, 1);
  EXPECT_EQ(report.Textures, 1);
  EXPECT_EQ(report.Camera, "12");
  EXPECT_STREQ(App.SceneFile, "mem/scene.zqs");
  // The set served the load only.
  EXPECT_EQ(InstalledTextureFiles(), nullptr);
  ASSERT_EQ(App.AllTextures().Count(), 1);
  EXPECT_EQ(App.AllTextures()[0].File.Size, textures.at("mem/t.bmp").size());

  std::vector<std::string> all;
  for (const TSceneObject& object : App.AllObjects()) all.push_back(object.ID);
  EXPECT_EQ(all, (std::vector<std::string>{"11", "12", "13", "14"}));
  EXPECT_EQ(Ids(App.VisibleObjects()), (std::vector<std::string>{"11", "14"}));
  const auto cameras = App.Cameras();
  const auto lights = App.Lights();
  ASSERT_EQ(cameras.size(), 1u);
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_STREQ(cameras[0]->ID, "12");
  EXPECT_STREQ(lights[0]->ID, "13");
}

TEST_F(LoadSceneTest, CollectedMessagesArePassedToTheHookInstalledBefore) {
  TSceneLoadOptions options;
  options.CollectMessages = true;
  const TSceneLoadReport report = LoadScene(TSceneSource::File("no/such/scene.zqs"), options);
  ASSERT_EQ(report.Messages.size(), 1u);
  EXPECT_EQ(report.Messages[0].Text, "File not found! no/such/scene.zqs");
  // The test's recorder saw it too and is installed again.
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"File not found! no/such/scene.zqs"});
  LoadScene(TSceneSource::File("no/such/other.zqs"));
  EXPECT_EQ(Boxes.Boxes().size(), 2u);
  EXPECT_EQ(report.Objects, 0);
  EXPECT_EQ(report.Camera, "");
}

TEST_F(LoadSceneTest, FromTheStartStateWithItsOwnHookAndLog) {
  const std::vector<uint8_t> bytes = FourObjectScene();
  // Without the set "mem/t.bmp" is missing on disk: its box, and the load
  // ends in the first object.
  LoadScene(TSceneSource::Bytes(bytes, "mem/scene.zqs"));
  const std::vector<std::string> firstBoxes = Boxes.Texts();
  ASSERT_FALSE(firstBoxes.empty());
  SetTriggerObserver([](const char*, const char*) { FAIL() << "the start state has no observer"; });

  std::vector<std::string> seen;
  TMemoryFile log;
  TSceneLoadOptions options = StartStateOptions();
  options.MessageBoxes = [&seen](const Platform::TMessageBoxRecord& box) {
    seen.push_back(box.Text);
    return Platform::TBoxAnswer::Ok;
  };
  options.Log = &log;
  const TSceneLoadReport report = LoadScene(TSceneSource::Bytes(bytes, "mem/scene.zqs"), options);
  // The same load from the start state shows the same boxes, to its hook.
  EXPECT_EQ(seen, firstBoxes);
  EXPECT_EQ(Boxes.Boxes().size(), firstBoxes.size());
  EXPECT_EQ(report.Objects, App.AllObjects().Count());
  // The log's entries of the load went to the memory file, which is detached.
  EXPECT_GT(log.Size, 0u);
  EXPECT_EQ(LogFile.Memory, nullptr);
  // The hook stays installed after the load.
  CoreMessageBox("after");
  EXPECT_EQ(seen.back(), "after");
  SendZQEvent(nullptr, "EEXECUTE_NONE");
  Platform::SetMessageBoxHook({});
}

TEST_F(LoadSceneTest, AnEmptySourcePreparesTheRegistryForAScene) {
  LoadScene(TSceneSource::Bytes(FourObjectScene(), "mem/scene.zqs"));
  const TSceneLoadReport report = LoadScene(TSceneSource::Empty());
  EXPECT_EQ(report.Objects, 0);
  EXPECT_EQ(App.AllObjects().Count(), 0);
  EXPECT_EQ(App.Objects.BucketCount, kObjectBuckets);
  EXPECT_GT(SceneEvents.Triggers.Count(), 0);
}

}  // namespace
