// The conversion target's one-input function: Assimp's scene structure
// built straight from the bytes, then our conversion, the writer and the
// loader, without a model reader in front.
#include "FuzzInputs.h"
#include "FuzzScene.h"

#include "ModelImport.h"

#include <assimp/scene.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The input read front to back; past its end every value is 0.
class TInputBytes {
 public:
  TInputBytes(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  uint8_t U8() { return At < Size ? Data[At++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
  // Any float: NaN, infinities and huge values come as the bytes give them.
  float F32() {
    const uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  aiVector3D Vector() {
    const float x = F32(), y = F32(), z = F32();
    return aiVector3D(x, y, z);
  }
  // Small numbers most of the time, the raw float at times.
  float Value() { return (U8() & 7) == 0 ? F32() : static_cast<float>(static_cast<int8_t>(U8())) / 8.0f; }
  std::string Name(unsigned nodes) { return "n" + std::to_string(U8() % (nodes + 2)); }
  const uint8_t* Take(size_t count) {
    const uint8_t* start = Data + At;
    At += std::min(count, Size - At);
    return start;
  }
  size_t Left() const { return Size - At; }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
};

aiMatrix4x4 Matrix(TInputBytes& in) {
  aiMatrix4x4 m;
  if ((in.U8() & 3) != 0) {  // mostly a translation, else any 16 values
    m.a4 = in.Value(), m.b4 = in.Value(), m.c4 = in.Value();
    return m;
  }
  for (unsigned row = 0; row < 4; ++row)
    for (unsigned column = 0; column < 4; ++column) m[row][column] = in.F32();
  return m;
}

aiMesh* Mesh(TInputBytes& in, unsigned nodes, unsigned materials) {
  auto* mesh = new aiMesh;
  mesh->mPrimitiveTypes = in.U8() & 0x0F;
  if ((in.U8() & 7) != 0) mesh->mPrimitiveTypes |= aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = in.U8() % (materials + 2);
  mesh->mNumVertices = in.U16() % 300;
  if (mesh->mNumVertices > 0) {
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    const uint8_t extras = in.U8();
    if (extras & 1) mesh->mNormals = new aiVector3D[mesh->mNumVertices];
    if (extras & 2) {
      mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
      mesh->mNumUVComponents[0] = 2;
    }
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      mesh->mVertices[v] = aiVector3D(in.Value(), in.Value(), in.Value());
      if (mesh->mNormals != nullptr) mesh->mNormals[v] = in.Vector();
      if (mesh->mTextureCoords[0] != nullptr) mesh->mTextureCoords[0][v] = aiVector3D(in.Value(), in.Value(), 0);
    }
  }
  mesh->mNumFaces = in.U16() % 300;
  if (mesh->mNumFaces > 0) {
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      aiFace& face = mesh->mFaces[f];
      face.mNumIndices = (in.U8() & 7) == 0 ? in.U8() % 6 : 3;
      face.mIndices = face.mNumIndices > 0 ? new unsigned[face.mNumIndices] : nullptr;
      // Mostly within the vertices, at times beyond them.
      for (unsigned i = 0; i < face.mNumIndices; ++i)
        face.mIndices[i] = (in.U8() & 15) == 0 ? in.U32() : in.U16() % (mesh->mNumVertices + 1);
    }
  }
  mesh->mNumBones = in.U8() % 3;
  if (mesh->mNumBones > 0) {
    mesh->mBones = new aiBone*[mesh->mNumBones];
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
      auto* bone = new aiBone;
      bone->mName = aiString(in.Name(nodes));
      bone->mOffsetMatrix = Matrix(in);
      bone->mNumWeights = in.U8() % 8;
      bone->mWeights = bone->mNumWeights > 0 ? new aiVertexWeight[bone->mNumWeights] : nullptr;
      for (unsigned w = 0; w < bone->mNumWeights; ++w)
        bone->mWeights[w] = aiVertexWeight((in.U8() & 15) == 0 ? in.U32() : in.U16() % (mesh->mNumVertices + 1),
                                           in.Value());
      mesh->mBones[b] = bone;
    }
  }
  return mesh;
}

aiMaterial* Material(TInputBytes& in, unsigned textures) {
  auto* material = new aiMaterial;
  const aiString name("m" + std::to_string(in.U8()));
  material->AddProperty(&name, AI_MATKEY_NAME);
  const aiColor4D diffuse(in.Value(), in.Value(), in.Value(), in.Value());
  material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
  const float opacity = in.Value();
  material->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
  if (in.U8() & 1) {
    // An embedded texture by its number, or a file that is not there.
    const aiString path((in.U8() & 3) != 0 ? "*" + std::to_string(in.U8() % (textures + 2)) : "missing.png");
    material->AddProperty(&path, AI_MATKEY_TEXTURE(aiTextureType_DIFFUSE, 0));
  }
  return material;
}

aiTexture* Texture(TInputBytes& in) {
  auto* texture = new aiTexture;
  if (in.U8() & 1) {
    // Texels of any size up to 64 a side.
    texture->mWidth = in.U8() % 65;
    texture->mHeight = 1 + in.U8() % 64;
    const size_t count = static_cast<size_t>(texture->mWidth) * texture->mHeight;
    texture->pcData = new aiTexel[count > 0 ? count : 1];
    for (size_t i = 0; i < count; ++i) texture->pcData[i] = aiTexel{in.U8(), in.U8(), in.U8(), in.U8()};
  } else {
    // A compressed picture: the next bytes as they are.
    const size_t size = std::min<size_t>(in.U16(), in.Left());
    texture->mWidth = static_cast<unsigned>(size);
    texture->mHeight = 0;
    texture->pcData = new aiTexel[size / sizeof(aiTexel) + 1];
    std::memcpy(texture->pcData, in.Take(size), size);
    std::strcpy(texture->achFormatHint, (in.U8() & 1) ? "png" : "jpg");
  }
  return texture;
}

aiAnimation* Animation(TInputBytes& in, unsigned nodes) {
  auto* animation = new aiAnimation;
  animation->mDuration = in.Value();
  animation->mTicksPerSecond = in.Value();
  animation->mNumChannels = in.U8() % 4;
  if (animation->mNumChannels == 0) return animation;
  animation->mChannels = new aiNodeAnim*[animation->mNumChannels];
  for (unsigned c = 0; c < animation->mNumChannels; ++c) {
    auto* channel = new aiNodeAnim;
    channel->mNodeName = aiString(in.Name(nodes));
    channel->mPreState = static_cast<aiAnimBehaviour>(in.U8() % 4);
    channel->mPostState = static_cast<aiAnimBehaviour>(in.U8() % 4);
    channel->mNumPositionKeys = in.U8() % 6;
    channel->mNumRotationKeys = in.U8() % 6;
    channel->mNumScalingKeys = in.U8() % 6;
    if (channel->mNumPositionKeys > 0) channel->mPositionKeys = new aiVectorKey[channel->mNumPositionKeys];
    if (channel->mNumRotationKeys > 0) channel->mRotationKeys = new aiQuatKey[channel->mNumRotationKeys];
    if (channel->mNumScalingKeys > 0) channel->mScalingKeys = new aiVectorKey[channel->mNumScalingKeys];
    for (unsigned k = 0; k < channel->mNumPositionKeys; ++k)
      channel->mPositionKeys[k] = aiVectorKey(in.Value(), aiVector3D(in.Value(), in.Value(), in.Value()));
    for (unsigned k = 0; k < channel->mNumRotationKeys; ++k)
      channel->mRotationKeys[k] = aiQuatKey(in.Value(), aiQuaternion(in.Value(), in.Value(), in.Value(), in.Value()));
    for (unsigned k = 0; k < channel->mNumScalingKeys; ++k)
      channel->mScalingKeys[k] = aiVectorKey(in.Value(), aiVector3D(in.Value(), in.Value(), in.Value()));
    animation->mChannels[c] = channel;
  }
  return animation;
}

// The scene, owning everything but its nodes, which may form any graph and
// are owned (and freed) apart from it.
struct TBuiltScene {
  aiScene Scene;
  std::vector<std::unique_ptr<aiNode>> Nodes;
  ~TBuiltScene() {
    for (auto& node : Nodes) {
      delete[] node->mChildren;
      node->mChildren = nullptr;
      node->mNumChildren = 0;
    }
    Scene.mRootNode = nullptr;
  }
};

void Build(TInputBytes& in, TBuiltScene& built) {
  aiScene& scene = built.Scene;
  const unsigned nodes = 1 + in.U8() % 16;
  const unsigned materials = in.U8() % 4, textures = in.U8() % 3;
  scene.mNumMeshes = in.U8() % 5;
  if (scene.mNumMeshes > 0) {
    scene.mMeshes = new aiMesh*[scene.mNumMeshes];
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) scene.mMeshes[i] = Mesh(in, nodes, materials);
  }
  scene.mNumMaterials = materials;
  if (materials > 0) {
    scene.mMaterials = new aiMaterial*[materials];
    for (unsigned i = 0; i < materials; ++i) scene.mMaterials[i] = Material(in, textures);
  }
  scene.mNumTextures = textures;
  if (textures > 0) {
    scene.mTextures = new aiTexture*[textures];
    for (unsigned i = 0; i < textures; ++i) scene.mTextures[i] = Texture(in);
  }
  for (unsigned i = 0; i < nodes; ++i) {
    built.Nodes.push_back(std::make_unique<aiNode>("n" + std::to_string(i)));
    aiNode& node = *built.Nodes.back();
    node.mTransformation = Matrix(in);
    node.mNumMeshes = in.U8() % 3;
    if (node.mNumMeshes > 0) {
      node.mMeshes = new unsigned[node.mNumMeshes];
      for (unsigned m = 0; m < node.mNumMeshes; ++m) node.mMeshes[m] = in.U8() % (scene.mNumMeshes + 2);
    }
  }
  // Children of any node, the node itself or its ancestors included: trees
  // mostly, shared children and loops at times; parent links as the bytes
  // say, mostly the tree's.
  for (unsigned i = 0; i < nodes; ++i) {
    aiNode& node = *built.Nodes[i];
    node.mNumChildren = in.U8() % 4;
    if (node.mNumChildren == 0) continue;
    node.mChildren = new aiNode*[node.mNumChildren];
    for (unsigned c = 0; c < node.mNumChildren; ++c) {
      const unsigned child = (in.U8() & 7) == 0 ? in.U8() % nodes : (i + 1 + in.U8() % nodes) % nodes;
      node.mChildren[c] = built.Nodes[child].get();
      if ((in.U8() & 7) != 0 || built.Nodes[child]->mParent == nullptr) built.Nodes[child]->mParent = &node;
    }
  }
  built.Nodes[0]->mParent = (in.U8() & 15) == 0 ? built.Nodes[in.U8() % nodes].get() : nullptr;
  scene.mRootNode = built.Nodes[0].get();
  scene.mNumCameras = in.U8() % 2;
  if (scene.mNumCameras > 0) {
    scene.mCameras = new aiCamera*[scene.mNumCameras];
    for (unsigned i = 0; i < scene.mNumCameras; ++i) {
      auto* camera = new aiCamera;
      camera->mName = aiString(in.Name(nodes));
      camera->mPosition = in.Vector();
      camera->mLookAt = in.Vector();
      camera->mUp = in.Vector();
      camera->mHorizontalFOV = in.Value();
      camera->mAspect = in.Value();
      camera->mClipPlaneNear = in.Value();
      camera->mClipPlaneFar = in.Value();
      scene.mCameras[i] = camera;
    }
  }
  scene.mNumLights = in.U8() % 3;
  if (scene.mNumLights > 0) {
    scene.mLights = new aiLight*[scene.mNumLights];
    for (unsigned i = 0; i < scene.mNumLights; ++i) {
      auto* light = new aiLight;
      light->mName = aiString(in.Name(nodes));
      light->mType = static_cast<aiLightSourceType>(in.U8() % 6);
      light->mPosition = in.Vector();
      light->mDirection = in.Vector();
      light->mColorDiffuse = aiColor3D(in.Value(), in.Value(), in.Value());
      light->mAngleInnerCone = in.Value();
      light->mAngleOuterCone = in.Value();
      light->mAttenuationConstant = in.Value();
      scene.mLights[i] = light;
    }
  }
  scene.mNumAnimations = in.U8() % 2;
  if (scene.mNumAnimations > 0) {
    scene.mAnimations = new aiAnimation*[scene.mNumAnimations];
    for (unsigned i = 0; i < scene.mNumAnimations; ++i) scene.mAnimations[i] = Animation(in, nodes);
  }
}

}  // namespace

