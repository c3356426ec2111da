// Translation in a child process: the compiler crashing on one text is that
// text's result, and the texts after it are still translated.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/translate_child.h"

namespace {

using fx::platform::gfx::ShaderStage;
using fx::tools::ChildTranslation;
using fx::tools::Stages;

std::string Fixture(const char* name) {
  std::ifstream in(std::string(FX_SOURCE_DIR "/tests/tools/fixtures/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TranslateInChild, ACrashIsTheResultOfItsTextAndTheTextsAfterItAreTranslated) {
  const std::string good = "float4 VS() : SV_Position { return 0; }\nfloat4 PS() : SV_Target0 { return 1; }\n";
  const std::string bad = "float4 VS() : SV_Position { return missing; }\nfloat4 PS() : SV_Target0 { return 1; }\n";
  const std::string crash = Fixture("compiler_crash.hlsl");
  ASSERT_FALSE(crash.empty());
  const std::vector<std::string> texts = {good, crash, bad, crash, good};
  // Straight from this process, and through a server that forks the children
  // (twice: a server serves more than one batch).
  fx::tools::TranslationServer server;
  ASSERT_TRUE(server.Start());
  for (int way = 0; way < 4; ++way) {
    const Stages stages = way % 2 == 0 ? Stages::Both : Stages::PixelAfterVertex;
    const std::vector<ChildTranslation> out =
        way < 2 ? fx::tools::TranslateInChild(texts, stages) : server.Translate(texts, stages);
    ASSERT_EQ(out.size(), texts.size());
    EXPECT_TRUE(server.Running()) << "the server is gone after batch " << way;
    for (size_t i : {0u, 4u}) {
      EXPECT_FALSE(out[i].crashed) << i;
      EXPECT_TRUE(out[i].vertex.ok && out[i].pixel.ok) << i << out[i].vertex.messages << out[i].pixel.messages;
      EXPECT_NE(out[i].pixel.glsl.find("void main()"), std::string::npos) << i;
    }
    EXPECT_FALSE(out[2].crashed);
    EXPECT_FALSE(out[2].vertex.ok);
    EXPECT_NE(out[2].vertex.messages.find("source:1: error: 'missing' : unknown variable"), std::string::npos)
        << out[2].vertex.messages;
    // The pixel stage of the text whose vertex stage failed: translated only when both are asked for.
    EXPECT_FALSE(out[2].pixel.ok);
    EXPECT_EQ(out[2].pixel.messages.empty(), stages == Stages::PixelAfterVertex) << out[2].pixel.messages;
    for (size_t i : {1u, 3u}) {
      EXPECT_TRUE(out[i].crashed) << i;
      EXPECT_EQ(out[i].crashedStage, ShaderStage::Vertex);
      EXPECT_EQ(out[i].signal, SIGSEGV);
      EXPECT_FALSE(out[i].vertex.ok);
      // What is wrong, found by a parse without the entry point: line 7 of the
      // fixture defines VS a second time.
      EXPECT_EQ(out[i].crashNotes, "source:7: error: 'VS' : function already has a body\n");
      EXPECT_EQ(fx::tools::CrashMessages(out[i]),
                "source: error: the shader compiler crashed on this shader (vertex stage VS, signal 11: "
                "Segmentation fault)\nsource:7: error: 'VS' : function already has a body\n");
    }
  }
}

}  // namespace
