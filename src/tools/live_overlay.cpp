/*
 * Draws the live tool's display with Dear ImGui on top of the presented picture. When the last
 * build failed it shows an error band; while the overlay is shown it also shows a transport strip
 * with the time, frame rate, late audio blocks and a clickable song timeline. The device's hook
 * calls the static Draw with the object pointer, which opens an ImGui frame, lets Build lay out
 * the windows and renders the draw data on the current GL framebuffer. Clicks are only recorded
 * here, and the session collects them on its next turn with TakeSeek and TakeMixClick. FrameRan
 * fills a ring of clock readings from which Build works out the frame rate.
 */
#include "tools/live_overlay.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/player.h"
#include "platform/audio_voice.h"
#include "tools/live_session.h"

namespace fx::tools {
namespace {

// The timeline spans the whole time limit at 60 frames a second, not the song's own end, so an x
// position maps linearly onto frames 0 to kSongFrames.
constexpr int32_t kSongFrames = kTimeLimitSeconds * 60;

// Hashes the name's bytes with a multiply-xor loop and takes the hash modulo 360 as the hue, with
// fixed saturation, value and alpha. The same block or track name therefore gets the same colour
// every frame and across reloads.
ImU32 ColourOf(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  const float hue = static_cast<float>(h % 360) / 360.0f;
  float r, g, b;
  ImGui::ColorConvertHSVtoRGB(hue, 0.55f, 0.85f, r, g, b);
  return ImGui::GetColorU32(ImVec4(r, g, b, 0.85f));
}

}  // namespace

// Must run while the device's GL context is current, because the OpenGL backend is set up against
// it. A null IniFilename keeps ImGui from reading or writing a settings file.
LiveOverlay::LiveOverlay(LiveSession& session, SDL_Window* window) : session_(session) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
  ImGui_ImplOpenGL3_Init("#version 450");
}

// Shuts the backends down before destroying the context they belong to. The session resets the
// device before this object, so the hook no longer calls Draw by then.
LiveOverlay::~LiveOverlay() {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
}

void LiveOverlay::ProcessEvent(const SDL_Event& event) { ImGui_ImplSDL2_ProcessEvent(&event); }

// Answers from the boxes recorded by the last Build; a negative track, or one at or beyond
// boxesShown_, gives an all-zero Box.
LiveOverlay::Box LiveOverlay::MixBox(int track, bool solo) const {
  if (track < 0 || track >= boxesShown_) return {};
  return (solo ? soloBoxes_ : muteBoxes_)[track];
}

// framesSeen_ keeps counting past the ring size, so framesSeen_ % kFrameTimes is the next slot to
// overwrite and (framesSeen_ - 1) % kFrameTimes holds the newest reading.
void LiveOverlay::FrameRan(double nowMs) { frameTimes_[framesSeen_++ % kFrameTimes] = nowMs; }

