#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Types.h"
#include "engine/ui/Clipboard.h"
#include "engine/ui/FontFiles.h"

namespace clavis {

class Canvas;
class FontLibrary;
class Scene;

// The UI's view of the screen and the list of UI roots, one per scene. It installs
// itself as the scene's UiContext service for its lifetime: make it before loading
// a scene with canvases and destroy it before the scene.
//
// Window pixels are the platform's window coordinates (where mouse and touch
// events land); on a high-DPI screen the drawable has pixelRatio pixels per window
// pixel, and the renderer draws at that finer resolution.
class UiContext {
public:
    explicit UiContext(Scene& scene, Vec2 windowSize = {1280, 720}, float pixelRatio = 1.0f);
    ~UiContext();
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;

    Scene& GetScene() const { return scene_; }

    void SetScreen(Vec2 windowSize, float pixelRatio);
    Vec2 WindowSize() const { return windowSize_; }
    float PixelRatio() const { return pixelRatio_; }

    // Enabled root canvases (no canvas above them) in draw order: by sortOrder,
    // then in the order they were enabled.
    std::vector<Canvas*> RootCanvases() const;

    // The UI font, opened on first use; the renderer draws with it and the UI
    // measures and hit-tests text with it (TextLayout).
    FontLibrary& Fonts();
    // Where the fonts are looked for (the platform's); before the first Fonts().
    void SetFontFinder(FontFinder find) { fontFinder_ = std::move(find); }

    Clipboard& GetClipboard() { return clipboard_; }

    // Raised when the screen or the set of canvases changes: everything is redrawn.
    uint64_t Version() const { return version_; }

    // Canvas calls these from OnEnable/OnDisable.
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);

private:
    Scene& scene_;
    Vec2 windowSize_;
    float pixelRatio_;
    uint64_t version_ = 1;
    std::vector<Ref<Canvas>> canvases_;
    std::unique_ptr<FontLibrary> fonts_;
    FontFinder fontFinder_ = FindFontFiles;
    Clipboard clipboard_;
};

}  // namespace clavis
