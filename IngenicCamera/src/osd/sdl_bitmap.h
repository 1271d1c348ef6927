#pragma once
// Text bitmaps for the on-screen display: a UTF-8 text rendered with SDL_ttf
// from the TrueType font given to sdl_bitmap_init, as 16-bit pixels with a
// one-pixel dark outline (SDL_BITMAP_TEXT on SDL_BITMAP_OUTLINE over
// SDL_BITMAP_CLEAR).
//
// One render at a time: sdl_bitmap_create takes the render lock and the
// matching sdl_bitmap_destory releases it, also after a failed create, so every
// create must be followed by exactly one destroy on the same thread.
#include <cstdint>

inline constexpr uint16_t SDL_BITMAP_TEXT = 0xFFFF;     // white, opaque
inline constexpr uint16_t SDL_BITMAP_OUTLINE = 0x8421;  // dark, opaque
inline constexpr uint16_t SDL_BITMAP_CLEAR = 0x0000;    // transparent

struct SDL_Surface;

struct sdl_bitmap {
  int width = 0;
  int height = 0;
  int stride = 0;            // pixels from one row to the next
  uint16_t *pixels = nullptr;  // height rows of stride pixels (width used)
  SDL_Surface *text = nullptr;       // as rendered
  SDL_Surface *converted = nullptr;  // 16 bits a pixel, owns pixels
  bool locked = false;
};

// Keeps the font path (a camera path). 0, or -1 for no path.
int sdl_bitmap_init(const char *font_path);
// Renders utf8 at font_size pixels into out. 0, or -1 (font not loadable,
// empty text, no memory).
int sdl_bitmap_create(int font_size, const char *utf8, sdl_bitmap *out);
// Frees what create made and releases the render lock. 0.
int sdl_bitmap_destory(sdl_bitmap *bm);

// The outline step on w x h pixels (rows stride pixels apart): scanning rows
// top to bottom and pixels left to right, every clear pixel next to a text
// pixel (above, left, below, right) becomes an outline pixel.
void sdl_bitmap_outline(uint16_t *pixels, int w, int h, int stride);

// One render for the lifetime of the object (create in the constructor,
// destroy in the destructor).
class sdl_text {
 public:
  sdl_text(int font_size, const char *utf8) : rc_(sdl_bitmap_create(font_size, utf8, &bm_)) {}
  ~sdl_text() { sdl_bitmap_destory(&bm_); }
  sdl_text(const sdl_text &) = delete;
  sdl_text &operator=(const sdl_text &) = delete;
  bool ok() const { return rc_ == 0; }
  const sdl_bitmap &bitmap() const { return bm_; }

 private:
  sdl_bitmap bm_{};
  int rc_;
};
