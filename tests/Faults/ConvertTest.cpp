// The conversion of a scene structure that no reader made: node graphs that
// share children and loop back convert in one pass over each node, and no
// object becomes its own ancestor.
#include "ModelImport.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// n0 -> {n1, n0}, n1 -> {n0, n2, n2}, n2 -> {n1}: every node reachable again
// from itself (a walk that follows every edge takes exponential time); the
// parent links of n1 and n2 name each other. n2 holds a triangle; n1 and n2
// move, so both are animated objects.
struct TLoopingScene {
  aiScene Scene;
  std::vector<std::unique_ptr<aiNode>> Nodes;
  TLoopingScene() {
    for (int i = 0; i < 3; ++i) Nodes.push_back(std::make_unique<aiNode>("n" + std::to_string(i)));
    Link(0, {1, 0});
    Link(1, {0, 2, 2});
    Link(2, {1});
    Nodes[1]->mParent = Nodes[2].get();
    Nodes[2]->mParent = Nodes[1].get();
    Scene.mRootNode = Nodes[0].get();
    auto* mesh = new aiMesh;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    Scene.mNumMeshes = 1;
    Scene.mMeshes = new aiMesh*[1]{mesh};
    Nodes[2]->mNumMeshes = 1;
    Nodes[2]->mMeshes = new unsigned[1]{0};
    Scene.mNumMaterials = 1;
    Scene.mMaterials = new aiMaterial*[1]{new aiMaterial};
    auto* animation = new aiAnimation;
    animation->mDuration = 10;
    animation->mTicksPerSecond = 10;
    animation->mNumChannels = 2;
    animation->mChannels = new aiNodeAnim*[2];
    for (unsigned c = 0; c < 2; ++c) {
      auto* channel = new aiNodeAnim;
      channel->mNodeName = aiString("n" + std::to_string(c + 1));
      channel->mNumPositionKeys = 2;
      channel->mPositionKeys = new aiVectorKey[2]{{0, {0, 0, 0}}, {10, {1, 0, 0}}};
      animation->mChannels[c] = channel;
    }
    Scene.mNumAnimations = 1;
    Scene.mAnimations = new aiAnimation*[1]{animation};
  }
  ~TLoopingScene() {
    // The nodes are this fixture's, not the scene's: it would free shared
    // children twice.
    for (auto& node : Nodes) {
      delete[] node->mChildren;
      node->mChildren = nullptr;
      node->mNumChildren = 0;
    }
    Scene.mRootNode = nullptr;
  }
  void Link(int parent, std::vector<int> children) {
    aiNode& node = *Nodes[parent];
    node.mNumChildren = static_cast<unsigned>(children.size());
    node.mChildren = new aiNode*[children.size()];
    for (size_t c = 0; c < children.size(); ++c) node.mChildren[c] = Nodes[children[c]].get();
  }
};

TEST(ConvertTest, SharedAndLoopingNodesConvertOnceEach) {
  TLoopingScene looping;
  TImportOptions options;
  TImportResult result;
  std::string error;
  ASSERT_TRUE(ImportAssimpScene(looping.Scene, options, result, error)) << error;
  // The triangle once, on n2's object, which n1's object carries.
  EXPECT_EQ(result.Summary.OctreeTriangles + result.Summary.ObjectTriangles, 1);
  EXPECT_EQ(result.Summary.AnimatedObjects, 2);
  EXPECT_FALSE(result.Scene.empty());
}

// The track (1 s at 25 frames a second) against the frame limit: cut to
// the limit with a note when longer, whole when it fits, refused out of
// range.
TEST(ConvertTest, TracksAreCutToTheFrameLimit) {
  struct TCase {
    int MaxFrames;
    bool Converts;
    int Frames;
  };
  for (const TCase& c : {TCase{4, true, 4}, TCase{1, true, 1}, TCase{5000, true, 25}, TCase{0, false, 0},
                         TCase{5001, false, 0}}) {
    SCOPED_TRACE(c.MaxFrames);
    TLoopingScene looping;
    TImportOptions options;
    options.MaxFrames = c.MaxFrames;
    TImportResult result;
    std::string error;
    ASSERT_EQ(ImportAssimpScene(looping.Scene, options, result, error), c.Converts) << error;
    if (!c.Converts) {
      EXPECT_EQ(error, "frames per track must lie in 1..5000");
      continue;
    }
    EXPECT_EQ(result.Summary.AnimationFrames, c.Frames);
    const std::string note = "animation cut to its first " + std::to_string(c.MaxFrames) + " frames";
    const bool noted = std::find(result.Summary.Notes.begin(), result.Summary.Notes.end(), note) != result.Summary.Notes.end();
    EXPECT_EQ(noted, c.Frames < 25);
  }
}

}  // namespace
