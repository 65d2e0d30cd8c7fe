#pragma once

namespace clavis {

class GameObject;

// How the toolkit's pop-ups put themselves in front of the interface each time
// they are shown, and the dialogue's leaving it when hidden.
class PopUpAttachment {
public:
    // An object with no parent, or whose parent carries no UI root (Canvas), goes
    // under the first active UI root of its scene, keeping its world placement,
    // and its local position becomes (0, 0). In every case it then becomes the
    // last child of its parent, so it is drawn above its siblings. Without an
    // active UI root it stays where it is (logged).
    static void AttachToUiRoot(GameObject& popUp);
    // Moves the object to the top level of its scene, keeping its world placement.
    static void Detach(GameObject& popUp);
};

}  // namespace clavis
