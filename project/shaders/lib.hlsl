// Shared by every shader: the frame constants (b0), grid (b4), material (b2),
// object (b5) and audio (b10) buffers, and common functions.
cbuffer FrameConstants : register(b0)
{
    float4x4 View;
    float4x4 iView;
    float4x4 Proj;
    float4 AR;          // x: height / width, y: width / height
    float4 time;        // x: frame (60 per second), y: milliseconds
    float4 depthVector; // xyz: direction the depth camera looks along, in world space
    float4x4 iProj;
    float4x4 iVP;
    float4x4 DepthView;
    float4x4 DepthProj;
    float4x4 iDepthVP;
};

cbuffer MaterialConstants : register(b2)
{
    float albedoR, albedoG, albedoB, roughness, f0, metalness;
};

cbuffer GridConstants : register(b4)
{
    float4 Apos;
    float4 Ainfo;       // x: level of detail, zw: grid cells after level of detail
};

cbuffer ObjectConstants : register(b5)
{
    float4x4 modelMat;
    float4x4 normalMat;
    float4 cull;
};

cbuffer AudioData : register(b10)
{
    float4 wave[735];   // xy: smoothed history of the mix, newest at 734
    float4 vol[8][100]; // x: level of track k, m frames ago
};

static const float PI = 3.14159265;
static const float FRAMES_PER_BEAT = 22.5;

// Position of this vertex on the draw's grid, 0..1 on both axes; row 0 at the top.
float2 GridUV(uint vid)
{
    static const float2 corner[6] = { float2(0, 0), float2(1, 0), float2(1, 1), float2(0, 0), float2(1, 1), float2(0, 1) };
    uint gw = (uint)max(Ainfo.z, 1.0);
    uint cell = vid / 6;
    float2 c = corner[vid % 6];
    return (float2(cell % gw, cell / gw) + c) / max(Ainfo.zw, 1.0);
}

float Level(int track) { return vol[track & 7][0].x; }
float LevelAgo(int track, int frames) { return vol[track & 7][clamp(frames, 0, 99)].x; }
// A level with a little memory: the peak of the last few frames, decaying.
float Pump(int track)
{
    float p = 0;
    [unroll] for (int m = 0; m < 6; m++) p = max(p, vol[track & 7][m].x * (1.0 - m / 6.0));
    return p;
}

float Frame() { return time.x; }
float Beat() { return time.x / FRAMES_PER_BEAT; }
float Bar() { return time.x / (FRAMES_PER_BEAT * 4.0); }

float Hash11(float p) { p = frac(p * 0.1031); p *= p + 33.33; p *= p + p; return frac(p); }
float Hash21(float2 p) { float3 q = frac(p.xyx * 0.1031); q += dot(q, q.yzx + 33.33); return frac((q.x + q.y) * q.z); }
float Noise2(float2 p)
{
    float2 i = floor(p), f = frac(p);
    float2 u = f * f * (3.0 - 2.0 * f);
    return lerp(lerp(Hash21(i), Hash21(i + float2(1, 0)), u.x), lerp(Hash21(i + float2(0, 1)), Hash21(i + float2(1, 1)), u.x), u.y);
}
float Fbm2(float2 p)
{
    float s = 0, a = 0.5;
    [unroll] for (int i = 0; i < 4; i++) { s += a * Noise2(p); p = p * 2.03 + 17.1; a *= 0.5; }
    return s;
}

float3 CameraPosition() { return iView[3].xyz; }

// World position of a pixel from its depth (0..1) and its place on the screen.
float3 WorldFromDepth(float2 uv, float depth)
{
    float4 p = mul(float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0), iVP);
    return p.xyz / p.w;
}

// Distance along the view axis for a depth value (near 0.01, far 100).
float LinearDepth(float depth) { return 0.01 * 100.0 / (100.0 - depth * (100.0 - 0.01)); }

float Luma(float3 c) { return dot(c, float3(0.2126, 0.7152, 0.0722)); }
