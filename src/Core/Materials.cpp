// Textures loaded from BMP and JPEG files into OpenGL texture objects, and
// the lookups that find or create textures and materials by ID.
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/Platform.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace {

// The last four characters of path are a point and the three letters of ext
// (ext in lower case; the name in any case).
bool HasExtension(const char* path, const char* ext) {
  const size_t length = std::strlen(path);
  if (length < 4 || path[length - 4] != '.') return false;
  for (int i = 0; i < 3; ++i) {
    const char c = path[length - 3 + i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != ext[i]) return false;
  }
  return true;
}

// Uploads a picture of 3-byte rows, bottom row first, into a new texture
// object, as level 0 (BMP) or as a full mip-map chain (JPEG). Without a GL
// context the picture is decoded only and no texture object is made.
void Upload(uint32_t& name, int width, int height, const uint8_t* pixels, bool mipmaps) {
  if (!Platform::HasGLContext()) return;
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // The rows carry no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  name = texture;
  glBindTexture(GL_TEXTURE_2D, texture);
  if (mipmaps) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// ---- JPEG ----------------------------------------------------------------------

// The decoder's error manager: instead of ending the program, a fatal error
// keeps the decoder's own message and jumps back to the decode call.
struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Return;
  char Message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr decoder) {
  auto* errors = reinterpret_cast<TJpegErrors*>(decoder->err);
  errors->Manager.format_message(decoder, errors->Message);
  std::longjmp(errors->Return, 1);
}

// Warnings about recoverable damage are not shown; the picture still loads.
void JpegQuiet(j_common_ptr) {}

// The picture of the open file as 3-byte RGB rows, bottom row first (heap,
// the caller frees it); null with message filled when it cannot be decoded.
// No object with a destructor lives in this function: the decoder's errors
// leave it by a long jump.
uint8_t* DecodeJpeg(std::FILE* file, int& width, int& height, char (&message)[JMSG_LENGTH_MAX]) {
  jpeg_decompress_struct decoder;
  TJpegErrors errors;
  uint8_t* volatile decoded = nullptr;
  uint8_t* volatile rgb = nullptr;
  JSAMPROW* volatile rows = nullptr;
  decoder.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = JpegFail;
  errors.Manager.output_message = JpegQuiet;
  errors.Message[0] = '\0';
  if (setjmp(errors.Return) != 0) {
    std::snprintf(message, sizeof message, "%s", errors.Message);
    jpeg_destroy_decompress(&decoder);
    std::free(rows);
    std::free(decoded);
    std::free(rgb);
    return nullptr;
  }
  jpeg_CreateDecompress(&decoder, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  jpeg_stdio_src(&decoder, file);
  jpeg_read_header(&decoder, TRUE);
  // Greyscale and CMYK pictures are decoded as they are and turned into RGB
  // below; every other kind the decoder turns into RGB itself.
  if (decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK) {
    decoder.out_color_space = JCS_CMYK;
  } else if (decoder.jpeg_color_space != JCS_GRAYSCALE) {
    decoder.out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(&decoder);
  const size_t w = decoder.output_width;
  const size_t h = decoder.output_height;
  const size_t components = static_cast<size_t>(decoder.output_components);
  const size_t rowBytes = w * components;
  decoded = static_cast<uint8_t*>(std::malloc(rowBytes * h + 1));
  rows = static_cast<JSAMPROW*>(std::malloc(sizeof(JSAMPROW) * (h + 1)));
  if (decoded == nullptr || rows == nullptr) {
    std::snprintf(errors.Message, sizeof errors.Message, "%s", "Out of memory.");
    std::longjmp(errors.Return, 1);
  }
  // Row pointer i points at row h - 1 - i: the first scan line lands in the
  // last row, so the picture is stored bottom to top.
  for (size_t i = 0; i < h; ++i) rows[i] = decoded + rowBytes * (h - 1 - i);
  while (decoder.output_scanline < decoder.output_height) {
    const JDIMENSION got = jpeg_read_scanlines(&decoder, rows + decoder.output_scanline,
                                               decoder.output_height - decoder.output_scanline);
    if (got == 0) break;
  }
  const bool cmyk = decoder.out_color_space == JCS_CMYK;
  const bool inverted = decoder.saw_Adobe_marker != 0;
  std::free(rows);
  rows = nullptr;
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);

  if (components == 3) {
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return decoded;
  }
  rgb = static_cast<uint8_t*>(std::malloc(w * h * 3 + 1));
  if (rgb == nullptr) {
    std::free(decoded);
    std::snprintf(message, sizeof message, "%s", "Out of memory.");
    return nullptr;
  }
  for (size_t p = 0; p < w * h; ++p) {
    uint8_t* out = rgb + 3 * p;
    if (components == 1) {
      out[0] = out[1] = out[2] = decoded[p];
    } else if (cmyk && components == 4) {
      // Adobe writes inverted CMYK; others write it plain.
      const uint8_t* in = decoded + 4 * p;
      for (int c = 0; c < 3; ++c) {
        const unsigned ink = inverted ? in[c] : 255u - in[c];
        const unsigned black = inverted ? in[3] : 255u - in[3];
        out[c] = static_cast<uint8_t>(ink * black / 255u);
      }
    } else {
      const uint8_t* in = decoded + components * p;
      out[0] = in[0];
      out[1] = components > 1 ? in[1] : in[0];
      out[2] = components > 2 ? in[2] : in[0];
    }
  }
  std::free(decoded);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return rgb;
}

}  // namespace

// ---- TTexture ----------------------------------------------------------------------

int TTexture::LoadTexture(const char* path) {
  if (path == nullptr) return -1;
  const std::string real = Platform::ResolvePath(path);
  // A directory or a device is no picture: like an unknown extension, with
  // no message and nothing kept.
  if (Platform::PathKind(real.c_str()) == Platform::TPathKind::Other) return -1;
  int result = -1;
  if (HasExtension(path, "bmp")) {
    if (Platform::TImage* image = Platform::LoadBMP(real.c_str())) {
      Upload(GLName, image->Width, image->Height, image->Pixels, false);
      Platform::FreeImage(image);
      result = 1;
    }
  }
  if (HasExtension(path, "jpg") || HasExtension(path, "gif")) {
    std::FILE* file = std::fopen(real.c_str(), "rb");
    if (file == nullptr) {
      Platform::ShowErrorBox("Unable to load JPG File!");
      return 0;
    }
    int width = 0;
    int height = 0;
    char message[JMSG_LENGTH_MAX] = {};
    uint8_t* pixels = DecodeJpeg(file, width, height, message);
    std::fclose(file);
    if (pixels != nullptr) {
      Upload(GLName, width, height, pixels, true);
      std::free(pixels);
      result = 1;
    } else {
      // An undecodable file is a texture that cannot be read, as an
      // unreadable BMP is.
      Platform::ShowErrorBox(message);
    }
  }
  File.LoadFile(real.c_str());
  return result;
}

// ---- Stores -------------------------------------------------------------------------

int TTextureStore::FindOrAddTexture(const char* path, const char* id) {
  if (path == nullptr || path[0] == '\0') return -1;
  if (TMOOMSObject* found = Find(path, nullptr)) return found->Index;
  const int index = Add(TexturePrototype, id != nullptr ? id : path, nullptr);
  if (index < 0) return -1;
  if (static_cast<TTexture*>(Items[index])->LoadTexture(path) == -1) {
    Remove(index, nullptr);
    return -1;
  }
  return index;
}

int TMaterialStore::AddMaterial(const char* id, const char* textureFile, const char* textureID) {
  if (TMOOMSObject* found = Find(id, nullptr)) return found->Index;
  const int index = Add(MaterialPrototype, id, nullptr);
  if (index < 0) return -1;
  const char* key = textureID != nullptr ? textureID : textureFile;
  if (Owner != nullptr && textureFile != nullptr) Owner->Textures.FindOrAddTexture(textureFile, key);
  auto* material = static_cast<TMaterial*>(Items[index]);
  std::snprintf(material->Texture, sizeof material->Texture, "%s", key != nullptr ? key : "");
  const float opaqueBlack[4] = {0, 0, 0, 1.0f};
  std::memcpy(material->Diffuse, opaqueBlack, sizeof opaqueBlack);
  std::memcpy(material->Emission, opaqueBlack, sizeof opaqueBlack);
  return index;
}
