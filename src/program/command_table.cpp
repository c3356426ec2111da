#include "program/command_table.h"

#include "audio/devices.h"
#include "audio/modulation.h"
#include "audio/sequencer.h"
#include "gpu/commands.h"
#include "gpu/shaders.h"
#include "program/blocks.h"
#include "program/schema.h"
#include "scene/commands.h"

namespace fx {
namespace {

void DoNothing(Engine&) {}

// The handler of each assigned opcode. Commands whose subsystem is not part of
// this build yet do nothing.
Handler HandlerFor(uint8_t opcode) {
  switch (opcode) {
    case kProjectStart: return ProjectStartCommand;
    case kFrameStart: return FrameStartCommand;
    case kBlock: return BlockCommand;
    case kReturn: return ReturnCommand;
    case kCall: return CallCommand;
    case kShaderDef: return ShaderDefCommand;
    case kTargetDef: return TargetDefCommand;
    case kTargetSelect: return TargetSelectCommand;
    case kScreenSelect: return ScreenSelectCommand;
    case kClear: return ClearCommand;
    case kMipGenerate: return MipGenerateCommand;
    case kTargetList: return TargetListCommand;
    case kTargetListAdd: return TargetListAddCommand;
    case kTargetListSelect: return TargetListSelectCommand;
    case kBlendMode: return BlendModeCommand;
    case kDepthMode: return DepthModeCommand;
    case kCullMode: return CullModeCommand;
    case kPassOptions: return PassOptionsCommand;
    case kTextureBind: return TextureBindCommand;
    case kDrawPass: return DrawPassCommand;
    case kGridLod: return GridLodCommand;
    case kGridDensity: return GridDensityCommand;
    case kCopySampler: return CopySamplerCommand;
    case kCamera: return CameraCommand;
    case kCameraMotion: return CameraMotionCommand;
    case kObjectTransform: return ObjectTransformCommand;
    case kMaterialDef: return MaterialDefCommand;
    case kMaterialUse: return MaterialUseCommand;
    case kTempo: return TempoCommand;
    case kTrack: return TrackCommand;
    case kPattern: return PatternCommand;
    case kEnvelope: return EnvelopeCommand;
    case kOscillator: return OscillatorCommand;
    case kMasterMix: return MasterMixCommand;
    case kSaturator: return SaturatorCommand;
    case kMultiTap: return MultiTapCommand;
    case kShaper: return ShaperCommand;
    case kFilter: return FilterCommand;
    case kDelayLine: return DelayLineCommand;
    case kModSource: return ModSourceCommand;
    default: return DoNothing;
  }
}

}  // namespace

void BuildCommandTable(CommandTable& table) {
  for (int i = 0; i < 256; ++i) {
    const OpcodeDesc& op = Describe(static_cast<uint8_t>(i));
    table.entries[i] = op.Assigned()
        ? CommandInfo{HandlerFor(op.opcode), op.level, op.size}
        : CommandInfo{};
  }
}

}  // namespace fx