// When the overlay is hidden and there are no errors, it returns before starting an ImGui frame.
// Errors still show with the overlay toggled off.
void LiveOverlay::Draw(void* overlay, int width, int height) {
  auto& self = *static_cast<LiveOverlay*>(overlay);
  if (!self.session_.OverlayShown() && self.session_.Errors().empty()) return;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  self.Build(width, height);
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void LiveOverlay::Build(int width, int height) {
  const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav;
  // Layout follows ImGui's display size, which the SDL backend takes from the window; the width
  // and height passed in are not used.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  (void)width, (void)height;

  const std::vector<std::string>& errors = session_.Errors();
  if (!errors.empty()) {
    // A band at the top, at most a quarter of the window: the picture stays in view.
    constexpr size_t kShown = 4;
    ImGui::SetNextWindowPos(ImVec2(4, 4));
    // The width is fixed at the window width less a 4-pixel margin on each side, and the height
    // grows with the text up to a quarter of the window.
    ImGui::SetNextWindowSizeConstraints(ImVec2(display.x - 8, 0), ImVec2(display.x - 8, display.y * 0.25f));
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.35f, 0.02f, 0.02f, 1.0f));
    ImGui::Begin("errors", nullptr, fixed | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::TextUnformatted("Not swapped in; the last good version plays on:");
    // With 6 errors, the first 4 are wrapped into the band and the line below reports 2 more.
    for (size_t i = 0; i < errors.size() && i < kShown; ++i) ImGui::TextWrapped("%s", errors[i].c_str());
    if (errors.size() > kShown) ImGui::Text("... %zu more on the terminal", errors.size() - kShown);
    ImGui::End();
    ImGui::PopStyleColor();
  }
  // Everything below here needs the overlay shown; the error band above does not.
  if (!session_.OverlayShown()) return;

  LivePlayer& player = session_.player();
  const SongLayout& song = session_.Song();
  const int32_t frame = player.Frame();
  const double seconds = frame / 60.0;
  // Bar, beat and row count from 0. Example with framesPerBar 120: frame 300 gives bars 2.5, so
  // bar 2, inBar 8, beat 2, row 0.
  const double bars = frame / song.framesPerBar;
  const int bar = static_cast<int>(std::floor(bars));
  const double inBar = (bars - bar) * 16.0;  // sixteen rows a bar, four a beat
  const int beat = static_cast<int>(inBar) / 4, row = static_cast<int>(inBar) % 4;

  // Frames per second and the longest frame time over the latest frames.
  const int64_t n = std::min<int64_t>(framesSeen_, kFrameTimes);
  double fps = 0.0, longest = 0.0;
  // At least two readings are needed for one interval. The loop walks pairs back from the newest
  // reading; longest is the largest gap, and fps is the number of intervals over the time they
  // span (120 intervals over 2000 ms give 60 fps).
  if (n >= 2) {
    const double newest = frameTimes_[(framesSeen_ - 1) % kFrameTimes];
    double oldest = newest;
    int64_t counted = 0;
    for (int64_t i = 1; i < n; ++i) {
      const double a = frameTimes_[(framesSeen_ - 1 - i) % kFrameTimes];
      const double b = frameTimes_[(framesSeen_ - i) % kFrameTimes];
      if (newest - a > 2000.0 || b < a) break;  // the latest two seconds, since the last restart
      longest = std::max(longest, b - a);
      oldest = a;
      ++counted;
    }
    if (newest > oldest) fps = counted * 1000.0 / (newest - oldest);
  }
  // With no voice, the late-block count shows as 0.
  const platform::AudioVoice* voice = session_.engine().audio.voice;

  // Calls in three lanes, then a lane per track (its patterns, a level meter, mute and solo).
  // The lanes take 7 to 14 pixels each, so that the overlay stays within about half the window.
  const int tracks = static_cast<int>(std::min<size_t>(song.tracks.size(), kMaxTrackLanes));
  const float textHeight = 2.0f * ImGui::GetTextLineHeightWithSpacing() + 12.0f;
  const float trackLane =
      tracks == 0 ? 0.0f : std::floor(std::clamp((display.y * 0.5f - 64.0f - textHeight) / tracks, 7.0f, 14.0f));
  const float stripHeight = 64.0f + tracks * trackLane;
  // The window is anchored to the bottom edge: 64 pixels for bar lines and calls, then the track
  // lanes, plus the two text lines above them.
  ImGui::SetNextWindowPos(ImVec2(0, display.y - stripHeight - textHeight));
  ImGui::SetNextWindowSize(ImVec2(display.x, stripHeight + textHeight));
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::Begin("transport", nullptr, fixed);
  // Two short lines, so that a 640-pixel window shows them whole.
  ImGui::Text("%d:%05.2f  frame %d  bar %d:%d:%d%s%s", static_cast<int>(seconds) / 60, std::fmod(seconds, 60.0), frame,
              bar, beat, row, player.Paused() ? "  PAUSED" : "", session_.Looping() ? "  LOOP" : "");
  std::string mix;
  for (int t = 0; t < tracks; ++t)
    if (session_.Muted(t) || session_.Soloed(t))
      mix += " " + std::to_string(t + 1) + (session_.Soloed(t) ? "S" : "M");
  ImGui::Text("%.1f fps, longest %.1f ms  late blocks %lld%s%s", fps, longest,
              static_cast<long long>(voice ? voice->LateBlocks() : 0), mix.empty() ? "" : "  mix:", mix.c_str());

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  // Each track's mute and solo boxes, left of its meter. They are submitted
  // before the timeline under them, so that a click on one is theirs alone.
  const float lanesTop = origin.y + 64.0f;
  const float meterWidth = 40.0f, boxWidth = std::max(trackLane, 10.0f);
  // Recorded so that MixBox reports only boxes drawn in this Build.
  boxesShown_ = tracks;
  for (int t = 0; t < tracks; ++t) {
    const float y = lanesTop + t * trackLane;
    for (const bool solo : {false, true}) {
      // The solo box sits just left of the meter and the mute box one box further left, each box
      // plus 2 pixels of gap.
      const float x = origin.x + w - meterWidth - (solo ? 1 : 2) * (boxWidth + 2.0f);
      (solo ? soloBoxes_ : muteBoxes_)[t] = {x, y, x + boxWidth, y + trackLane - 2.0f};
      ImGui::SetCursorScreenPos(ImVec2(x, y));
      // The ID t * 2 + solo gives each of the 2 × tracks buttons a distinct ID even though they
      // share the label "mix".
      ImGui::PushID(t * 2 + solo);
      // InvisibleButton reports the click on release; the click stays in mixClick_ until the
      // session takes it.
      if (ImGui::InvisibleButton("mix", ImVec2(boxWidth, trackLane - 2.0f))) mixClick_ = {t, solo};
      ImGui::PopID();
    }
  }
  ImGui::SetCursorScreenPos(origin);
  // Covers the whole strip, lanes included; clicks on the mix boxes are already claimed by the
  // buttons submitted above.
  ImGui::InvisibleButton("timeline", ImVec2(w, stripHeight));
  if (ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    // While the button is held the playhead follows the drag. x is clamped to the strip, so a
    // quarter of the width maps to a quarter of kSongFrames.
    const float x = std::clamp(ImGui::GetIO().MousePos.x - origin.x, 0.0f, w);
    const int32_t target = static_cast<int32_t>(x / w * kSongFrames);
    // Holding the mouse still on the current frame does not ask for a new seek every frame.
    if (target != frame) seek_ = target;
  }
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const auto X = [&](double f) { return origin.x + static_cast<float>(f / kSongFrames) * w; };
  draw->AddRectFilled(origin, ImVec2(origin.x + w, origin.y + stripHeight), IM_COL32(20, 20, 24, 220));
  // Bar lines, stronger every fourth bar, numbered every eighth.
  for (int b = 0; b * song.framesPerBar < kSongFrames; ++b) {
    const float x = X(b * song.framesPerBar);
    const bool strong = b % 4 == 0;
    draw->AddLine(ImVec2(x, origin.y), ImVec2(x, origin.y + (strong ? stripHeight : 10.0f)),
                  strong ? IM_COL32(120, 120, 130, 255) : IM_COL32(70, 70, 80, 255));
    if (b % 8 == 0) {
      char label[16];
      std::snprintf(label, sizeof label, "%d", b);
      draw->AddText(ImVec2(x + 2, origin.y), IM_COL32(170, 170, 180, 255), label);
    }
  }
  // Calls with a time window, in lanes so that they do not overlap.
  constexpr int kLanes = 3;
  const float laneHeight = (stripHeight - 16.0f) / kLanes;
  // Calls arrive sorted by start. Each one takes the first lane whose last end is at or before its
  // start, and the last lane takes any call that fits nowhere else, even if it overlaps there.
  // INT32_MIN lets an unused lane accept any start.
  int32_t laneEnd[kLanes] = {INT32_MIN, INT32_MIN, INT32_MIN};
  for (const SongLayout::Span& c : song.calls) {
    int lane = 0;
    while (lane < kLanes - 1 && laneEnd[lane] > c.start) ++lane;
    laneEnd[lane] = std::max(laneEnd[lane], c.start + c.length);
    const ImVec2 a(X(c.start), origin.y + 16.0f + lane * laneHeight);
    // Kept at least one pixel wide, so a zero-length call still shows.
    const ImVec2 b(std::max(X(c.start + c.length), a.x + 1.0f), a.y + laneHeight - 2.0f);
    draw->AddRectFilled(a, b, ColourOf(c.block), 2.0f);
    // The name is drawn only when it fits inside the span with 2 pixels to spare on each side.
    if (ImGui::CalcTextSize(c.block.c_str()).x < b.x - a.x - 4.0f)
      draw->AddText(ImVec2(a.x + 2, a.y), IM_COL32(10, 10, 10, 255), c.block.c_str());
  }
  // Track lanes: where each plays, its mute and solo, and its level now.
  bool anySolo = false;
  for (int t = 0; t < tracks; ++t) anySolo = anySolo || session_.Soloed(t);
  for (int t = 0; t < tracks; ++t) {
    const SongLayout::Track& track = song.tracks[t];
    const float y = lanesTop + t * trackLane;
    // A track is silent when it is muted, or when some other track is soloed and it is not.
    const bool silent = session_.Muted(t) || (anySolo && !session_.Soloed(t));
    const ImU32 colour = silent ? IM_COL32(90, 90, 90, 160) : ColourOf(track.name);
    for (const auto& [first, last] : track.spans)
      draw->AddRectFilled(ImVec2(X(first), y), ImVec2(std::max(X(last), X(first) + 1.0f), y + trackLane - 2.0f), colour);
    const TrackEntry& entry = session_.engine().audio.trackTable[t];
    // The louder channel's peak is divided by 32767, the 16-bit full scale, and clamped to 0 to 1;
    // above 0.99 the bar turns red.
    const float level = std::clamp(std::max(entry.peakLeft, entry.peakRight) / 32767.0f, 0.0f, 1.0f);
    const float mx = origin.x + w - meterWidth;
    draw->AddRectFilled(ImVec2(mx, y), ImVec2(mx + meterWidth, y + trackLane - 2.0f), IM_COL32(10, 10, 12, 230));
    draw->AddRectFilled(ImVec2(mx, y), ImVec2(mx + meterWidth * level, y + trackLane - 2.0f),
                        level > 0.99f ? IM_COL32(255, 60, 40, 255) : IM_COL32(80, 220, 120, 255));
    // M lit orange when muted, S lit yellow when soloed; the letters when the lane has room.
    for (const bool solo : {false, true}) {
      const Box& b = (solo ? soloBoxes_ : muteBoxes_)[t];
      const bool on = solo ? session_.Soloed(t) : session_.Muted(t);
      // Hover is tested against the recorded rectangle, because the boxes are drawn on the draw
      // list rather than as the button items.
      const bool hovered = ImGui::IsMouseHoveringRect(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1));
      const ImU32 fill = on ? (solo ? IM_COL32(240, 210, 40, 255) : IM_COL32(240, 120, 30, 255))
                            : (hovered ? IM_COL32(70, 70, 80, 240) : IM_COL32(35, 35, 42, 230));
      draw->AddRectFilled(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), fill, 2.0f);
      // Lanes under 12 pixels get coloured boxes with no letters.
      if (trackLane >= 12.0f) {
        const char* letter = solo ? "S" : "M";
        const ImVec2 size = ImGui::CalcTextSize(letter);
        draw->AddText(ImVec2(b.x0 + (b.x1 - b.x0 - size.x) * 0.5f, b.y0 + (b.y1 - b.y0 - size.y) * 0.5f),
                      on ? IM_COL32(10, 10, 10, 255) : IM_COL32(200, 200, 210, 255), letter);
      }
    }
  }
  // Only a region with its end after its start is shaded; it is brighter while looping.
  if (session_.LoopEnd() > session_.LoopStart())
    draw->AddRectFilled(ImVec2(X(session_.LoopStart()), origin.y), ImVec2(X(session_.LoopEnd()), origin.y + stripHeight),
                        session_.Looping() ? IM_COL32(80, 160, 255, 70) : IM_COL32(80, 160, 255, 30));
  // The playhead goes last, so it stays visible over calls, lanes and the loop shading.
  const float head = X(frame);
  draw->AddLine(ImVec2(head, origin.y), ImVec2(head, origin.y + stripHeight), IM_COL32(255, 60, 40, 255), 2.0f);
  ImGui::End();
}

}  // namespace fx::tools
