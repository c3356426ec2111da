// HLSL translation in a child process, so that the compiler crashing on one
// shader is told as a problem of that shader and the tool goes on: one child
// translates a whole batch of texts and sends the results back through a pipe;
// when it dies, the text it was translating is the one that killed it, and a
// new child takes the texts after it.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <vector>

#include "gpu/gpu_state.h"
#include "platform/gfx/shader_code.h"

namespace fx::tools {

// Both stages of one assembled text.
struct ChildTranslation {
  platform::gfx::ShaderCode vertex, pixel;
  // The compiler crashed on this text: the stage it was translating, and the
  // signal that ended it (0 when it ended otherwise, as under a sanitizer).
  bool crashed = false;
  platform::gfx::ShaderStage crashedStage = platform::gfx::ShaderStage::Vertex;
  int signal = 0;
  // What the compiler says of the text when asked for no entry point (its
  // parse errors, found without the entry-point handling where it crashed);
  // "source:LINE: ..." lines, empty when it says nothing or crashes again.
  std::string crashNotes;
};

enum class Stages {
  Both,                   // both stages, whatever the vertex stage gives (as check reports them)
  PixelAfterVertex,       // the pixel stage only when the vertex stage translates (as the player compiles)
};

// One result per text, in order. Without a child (fork refused) the texts are
// translated in this process.
std::vector<ChildTranslation> TranslateInChild(std::span<const std::string> texts, Stages stages);

// For a process that grows large (live's, with its GL memory): a helper
// process forked while this one is still small, which forks the translation
// children itself. A child forked from the large process would leave every
// page of it copy-on-write, and the pictures after it pay for that in faults.
class TranslationServer {
 public:
  TranslationServer() = default;
  ~TranslationServer();
  TranslationServer(const TranslationServer&) = delete;
  TranslationServer& operator=(const TranslationServer&) = delete;

  // Forks the helper; false when it cannot (Translate then forks from here).
  bool Start();
  // TranslateInChild's results, through the helper while it runs.
  std::vector<ChildTranslation> Translate(std::span<const std::string> texts, Stages stages);
  bool Running() const { return pid_ > 0; }

 private:
  void Stop();
  pid_t pid_ = -1;
  int requests_ = -1, replies_ = -1;
};

// A crash told as the messages of the stage it ended, so that every path that
// reports a stage's messages reports it (ShaderReport puts it at the
// ShaderDef): "source: error: the shader compiler crashed on this shader
// (STAGE, signal N: NAME)", then the notes.
std::string CrashMessages(const ChildTranslation& t);
extern const char kCompilerCrashed[];  // "the shader compiler crashed on this shader"

// Both stages as the engine compiles them: a crashed stage failed with its
// crash messages, the pixel stage untranslated after a failed vertex stage.
CompiledText AsCompiled(const ChildTranslation& t);
// Those of every text kept in the engine's translation cache, so that it
// translates none of them again.
void KeepTranslations(TranslationCache& cache, std::span<const std::string> texts,
                      std::span<const ChildTranslation> translations);

}  // namespace fx::tools
