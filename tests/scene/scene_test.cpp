/*
 * Tests the math helpers, the frame-constant image and the Camera, CameraMotion, ObjectTransform
 * and material handlers in two ways. TracedEngine runs a StreamBuilder stream with only the
 * handlers under test installed, and the test then reads engine state. RenderProject runs whole
 * frames against a recording device, and the test then reads the bytes uploaded to each constant
 * buffer and the buffers bound per stage. Matrices use row vectors, with A·B applying A first.
 * Matrices in the uploaded images are transposed unless a comment says otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "gpu/render_fixture.h"
#include "program/trace.h"
#include "scene/frame_constants.h"
#include "scene/commands.h"
#include "scene/matrix.h"

namespace fx {
namespace {

using testing::TracedEngine;

// Compares all 16 entries and reports the failing [row][column], so one bad entry doesn't hide the
// others.
void ExpectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "[" << i << "][" << j << "]";
}

TEST(Matrix, ConstantBufferSizes) {
  // Each case expects the smallest multiple of 16 strictly above the record size. For example 100
  // gives 112, and an already aligned 560 still grows by a whole 16 to 576.
  const std::pair<int, int> cases[] = {{560, 576}, {208, 224}, {144, 160}, {24560, 24576}, {100, 112}, {16, 32}};
  for (auto [record, buffer] : cases) EXPECT_EQ(ConstantBufferSize(record), buffer) << record;
}

TEST(Matrix, ConstructorsAndConventions) {
  // For a quarter-pi field of view, m11 = 1/tan(pi/8) = 2.414213 and m00 = m11 / (16/9) =
  // 1.357995. The depth terms are far/(far-near) = 100/99.99 = 1.0001 and -near·far/(far-near) =
  // -0.010001. m23 = 1 copies view z into w, the left-handed convention.
  const Matrix4 p = PerspectiveFovLH(std::numbers::pi_v<float> / 4, 16.0f / 9.0f, 0.01f, 100.0f);
  EXPECT_NEAR(p.m[1][1], 2.414213f, 1e-5f);
  EXPECT_NEAR(p.m[0][0], 1.357995f, 1e-5f);
  EXPECT_NEAR(p.m[2][2], 1.000100f, 1e-6f);
  EXPECT_NEAR(p.m[3][2], -0.010001f, 1e-7f);
  EXPECT_EQ(p.m[2][3], 1.0f);
  // The conversion lands exactly on the float nearest pi, so exact equality is expected.
  EXPECT_EQ(DegreesToRadians(180), 3.1415927f);
  // Under row-vector Transform, a 90-degree turn about X carries +y onto +z.
  const Vector4 turned = Transform({0, 1, 0, 0}, RotationX(DegreesToRadians(90)));
  EXPECT_NEAR(turned.y, 0.0f, 1e-7f);
  EXPECT_NEAR(turned.z, 1.0f, 1e-7f);
  // Row vectors: a translation sits in row 3 and A·B applies A first.
  const Vector4 moved = Transform({1, 0, 0, 1}, Multiply(Scaling(2, 1, 1), Translation(1, 0, 0)));
  EXPECT_EQ(moved.x, 3.0f);
  const Matrix4 m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
  // A row vector times Transpose(m) equals m times a column vector. (0,0,1,1) therefore sums
  // columns 2 and 3 of each row of m: row 0 gives 3+4 and row 3 gives 15+16.
  const Vector4 d = Transform({0, 0, 1, 1}, Transpose(m));
  EXPECT_EQ(d.x, 3.0f + 4.0f);
  EXPECT_EQ(d.w, 15.0f + 16.0f);
}

TEST(Matrix, InverseUndoesAndSingularGivesNonFinite) {
  // A product of scale, rotation and translation is invertible, so m·Inverse(m) must come back
  // within 1e-5 of identity.
  const Matrix4 m = Multiply(Multiply(Scaling(0.5f, 2, 3), RotationY(0.7f)), Translation(1, -2, 5));
  ExpectNear(Multiply(m, Inverse(m)), Identity());
  const Matrix4 zero{};
  // Inverse reports a singular input only through non-finite entries, so callers must check the
  // result themselves.
  EXPECT_FALSE(std::isfinite(Inverse(zero).m[0][0]));
}

// Holds a raw buffer-sized image. At copies out 64 bytes with memcpy, so the byte offset needs no
// alignment for a Matrix4.
struct FrameImage {
  uint8_t bytes[kFrameConstantsBufferBytes];
  Matrix4 At(int offset) const {
    Matrix4 m;
    std::memcpy(&m, bytes + offset, sizeof m);
    return m;
  }
  const float* Floats(int offset) const { return reinterpret_cast<const float*>(bytes + offset); }
};

// Exercises BuildFrameConstants directly, without a renderer. It reads the image back at the named
// kFc offsets.
TEST(FrameConstants, NormalAndDepthModes) {
  Engine engine;
  engine.gpu.screenAspect = 16.0f / 9.0f;
  engine.gpu.screenAspectInverse = 9.0f / 16.0f;
  SetCameraDefaults(engine.scene, engine.gpu.screenAspect);
  engine.scene.camera.View = Multiply(RotationY(0.3f), Translation(0, 0, 2));
  engine.scene.camera.Proj = PerspectiveFovLH(1.0f, 1.5f, 0.01f, 100.0f);
  // floorPosition is expected in time float 0 and nowMs in time float 1.
  engine.timeline.floorPosition = -1;
  engine.timeline.nowMs = 1234.5;

  // Any value other than 1 must behave as normal mode, so 0 and 2 get identical checks.
  for (int32_t mode : {0, 2}) {  // only 1 selects the depth camera
    engine.scene.camera.useDepthCamera = mode;
    FrameImage f;
    // Pre-filling with 0xAB lets the padding check below prove the bytes were written as zero, not
    // merely left zero.
    std::memset(f.bytes, 0xAB, sizeof f.bytes);
    BuildFrameConstants(engine, f.bytes);
    EXPECT_EQ(f.At(kFcView), Transpose(engine.scene.camera.View));
    // In normal mode the inverse view-projection is stored transposed, like every other matrix.
    EXPECT_EQ(f.At(kFcIVP), Transpose(Inverse(Multiply(engine.scene.camera.View, engine.scene.camera.Proj))));
    // The aspect slot holds the inverse first (9/16), then the aspect (16/9).
    EXPECT_EQ(f.Floats(kFcAR)[0], 9.0f / 16.0f);
    EXPECT_EQ(f.Floats(kFcAR)[1], 16.0f / 9.0f);
    EXPECT_EQ(f.Floats(kFcTime)[0], -1.0f);
    EXPECT_EQ(f.Floats(kFcTime)[1], 1234.5f);
    // The start-up depth camera looks along +z.
    EXPECT_EQ(std::vector<float>(f.Floats(kFcDepthVector), f.Floats(kFcDepthVector) + 4),
              (std::vector<float>{0, 0, 1, 1}));
    // Bytes from the end of the record to the end of the buffer must be zeroed on every build.
    for (int i = kFrameConstantsBytes; i < kFrameConstantsBufferBytes; ++i) EXPECT_EQ(f.bytes[i], 0) << i;
  }

  engine.scene.camera.useDepthCamera = 1;
  FrameImage d;
  BuildFrameConstants(engine, d.bytes);
  EXPECT_EQ(d.At(kFcView), Transpose(engine.scene.camera.DepthView));
  EXPECT_EQ(d.At(kFcProj), Transpose(engine.scene.camera.DepthProj));
  // In depth mode iVP holds the inverse of the depth view-projection untransposed, while iDepthVP
  // holds it transposed. So each is the other's transpose.
  EXPECT_EQ(d.At(kFcIVP), Transpose(d.At(kFcIDepthVP)));  // untransposed in depth mode
}

// A traced engine with a 16:9 screen, running one Camera with an optional motion.
struct CameraRun {
  // Defaults are set before loading so a Camera with useDefault can find them. The withMotion flag
  // is separate from the motion fields, so a CameraMotion whose fields are all zero can still be
  // added.
  explicit CameraRun(FieldList camera, FieldList motion = {}, bool withMotion = false) {
    t.engine->gpu.screenAspect = 16.0f / 9.0f;
    SetCameraDefaults(t.engine->scene, t.engine->gpu.screenAspect);
    t.engine->commands.entries[kCamera].handler = HandlerFor(kCamera);
    t.engine->commands.entries[kCameraMotion].handler = HandlerFor(kCameraMotion);
    StreamBuilder b;
    b.Add("Camera", camera);
    if (withMotion) b.Add("CameraMotion", motion);
    t.Load(b);
  }
  // Returns a reference into the engine, which the next Run overwrites.
  const CameraState& Run(double position) {
    t.RunAt(position);
    return t.engine->scene.camera;
  }
  TracedEngine t;
};

TEST(Camera, TakesEffectFromItsStartAndDriftsWithItsMotion) {
  // start=16 counts 45-frame units, so the camera takes effect at frame 720.
  CameraRun run({{"start", 16}, {"rotY", 300}}, {{"rotY", -80}}, true);
  // Before 720 nothing has written View, so it is still the zero matrix.
  EXPECT_EQ(run.Run(719.9).View, Matrix4{});  // not yet: nothing changed
  // At 1720 the camera has run 1,000 frames, so the motion rate is applied once: 300 - 80 = 220
  // degrees about Y.
  const Matrix4 expected = Multiply(Multiply(Multiply(RotationX(0), RotationY(DegreesToRadians(220.0f))),
                                             RotationZ(0)), Translation(0, 0, 1));
  ExpectNear(run.Run(1720).View, Multiply(expected, Translation(0, 0, 0)));
  const Matrix4 atStart = Multiply(Multiply(RotationY(DegreesToRadians(300.0f)), RotationZ(0)), Translation(0, 0, 1));
  // Exactly at the start frame no drift has built up, so the view uses the stated 300 degrees.
  ExpectNear(run.Run(720).View, atStart);
}

TEST(Camera, LensAndDefaultCases) {
  struct Case {
    const char* what;
    FieldList fields;
    float proj00, proj11;
    bool depth;
  };
  // 1/tan(0.5°), the m11 of a 1-degree field of view; lens 0 must produce the same value as lens
  // 1.
  const float oneDegree = std::cos(DegreesToRadians(1.0f) / 2) / std::sin(DegreesToRadians(1.0f) / 2);
  const float fortyFive = 1.0f / std::tan(0.7853982f / 2);
  // Orthographic lenses count tenths: lens 0 acts as size 0.1 (2/0.1 = 20) and lens 10 as size 1
  // (2/1 = 2). useDefault 1 ignores lens 90 for the 45-degree default. With depth=1 the given lens
  // goes to DepthProj instead.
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
    // Depth cases read DepthProj because the depth flag writes that matrix rather than Proj.
    const Matrix4& p = c.depth ? s.DepthProj : s.Proj;
    EXPECT_NEAR(p.m[0][0], c.proj00, 1e-3f) << c.what;
    EXPECT_NEAR(p.m[1][1], c.proj11, 1e-3f) << c.what;
    EXPECT_EQ(s.useDepthCamera, c.depth ? 1 : 0) << c.what;
  }
  // All fields zero: the view is the default translation one unit forward.
  CameraRun zero({});
  // With every field zero, the view moves one unit along z and turns nothing.
  ExpectNear(zero.Run(0).View, Translation(0, 0, 1));
  // Default byte 2 is no default.
  CameraRun two({{"rotX", 90}, {"useDefault", 2}});
  // Only the value 1 selects the defaults, so rotX 90 must still apply here.
  EXPECT_NE(two.Run(0).View, two.t.engine->scene.camera.DefaultView);
}

TEST(ObjectTransform, ModelAndNormalMatrices) {
  TracedEngine t;
  t.engine->commands.entries[kObjectTransform].handler = HandlerFor(kObjectTransform);
  // Scale fields count thousandths, so 1000 on every axis is unit scale and both matrices are
  // identity.
  t.Load(StreamBuilder().Add("ObjectTransform", {{"scaleX", 1000}, {"scaleY", 1000}, {"scaleZ", 1000}}));
  t.RunAt(0);
  ExpectNear(t.engine->scene.object.modelMat, Identity());
  ExpectNear(t.engine->scene.object.normalMat, Identity());

  t.Load(StreamBuilder().Add("ObjectTransform",
                             {{"posX", 400}, {"scaleX", 500}, {"scaleY", 1000}, {"scaleZ", 1000}}));
  t.RunAt(0);
  const ObjectConstants& o = t.engine->scene.object;
  // The normal matrix inverts the 0.5 scale on X to give 2. Positions count thousandths too: posX
  // 400 is 0.4.
  EXPECT_NEAR(o.normalMat.m[0][0], 2.0f, 1e-6f);
  EXPECT_EQ(o.normalMat.m[0][1], 0.0f);
  EXPECT_NEAR(o.modelMat.m[0][3], 0.4f, 1e-6f);  // transposed: the translation is in column 3
  EXPECT_NEAR(o.modelMat.m[0][0], 0.5f, 1e-6f);
}

TEST(Materials, RecordsFillInOrderAndStopAtTheTableEnd) {
  TracedEngine t;
  t.engine->commands.entries[kMaterialDef].handler = HandlerFor(kMaterialDef);
  StreamBuilder b;
  b.Add("ProjectStart").Add("MaterialDef", {{"name", "rubber"}, {"params", {10, 12, 12, 57, 100, 0}}});
  // Definitions 1 to 256 each store i in their first float. Together with the first definition
  // that makes 257 definitions for 256 records.
  for (int i = 1; i < 257; ++i) b.Add("MaterialDef", {{"params", {double(i)}}});
  t.Load(b);
  t.RunAt(0);
  const MaterialTable& m = t.engine->scene.materials;
  EXPECT_EQ(std::vector<float>(m.records[0], m.records[0] + 7), (std::vector<float>{10, 12, 12, 57, 100, 0, 0}));
  // Floats past the six given parameters, up to kMaterialFloats, are zero-filled.
  for (int i = 6; i < kMaterialFloats; ++i) EXPECT_EQ(m.records[0][i], 0.0f);
  // Definition i fills record i, so the last record holds 255.
  EXPECT_EQ(m.records[255][0], 255.0f);
  EXPECT_EQ(m.materialCount, 256);  // the 257th has no record to fill
}

// Recorded uploads: the frame-constant image, the object constants and the
// material records as they reach their buffers.
using testing::Floats;
using testing::RenderProject;

// The 16 floats of a matrix in memory order, ready for comparison as a flat vector.
std::vector<float> MatrixFloats(const Matrix4& m) { return std::vector<float>(&m.m[0][0], &m.m[0][0] + 16); }
Matrix4 MatrixAt(const std::vector<uint8_t>& bytes, int offset) {
  Matrix4 m;
  std::memcpy(&m, bytes.data() + offset, sizeof m);
  return m;
}
// The vector overload asserts equal lengths first, so the per-float loop never reads past either
// vector.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float tolerance = 1e-6f) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "float " << i;
}

TEST(FrameConstants, UploadedImageByteForByteInNormalAndDepthMode) {
  // The Camera with start=100 waits until frame 4,500 (100 × 45). Only the other two Cameras
  // upload, one image each.
  RenderProject p;  // 1280 x 720
  p.Load(StreamBuilder()
             .Add("ProjectStart")
             .Add("FrameStart")
             .Add("Camera", {{"useDefault", 1}})
             .Add("Camera", {{"start", 100}, {"depth", 1}})  // not yet in effect: no upload
             .Add("Camera", {{"rotX", 90}, {"lens", 100}, {"orthographic", 1}, {"depth", 1}}));
  p.engine.timeline.playing = 0;
  p.engine.timeline.basePosition = 100.7;
  // Playback is paused, so the time float is the floored base position 100 rather than a played-on
  // value.
  p.engine.timeline.nowMs = 1234.5;
  p.Run();
  const RenderDevice& r = p.engine.gpu.render;
  const auto vs = p.Uploads(r.frameConstantsBufferVS), ps = p.Uploads(r.frameConstantsBufferPS);
  ASSERT_EQ(vs.size(), 2u);
  ASSERT_EQ(ps.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    // 576 bytes is ConstantBufferSize(560): a 560-byte record plus 16 zero bytes, checked below.
    // The vertex and pixel stages receive identical images.
    ASSERT_EQ(vs[i]->bytes.size(), 576u);
    EXPECT_EQ(vs[i]->bytes, ps[i]->bytes) << "upload " << i;
    const std::vector<uint8_t>& image = vs[i]->bytes;
    // 0.5625 = 720/1280 and 1.7777778 = 1280/720 for the 1280 × 720 screen.
    EXPECT_EQ(Floats(image, kFcAR, 4), (std::vector<float>{0.5625f, 1.7777778f, 0, 0}));
    EXPECT_EQ(Floats(image, kFcTime, 4), (std::vector<float>{100, 1234.5f, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 560, image.end()), std::vector<uint8_t>(16, 0));
  }

  // Normal mode: the default camera, every matrix transposed.
  const std::vector<uint8_t>& normal = vs[0]->bytes;
  // The default view moves one unit along z. Transposed, that 1 sits at float 11 (row 2, column
  // 3), and the inverse view has -1 there.
  EXPECT_EQ(Floats(normal, kFcView, 16), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(Floats(normal, kFcIView, 16), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1}));
  const std::vector<float> proj = {1.357995f, 0, 0, 0, 0, 2.414213f, 0, 0, 0, 0, 1.0001f, -0.010001f, 0, 0, 1, 0};
  ExpectNear(Floats(normal, kFcProj, 16), proj);
  // Before any depth Camera runs, the depth projection equals the default projection.
  ExpectNear(Floats(normal, kFcDepthProj, 16), proj);  // the start-up depth camera
  EXPECT_EQ(Floats(normal, kFcDepthVector, 4), (std::vector<float>{0, 0, 1, 1}));
  // The inverse is checked by multiplying it back to identity rather than by value. The 0.01 near
  // plane makes the entries large, hence the 1e-4 tolerance.
  const Matrix4 viewProj = Multiply(Translation(0, 0, 1), p.engine.scene.camera.DefaultProj);
  ExpectNear(MatrixFloats(Multiply(viewProj, Transpose(MatrixAt(normal, kFcIVP)))), MatrixFloats(Identity()),
             1e-4f);  // the near plane at 0.01 costs a few digits
  ExpectNear(MatrixFloats(Multiply(Transpose(MatrixAt(normal, kFcIProj)), p.engine.scene.camera.DefaultProj)),
             MatrixFloats(Identity()));

  // Depth mode: an orthographic depth camera of size 10 turned 90 degrees about X.
  const std::vector<uint8_t>& depth = vs[1]->bytes;
  // rotX 90 maps view axes so that world +y becomes the view's z, as the depth vector below also
  // shows.
  const std::vector<float> depthView = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 1, 0, 0, 0, 1};  // transposed
  ExpectNear(Floats(depth, kFcView, 16), depthView);
  ExpectNear(Floats(depth, kFcDepthView, 16), depthView);
  // lens 100 is an orthographic size of 10, so 2/10 = 0.2. With near 0.01 and far 100, z scales by
  // 1/99.99 = 0.010001 and shifts by -0.01/99.99.
  const std::vector<float> ortho = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0.010001f, -0.00010001f, 0, 0, 0, 1};
  ExpectNear(Floats(depth, kFcProj, 16), ortho);
  ExpectNear(Floats(depth, kFcDepthProj, 16), ortho);
  ExpectNear(Floats(depth, kFcDepthVector, 4), {0, 1, 0, 1});  // the depth camera looks along world +y
  const CameraState& c = p.engine.scene.camera;
  const Matrix4 depthViewProj = Multiply(c.DepthView, c.DepthProj);
  // iVP untransposed, iDepthVP transposed: both invert the depth camera's view-projection.
  ExpectNear(MatrixFloats(Multiply(depthViewProj, MatrixAt(depth, kFcIVP))), MatrixFloats(Identity()), 1e-5f);
  ExpectNear(MatrixFloats(Multiply(depthViewProj, Transpose(MatrixAt(depth, kFcIDepthVP)))), MatrixFloats(Identity()),
             1e-5f);
  EXPECT_EQ(MatrixAt(depth, kFcIVP), Transpose(MatrixAt(depth, kFcIDepthVP)));
  // The uploaded inverse view is transposed, so it is transposed back before multiplying it with
  // DepthView.
  ExpectNear(MatrixFloats(Multiply(c.DepthView, Transpose(MatrixAt(depth, kFcIView)))), MatrixFloats(Identity()));
}

TEST(Camera, MotionDriftsTranslationAndLensInTheirUnits) {
  struct Case {
    const char* what;
    FieldList camera, motion;
    float view30, proj00, proj11;
  };
  // 1/tan(20°), the m11 of a 40-degree field of view, which the first case reaches as 60 - 20.
  const float forty = 1.0f / std::tan(DegreesToRadians(40.0f) / 2);
  const Case cases[] = {
      // At 1,720 a camera starting at 720 has run 1,000 frames: each rate counts once.
      {"perspective: 40 + 100 hundredths, 60 - 20 degrees", {{"start", 16}, {"posX", 40}, {"lens", 60}},
       {{"posX", 100}, {"lens", -20}}, 1.4f, forty / (16.0f / 9.0f), forty},
      {"orthographic: size 2 plus one whole unit", {{"start", 16}, {"lens", 20}, {"orthographic", 1}},
       {{"lens", 1}}, 0, 2.0f / 3.0f, 2.0f / 3.0f},
  };
  // Each case runs to frame 1720, 1,000 frames after its start of 16 × 45. View m30 checks the
  // translation, and m32 stays the default unit forward.
  for (const Case& c : cases) {
    CameraRun run(c.camera, c.motion, true);
    const CameraState& s = run.Run(1720);
    EXPECT_NEAR(s.View.m[3][0], c.view30, 1e-6f) << c.what;
    EXPECT_EQ(s.View.m[3][2], 1.0f) << c.what;
    EXPECT_NEAR(s.Proj.m[0][0], c.proj00, 1e-5f) << c.what;
    EXPECT_NEAR(s.Proj.m[1][1], c.proj11, 1e-5f) << c.what;
  }
}

TEST(ObjectTransform, UploadsModelNormalAndCullToBothStages) {
  RenderProject p;
  p.Load(StreamBuilder()
             .Add("ProjectStart")
             .Add("FrameStart")
             .Add("ObjectTransform", {{"posX", 400}, {"posZ", -250}, {"scaleX", 500}, {"scaleY", 1000},
                                      {"scaleZ", 1000}}));
  p.Run();
  // The object buffer is created once at 160 bytes, ConstantBufferSize(144).
  const gfx::BufferId b5 = p.engine.gpu.draw.objectConstantsBuffer;
  EXPECT_EQ(p.Texts("CreateConstantBuffer"),
            (std::vector<std::string>{"CreateConstantBuffer(160) -> buffer " + testing::Id(b5.id)}));
  const auto uploads = p.Uploads(b5);
  ASSERT_EQ(uploads.size(), 1u);
  std::vector<float> expected = {0.5f, 0, 0, 0.4f, 0, 1, 0, 0, 0, 0, 1, -0.25f, 0, 0, 0, 1,  // modelMat, transposed
                                 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};           // normalMat
  // 32 floats of matrices, then 8 zero floats: the rest of the record (cull) and the 16 bytes past
  // it.
  expected.resize(40, 0.0f);  // cull and the 16 bytes past the record
  ExpectNear(Floats(uploads[0]->bytes), expected);
  for (gfx::ShaderStage s : {gfx::ShaderStage::Vertex, gfx::ShaderStage::Pixel})
    EXPECT_EQ(p.Recorder().Calls().back().bound.stage(s).constantBuffers[5], b5);
}

TEST(Materials, UseBeforeAnyDefinitionUploadsZerosAndLaterUsesTheRecords) {
  RenderProject p;
  p.Load(StreamBuilder()
             .Add("ProjectStart")
             .Add("FrameStart")
             .Add("MaterialUse", {{"material", 3}})
             .Add("MaterialDef", {{"name", "rubber"}, {"params", {10, 12, 12, 57, 100, 0}}})
             .Add("MaterialUse", {{"material", 0}}));
  // Two frames check that the buffer is created only on the first frame and that uploads repeat
  // each frame.
  for (int frame = 0; frame < 2; ++frame) {
    p.Run();
    const DrawState& d = p.engine.gpu.draw;
    ASSERT_TRUE(d.materialBufferVS && d.materialBufferPS);
    EXPECT_EQ(p.Calls("CreateConstantBuffer").size(), frame == 0 ? 1u : 0u);  // made once, by the first use
    EXPECT_EQ(d.materialBufferVS, d.materialBufferPS);  // one buffer serves both stages
    const auto vs = p.Uploads(d.materialBufferVS), ps = p.Uploads(d.materialBufferPS);
    ASSERT_EQ(vs.size(), 2u);
    ASSERT_EQ(ps.size(), 2u);
    std::vector<float> rubber = {10, 12, 12, 57, 100, 0};
    // Each upload is 56 floats (224 bytes): the six given parameters followed by zeros.
    rubber.resize(56, 0.0f);
    // The first frame's first use names a record never written; later frames find record 3 still empty.
    EXPECT_EQ(Floats(vs[0]->bytes), std::vector<float>(56, 0.0f));
    EXPECT_EQ(Floats(vs[1]->bytes), rubber);
    EXPECT_EQ(vs[0]->bytes, ps[0]->bytes);
    EXPECT_EQ(vs[1]->bytes, ps[1]->bytes);
    const gfx::BoundState& bound = p.Recorder().Calls().back().bound;
    EXPECT_EQ(bound.stage(gfx::ShaderStage::Vertex).constantBuffers[2], d.materialBufferVS);
    // Materials are bound in slot 2 of both stages.
    EXPECT_EQ(bound.stage(gfx::ShaderStage::Pixel).constantBuffers[2], d.materialBufferPS);
    // The count stays 1 after the second frame, so running the same MaterialDef again does not add
    // a second record.
    EXPECT_EQ(p.engine.scene.materials.materialCount, 1);
  }
}

}  // namespace
}  // namespace fx
