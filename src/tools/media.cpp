#include "tools/media.h"

#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tools/commands.h"
#include "tools/process.h"

namespace fx::tools {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutText(std::vector<uint8_t>& out, const char* four) { out.insert(out.end(), four, four + 4); }

// ffmpeg in a process group of its own: a Ctrl-C typed at a terminal goes to
// the whole foreground group, and must reach only fxtool, which then finishes
// or ends its helpers in order. Its output goes to fxtool's standard error.
pid_t StartFfmpeg(const std::vector<std::string>& arguments, int input) {
  ProcessOptions options;
  options.input = input;
  options.output = STDERR_FILENO;
  options.ownGroup = true;
  return StartProcess(arguments, options);
}

}  // namespace

namespace {

// libpng writes through this: the reason of a failed write is kept for the
// message, and the write stops at the first.
struct PngSink {
  OutputFile* file;
  std::string error;
};

void PngWrite(png_structp png, png_bytep data, size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!sink->file->Write(data, size, sink->error)) png_error(png, "write");
}
void PngFlush(png_structp) {}

}  // namespace

bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error) {
  // Thousands of pictures in a render: each whole or absent, not each synced.
  OutputFile file(path, 0666, false);
  if (!file.Open(error)) return false;
  PngSink sink{&file, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = !sink.error.empty() ? sink.error : "cannot encode " + path + (png && info ? "" : ": out of memory");
    return false;
  }
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  png_set_compression_level(png, 3);  // quick: a long render writes thousands of these
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file.Commit(error);
}

std::vector<uint8_t> WavHeader(std::span<const int16_t> samples) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size_bytes());
  std::vector<uint8_t> file;
  file.reserve(44);
  PutText(file, "RIFF");
  PutU32(file, 36 + dataBytes);
  PutText(file, "WAVE");
  PutText(file, "fmt ");
  PutU32(file, 16);
  PutU16(file, 1);          // PCM
  PutU16(file, 2);          // channels
  PutU32(file, 44100);      // sample frames per second
  PutU32(file, 44100 * 4);  // bytes per second
  PutU16(file, 4);          // bytes per sample frame
  PutU16(file, 16);         // bits per sample
  PutText(file, "data");
  PutU32(file, dataBytes);
  return file;
}

bool VirtualDisplay::Ensure(std::string& error) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return true;
  // The server picks a free display itself and writes its number to the pipe
  // once it listens: processes started together never take the same one.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = "no X display, and no pipe to start a virtual one";
    return false;
  }
  ProcessOptions options;
  options.input = options.output = options.errors = kNullDevice;
  options.ownGroup = true;       // out of reach of a terminal's Ctrl-C: fxtool ends it
  options.endWithParent = true;  // never outlives the render, however it ends
  options.keepOpen = ends[1];
  pid_ = StartProcess({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1280x720x24", "-nolisten",
                       "tcp"},
                      options);
  close(ends[1]);
  std::string number;
  // A loaded machine starting many servers at once can take a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  while (pid_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd wait{ends[0], POLLIN, 0};
    if (poll(&wait, 1, 100) < 0 && errno != EINTR) break;
    char chunk[16];
    if (wait.revents & POLLIN) {
      const ssize_t got = read(ends[0], chunk, sizeof chunk);
      if (got <= 0) {  // the server ended before it listened
        ended = true;
        break;
      }
      number.append(chunk, static_cast<size_t>(got));
    } else if (wait.revents & (POLLHUP | POLLERR)) {
      ended = true;
      break;
    }
  }
  close(ends[0]);
  if (number.find('\n') != std::string::npos) {
    number.erase(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }
  error = pid_ < 0 ? "no X display, and a virtual one could not be started (is Xvfb installed?)"
          : ended  ? "no X display, and the virtual one (Xvfb) ended before it took a display"
                   : "no X display, and the virtual one (Xvfb) took no display within 30 s";
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    WaitProcess(pid_);
    pid_ = -1;
  }
  return false;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  WaitProcess(pid_);
}

bool VideoEncoder::Open(const std::string& path, int width, int height, std::string& error) {
  frameBytes_ = static_cast<size_t>(width) * height * 4;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = "cannot make a pipe to ffmpeg";
    return false;
  }
  pid_ = StartFfmpeg({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                std::to_string(width) + "x" + std::to_string(height), "-r", "60", "-i", "-", "-c:v", "libx264",
                "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", "-movflags",
                "+frag_keyframe+empty_moov", "-f", "mp4", path},
               ends[0]);
  close(ends[0]);
  if (pid_ < 0 || !(pipe_ = fdopen(ends[1], "w"))) {
    close(ends[1]);
    error = "cannot start ffmpeg (is it installed?)";
    return false;
  }
  return true;
}

bool VideoEncoder::Write(const uint8_t* rgba) { return std::fwrite(rgba, 1, frameBytes_, pipe_) == frameBytes_; }

bool VideoEncoder::Close(std::string& error) {
  if (!pipe_) return true;
  std::fclose(pipe_);
  pipe_ = nullptr;
  const bool ok = WaitProcess(pid_) == 0;
  pid_ = -1;
  finished_ = ok;
  if (ok) return true;
  error = "ffmpeg could not encode the video";
  return false;
}

VideoEncoder::~VideoEncoder() {
  std::string ignored;
  Close(ignored);
}

bool MuxVideoAndSound(const std::string& video, const std::string& wav, const std::string& out, std::string& error) {
  const pid_t pid = StartFfmpeg({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", video, "-i", wav, "-map",
                           "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-ac", "2",
                           "-shortest", "-movflags", "+faststart", "-f", "mp4", out},
                          kNullDevice);
  if (pid > 0 && WaitProcess(pid) == 0) return true;
  error = "ffmpeg could not put the sound beside the video";
  return false;
}

}  // namespace fx::tools
