#pragma once

namespace quarzel
{

// Windows names the faces of message boxes, tool tips, lists and the like itself. Where the system
// lacks the face it names (Wine without the Windows fonts), the system substitutes whatever it has,
// often a serif; those faces become Arial's metric twin instead. Elsewhere nothing changes.
void ReplaceMissingSystemFonts();

} // namespace quarzel
