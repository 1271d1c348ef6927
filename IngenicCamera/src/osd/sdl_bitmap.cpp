// Text bitmaps rendered with SDL_ttf.
#include "sdl_bitmap.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "device_root.h"

namespace {

// Above this a render would only make a picture far larger than any stream.
constexpr int kMaxFontSize = 512;

// Held from sdl_bitmap_create until sdl_bitmap_destory, so one rendered bitmap exists at a time
// and TTF_Init and TTF_Quit of two threads never interleave.
std::mutex g_render;
// Guards g_font alone, so setting the path need not wait for a render to end.
std::mutex g_font_mu;
std::string g_font;

std::string font_path() {
  std::lock_guard lock(g_font_mu);
  return g_font;
}

}  // namespace

// Only stores the path; the file is opened at each render. A null or empty path leaves the earlier
// one in force.
int sdl_bitmap_init(const char *path) {
  if (path == nullptr || path[0] == 0) return -1;
  std::lock_guard lock(g_font_mu);
  g_font = path;
  return 0;
}

// Works in place: only neighbours of the text value count, so outline pixels set earlier in the
// pass do not spread. A row of clear, clear, text, clear, clear gets one outline pixel on each
// side of the text. Diagonal neighbours do not count.
void sdl_bitmap_outline(uint16_t *px, int w, int h, int stride) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint16_t &p = px[static_cast<size_t>(y) * stride + x];
      if (p != SDL_BITMAP_CLEAR) continue;
      const bool up = y > 0 && px[static_cast<size_t>(y - 1) * stride + x] == SDL_BITMAP_TEXT;
      const bool left = x > 0 && px[static_cast<size_t>(y) * stride + x - 1] == SDL_BITMAP_TEXT;
      const bool down = y + 1 < h && px[static_cast<size_t>(y + 1) * stride + x] == SDL_BITMAP_TEXT;
      const bool right = x + 1 < w && px[static_cast<size_t>(y) * stride + x + 1] == SDL_BITMAP_TEXT;
      if (up || left || down || right) p = SDL_BITMAP_OUTLINE;
    }
  }
}

// Returns with g_render held, on failure too, unless out is null. Each call therefore needs a
// sdl_bitmap_destory on the same record and thread before that thread renders again.
int sdl_bitmap_create(int font_size, const char *utf8, sdl_bitmap *out) {
  if (out == nullptr) return -1;
  g_render.lock();
  *out = sdl_bitmap{};
  out->locked = true;
  const std::string camera_font = font_path();
  if (TTF_Init() < 0) {
    std::printf("Couldn't initialize TTF: %s\n", SDL_GetError());
    SDL_Quit();
    return -1;
  }
  if (font_size < 1 || font_size > kMaxFontSize) {
    std::fprintf(stderr, "Couldn't load %d pt font from %s: size out of range\n", font_size, camera_font.c_str());
    // Failures after TTF_Init balance it themselves and leave text null, which tells
    // sdl_bitmap_destory not to quit a second time.
    TTF_Quit();
    return -1;
  }
  TTF_Font *font = camera_font.empty() ? nullptr : TTF_OpenFont(camd::root_path(camera_font).c_str(), font_size);
  if (font == nullptr) {
    std::fprintf(stderr, "Couldn't load %d pt font from %s: %s\n", font_size, camera_font.c_str(),
                 camera_font.empty() ? "no font set" : SDL_GetError());
    TTF_Quit();
    return -1;
  }
  if (utf8 == nullptr || utf8[0] == 0) {
    std::fprintf(stderr, "Couldn't render an empty text\n");
    TTF_CloseFont(font);
    TTF_Quit();
    return -1;
  }
  const SDL_Color white{255, 255, 255, 0};
  out->text = TTF_RenderUTF8_Solid(font, utf8, white);
  TTF_CloseFont(font);
  if (out->text == nullptr) {
    std::fprintf(stderr, "Couldn't render \"%s\": %s\n", utf8, SDL_GetError());
    TTF_Quit();
    return -1;
  }
  // 16 bits a pixel with the default masks: the white text becomes 0xFFFF,
  // the background 0x0000.
  SDL_PixelFormat fmt{};
  fmt.BitsPerPixel = 16;
  fmt.BytesPerPixel = 2;
  fmt.colorkey = 0xFFFFFFFF;
  fmt.alpha = 255;
  out->converted = SDL_ConvertSurface(out->text, &fmt, SDL_SWSURFACE);
  if (out->converted == nullptr) {
    std::fprintf(stderr, "Couldn't convert the text surface: %s\n", SDL_GetError());
    SDL_FreeSurface(out->text);
    // Cleared so that sdl_bitmap_destory neither frees the surface again nor repeats TTF_Quit.
    out->text = nullptr;
    TTF_Quit();
    return -1;
  }
  out->width = out->converted->w;
  out->height = out->converted->h;
  // The pitch is in bytes and may include row padding: a pitch of 204 gives a stride of 102 even
  // if the text is 101 wide.
  out->stride = out->converted->pitch / 2;
  // The pixels belong to the converted surface and are gone after sdl_bitmap_destory.
  out->pixels = static_cast<uint16_t *>(out->converted->pixels);
  sdl_bitmap_outline(out->pixels, out->width, out->height, out->stride);
  return 0;
}

int sdl_bitmap_destory(sdl_bitmap *bm) {
  if (bm == nullptr) return 0;
  // Noted before the record is reset; a non-null text means TTF is still initialised for this
  // bitmap.
  const bool rendered = bm->text != nullptr;
  if (bm->converted != nullptr) SDL_FreeSurface(bm->converted);
  if (bm->text != nullptr) SDL_FreeSurface(bm->text);
  if (rendered) TTF_Quit();
  const bool locked = bm->locked;
  *bm = sdl_bitmap{};
  // Unlocking comes last, after the surfaces and TTF are released. The reset record makes a second
  // call harmless: nothing is freed or unlocked twice.
  if (locked) g_render.unlock();
  return 0;
}
