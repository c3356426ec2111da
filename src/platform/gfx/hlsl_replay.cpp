// The translator of the Windows tests: what the translator gave for the same
// text on Linux, recorded there by the Linux tests (FX_RECORD_TRANSLATIONS) and
// found here in the folder FX_STORED_TRANSLATIONS names.
#include <cstdlib>
#include <string>

#include "platform/gfx/shader_code.h"
#include "platform/gfx/shader_store.h"

namespace fx::platform::gfx {

ShaderCode TranslateHlsl(std::string_view source, ShaderStage stage, std::string_view entryPoint,
                         bool lineDirectives) {
  ShaderCode out;
  out.stage = stage;
  const char* folder = std::getenv("FX_STORED_TRANSLATIONS");
  if (folder == nullptr || *folder == '\0') {
    out.messages = "no translator here, and FX_STORED_TRANSLATIONS names no folder of recorded translations\n";
    return out;
  }
  if (!ReplayTranslation(folder, TranslationKey(source, stage, entryPoint, lineDirectives), out)) {
    out.stage = stage;
    out.messages = "this text was not translated when the translations were recorded (run the Linux tests with "
                   "FX_RECORD_TRANSLATIONS)\n";
  }
  return out;
}

}  // namespace fx::platform::gfx
