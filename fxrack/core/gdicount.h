// How many GDI objects this process holds, for leak checks.
#pragma once

namespace fxrack {

// GetGuiResources, or where that is a stub (Wine) the used entries of the
// process's GDI handle table. -1 when neither counts a brush made and deleted.
long gdiObjectCount();

}  // namespace fxrack
