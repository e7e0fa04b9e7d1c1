#include "DemoScene.h"

#include "DemoWalk.h"

#include "Core/ZQFiles/ZQSWriter.h"
#include "MeshBuilder.h"
#include "DemoTextures.h"
#include "OctreeBuilder.h"
#include "ViewerFrame.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <system_error>

// Coordinates: metres, +X east (right when looking north), +Y up, +Z north;
// left-handed, as the viewer's cameras expect (they look along +Z with +Y
// up). The building:
//   lobby     x -6..6,   z 0..10,    y 0..6, with a gallery at y 3 over z 7..10
//   office    x -3..3,   z 10..13,   behind the lobby's north door
//   corridor  x -18..-6, z 3.5..5.5, off the lobby's west wall
//   room A    x -13..-7, z 5.5..11.5 (north of the corridor)
//   room B    x -17..-11, z -2.5..3.5 (south of the corridor)
// Ground rooms are 2.8 high. The viewer draws static geometry only up to 10
// units ahead of the camera, so no view of the tour is deeper than that.

namespace Demo {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kCell = 0.3f;  // wall and floor tessellation, metres
constexpr float kRoomHeight = 2.8f;
constexpr float kLobbyHeight = 6.0f;
constexpr float kEyeHeight = 1.7f;
constexpr int kSceneVersion = 5000;
constexpr int kMaxOctreeVertices = 65536;  // the viewer indexes them with 16 bits

// ---- Materials -------------------------------------------------------------------

// Scene-side names of the texture files. The bricks are named as a Windows
// editor would have written them: a backslash and other letter case than
// the file on disk (textures/bricks.jpg).
const char* const kBricksName = "Textures\\Bricks.JPG";
const char* const kTilesName = "textures/tiles.bmp";
const char* const kPlanksName = "textures/planks.jpg";
const char* const kMetalName = "textures/metal.jpg";
const char* const kPlasterName = "textures/plaster.jpg";
const char* const kWallpaperName = "textures/wallpaper.jpg";
const char* const kGallerySignName = "textures/gallery.jpg";
const char* const kWelcomeName = "textures/welcome.jpg";

struct TColors {
  float Values[17] = {};
};

// Colours for a textured surface: the texture modulates the lit colour, so
// tint stays near white. Every light of the viewer has white ambient, so the
// ambient term is what a light's cone adds everywhere inside it; emission
// keeps unlit rooms dim instead of black.
TColors Colors(float r, float g, float b, float ambient, float diffuse, float emission, float specular = 0,
               float shininess = 0) {
  TColors c;
  const float tint[3] = {r, g, b};
  for (int k = 0; k < 3; ++k) {
    c.Values[k] = tint[k] * diffuse;
    c.Values[4 + k] = tint[k] * ambient;
    c.Values[8 + k] = specular;
    c.Values[12 + k] = tint[k] * emission;
  }
  c.Values[3] = c.Values[7] = c.Values[11] = c.Values[15] = 1.0f;
  c.Values[16] = shininess;
  return c;
}

struct TOctreeMaterialSpec {
  const char* Id;
  const char* Texture;
  TColors Colours;
};

const std::vector<TOctreeMaterialSpec>& OctreeMaterials() {
  static const std::vector<TOctreeMaterialSpec> materials = {
      {"Bricks", kBricksName, Colors(1, 1, 1, 0.45f, 0.35f, 0.11f)},
      {"Tiles", kTilesName, Colors(1, 1, 1, 0.45f, 0.35f, 0.11f, 0.2f, 30)},
      {"Planks", kPlanksName, Colors(1, 1, 1, 0.45f, 0.35f, 0.11f)},
      {"Metal", kMetalName, Colors(0.9f, 0.95f, 1, 0.45f, 0.35f, 0.11f, 0.4f, 40)},
      {"Plaster", kPlasterName, Colors(1, 1, 1, 0.45f, 0.35f, 0.12f)},
      {"Wallpaper", kWallpaperName, Colors(1, 1, 1, 0.45f, 0.35f, 0.11f)},
      {"GallerySign", kGallerySignName, Colors(1, 1, 1, 0.5f, 0.3f, 0.3f)},
  };
  return materials;
}

struct TObjectMaterialSpec {
  const char* Id;
  const char* Texture;  // null: untextured
  TColors Colours;
};

const TObjectMaterialSpec kDoorWood{"DoorWood", kPlanksName, Colors(0.85f, 0.7f, 0.55f, 0.5f, 0.4f, 0.08f)};
const TObjectMaterialSpec kCabinMetal{"CabinMetal", kMetalName, Colors(0.95f, 0.9f, 0.75f, 0.42f, 0.35f, 0.1f, 0.3f, 50)};
const TObjectMaterialSpec kBannerCloth{"BannerCloth", kWelcomeName, Colors(1, 1, 1, 0.55f, 0.3f, 0.3f)};
const TObjectMaterialSpec kFanBlue{"FanBlue", kMetalName, Colors(0.55f, 0.75f, 1, 0.5f, 0.4f, 0.15f, 0.5f, 50)};
const TObjectMaterialSpec kCrate{"Crate", kPlanksName, Colors(1, 0.85f, 0.6f, 0.5f, 0.4f, 0.1f)};
const TObjectMaterialSpec kButtonRed{"ButtonRed", nullptr, Colors(1, 0.1f, 0.08f, 0.6f, 0.5f, 0.55f)};

// ---- Textures ----------------------------------------------------------------------

struct TTextureFile {
  std::string DiskName;  // under DIR/nadro/
  std::function<TImage()> Make;
  bool Bmp = false;
};

std::vector<TTextureFile> TextureFiles() {
  static const float plasterTint[3] = {0.93f, 0.9f, 0.84f};
  static const float paperBase[3] = {0.62f, 0.7f, 0.56f};
  static const float paperStripe[3] = {0.78f, 0.8f, 0.66f};
  static const float galleryPlate[3] = {0.12f, 0.2f, 0.42f};
  static const float galleryInk[3] = {0.98f, 0.9f, 0.55f};
  static const float welcomePlate[3] = {0.62f, 0.08f, 0.1f};
  static const float welcomeInk[3] = {1.0f, 0.95f, 0.82f};
  return {
      {"textures/bricks.jpg", [] { return MakeBricks(256); }},
      {"textures/tiles.bmp", [] { return MakeTiles(128); }, true},
      {"textures/planks.jpg", [] { return MakePlanks(256); }},
      {"textures/metal.jpg", [] { return MakeMetal(256); }},
      {"textures/plaster.jpg", [] { return MakePlaster(128, plasterTint[0], plasterTint[1], plasterTint[2]); }},
      {"textures/wallpaper.jpg", [] { return MakeWallpaper(256, paperBase, paperStripe); }},
      {"textures/gallery.jpg", [] { return MakeSign("GALLERY", 512, 128, galleryPlate, galleryInk); }},
      {"textures/welcome.jpg", [] { return MakeSign("WELCOME", 512, 256, welcomePlate, welcomeInk); }},
  };
}

// ---- Static geometry -----------------------------------------------------------------

const TVector3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// A vertical wall from (x0, z0) to (x1, z1) along one axis, y0 to y1, with
// holes given along the wall (metres from its start) and up from y0. The
// texture follows world coordinates so that walls meet without a jump.
void Wall(TMeshBuilder& b, float x0, float z0, float x1, float z1, float y0, float y1, const std::string& material,
          const std::vector<TPanelHole>& holes = {}, float texSize = 2.0f) {
  const bool alongX = z0 == z1;
  const TVector3 dir = alongX ? TVector3{x1 > x0 ? 1.0f : -1.0f, 0, 0} : TVector3{0, 0, z1 > z0 ? 1.0f : -1.0f};
  const float length = alongX ? std::fabs(x1 - x0) : std::fabs(z1 - z0);
  TPanelTexture texture;
  texture.Size = texSize;
  texture.OffsetU = alongX ? x0 * dir.x : z0 * dir.z;
  texture.OffsetV = y0;
  b.AddPanel({x0, y0, z0}, dir, length, kY, y1 - y0, material, kCell, texture, holes);
}

// A horizontal surface over x0..x1, z0..z1 at height y.
void Level(TMeshBuilder& b, float x0, float z0, float x1, float z1, float y, const std::string& material,
           float texSize = 2.0f) {
  TPanelTexture texture;
  texture.Size = texSize;
  texture.OffsetU = x0;
  texture.OffsetV = z0;
  b.AddPanel({x0, y, z0}, kX, x1 - x0, kZ, z1 - z0, material, kCell, texture);
}

// Jambs and lintel around a door opening in a wall along X (alongX) or Z;
// from/to are the opening's ends along the wall, at the wall's coordinate.
void DoorFrame(TMeshBuilder& b, bool alongX, float wall, float from, float to, float height) {
  const float w = 0.08f, d = 0.07f;
  auto box = [&](float a0, float a1, float y0, float y1) {
    if (alongX)
      b.AddBox({a0, y0, wall - d}, {a1, y1, wall + d}, "Planks", kCell, 1.0f);
    else
      b.AddBox({wall - d, y0, a0}, {wall + d, y1, a1}, "Planks", kCell, 1.0f);
  };
  box(from - w, from, 0, height + w);
  box(to, to + w, 0, height + w);
  box(from - w, to + w, height, height + w);
}

void Railing(TMeshBuilder& b, float x0, float x1, float z, float floorY) {
  const float t = 0.03f;
  for (float x = x0 + 0.1f; x <= x1 - 0.05f; x += 0.9f)
    b.AddBox({x - t, floorY, z - t}, {x + t, floorY + 1.0f, z + t}, "Metal", kCell, 0.5f);
  b.AddBox({x0, floorY + 0.96f, z - 0.04f}, {x1, floorY + 1.04f, z + 0.04f}, "Metal", kCell, 0.5f);
  b.AddBox({x0, floorY + 0.48f, z - t}, {x1, floorY + 0.53f, z + t}, "Metal", kCell, 0.5f);
}

void BuildLobby(TMeshBuilder& b) {
  const float h = kLobbyHeight;
  Wall(b, -6, 0, 6, 0, 0, h, "Bricks");
  // North wall with the office door, centred on x = 0.
  Wall(b, -6, 10, 6, 10, 0, h, "Bricks", {{5.4f, 0, 6.6f, 2.2f}});
  DoorFrame(b, true, 10, -0.6f, 0.6f, 2.2f);
  // West wall with the corridor's mouth.
  Wall(b, -6, 0, -6, 10, 0, h, "Bricks", {{3.5f, 0, 5.5f, 2.6f}});
  DoorFrame(b, false, -6, 3.5f, 5.5f, 2.6f);
  Wall(b, 6, 0, 6, 10, 0, h, "Bricks");
  Level(b, -6, 0, 6, 10, 0, "Tiles", 2.0f);
  Level(b, -6, 0, 6, 10, h, "Plaster", 3.0f);

  // The gallery: a slab at the back of the hall, floor at kGalleryHeight.
  const float top = kGalleryHeight, bottom = kGalleryHeight - 0.2f;
  Level(b, -6, 7, 6, 10, top, "Planks");
  Level(b, -6, 7, 6, 10, bottom, "Plaster", 3.0f);
  b.AddPanel({-6, bottom, 7}, kX, 12, kY, top - bottom, "Metal", kCell);
  // The railing leaves a gap where the elevator cabin stops.
  Railing(b, -6, 1.7f, 7.05f, top);
  Railing(b, 3.7f, 6, 7.05f, top);
  // Guide rails of the elevator, floor to ceiling on both sides of the cabin.
  b.AddBox({1.64f, 0, 5.85f}, {1.74f, h, 5.95f}, "Metal", kCell, 0.5f);
  b.AddBox({3.66f, 0, 5.85f}, {3.76f, h, 5.95f}, "Metal", kCell, 0.5f);
  // The gallery's sign on the upper north wall.
  b.AddQuad({-1.5f, 4.2f, 9.97f}, {3.0f, 0, 0}, {0, 0.75f, 0}, "GallerySign", 0, 1, 1, 0);
  // A reception desk by the west wall.
  b.AddBox({-5.2f, 0, 1.6f}, {-3.4f, 1.0f, 2.4f}, "Planks", kCell, 1.0f);
}

void BuildOffice(TMeshBuilder& b) {
  Wall(b, -3, 10, -3, 13, 0, kRoomHeight, "Wallpaper");
  Wall(b, 3, 10, 3, 13, 0, kRoomHeight, "Wallpaper");
  Wall(b, -3, 13, 3, 13, 0, kRoomHeight, "Wallpaper");
  Level(b, -3, 10, 3, 13, 0, "Planks");
  Level(b, -3, 10, 3, 13, kRoomHeight, "Plaster", 3.0f);
  b.AddBox({-1.2f, 0, 11.8f}, {1.2f, 0.75f, 12.6f}, "Planks", kCell, 1.0f);  // desk
  b.AddBox({1.8f, 0, 12.4f}, {2.8f, 1.9f, 12.95f}, "Metal", kCell, 1.0f);    // cabinet
}

void BuildCorridorAndRooms(TMeshBuilder& b) {
  const float h = kRoomHeight;
  // Corridor: north wall with room A's door (x -10.6..-9.4), south wall with
  // room B's door (x -14.6..-13.4); both measured from the west end, x = -18.
  Wall(b, -18, 5.5f, -6, 5.5f, 0, h, "Bricks", {{7.4f, 0, 8.6f, 2.2f}});
  DoorFrame(b, true, 5.5f, -10.6f, -9.4f, 2.2f);
  Wall(b, -18, 3.5f, -6, 3.5f, 0, h, "Bricks", {{3.4f, 0, 4.6f, 2.2f}});
  DoorFrame(b, true, 3.5f, -14.6f, -13.4f, 2.2f);
  Wall(b, -18, 3.5f, -18, 5.5f, 0, h, "Bricks");
  Level(b, -18, 3.5f, -6, 5.5f, 0, "Planks");
  Level(b, -18, 3.5f, -6, 5.5f, h, "Plaster", 3.0f);

  // Room A, north of the corridor.
  Wall(b, -13, 5.5f, -13, 11.5f, 0, h, "Wallpaper");
  Wall(b, -7, 5.5f, -7, 11.5f, 0, h, "Wallpaper");
  Wall(b, -13, 11.5f, -7, 11.5f, 0, h, "Wallpaper");
  Level(b, -13, 5.5f, -7, 11.5f, 0, "Planks");
  Level(b, -13, 5.5f, -7, 11.5f, h, "Plaster", 3.0f);
  // Rails for the shuttle cart.
  b.AddBox({-12.6f, 0, 8.2f}, {-7.4f, 0.03f, 8.26f}, "Metal", kCell, 0.5f);
  b.AddBox({-12.6f, 0, 8.74f}, {-7.4f, 0.03f, 8.8f}, "Metal", kCell, 0.5f);

  // Room B, south of the corridor, with a conveyor belt along z.
  Wall(b, -17, -2.5f, -17, 3.5f, 0, h, "Wallpaper");
  Wall(b, -11, -2.5f, -11, 3.5f, 0, h, "Wallpaper");
  Wall(b, -17, -2.5f, -11, -2.5f, 0, h, "Wallpaper");
  Level(b, -17, -2.5f, -11, 3.5f, 0, "Tiles", 2.0f);
  Level(b, -17, -2.5f, -11, 3.5f, h, "Plaster", 3.0f);
  b.AddBox({-14.45f, 0, -2.3f}, {-13.55f, 0.4f, 2.7f}, "Metal", kCell, 1.0f);
}

// ---- Objects -------------------------------------------------------------------------

// An object matrix whose Z axis looks along forward with Y as near up as
// forward allows, placed at position: cameras look along their Z axis and
// lights shine along it.
TMatrix LookMatrix(const TVector3& position, const TVector3& forward) {
  return LookAlong(position, forward, kY);
}

// The number a loaded ID has on file: one less (top-level and child objects
// of this scene are all read with the ID offset 1, and no number collides).
std::string FileId(const char* loadedId) { return std::to_string(std::stoll(loadedId) - 1); }

TZQSEvent Event(const char* label, const char* trigger, const char* owner, const char* job, const char* target) {
  return {label, trigger, FileId(owner), job, FileId(target)};
}

TZQSAnimKey Key(int frame, const TMatrix& delta = IdentityMatrix()) {
  TZQSAnimKey key;
  key.Frame = frame;
  key.Delta = delta;
  return key;
}

TMatrix TranslationDelta(float x, float y, float z) {
  TMatrix m = IdentityMatrix();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

TMatrix TurnDelta(const TVector3& axis, float angle) {
  TMatrix m = MatrixRotationAxis(axis, angle);
  m[3] = m[7] = m[11] = 0;  // no scale in this segment
  return m;
}

TMatrix ScaleDelta(float sx, float sy, float sz) {
  TMatrix m = IdentityMatrix();
  m[3] = sx, m[7] = sy, m[11] = sz;
  return m;
}

class TObjectWriter {
 public:
  explicit TObjectWriter(TZQSWriter& writer) : W(writer) {}

  void Begin(const char* loadedId, int32_t type, const std::string& name, const TMatrix& matrix) {
    W.BeginObject();
    Header(loadedId, type, name, matrix);
  }
  void BeginChild(const char* loadedId, const char* parentLoadedId, int32_t type, const std::string& name,
                  const TMatrix& matrix) {
    W.BeginChild();
    Header(loadedId, type, name, matrix);
    W.Parent(FileId(parentLoadedId));
  }
  void End() { W.EndObject(); }
  void EndChild() { W.EndChild(); }

  // Materials and textures first, so that the geometry's lists find them.
  void Geometry(const TMeshBuilder& mesh, const std::vector<const TObjectMaterialSpec*>& materials,
                const std::vector<uint8_t>& embeddedTexture = {}) {
    for (const TObjectMaterialSpec* wanted : materials) {
      TZQSMaterial material;
      material.Id = wanted->Id;
      material.TextureFile = wanted->Texture != nullptr ? wanted->Texture : "";
      std::copy(std::begin(wanted->Colours.Values), std::end(wanted->Colours.Values), material.Colors);
      W.Material(material);
      if (wanted->Texture != nullptr) W.Texture(wanted->Texture, embeddedTexture);
    }
    W.Vertices(mesh.Vertices);
    for (const auto& [material, indices] : mesh.IndexLists()) W.IndexList(material, indices);
  }
  void Animation(int numFrames, int animWS, int repeating, const std::vector<TZQSAnimKey>& keys) {
    W.AnimSettings(numFrames, 0, animWS, repeating);
    for (const TZQSAnimKey& key : keys) W.AnimKey(key);
  }
  void Events(const std::vector<TZQSEvent>& events) {
    for (const TZQSEvent& event : events) W.ObjectEvent(event);
  }
  TZQSWriter& Raw() { return W; }
  int Objects() const { return Blocks; }

 private:
  void Header(const char* loadedId, int32_t type, const std::string& name, const TMatrix& matrix) {
    W.ObjectId(FileId(loadedId));
    W.ObjectType(type);
    W.FileName(name);
    W.ObjectMatrix(matrix);
    ++Blocks;
  }
  TZQSWriter& W;
  int Blocks = 0;
};

void WriteCamera(TObjectWriter& out, const char* id, const std::string& name, const TVector3& at,
                 const TVector3& forward) {
  out.Begin(id, 2, name, LookMatrix(at, forward));
  out.Raw().ProjMatrix(CameraProjection());
  out.End();
}

void WriteLight(TObjectWriter& out, const char* loadedId, const std::string& name, const TVector3& at,
                const TVector3& towards) {
  out.Begin(loadedId, 3, name, LookMatrix(at, towards));
  out.Raw().LightValues(1.0f, 0.35f, 0.7f);
  out.End();
}

TMeshBuilder DoorLeaf() {
  TMeshBuilder leaf;
  // Hinge on the local origin, the leaf along +X.
  leaf.AddBox({0, 0, -0.03f}, {1.2f, 2.18f, 0.03f}, "DoorWood", kCell, 1.2f);
  leaf.AddBox({1.0f, 0.98f, -0.09f}, {1.1f, 1.04f, 0.09f}, "CabinMetal", 1.0f);
  return leaf;
}

// A door that opens when clicked and closes on the next click: its click
// reverses its animation (forward from the closed end, back from the open
// end). angle turns the leaf about its hinge, negative into +Z.
void WriteDoor(TObjectWriter& out, const char* id, const std::string& name, const TVector3& hinge, float angle) {
  out.Begin(id, 1, name, TranslationMatrix(hinge.x, hinge.y, hinge.z));
  out.Geometry(DoorLeaf(), {&kDoorWood, &kCabinMetal});
  out.Animation(30, 0, 0, {Key(0), Key(30, TurnDelta(kY, angle))});
  out.Events({Event("Open or close", "EEXECUTE_LEFTCLICK", id, "EJOB_PLAYANIMREVERSED", id)});
  out.End();
}

TMeshBuilder Cabin() {
  TMeshBuilder cabin;
  const std::string m = "CabinMetal";
  // Floor and roof; the roof at 2.6 keeps the rider's eye (1.7) inside the
  // cabin's box.
  cabin.AddBox({-0.9f, -0.1f, -0.9f}, {0.9f, 0.02f, 0.9f}, m, kCell, 1.0f);
  cabin.AddBox({-0.9f, 2.5f, -0.9f}, {0.9f, 2.6f, 0.9f}, m, kCell, 1.0f);
  // Side walls.
  cabin.AddBox({-0.9f, 0, -0.9f}, {-0.86f, 2.5f, 0.9f}, m, kCell, 1.0f);
  cabin.AddBox({0.86f, 0, -0.9f}, {0.9f, 2.5f, 0.9f}, m, kCell, 1.0f);
  // The front (towards the gallery): corner posts and a lintel, a frame
  // that stays put in the rider's view, open below the lintel so that a
  // walking rider steps out onto the gallery at the top.
  cabin.AddBox({-0.86f, 0, 0.84f}, {-0.74f, 2.5f, 0.9f}, m, kCell, 1.0f);
  cabin.AddBox({0.74f, 0, 0.84f}, {0.86f, 2.5f, 0.9f}, m, kCell, 1.0f);
  cabin.AddBox({-0.74f, 2.15f, 0.84f}, {0.74f, 2.5f, 0.9f}, m, kCell, 1.0f);
  return cabin;
}

TMeshBuilder Banner() {
  TMeshBuilder banner;
  // Hung from its roller at the local origin, the cloth down to -1.6.
  banner.AddQuad({-1, -1.6f, 0}, {2, 0, 0}, {0, 1.6f, 0}, "BannerCloth", 0, 1, 1, 0);
  banner.AddBox({-1.06f, -0.04f, -0.04f}, {1.06f, 0.04f, 0.04f}, "CabinMetal", 1.0f);
  banner.AddBox({-1.02f, -1.63f, -0.02f}, {1.02f, -1.57f, 0.02f}, "CabinMetal", 1.0f);
  return banner;
}

TMeshBuilder Fan() {
  TMeshBuilder fan;
  fan.AddBox({-0.12f, -0.12f, -0.08f}, {0.12f, 0.12f, 0}, "FanBlue", 1.0f);
  fan.AddBox({0.12f, -0.07f, -0.05f}, {0.8f, 0.07f, -0.02f}, "FanBlue", kCell);
  fan.AddBox({-0.8f, -0.07f, -0.05f}, {-0.12f, 0.07f, -0.02f}, "FanBlue", kCell);
  fan.AddBox({-0.07f, 0.12f, -0.05f}, {0.07f, 0.8f, -0.02f}, "FanBlue", kCell);
  fan.AddBox({-0.07f, -0.8f, -0.05f}, {0.07f, -0.12f, -0.02f}, "FanBlue", kCell);
  return fan;
}

TMeshBuilder Cart() {
  TMeshBuilder cart;
  cart.AddBox({-0.45f, 0.12f, -0.32f}, {0.45f, 0.45f, 0.32f}, "CabinMetal", kCell, 1.0f);
  for (float x : {-0.33f, 0.27f})
    for (float z : {-0.3f, 0.24f}) cart.AddBox({x, 0, z}, {x + 0.06f, 0.12f, z + 0.06f}, "CabinMetal", 1.0f);
  return cart;
}

TMeshBuilder CrateBox(float half, float height) {
  TMeshBuilder crate;
  crate.AddBox({-half, 0, -half}, {half, height, half}, "Crate", kCell, 2 * half);
  return crate;
}

int WriteObjects(TZQSWriter& writer, const std::vector<uint8_t>& welcomeJpeg) {
  TObjectWriter out(writer);
  // Cameras: the start view faces the office door across the lobby, the
  // second stands in the elevator cabin, the third looks down the corridor.
  WriteCamera(out, kStartCamera, "Start camera", {0, kEyeHeight, 0.6f}, kZ);
  WriteCamera(out, kCabinCamera, "Elevator camera", {2.7f, kEyeHeight, 5.25f}, kZ);
  WriteCamera(out, kCorridorCamera, "Corridor camera", {-6.6f, kEyeHeight, 4.5f}, {-1, 0, 0});

  // Lights in reading order get the viewer's light numbers 0, 1, 2: the
  // first two have narrow cones at start, the third a half-space.
  WriteLight(out, "201", "Corridor spot", {-7.2f, 2.6f, 4.5f}, {-1, -0.45f, 0});
  // Aimed left of the door, so that the elevator cabin stays out of its cone
  // at every height and looks the same to its rider all the way up.
  WriteLight(out, "211", "Door spot", {-1.5f, 5.6f, 0.8f}, {-0.1f, -4.6f, 8.2f});
  WriteLight(out, "221", "Hall light", {-5.6f, 5.2f, 5.0f}, {1, -0.35f, 0});

  // The carrier: the elevator cabin. A click (or the viewer's H key) runs
  // it up to the gallery or back down; each arrival, and the viewer's
  // start-up, sends it the end trigger, which unrolls the banner.
  out.Begin(kCarrier, 1, "Elevator cabin", TranslationMatrix(2.7f, 0, 5.9f));
  out.Geometry(Cabin(), {&kCabinMetal});
  out.Animation(kCarrierFrames, 0, 0, {Key(0), Key(kCarrierFrames, TranslationDelta(0, kGalleryHeight, 0))});
  out.Events({Event("Ride", "EEXECUTE_LEFTCLICK", kCarrier, "EJOB_PLAYANIMREVERSED", kCarrier),
              Event("Unroll the banner", "EEXECUTE_ANIMEND", kCarrier, "EJOB_PLAYANIM", kBanner)});
  out.End();

  WriteDoor(out, kOfficeDoor, "Office door", {-0.6f, 0, 10}, -kPi / 2);
  WriteDoor(out, kRoomADoor, "Room A door", {-10.6f, 0, 5.5f}, -kPi / 2);
  WriteDoor(out, kRoomBDoor, "Room B door", {-14.6f, 0, 3.5f}, kPi / 2);

  // A bell push beside room A's door opens it (and leaves an open door open).
  {
    TMeshBuilder button;
    button.AddBox({-0.08f, -0.08f, -0.03f}, {0.08f, 0.08f, 0}, "ButtonRed", 1.0f);
    out.Begin(kDoorButton, 1, "Room A door button", TranslationMatrix(-11.2f, 1.2f, 5.47f));
    out.Geometry(button, {&kButtonRed});
    out.Events({Event("Open room A", "EEXECUTE_LEFTCLICK", kDoorButton, "EJOB_PLAYANIM", kRoomADoor)});
    out.End();
  }

  // The banner unrolls once (stop at the end) by scaling its Y axis from
  // 1/40 to 1, and its end starts the fan: an animation chain.
  {
    TMatrix rolled = TranslationMatrix(-2.3f, 2.75f, 6.9f);
    rolled[5] = 1.0f / 40.0f;
    out.Begin(kBanner, 1, "Welcome banner", rolled);
    out.Geometry(Banner(), {&kBannerCloth, &kCabinMetal}, welcomeJpeg);
    out.Animation(40, 0, 0, {Key(0), Key(40, ScaleDelta(1, 40, 1))});
    out.Events({Event("Start the fan", "EEXECUTE_ANIMEND", kBanner, "EJOB_PLAYANIM", kFan)});
    out.End();
  }

  // The fan turns a whole turn in four quarter segments and wraps.
  {
    out.Begin(kFan, 1, "Gallery fan", TranslationMatrix(-3.6f, 4.6f, 9.95f));
    out.Geometry(Fan(), {&kFanBlue});
    std::vector<TZQSAnimKey> keys{Key(0)};
    for (int quarter = 1; quarter <= 4; ++quarter) keys.push_back(Key(quarter * 12, TurnDelta(kZ, kPi / 2)));
    out.Animation(48, 0, 2, keys);
    out.End();
  }

  // The shuttle cart runs to and fro (ping-pong) from the start, carrying
  // its child, a crate, along.
  {
    out.Begin(kCart, 1, "Shuttle cart", TranslationMatrix(-12, 0, 8.5f));
    out.Geometry(Cart(), {&kCabinMetal});
    out.Animation(80, 1, 1, {Key(0), Key(80, TranslationDelta(4.4f, 0, 0))});
    out.BeginChild(kCartCrate, kCart, 1, "Crate on the cart", TranslationMatrix(-12, 0.45f, 8.5f));
    out.Geometry(CrateBox(0.28f, 0.56f), {&kCrate});
    out.EndChild();
    out.End();
  }

  // A crate rides the conveyor and is put back at the start (rewind).
  {
    out.Begin(kConveyorCrate, 1, "Conveyor crate", TranslationMatrix(-14, 0.4f, -1.8f));
    out.Geometry(CrateBox(0.3f, 0.6f), {&kCrate});
    out.Animation(70, 1, 3, {Key(0), Key(70, TranslationDelta(0, 0, 4.0f))});
    out.End();
  }
  return out.Objects();
}

}  // namespace

bool WriteDemoScene(const std::string& dir, TSceneSummary& summary, std::string& error) {
  namespace fs = std::filesystem;
  summary = {};
  const fs::path sceneDir = fs::path(dir) / "nadro";
  std::error_code ec;
  fs::create_directories(sceneDir / "textures", ec);
  if (ec) {
    error = "cannot create " + (sceneDir / "textures").string() + ": " + ec.message();
    return false;
  }

  // Textures.
  std::vector<uint8_t> welcomeJpeg;
  std::vector<std::string> textureFiles;
  for (const TTextureFile& file : TextureFiles()) {
    const TImage image = file.Make();
    const std::string path = (sceneDir / file.DiskName).string();
    const bool ok = file.Bmp ? WriteBmp(path, image, error) : WriteJpeg(path, image, 88, error);
    if (!ok) return false;
    if (file.DiskName == "textures/welcome.jpg") welcomeJpeg = EncodeJpeg(image, 88);
    textureFiles.push_back(path);
  }

  // Static geometry and its tree.
  TMeshBuilder building;
  for (const TOctreeMaterialSpec& wanted : OctreeMaterials()) building.MaterialIndex(wanted.Id);
  BuildLobby(building);
  BuildOffice(building);
  BuildCorridorAndRooms(building);
  if (building.Vertices.size() > static_cast<size_t>(kMaxOctreeVertices)) {
    error = "the building has " + std::to_string(building.Vertices.size()) + " vertices, more than 16-bit indices reach";
    return false;
  }
  TZQSOctree octree;
  for (const TOctreeMaterialSpec& wanted : OctreeMaterials()) {
    TZQSOctreeMaterial material;
    material.Id = wanted.Id;
    material.TextureFile = wanted.Texture;
    std::copy(std::begin(wanted.Colours.Values), std::end(wanted.Colours.Values), material.Colors);
    octree.Materials.push_back(material);
  }
  octree.Vertices = building.Vertices;
  TOctreeBuildOptions options;
  options.MaxTrianglesPerLeaf = 256;
  options.MaxDepth = 8;
  octree.Root = BuildOctree(building.Vertices, building.Triangles, building.Materials, options);
  const TOctreeStats stats = MeasureOctree(octree.Root);

  TZQSWriter writer;
  writer.Version(kSceneVersion);
  writer.StartCamera(kStartCamera);
  writer.Octree(octree);
  summary.Objects = WriteObjects(writer, welcomeJpeg);

  summary.ScenePath = (sceneDir / "nadro22h.zqs").string();
  if (!writer.Save(summary.ScenePath)) {
    error = "cannot write " + summary.ScenePath;
    return false;
  }
  const std::string walkPath = (sceneDir / "demo-walk.txt").string();
  if (!SaveWalk(walkPath.c_str(), DemoWalk(), error)) {
    error = walkPath + ": " + error;
    return false;
  }
  summary.Files.push_back(summary.ScenePath);
  summary.Files.insert(summary.Files.end(), textureFiles.begin(), textureFiles.end());
  summary.Files.push_back(walkPath);
  summary.OctreeVertices = static_cast<int>(building.Vertices.size());
  summary.OctreeTriangles = stats.Triangles;
  summary.OctreeNodes = stats.Nodes;
  summary.OctreeLeaves = stats.Leaves;
  summary.OctreeDepth = stats.Depth;
  summary.OctreeMaterials = static_cast<int>(octree.Materials.size());
  return true;
}

}  // namespace Demo
