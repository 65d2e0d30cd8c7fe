#pragma once
#include <nlohmann/json.hpp>

namespace clavis {

class Scene;

// A JSON snapshot of the scene: every object in scene order (parents before
// children) with its path, tag, activity and every component's registered fields,
// keyed by type name:
//   [{"path": "/Canvas/Keyboard/C4", "tag": "", "active": true, "activeInHierarchy": true,
//     "components": {"KeyScript": {"_downKeyActive": true, ...}}}, ...]
// A second component of one type on one object is keyed "Type#2".
nlohmann::json DumpObjects(const Scene& scene);

}  // namespace clavis
