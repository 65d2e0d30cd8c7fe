#pragma once
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Types.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {

class GameObject;
class TypeRegistry;

namespace practice {

class PlayAlong;

// The notes of a piece falling towards the keys they will play: each note is a bar
// over its key whose lower edge reaches the view's lower edge (the top of the keys)
// when the note is due, `secondsAhead` piece seconds of the piece in view. The right
// hand's notes take `rightColor`, the left's `leftColor`, the rest `otherColor`; a
// note outside the keys is a short bar at the edge it lies beyond, with an arrow. With
// `names` set, each bar carries its note's name, in letters or in solfège. It follows the keys where they are (a widened
// keyboard pans), and is told the piece and the position by Show after each step.
class FallingNotesView : public Graphic {
public:
    static void Register(TypeRegistry& registry);

    // Recomputes the bars from the play-along's piece and position (null: none).
    void Show(const PlayAlong* playAlong);
    // 0: no names on the bars, 1: letters (C, C#...), 2: solfège (Do, Do#...).
    void SetNames(int style) { names = style; }

    // One bar: the note, its rect in canvas units, its colour, and for a note outside
    // the keys the side (-1 left, 1 right; 0 over its key).
    struct Bar {
        int note = 0;
        Rect rect;
        Color color;
        int edge = 0;
    };
    const std::vector<Bar>& Bars() const { return bars_; }

    Rect Bounds(Painter& painter, const DrawArea& area) const override;
    void Draw(Painter& painter, const DrawArea& area) const override;

private:
    // Where each key is now (a widened keyboard pans), by note, once a step.
    void FindKeys();
    bool KeyRect(int note, Rect& rect) const;
    static bool SameBars(const std::vector<Bar>& a, const std::vector<Bar>& b);

    std::vector<Ref<GameObject>> keys;  // the key objects, lowest note first
    std::vector<int> notes;             // the note of each key
    float secondsAhead = 3;
    Color rightColor{0.35f, 0.8f, 0.45f, 1};
    Color leftColor{0.35f, 0.6f, 0.95f, 1};
    Color otherColor{0.6f, 0.6f, 0.65f, 0.6f};
    int names = 0;

    std::vector<Bar> bars_;
    std::vector<Rect> keyRects_;
    Rect view_;  // the view's own rect in canvas units when the bars were made
};

}  // namespace practice
}  // namespace clavis
