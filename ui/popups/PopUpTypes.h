#pragma once

namespace clavis {

class TypeRegistry;

// Registers the pop-up toolkit's components (templates name them).
void RegisterPopUpTypes(TypeRegistry& registry);

}  // namespace clavis
