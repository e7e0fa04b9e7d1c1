// The export model as Wavefront OBJ and MTL: the geometry of every mesh node
// placed in the world (OBJ has no hierarchy, cameras, lights or animation),
// one material per model material, textures beside the .obj.
#include "ExportModel.h"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace Export {
namespace {

// Names on one line, as OBJ and MTL statements need them.
std::string LineSafe(const std::string& name) {
  std::string out;
  for (const char c : name) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  return out.empty() ? std::string("unnamed") : out;
}

// The format must take exactly three doubles. Text past 159 characters would be cut off by
// snprintf rather than overrun the buffer.
void Append(std::string& out, const char* format, double a, double b, double c) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b, c);
  out += line;
}

// The result must match a newmtl name in Mtl, so both pass the name through LineSafe. An index
// outside the materials gives "default".
std::string MaterialName(const TModel& model, int material) {
  if (material < 0 || material >= static_cast<int>(model.Materials.size())) return "default";
  return LineSafe(model.Materials[static_cast<size_t>(material)].Name);
}

// A negative component reads the value itself, as for shininess; 0 or more reads that element of
// an array, which must be long enough. A missing key or a value that is not a number gives the
// fallback.
float ExtraFloat(const TJson& extras, const char* key, int component, float fallback) {
  if (!extras.contains("zqs")) return fallback;
  const TJson& zqs = extras["zqs"];
  if (!zqs.contains(key)) return fallback;
  const TJson& value = component < 0 ? zqs[key] : zqs[key][static_cast<size_t>(component)];
  return value.is_number() ? value.get<float>() : fallback;
}

std::string Mtl(const TModel& model) {
  std::string out = "# zqs export\n";
  for (const TModelMaterial& material : model.Materials) {
    out += "\nnewmtl " + LineSafe(material.Name) + "\n";
    Append(out, "Kd %.6g %.6g %.6g\n", material.BaseColour[0], material.BaseColour[1], material.BaseColour[2]);
    Append(out, "Ka %.6g %.6g %.6g\n", ExtraFloat(material.Extras, "ambient", 0, 0),
           ExtraFloat(material.Extras, "ambient", 1, 0), ExtraFloat(material.Extras, "ambient", 2, 0));
    Append(out, "Ks %.6g %.6g %.6g\n", ExtraFloat(material.Extras, "specular", 0, 0),
           ExtraFloat(material.Extras, "specular", 1, 0), ExtraFloat(material.Extras, "specular", 2, 0));
    Append(out, "Ke %.6g %.6g %.6g\n", material.Emissive[0], material.Emissive[1], material.Emissive[2]);
    char line[64];
    std::snprintf(line, sizeof line, "Ns %.6g\nd %.6g\nillum 2\n", ExtraFloat(material.Extras, "shininess", -1, 0),
                  material.BaseColour[3]);
    out += line;
    // A negative index means no texture. The name written is the one TextureFile gives the
    // picture's own file, so the two must stay equal.
    if (material.Texture >= 0) out += "map_Kd " + model.Textures[static_cast<size_t>(material.Texture)].FileName + "\n";
  }
  return out;
}

}  // namespace

