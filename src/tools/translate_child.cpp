#include "tools/translate_child.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "gpu/shaders.h"

namespace fx::tools {

const char kCompilerCrashed[] = "the shader compiler crashed on this shader";

namespace {

using platform::gfx::ShaderCode;
using platform::gfx::ShaderStage;
using platform::gfx::TranslateHlsl;

// The stage value of a record that carries crash notes, not a translation.
constexpr uint8_t kNotesRecord = 2;
// An entry point no shader defines: the compiler parses the text without the
// entry-point handling it crashed in, and says what it finds wrong.
constexpr const char* kNoEntryPoint = "FxNoEntryPoint";

class Writer {
 public:
  void U8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void Text(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    bytes_ += s;
  }
  void Code(const ShaderCode& c) {
    U8(c.ok);
    Text(c.glsl);
    Text(c.messages);
    U32(static_cast<uint32_t>(c.constantBuffers.size()));
    for (const auto& b : c.constantBuffers) U8(b.slot), U8(b.glBinding), U32(b.bytes);
    U32(static_cast<uint32_t>(c.textures.size()));
    for (const auto& t : c.textures)
      U8(t.unit), U8(t.textureSlot), U8(static_cast<uint8_t>(t.samplerSlot)), U8(static_cast<uint8_t>(t.kind)),
          U8(t.comparison);
  }
  // Sends what was written as one record; false when the reader is gone.
  bool Send(int fd) {
    std::string record;
    const uint32_t size = static_cast<uint32_t>(bytes_.size());
    record.append(reinterpret_cast<const char*>(&size), sizeof size);
    record += bytes_;
    bytes_.clear();
    for (size_t at = 0; at < record.size();) {
      const ssize_t n = write(fd, record.data() + at, record.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return static_cast<uint8_t>(bytes_[at_++]);
  }
  uint32_t U32() {
    uint32_t v = 0;
    if (!Need(sizeof v)) return 0;
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  std::string Text() {
    const uint32_t size = U32();
    if (!Need(size)) return {};
    std::string s(bytes_.substr(at_, size));
    at_ += size;
    return s;
  }
  void Code(ShaderCode& c) {
    c.ok = U8() != 0;
    c.glsl = Text();
    c.messages = Text();
    for (uint32_t n = U32(); ok_ && n > 0; --n) {
      platform::gfx::ConstantBufferBinding b;
      b.slot = U8();
      b.glBinding = U8();
      b.bytes = U32();
      c.constantBuffers.push_back(b);
    }
    for (uint32_t n = U32(); ok_ && n > 0; --n) {
      platform::gfx::TextureBinding t;
      t.unit = U8();
      t.textureSlot = U8();
      t.samplerSlot = static_cast<int8_t>(U8());
      t.kind = static_cast<platform::gfx::TextureKind>(U8());
      t.comparison = U8() != 0;
      c.textures.push_back(t);
    }
  }

 private:
  bool Need(size_t n) {
    ok_ = ok_ && at_ + n <= bytes_.size();
    return ok_;
  }
  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The child's work: translations of texts[from..] (or the notes of texts[from]
// alone), one record each, sent as each is made.
[[noreturn]] void RunChild(int fd, std::span<const std::string> texts, size_t from, Stages stages, bool notes) {
  // A crash here is expected and told by the parent: no core file for it, and
  // no handler of this process's (a sanitizer's) stands between it and the signal.
  const struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) std::signal(signal, SIG_DFL);
  Writer w;
  if (notes) {
    // Parse errors only: a text that parses says "no entry point", which is not news.
    const ShaderCode c = TranslateHlsl(texts[from], ShaderStage::Vertex, kNoEntryPoint);
    const bool parsed = c.messages.find("Entry point not found") != std::string::npos;
    w.U32(static_cast<uint32_t>(from));
    w.U8(kNotesRecord);
    // The first message is the fault; those after it follow from it.
    w.Text(parsed ? std::string() : c.messages.substr(0, c.messages.find('\n') + 1));
    w.Send(fd);
    _exit(0);
  }
  for (size_t i = from; i < texts.size(); ++i) {
    const ShaderCode vertex = TranslateHlsl(texts[i], ShaderStage::Vertex, "VS");
    w.U32(static_cast<uint32_t>(i));
    w.U8(0);
    w.Code(vertex);
    if (!w.Send(fd)) _exit(1);
    if (stages == Stages::PixelAfterVertex && !vertex.ok) continue;
    const ShaderCode pixel = TranslateHlsl(texts[i], ShaderStage::Pixel, "PS");
    w.U32(static_cast<uint32_t>(i));
    w.U8(1);
    w.Code(pixel);
    if (!w.Send(fd)) _exit(1);
  }
  _exit(0);
}

struct ChildRun {
  bool started = false;
  std::string bytes;  // the records it sent
  int status = 0;     // waitpid's
};

ChildRun RunInChild(std::span<const std::string> texts, size_t from, Stages stages, bool notes) {
  ChildRun run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return run;
  }
  if (pid == 0) {
    close(fds[0]);
    RunChild(fds[1], texts, from, stages, notes);
  }
  close(fds[1]);
  run.started = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

// The glslang state every translation shares (its built-in symbol tables) is
// made by the first translation of a process: made here once, before a second
// batch, every later child starts with it instead of making it again.
void PrepareCompiler() {
  static const bool prepared = [] {
    const char* text = "float4 VS() : SV_Position { return 0; }\nfloat4 PS() : SV_Target { return 1; }\n";
    TranslateHlsl(text, ShaderStage::Vertex, "VS");
    TranslateHlsl(text, ShaderStage::Pixel, "PS");
    return true;
  }();
  (void)prepared;
}

bool ReadAll(int fd, char* out, size_t size) {
  for (size_t at = 0; at < size;) {
    const ssize_t n = read(fd, out + at, size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// One message between the process and its helper (as Writer::Send sends it):
// a size, then the bytes.
bool ReceiveMessage(int fd, std::string& body) {
  uint32_t size = 0;
  if (!ReadAll(fd, reinterpret_cast<char*>(&size), sizeof size)) return false;
  body.resize(size);
  return ReadAll(fd, body.data(), size);
}

// The helper: a request is the stages and the texts, its reply every result.
[[noreturn]] void RunServer(int requests, int replies) {
  std::string request;
  while (ReceiveMessage(requests, request)) {
    Reader r(request);
    const Stages stages = static_cast<Stages>(r.U8());
    std::vector<std::string> texts(r.U32());
    for (std::string& text : texts) text = r.Text();
    if (!r.ok()) break;
    Writer w;
    for (const ChildTranslation& t : TranslateInChild(texts, stages)) {
      w.Code(t.vertex);
      w.Code(t.pixel);
      w.U8(t.crashed);
      w.U8(static_cast<uint8_t>(t.crashedStage));
      w.U32(static_cast<uint32_t>(t.signal));
      w.Text(t.crashNotes);
    }
    if (!w.Send(replies)) break;
  }
  _exit(0);
}

}  // namespace

TranslationServer::~TranslationServer() { Stop(); }

bool TranslationServer::Start() {
  Stop();
  int down[2], up[2];
  if (pipe2(down, O_CLOEXEC) != 0) return false;
  if (pipe2(up, O_CLOEXEC) != 0) {
    close(down[0]);
    close(down[1]);
    return false;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(down[1]);
    close(up[0]);
    RunServer(down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  requests_ = down[1];
  replies_ = up[0];
  if (pid_ < 0) Stop();
  return pid_ > 0;
}

void TranslationServer::Stop() {
  if (requests_ >= 0) close(requests_);
  if (replies_ >= 0) close(replies_);
  requests_ = replies_ = -1;
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

std::vector<ChildTranslation> TranslationServer::Translate(std::span<const std::string> texts, Stages stages) {
  if (pid_ > 0) {
    Writer w;
    w.U8(static_cast<uint8_t>(stages));
    w.U32(static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts) w.Text(text);
    std::string reply;
    if (w.Send(requests_) && ReceiveMessage(replies_, reply)) {
      std::vector<ChildTranslation> out(texts.size());
      Reader r(reply);
      for (ChildTranslation& t : out) {
        r.Code(t.vertex);
        r.Code(t.pixel);
        t.vertex.stage = ShaderStage::Vertex;
        t.pixel.stage = ShaderStage::Pixel;
        t.crashed = r.U8() != 0;
        t.crashedStage = static_cast<ShaderStage>(r.U8());
        t.signal = static_cast<int>(r.U32());
        t.crashNotes = r.Text();
      }
      if (r.ok()) return out;
    }
    Stop();  // the helper is gone: children are forked from here from now on
  }
  return TranslateInChild(texts, stages);
}

std::string CrashMessages(const ChildTranslation& t) {
  std::string text = "source: error: " + std::string(kCompilerCrashed) + " (" +
                     (t.crashedStage == ShaderStage::Vertex ? "vertex stage VS" : "pixel stage PS");
  if (t.signal != 0) text += ", signal " + std::to_string(t.signal) + ": " + strsignal(t.signal);
  return text + ")\n" + t.crashNotes;
}

void KeepTranslations(TranslationCache& cache, std::span<const std::string> texts,
                      std::span<const ChildTranslation> translations) {
  for (size_t i = 0; i < texts.size() && i < translations.size(); ++i)
    if (cache.texts.size() < kTranslationCacheEntries)
      cache.texts.emplace(ShaderTextHash(texts[i]), AsCompiled(translations[i]));
}

CompiledText AsCompiled(const ChildTranslation& t) {
  CompiledText compiled{t.vertex, t.pixel};
  if (t.crashed) {
    ShaderCode& failed = t.crashedStage == ShaderStage::Vertex ? compiled.vertex : compiled.pixel;
    failed = ShaderCode{};
    failed.stage = t.crashedStage;
    failed.messages = CrashMessages(t);
  }
  if (!compiled.vertex.ok) compiled.pixel = ShaderCode{};
  compiled.vertex.stage = ShaderStage::Vertex;
  compiled.pixel.stage = ShaderStage::Pixel;
  return compiled;
}

std::vector<ChildTranslation> TranslateInChild(std::span<const std::string> texts, Stages stages) {
  static int batches = 0;
  if (++batches == 2) PrepareCompiler();
  std::vector<ChildTranslation> out(texts.size());
  for (size_t from = 0; from < texts.size();) {
    const ChildRun run = RunInChild(texts, from, stages, false);
    if (!run.started) {
      // No child to be had: translated here, unguarded, as before.
      for (size_t i = from; i < texts.size(); ++i) {
        out[i].vertex = TranslateHlsl(texts[i], ShaderStage::Vertex, "VS");
        if (stages == Stages::Both || out[i].vertex.ok) out[i].pixel = TranslateHlsl(texts[i], ShaderStage::Pixel, "PS");
      }
      return out;
    }
    // The records, in the order sent: stages of texts[from] on.
    size_t next = from;
    ShaderStage nextStage = ShaderStage::Vertex;
    Reader records(run.bytes);
    for (;;) {
      const std::string body = records.Text();
      if (!records.ok()) break;
      Reader r(body);
      const uint32_t index = r.U32();
      const uint8_t stage = r.U8();
      if (!r.ok() || index >= texts.size() || stage > 1) break;
      ChildTranslation& t = out[index];
      ShaderCode& code = stage == 0 ? t.vertex : t.pixel;
      code.stage = static_cast<ShaderStage>(stage);
      r.Code(code);
      if (!r.ok()) break;
      next = index;
      nextStage = ShaderStage::Pixel;
      if (stage == 1 || (stages == Stages::PixelAfterVertex && !code.ok)) ++next, nextStage = ShaderStage::Vertex;
    }
    const bool finished = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    if (next >= texts.size() || finished) break;
    // The child died on texts[next]: the texts after it go to a new one.
    ChildTranslation& crashed = out[next];
    crashed.crashed = true;
    crashed.crashedStage = nextStage;
    crashed.signal = WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0;
    const ChildRun notes = RunInChild(texts, next, stages, true);
    Reader noteRecords(notes.bytes);
    const std::string body = noteRecords.Text();
    Reader r(body);
    const uint32_t index = r.U32();
    const uint8_t kind = r.U8();
    if (noteRecords.ok() && r.ok() && index == next && kind == kNotesRecord) crashed.crashNotes = r.Text();
    if (!r.ok()) crashed.crashNotes.clear();
    from = next + 1;
  }
  return out;
}

}  // namespace fx::tools
