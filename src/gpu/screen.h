// The screen: selecting the back buffer, clearing its depth and presenting.
#pragma once

namespace fx {

struct GpuContext;

// Makes the back buffer with the main depth buffer the only render target.
void SelectScreen(GpuContext& engine);
// The end of a run: the screen is selected for the next, and the run's bit of
// `GpuState::picturelessRuns` is dropped.
void EndWalk(GpuContext& engine);
void ClearMainDepth(GpuContext& engine);
void PresentFrame(GpuContext& engine);
// False in a run the player left without pictures (`GpuState::picturelessRuns`),
// except in the set-up before the first FrameStart: what it draws, later runs read.
bool DrawsPictures(const GpuContext& engine);

}  // namespace fx
