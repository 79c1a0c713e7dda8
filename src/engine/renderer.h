// Draws the display tree with SDL_RenderGeometry: textured quads batched per texture, nested
// affine transforms, alpha and tint, through the stage's letterbox. Windowed it draws into the
// window with an accelerated renderer when there is one; headless it draws with the software
// renderer onto an RGBA surface that screenshots save as PNG.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/window_state.h"

namespace engine {

class Stage;
class ImageSheet;

// What the display objects emit while the tree is walked: quads and solid triangles in content
// units, merged into one SDL_RenderGeometry call per run of the same texture.
class RenderList {
  public:
    explicit RenderList(SDL_Renderer* renderer);
    void reset(const Affine& contentToWindow);

    // A textured quad: the source rectangle of the sheet's image mapped onto the four corners
    // (top-left, top-right, bottom-right, bottom-left) given in content units.
    void quad(ImageSheet& sheet, const SDL_Rect& source, const Vec2 corners[4], Color color);
    // A solid quad (no texture).
    void solid(const Vec2 corners[4], Color color);
    void flush();  // draws what is batched

    // Limits what is drawn from now on to the window rectangle that holds the four corners (in
    // content units), within any clip already set; popClip() goes back to the one before. False
    // when nothing can show through it (pop it all the same).
    bool pushClip(const Vec2 corners[4]);
    void popClip();

    SDL_Renderer* sdl() const { return renderer_; }
    size_t drawCalls() const { return drawCalls_; }
    // Frees the textures made through this list (before the renderer goes).
    void releaseTextures();

  private:
    void push(Vec2 corner, SDL_Color color, float u, float v);
    static void snapToPixels(Vec2 at[4], const SDL_Rect& source);
    Vec2 inWindow(Vec2 corner) const;
    SDL_Renderer* renderer_;
    Affine toWindow_;
    SDL_Texture* texture_ = nullptr;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    size_t drawCalls_ = 0;
    std::vector<std::weak_ptr<ImageSheet>> sheets_;  // whose textures this renderer made
    std::vector<SDL_Rect> clips_;                    // window pixels, innermost last
};

class Renderer {
  public:
    // A window of the given pixel size, resizable, with an accelerated renderer when possible;
    // centred when no position is given, full screen over the desktop when asked.
    static std::unique_ptr<Renderer> createWindowed(int width, int height, const char* title,
                                                    std::optional<ScreenPoint> position = {},
                                                    bool fullscreen = false);
    // An RGBA surface and the software renderer.
    static std::unique_ptr<Renderer> createHeadless(int width, int height);
    // A headless renderer's surface of a new size; the textures are made again as they are
    // drawn. False (and the old size kept) when it cannot be made.
    bool resizeHeadless(int width, int height);
    ~Renderer();

    int width() const;  // output size in pixels
    int height() const;
    bool windowed() const { return window_ != nullptr; }
    SDL_Window* window() const { return window_; }
    SDL_Renderer* sdl() const { return renderer_; }

    // Clears (the bars black), draws the stage's root and overlay, and presents when windowed.
    void render(Stage& stage);
    // Saves what was last rendered as PNG, atomically; false when it cannot be written (`why`,
    // when given, says why).
    bool savePng(const std::string& path, std::string* why = nullptr);
    size_t lastDrawCalls() const { return list_ ? list_->drawCalls() : 0; }

  private:
    Renderer() = default;
    bool makeHeadless(int width, int height);
    void draw(Stage& stage);
    SDL_Window* window_ = nullptr;
    Stage* lastStage_ = nullptr;  // what savePng redraws: a presented back buffer is undefined
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // headless target
    std::unique_ptr<RenderList> list_;
};

}  // namespace engine
