/*
 * Show turns the piece's notes around the current position into bars in canvas units, and Draw
 * scales those bars to output pixels. Show first has FindKeys refresh the key rectangles that
 * KeyRect then looks up, and it stores the view's rectangle with the bars. Draw needs that same
 * rectangle to place them, so the two must always be updated together. Drawing changes none of
 * this state.
 */
#include "practice/FallingNotesView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Painter.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiTree.h"
#include "practice/PlayAlong.h"

namespace clavis::practice {

namespace {
const char* const kLetters[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const kSolfege[12] = {"Do", "Do#", "Re", "Re#", "Mi", "Fa", "Fa#", "Sol", "Sol#", "La", "La#", "Si"};
constexpr float kEdgeBarWidth = 10;  // canvas units: a note outside the keys
}  // namespace

void FallingNotesView::Register(TypeRegistry& registry) {
    registry.Register<FallingNotesView>("FallingNotesView")
        .Inherit<Graphic>(registry)
        .Field("keys", &FallingNotesView::keys)
        .Field("notes", &FallingNotesView::notes)
        .Field("secondsAhead", &FallingNotesView::secondsAhead)
        .Field("rightColor", &FallingNotesView::rightColor)
        .Field("leftColor", &FallingNotesView::leftColor)
        .Field("otherColor", &FallingNotesView::otherColor)
        .Field("names", &FallingNotesView::names)
        // Each bar as [note, x, y, width, height] in window pixels, like a rect's screenRect.
        .ReadOnly<std::vector<std::vector<float>>>("bars", [](const FallingNotesView& view) {
            // The list is empty while the view has no node in the UI tree, as there is no canvas
            // scale to apply.
            std::vector<std::vector<float>> out;
            UiNode node;
            if (!UiTree::NodeOf(view.Owner(), node)) return out;
            float scale = node.canvas->ScaleFactor();
            for (const Bar& bar : view.bars_)
                out.push_back({float(bar.note), bar.rect.x * scale, bar.rect.y * scale, bar.rect.w * scale, bar.rect.h * scale});
            return out;
        });
}

// Pairs keys with notes by index, up to the shorter list. Every entry starts empty, so a missing
// key or one without a UI node leaves an empty rectangle, which KeyRect reports as no key. If two
// keys share a note, the later one wins.
void FallingNotesView::FindKeys() {
    keyRects_.assign(128, Rect{});
    for (size_t i = 0; i < keys.size() && i < notes.size(); ++i) {
        GameObject* key = keys[i].Get();
        UiNode node;
        if (key && notes[i] >= 0 && notes[i] < 128 && UiTree::NodeOf(*key, node)) keyRects_[size_t(notes[i])] = node.worldRect;
    }
}

// On failure the caller's rectangle is left untouched. Before the first FindKeys the table is
// empty, so every note fails.
bool FallingNotesView::KeyRect(int note, Rect& rect) const {
    if (note < 0 || size_t(note) >= keyRects_.size() || keyRects_[size_t(note)].Empty()) return false;
    rect = keyRects_[size_t(note)];
    return true;
}

// Without a UI node it returns early and the previous bars stay as they were.
void FallingNotesView::Show(const PlayAlong* playAlong) {
    UiNode node;
    if (!UiTree::NodeOf(Owner(), node)) return;
    // Taken before view_ is overwritten, so the redraw can also cover the place where the old bars
    // stood if the view has moved.
    const Rect old = bars_.empty() ? Rect{} : view_;
    std::vector<Bar> before = std::move(bars_);
    bars_.clear();
    view_ = node.worldRect;
    FindKeys();
    if (playAlong && playAlong->HasPiece() && secondsAhead > 0) {
        // With a view 600 units high and 3 seconds ahead this is 200 units a second: a half-second
        // note due in one second is 100 units tall and ends 200 units above the lower edge.
        const float perSecond = view_.h / secondsAhead;  // canvas units a piece second
        const double now = playAlong->Position();
        const int lowest = notes.empty() ? 0 : *std::min_element(notes.begin(), notes.end());
        const int highest = notes.empty() ? 0 : *std::max_element(notes.begin(), notes.end());
        for (const PieceNote& n : playAlong->GetPiece().notes) {
            const double ahead = n.start - now;
            if (ahead > secondsAhead) break;  // sorted by start: the rest is later
            // A note that has started keeps its bar until its end has passed: with start 10 and
            // duration 2, at position 11 the sum is 1 and it stays; after 12 it is dropped.
            if (ahead + n.duration < 0) continue;
            Bar bar;
            bar.note = n.note;
            bar.color = n.hand == Hand::Right ? rightColor : n.hand == Hand::Left ? leftColor : otherColor;
            Rect key;
            if (n.outside) {
                bar.edge = n.note < lowest ? -1 : 1;
                // This lookup only checks that the outermost key is present; the rectangle it
                // fills is replaced by the narrow strip at the view's edge.
                if (!KeyRect(bar.edge < 0 ? lowest : highest, key)) continue;
                key = {bar.edge < 0 ? view_.x : view_.Right() - kEdgeBarWidth, 0, kEdgeBarWidth, 0};
            } else if (!KeyRect(n.note, key)) {
                continue;
            }
            const float bottom = view_.Bottom() - float(ahead) * perSecond;
            // y grows downwards, so the top is the smaller value. The minimum of 4 units keeps
            // very short notes visible.
            const float top = bottom - std::max(float(n.duration) * perSecond, 4.0f);
            // One unit is left free on each side so that neighbouring bars don't touch.
            bar.rect = {key.x + 1, top, std::max(key.w - 2, 2.0f), bottom - top};
            bars_.push_back(bar);
        }
    }
    // Drawn again only when a bar moved (a paused or waiting piece costs nothing).
    if (Canvas* canvas = node.canvas; canvas && !SameBars(before, bars_)) canvas->MarkDirty(view_.Union(old));
}

Rect FallingNotesView::Bounds(Painter&, const DrawArea& area) const { return bars_.empty() ? Rect{} : area.box; }

// Exact float comparison works here because an unmoved piece and layout give the same values
// again. The order counts too, and it follows the piece's notes.
bool FallingNotesView::SameBars(const std::vector<Bar>& a, const std::vector<Bar>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Rect &x = a[i].rect, &y = b[i].rect;
        if (a[i].note != b[i].note || x.x != y.x || x.y != y.y || x.w != y.w || x.h != y.h) return false;
    }
    return true;
}

void FallingNotesView::Draw(Painter& painter, const DrawArea& area) const {
    // The bars were made in canvas units; the area is the view's rect in output pixels.
    const float ppu = view_.w > 0 ? area.box.w / view_.w : area.pixelsPerUnit;
    for (const Bar& bar : bars_) {
        Rect r{area.box.x + (bar.rect.x - view_.x) * ppu, area.box.y + (bar.rect.y - view_.y) * ppu, bar.rect.w * ppu,
               bar.rect.h * ppu};
        // Cuts off what lies above the view or has already passed its lower edge. The name below
        // is placed from the clipped rectangle, so it rests at the lower edge while the note
        // sounds.
        r = r.Intersect(area.box);
        if (r.Empty()) continue;
        Color top = bar.color;
        top.a *= 0.85f;
        // The corner radius is a third of the width, at most 6 pixels: a bar 12 pixels wide gets
        // 4.
        painter.FillRect(r, std::min(6, int(r.w / 3)), CornerSet::All, top, bar.color);
        if (bar.edge != 0) {
            // An arrow beside the bar's lower end points off the keyboard, where the note lies.
            TextStyle style;
            style.pixelSize = std::max(11, int(std::lround(20 * ppu)));
            style.bold = true;
            TextLayout arrow = TextLayout::Build(painter.Fonts(), bar.edge < 0 ? "\u25c2" : "\u25b8", style);
            if (arrow.Empty()) continue;
            Vec2 size = arrow.Size();
            // The arrow goes on the inner side of the bar, 2 pixels away, since the outer side is
            // the view's edge.
            float x = bar.edge < 0 ? r.Right() + 2 : r.x - size.x - 2;
            painter.DrawText(*this, 200 + (bar.edge > 0), arrow, {x, r.Bottom() - size.y}, bar.color);
            continue;
        }
        // Bars too small for readable text stay unnamed.
        if (!names || r.h < 16 || r.w < 14) continue;
        TextStyle style;
        // Half the bar's width, capped at 14 canvas units and never under 9 pixels: at scale 1, a
        // width of 20 gives 10 and a width of 40 gives 14.
        style.pixelSize = std::max(9, int(std::lround(std::min(r.w * 0.5f, 14 * ppu))));
        style.bold = true;
        // The remainder of a negative number is negative in C++, so 12 is added before the second
        // remainder: 60 gives index 0, and -1 would give 11.
        std::string name = (names == 2 ? kSolfege : kLetters)[((bar.note % 12) + 12) % 12];
        TextLayout layout = TextLayout::Build(painter.Fonts(), name, style);
        if (layout.Empty()) continue;
        Vec2 size = layout.Size();
        painter.DrawText(*this, bar.note + 128 * names, layout, {r.x + (r.w - size.x) / 2, r.Bottom() - size.y - 3}, Color{0.08f, 0.09f, 0.1f, 1});
    }
}

}  // namespace clavis::practice
