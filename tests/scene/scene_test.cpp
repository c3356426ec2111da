#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "program/trace.h"
#include "scene/frame_constants.h"
#include "scene/commands.h"
#include "scene/matrix.h"

namespace fx {
namespace {

using testing::TracedEngine;

void ExpectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "[" << i << "][" << j << "]";
}

TEST(Matrix, ConstantBufferSizes) {
  const std::pair<int, int> cases[] = {{560, 576}, {208, 224}, {144, 160}, {24560, 24576}, {100, 112}, {16, 32}};
  for (auto [record, buffer] : cases) EXPECT_EQ(ConstantBufferSize(record), buffer) << record;
}

TEST(Matrix, ConstructorsAndConventions) {
  const Matrix4 p = PerspectiveFovLH(std::numbers::pi_v<float> / 4, 16.0f / 9.0f, 0.01f, 100.0f);
  EXPECT_NEAR(p.m[1][1], 2.414213f, 1e-5f);
  EXPECT_NEAR(p.m[0][0], 1.357995f, 1e-5f);
  EXPECT_NEAR(p.m[2][2], 1.000100f, 1e-6f);
  EXPECT_NEAR(p.m[3][2], -0.010001f, 1e-7f);
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(DegreesToRadians(180), 3.1415927f);
  const Vector4 turned = Transform({0, 1, 0, 0}, RotationX(DegreesToRadians(90)));
  EXPECT_NEAR(turned.y, 0.0f, 1e-7f);
  EXPECT_NEAR(turned.z, 1.0f, 1e-7f);
  // Row vectors: a translation sits in row 3 and A·B applies A first.
  const Vector4 moved = Transform({1, 0, 0, 1}, Multiply(Scaling(2, 1, 1), Translation(1, 0, 0)));
  EXPECT_EQ(moved.x, 3.0f);
  const Matrix4 m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
  const Vector4 d = Transform({0, 0, 1, 1}, Transpose(m));
  EXPECT_EQ(d.x, 3.0f + 4.0f);
  EXPECT_EQ(d.w, 15.0f + 16.0f);
}

TEST(Matrix, InverseUndoesAndSingularGivesNonFinite) {
  const Matrix4 m = Multiply(Multiply(Scaling(0.5f, 2, 3), RotationY(0.7f)), Translation(1, -2, 5));
  ExpectNear(Multiply(m, Inverse(m)), Identity());
  const Matrix4 zero{};
  EXPECT_FALSE(std::isfinite(Inverse(zero).m[0][0]));
}

struct FrameImage {
  uint8_t bytes[kFrameConstantsBufferBytes];
  Matrix4 At(int offset) const {
    Matrix4 m;
    std::memcpy(&m, bytes + offset, sizeof m);
    return m;
  }
  const float* Floats(int offset) const { return reinterpret_cast<const float*>(bytes + offset); }
};

TEST(FrameConstants, NormalAndDepthModes) {
  Engine engine;
  engine.gpu.screenAspect = 16.0f / 9.0f;
  engine.gpu.screenAspectInverse = 9.0f / 16.0f;
  SetCameraDefaults(engine.scene, engine.gpu.screenAspect);
  engine.scene.camera.View = Multiply(RotationY(0.3f), Translation(0, 0, 2));
  engine.scene.camera.Proj = PerspectiveFovLH(1.0f, 1.5f, 0.01f, 100.0f);
  engine.timeline.floorPosition = -1;
  engine.timeline.nowMs = 1234.5;

  for (int32_t mode : {0, 2}) {  // only 1 selects the depth camera
    engine.scene.camera.useDepthCamera = mode;
    FrameImage f;
    std::memset(f.bytes, 0xAB, sizeof f.bytes);
    BuildFrameConstants(engine, f.bytes);
    EXPECT_EQ(f.At(kFcView), Transpose(engine.scene.camera.View));
    EXPECT_EQ(f.At(kFcIVP), Transpose(Inverse(Multiply(engine.scene.camera.View, engine.scene.camera.Proj))));
    EXPECT_EQ(f.Floats(kFcAR)[0], 9.0f / 16.0f);
    EXPECT_EQ(f.Floats(kFcAR)[1], 16.0f / 9.0f);
    EXPECT_EQ(f.Floats(kFcTime)[0], -1.0f);
    EXPECT_EQ(f.Floats(kFcTime)[1], 1234.5f);
    // The start-up depth camera looks along +z.
    EXPECT_EQ(std::vector<float>(f.Floats(kFcDepthVector), f.Floats(kFcDepthVector) + 4),
              (std::vector<float>{0, 0, 1, 1}));
    for (int i = kFrameConstantsBytes; i < kFrameConstantsBufferBytes; ++i) EXPECT_EQ(f.bytes[i], 0) << i;
  }

  engine.scene.camera.useDepthCamera = 1;
  FrameImage d;
  BuildFrameConstants(engine, d.bytes);
  EXPECT_EQ(d.At(kFcView), Transpose(engine.scene.camera.DepthView));
  EXPECT_EQ(d.At(kFcProj), Transpose(engine.scene.camera.DepthProj));
  EXPECT_EQ(d.At(kFcIVP), Transpose(d.At(kFcIDepthVP)));  // untransposed in depth mode
}

// A traced engine with a 16:9 screen, running one Camera with an optional motion.
struct CameraRun {
  explicit CameraRun(FieldList camera, FieldList motion = {}, bool withMotion = false) {
    t.engine->gpu.screenAspect = 16.0f / 9.0f;
    SetCameraDefaults(t.engine->scene, t.engine->gpu.screenAspect);
    t.engine->commands.entries[kCamera].handler = CameraCommand;
    t.engine->commands.entries[kCameraMotion].handler = CameraMotionCommand;
    StreamBuilder b;
    b.Add("Camera", camera);
    if (withMotion) b.Add("CameraMotion", motion);
    t.Load(b);
  }
  const CameraState& Run(double position) {
    t.RunAt(position);
    return t.engine->scene.camera;
  }
  TracedEngine t;
};

TEST(Camera, TakesEffectFromItsStartAndDriftsWithItsMotion) {
  CameraRun run({{"start", 16}, {"rotY", 300}}, {{"rotY", -80}}, true);
  EXPECT_EQ(run.Run(719.9).View, Matrix4{});  // not yet: nothing changed
  const Matrix4 expected = Multiply(Multiply(Multiply(RotationX(0), RotationY(DegreesToRadians(220.0f))),
                                             RotationZ(0)), Translation(0, 0, 1));
  ExpectNear(run.Run(1720).View, Multiply(expected, Translation(0, 0, 0)));
  const Matrix4 atStart = Multiply(Multiply(RotationY(DegreesToRadians(300.0f)), RotationZ(0)), Translation(0, 0, 1));
  ExpectNear(run.Run(720).View, atStart);
}

TEST(Camera, LensAndDefaultCases) {
  struct Case {
    const char* what;
    FieldList fields;
    float proj00, proj11;
    bool depth;
  };
  const float oneDegree = std::cos(DegreesToRadians(1.0f) / 2) / std::sin(DegreesToRadians(1.0f) / 2);
  const float fortyFive = 1.0f / std::tan(0.7853982f / 2);
  const Case cases[] = {
      {"lens 0 counts as 1 degree", {{"lens", 0}}, oneDegree / (16.0f / 9.0f), oneDegree, false},
      {"lens 1", {{"lens", 1}}, oneDegree / (16.0f / 9.0f), oneDegree, false},
      {"orthographic lens 0 is size 0.1", {{"lens", 0}, {"orthographic", 1}}, 20.0f, 20.0f, false},
      {"default byte 1 takes the defaults", {{"lens", 90}, {"useDefault", 1}}, fortyFive / (16.0f / 9.0f),
       fortyFive, false},
      {"depth flag wins over the default", {{"lens", 10}, {"orthographic", 1}, {"depth", 1}, {"useDefault", 1}},
       2.0f, 2.0f, true},
  };
  for (const Case& c : cases) {
    CameraRun run(c.fields);
    const CameraState& s = run.Run(0);
    const Matrix4& p = c.depth ? s.DepthProj : s.Proj;
    EXPECT_NEAR(p.m[0][0], c.proj00, 1e-3f) << c.what;
    EXPECT_NEAR(p.m[1][1], c.proj11, 1e-3f) << c.what;
    EXPECT_EQ(s.useDepthCamera, c.depth ? 1 : 0) << c.what;
  }
  // All fields zero: the view is the default translation one unit forward.
  CameraRun zero({});
  ExpectNear(zero.Run(0).View, Translation(0, 0, 1));
  // Default byte 2 is no default.
  CameraRun two({{"rotX", 90}, {"useDefault", 2}});
  EXPECT_NE(two.Run(0).View, two.t.engine->scene.camera.DefaultView);
}

TEST(ObjectTransform, ModelAndNormalMatrices) {
  TracedEngine t;
  t.engine->commands.entries[kObjectTransform].handler = ObjectTransformCommand;
  t.Load(StreamBuilder().Add("ObjectTransform", {{"scaleX", 1000}, {"scaleY", 1000}, {"scaleZ", 1000}}));
  t.RunAt(0);
  ExpectNear(t.engine->scene.object.modelMat, Identity());
  ExpectNear(t.engine->scene.object.normalMat, Identity());

  t.Load(StreamBuilder().Add("ObjectTransform",
                             {{"posX", 400}, {"scaleX", 500}, {"scaleY", 1000}, {"scaleZ", 1000}}));
  t.RunAt(0);
  const ObjectConstants& o = t.engine->scene.object;
  EXPECT_NEAR(o.normalMat.m[0][0], 2.0f, 1e-6f);
  EXPECT_EQ(o.normalMat.m[0][1], 0.0f);
  EXPECT_NEAR(o.modelMat.m[0][3], 0.4f, 1e-6f);  // transposed: the translation is in column 3
  EXPECT_NEAR(o.modelMat.m[0][0], 0.5f, 1e-6f);
}

TEST(Materials, RecordsFillInOrderAndStopAtTheTableEnd) {
  TracedEngine t;
  t.engine->commands.entries[kMaterialDef].handler = MaterialDefCommand;
  StreamBuilder b;
  b.Add("ProjectStart").Add("MaterialDef", {{"name", "rubber"}, {"params", {10, 12, 12, 57, 100, 0}}});
  for (int i = 1; i < 257; ++i) b.Add("MaterialDef", {{"params", {double(i)}}});
  t.Load(b);
  t.RunAt(0);
  const MaterialTable& m = t.engine->scene.materials;
  EXPECT_EQ(std::vector<float>(m.records[0], m.records[0] + 7), (std::vector<float>{10, 12, 12, 57, 100, 0, 0}));
  for (int i = 6; i < kMaterialFloats; ++i) EXPECT_EQ(m.records[0][i], 0.0f);
  EXPECT_EQ(m.records[255][0], 255.0f);
  EXPECT_EQ(m.materialCount, 256);  // the 257th has no record to fill
}

}  // namespace
}  // namespace fx
