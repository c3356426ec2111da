// The screen: selecting the back buffer, clearing its depth and presenting.
#pragma once

namespace fx {

struct Engine;

// Makes the back buffer with the main depth buffer the only render target.
void SelectScreen(Engine& engine);
void ClearMainDepth(Engine& engine);
void PresentFrame(Engine& engine);
// False in a run the player left without pictures (`GpuState::picturelessRuns`),
// except in the set-up before the first FrameStart: what it draws, later runs read.
bool DrawsPictures(Engine& engine);

}  // namespace fx
