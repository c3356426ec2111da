//include lib
// Temporal resolve of the picture, drawn on the screen with the film grain:
// t0 the picture of this frame, t1 the last frame's screen (a copy), t2 the
// depth of the image, t3 the last frame's camera (view times projection, one
// row a texel). Each pixel is found again in the last picture through its
// depth and the last camera, that picture (its grain taken out again) clamped
// to the neighbourhood of this one (no ghost outlives a change) and blended
// in: edges that flicker from frame to frame hold still.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float keep;  //Range 0 100 hundredths of the last picture kept where it is found again
    float grain; //Range 0 100
};

// The grain of a frame at a pixel centre, -0.5 to 0.5: a pixel c becomes
// c + grain * g * (0.3 + c), g the strength.
float GrainAt(float2 centre, float frame)
{
    return Hash21(centre + frac(frame * 0.1234) * 97.0) - 0.5;
}

Texture2D pictureTex : register(t0);
SamplerState pictureSampler : register(s0);
Texture2D historyTex : register(t1);
SamplerState historySampler : register(s1);
Texture2D depthTex : register(t2);
SamplerState depthSampler : register(s2);
Texture2D cameraTex : register(t3);
SamplerState cameraSampler : register(s3);

// The picture's grid stretched over the screen; with it, found once per vertex,
// the columns (x, y, w) of the matrix that takes a pixel's place on the screen
// and depth to its place in the last picture: the inverse of this camera times
// the last one.
struct ResolveOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    nointerpolation float4 toLastX : TEXCOORD1;
    nointerpolation float4 toLastY : TEXCOORD2;
    nointerpolation float4 toLastW : TEXCOORD3;
};

ResolveOut VS(uint vid : SV_VertexID)
{
    ResolveOut o;
    float2 uv = GridUV(vid);
    o.pos = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.5, 1.0);
    o.uv = uv;
    float4 r0 = cameraTex.Load(int3(0, 0, 0)), r1 = cameraTex.Load(int3(1, 0, 0));
    float4 r2 = cameraTex.Load(int3(2, 0, 0)), r3 = cameraTex.Load(int3(3, 0, 0));
    o.toLastX = mul(iVP, float4(r0.x, r1.x, r2.x, r3.x));
    o.toLastY = mul(iVP, float4(r0.y, r1.y, r2.y, r3.y));
    o.toLastW = mul(iVP, float4(r0.w, r1.w, r2.w, r3.w));
    return o;
}

float4 PS(ResolveOut i) : SV_Target0
{
    int2 px = int2(i.pos.xy);
    float3 cur = pictureTex.Load(int3(px, 0)).rgb;
    // the neighbourhood: the pixel and its four neighbours
    float3 n0 = pictureTex.Load(int3(px + int2(-1, 0), 0)).rgb;
    float3 n1 = pictureTex.Load(int3(px + int2(1, 0), 0)).rgb;
    float3 n2 = pictureTex.Load(int3(px + int2(0, -1), 0)).rgb;
    float3 n3 = pictureTex.Load(int3(px + int2(0, 1), 0)).rgb;
    float3 lo = min(cur, min(min(n0, n1), min(n2, n3)));
    float3 hi = max(cur, max(max(n0, n1), max(n2, n3)));

    float depth = min(depthTex.Load(int3(px, 0)).r, 0.9999);
    float4 here = float4(i.uv.x * 2.0 - 1.0, 1.0 - i.uv.y * 2.0, depth, 1.0);
    // the last camera's clip position, times the w of the world position
    float pw = dot(here, float4(iVP[0].w, iVP[1].w, iVP[2].w, iVP[3].w));
    float4 last = float4(dot(here, i.toLastX), dot(here, i.toLastY), 0.0, dot(here, i.toLastW)) / pw;
    float found = 0.0;
    float2 lastUV = i.uv;
    if (last.w > 1e-4)
    {
        lastUV = float2(last.x / last.w * 0.5 + 0.5, 0.5 - last.y / last.w * 0.5);
        // off the picture, or moved too far (a cut): not found
        found = all(abs(lastUV - 0.5) < 0.5) && length(lastUV - i.uv) < 0.06 ? 1.0 : 0.0;
    }
    // the last screen carries the last frame's grain: the grain of the four
    // texels of its filtered sample, weighted alike, taken out again
    float g = grain / 1000.0;
    uint w, h;
    historyTex.GetDimensions(w, h);
    float2 t = lastUV * float2(w, h) - 0.5;
    float2 q = floor(t) + 0.5, f = t - floor(t);
    float lastFrame = Frame() - 1.0;
    float n = lerp(lerp(GrainAt(q, lastFrame), GrainAt(q + float2(1, 0), lastFrame), f.x),
                   lerp(GrainAt(q + float2(0, 1), lastFrame), GrainAt(q + float2(1, 1), lastFrame), f.x), f.y) * g;
    float3 hist = (historyTex.SampleLevel(historySampler, lastUV, 0).rgb - 0.3 * n) / (1.0 + n);
    float3 c = lerp(cur, clamp(hist, lo, hi), keep / 100.0 * found);
    c += GrainAt(i.pos.xy, Frame()) * g * (0.3 + c);
    return float4(saturate(c), 1.0);
}
