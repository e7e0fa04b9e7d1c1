// What each fuzz target does with one input, shared by the targets and by
// the test that replays the kept corpora and the minimised findings
// (tests/Fuzz), so that a finding replays exactly as it was found.
//
// Every function that loads a scene starts from the global start state (a
// LoadScene with FromStartState), answers message boxes silently and reads
// nothing from the disk. Scenes load from the folder "fuzz/"; their textures
// come from FuzzTextureFiles.
#pragma once

#include "Core/TextureFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TImportResult;

// A scene file of these bytes.
void FuzzSceneInput(const uint8_t* data, size_t size);
// These bytes as the body of an octree section (materials, vertices, nodes
// and the closing marker), behind a version block and the BT_OCTREE ID, and
// then once more as the body of a BT_EXTRAOCTREE block.
void FuzzOctreeInput(const uint8_t* data, size_t size);
// The picture decoders on these bytes, with the limits of a load without a
// GL context but a picture budget of 4 MB, so that pictures within the
// limits still decode quickly under the sanitizers. Traps when a result
// breaks the decoder's contract.
void FuzzJpegInput(const uint8_t* data, size_t size);
void FuzzBmpInput(const uint8_t* data, size_t size);

// `zqs import` on these bytes through Assimp's memory reader: the first
// byte chooses the format the reader is told (kImportFormats), the rest is
// the model. A model that converts is then loaded as the viewer would load
// it, with the converted textures as its texture files.
void FuzzImportInput(const uint8_t* data, size_t size);
extern const char* const kImportFormats[14];
// Our conversion alone, at full speed: Assimp's scene structure (meshes of
// any counts, NaN and huge coordinates, indices out of range, node graphs
// deep, shared or looping, bones, animations with any keys, embedded
// textures of any size) built from these bytes, converted as `zqs import`
// converts a read model, and the result loaded as FuzzImportInput loads it.
void FuzzConvertInput(const uint8_t* data, size_t size);
// The conversion of FuzzConvertInput alone: what ImportAssimpScene gives
// for the scene structure these bytes build, with the target's options.
bool FuzzConvertScene(const uint8_t* data, size_t size, TImportResult& result, std::string& error);
// `zqs export` to glTF, GLB and OBJ, in memory, of the scene these bytes
// load as (as FuzzSceneInput loads it), baking at most 2,000 frames.
void FuzzExportInput(const uint8_t* data, size_t size);

// The texture files a fuzzed scene may name, held in memory: a good JPEG
// and BMP, a damaged JPEG and pictures that claim huge sides or lack their
// rows ("fuzz/t.jpg", "fuzz/huge.bmp", ...). Built once, on first use.
const TTextureFileSet& FuzzTextureFiles();
