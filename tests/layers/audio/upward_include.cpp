// Never compiled: what the layer check must refuse in src/audio, beside what it allows.
#include "audio/audio_state.h"
#include "gpu/gpu_state.h"
#include "program/program.h"