bool WriteObj(std::shared_ptr<const TModel> keep, const std::string& mainName, std::vector<TOutputFile>& files,
              std::string& error) {
  const TModel& model = *keep;
  const size_t dot = mainName.rfind('.');
  // Only the last extension is replaced: "a.b.obj" gives "a.b.mtl", and a name without a dot just
  // gains ".mtl".
  const std::string mtlName = (dot == std::string::npos ? mainName : mainName.substr(0, dot)) + ".mtl";
  // The text goes out a mesh at a time; a scene's geometry as text is some
  // times its size in memory.
  const auto text = std::make_shared<TScratchText>();
  if (!text->Open(error)) return false;
  std::string obj = "# zqs export\nmtllib " + mtlName + "\n";
  uint64_t base = 1;  // OBJ numbers vertices from 1, over the whole file
  for (size_t n = 0; n < model.NodeCount(); ++n) {
    if (n < model.ObjectNodes.size() && model.ObjectNodes[n].Mesh < 0) continue;  // without making the node
    const TModelNode node = model.Node(n);
    if (node.Mesh < 0) continue;
    const TModelMesh& mesh = model.Meshes[static_cast<size_t>(node.Mesh)];
    const glm::dmat4 world = glm::make_mat4(node.World.data());
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling:
    // with a scale of (2, 1, 1), the normal (1, 1, 0) becomes (0.5, 1, 0) before it is normalised.
    const glm::dmat3 normalMatrix = glm::transpose(glm::inverse(glm::dmat3(world)));
    obj += "\no " + LineSafe(node.Name) + "\n";
    const size_t vertexCount = mesh.Positions.size() / 3;
    for (size_t v = 0; v < vertexCount; ++v) {
      const float* p = &mesh.Positions[v * 3];
      const glm::dvec4 placed = world * glm::dvec4(p[0], p[1], p[2], 1.0);
      Append(obj, "v %.7g %.7g %.7g\n", placed.x, placed.y, placed.z);
    }
    // OBJ's v runs up from the bottom of the picture.
    for (size_t v = 0; v < vertexCount; ++v) {
      char line[96];
      std::snprintf(line, sizeof line, "vt %.7g %.7g\n", mesh.TexCoords[v * 2], 1.0 - mesh.TexCoords[v * 2 + 1]);
      obj += line;
    }
    for (size_t v = 0; v < vertexCount; ++v) {
      const float* n = &mesh.Normals[v * 3];
      glm::dvec3 turned = normalMatrix * glm::dvec3(n[0], n[1], n[2]);
      const double length = glm::length(turned);
      // A zero normal or a world matrix without an inverse leaves no usable length; NaN fails the
      // first comparison and infinity the second, and the normal then points up along Y.
      turned = length > 1e-20 && std::isfinite(length) ? turned / length : glm::dvec3(0, 1, 0);
      Append(obj, "vn %.6g %.6g %.6g\n", turned.x, turned.y, turned.z);
    }
    for (const TModelPrimitive& primitive : mesh.Primitives) {
      obj += "usemtl " + MaterialName(model, primitive.Material) + "\n";
      // Written as t + 2 < size, the test holds for an empty list without unsigned wraparound and
      // drops an incomplete last triangle: 7 indices give 2 faces.
      for (size_t t = 0; t + 2 < primitive.Indices.size(); t += 3) {
        char line[128];
        // One number serves position, texture coordinate and normal, because each vertex wrote
        // exactly one v, vt and vn line. If the first mesh has 4 vertices, its indices 0 to 3
        // become 1 to 4 and the next mesh's index 0 becomes 5.
        const uint64_t a = base + primitive.Indices[t], b = base + primitive.Indices[t + 1],
                       c = base + primitive.Indices[t + 2];
        std::snprintf(line, sizeof line, "f %" PRIu64 "/%" PRIu64 "/%" PRIu64 " %" PRIu64 "/%" PRIu64 "/%" PRIu64
                      " %" PRIu64 "/%" PRIu64 "/%" PRIu64 "\n", a, a, a, b, b, b, c, c, c);
        obj += line;
      }
    }
    // Advanced only after the faces, which count from this mesh's own start. A mesh shared by two
    // nodes is written, and counted, once for each.
    base += vertexCount;
    text->Write(obj);
    obj.clear();
  }
  // Without any mesh node the header is still waiting here; otherwise obj is empty.
  text->Write(obj);
  // A failed Write is remembered and reported here, so the calls above need no check. The flush
  // must also come before Part, whose reads go to the file descriptor and bypass the stream's
  // buffer.
  if (!text->Finish(error)) return false;
  files.push_back(TOutputFile{mainName, {}, {TScratchText::Part(text)}});
  const std::string mtl = Mtl(model);
  files.push_back(TOutputFile{mtlName, std::vector<uint8_t>(mtl.begin(), mtl.end()), {}});
  // The part points into the model's own texture bytes, so each gets a copy of keep to hold the
  // model alive until the files are written.
  for (const TModelTexture& texture : model.Textures) files.push_back(TextureFile(keep, texture));
  return true;
}

}  // namespace Export
