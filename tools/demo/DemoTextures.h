// Procedural pictures for the bundled demo scene, written with the
// authoring room's JPEG and BMP writers.
//
// Every picture is a pure function of its arguments: the same call gives the
// same pixels on every machine (the noise is a hash, not a library random
// generator), so the generated scene is reproducible byte for byte, except
// for the sign's lettering, which comes from the platform's font.
#pragma once

#include "PictureFiles.h"

#include <cstdint>
#include <string>

// Value noise in [0, 1) from integer lattice hashes; seed separates pictures.
float LatticeNoise(int x, int y, uint32_t seed);
// Smooth noise at (x / cell, y / cell), repeating every periodX cells
// across and periodY cells down (0: no repeat), so pictures whose size is a
// whole number of periods repeat without seams.
float SmoothNoise(float x, float y, float cell, int periodX, int periodY, uint32_t seed);

// Wall bricks in running bond with mortar joints; tiles seamlessly.
TImage MakeBricks(int size);
// Floor planks of varying shade with grain and joints; tiles seamlessly.
TImage MakePlanks(int size);
// A chequer of glazed tiles with grout lines; size must be a multiple of 8.
TImage MakeTiles(int size);
// Brushed metal with a rivet row; tiles seamlessly.
TImage MakeMetal(int size);
// Lightly mottled plaster for ceilings and room walls.
TImage MakePlaster(int size, float r, float g, float b);
// Striped wallpaper; size must be a multiple of 8.
TImage MakeWallpaper(int size, const float base[3], const float stripe[3]);
// A sign: lettering centred on a coloured plate with a frame. When no font
// can be found the plate is drawn without lettering.
TImage MakeSign(const std::string& text, int width, int height, const float plate[3], const float ink[3]);