bool FuzzConvertScene(const uint8_t* data, size_t size, TImportResult& result, std::string& error) {
  TInputBytes in(data, size);
  TBuiltScene built;
  Build(in, built);
  TImportOptions options;
  options.MaxTexture = 64;
  options.Fps = 1 + in.U8() % 30;
  options.LeafTriangles = 1 + in.U16() % 2048;
  // Tracks of a few frames mostly, the whole 5,000 at times: the frames
  // cost far more than the bytes that ask for them, and a cut comes at any
  // length.
  const uint8_t frames = in.U8();
  options.MaxFrames = frames == 255 ? 5000 : 2 + frames % 63;
  return ImportAssimpScene(built.Scene, options, result, error);
}

void FuzzConvertInput(const uint8_t* data, size_t size) {
  TImportResult result;
  std::string error;
  // The conversion reads no global state; the load below starts from the
  // start state, and the run ends there.
  if (!FuzzConvertScene(data, size, result, error)) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return;
  }
  TTextureFileSet textures;
  for (const TImportedFile& texture : result.Textures) textures["convert/" + texture.Name] = texture.Bytes;
  FuzzLoadScene(result.Scene, &textures, "convert/scene.zqs");
  UseTextureFiles(nullptr);
  // Back to the start state, so that the run frees what it allocated:
  // libFuzzer runs an input a second time, to look for a leak, whenever it
  // ends with more allocations than frees, as it does when the loaded scene
  // stays until the next input's reset.
  FuzzStartState();
}
