// Temporal resolve, the last step of the picture pass (shaders/final.hlsl),
// which draws on the screen: t5 the last frame's screen (a copy), t6 the last
// frame's camera (view times projection, one row a texel, read per vertex).
// Each pixel is found again in the last picture through its depth and the last
// camera, that picture (its grain taken out again) clamped to the
// neighbourhood of this one (no ghost outlives a change) and blended in: edges
// that flicker from frame to frame hold still.
Texture2D historyTex : register(t5);
SamplerState historySampler : register(s5);
Texture2D cameraTex : register(t6);

// The grain of a frame at a pixel centre, -0.5 to 0.5: a pixel c becomes
// c + grain * g * (0.3 + c), g the strength.
float GrainAt(float2 centre, float frame)
{
    return Hash21(centre + frac(frame * 0.1234) * 97.0) - 0.5;
}

// Per vertex: the columns (x, y, w) of the matrix that takes a pixel's place on
// the screen and its depth to its place in the last picture: the inverse of
// this camera times the last one.
void ToLastPicture(out float4 toX, out float4 toY, out float4 toW)
{
    float4 r0 = cameraTex.Load(int3(0, 0, 0)), r1 = cameraTex.Load(int3(1, 0, 0));
    float4 r2 = cameraTex.Load(int3(2, 0, 0)), r3 = cameraTex.Load(int3(3, 0, 0));
    toX = mul(iVP, float4(r0.x, r1.x, r2.x, r3.x));
    toY = mul(iVP, float4(r0.y, r1.y, r2.y, r3.y));
    toW = mul(iVP, float4(r0.w, r1.w, r2.w, r3.w));
}

// Pixels are shaded in groups of 2 x 2: the side (-1 or 1 on each axis) where
// a pixel's neighbour lies outside its group.
int2 AwayFromGroup(float2 pixelCentre)
{
    return (int2(pixelCentre) & 1) * 2 - 1;
}

// The range of the neighbourhood of c, the pixel as shown (0..1). Its
// neighbours inside its group are found as shown, from the differences across
// the group; those outside it (litX and litY, on the side away) are taken from
// the lit image, lit being the pixel's own value there, and brought to the
// display by the pixel's ratio of shown to lit value. That ratio reads the tone
// curve as a straight line through black, which errs towards a wider range
// (more of the last picture kept), never a narrower one.
void Neighbourhood(float3 c, float3 lit, float3 litX, float3 litY, int2 away, out float3 lo, out float3 hi)
{
    float3 ratio = c / max(lit, 1e-3);
    float3 nx = saturate(litX * ratio), ny = saturate(litY * ratio);
    float3 dx = ddx_fine(c) * -away.x, dy = ddy_fine(c) * -away.y;
    lo = min(min(c, c + dx), min(c + dy, min(nx, ny)));
    hi = max(max(c, c + dx), max(c + dy, max(nx, ny)));
}

// This frame's picture c (0..1, before grain) at screen place uv with its depth,
// resolved against the last picture, clamped to the range lo..hi of the
// neighbourhood; keep hundredths of it are kept where it is found again.
float3 Resolve(float3 c, float3 lo, float3 hi, float2 uv, float depth, float4 toX, float4 toY, float4 toW, float keep, float g)
{
    float4 here = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, min(depth, 0.9999), 1.0);
    // the last camera's clip position, times the w of the world position
    float pw = dot(here, float4(iVP[0].w, iVP[1].w, iVP[2].w, iVP[3].w));
    float4 last = float4(dot(here, toX), dot(here, toY), 0.0, dot(here, toW)) / pw;
    float found = 0.0;
    float2 lastUV = uv;
    if (last.w > 1e-4)
    {
        lastUV = float2(last.x / last.w * 0.5 + 0.5, 0.5 - last.y / last.w * 0.5);
        // off the picture, or moved too far (a cut): not found
        found = all(abs(lastUV - 0.5) < 0.5) && length(lastUV - uv) < 0.06 ? 1.0 : 0.0;
    }
    // the last screen carries the last frame's grain: the grain of the four
    // texels of its filtered sample, weighted alike, taken out again
    uint w, h;
    historyTex.GetDimensions(w, h);
    float2 t = lastUV * float2(w, h) - 0.5;
    float2 q = floor(t) + 0.5, f = t - floor(t);
    float lastFrame = Frame() - 1.0;
    float n = lerp(lerp(GrainAt(q, lastFrame), GrainAt(q + float2(1, 0), lastFrame), f.x),
                   lerp(GrainAt(q + float2(0, 1), lastFrame), GrainAt(q + float2(1, 1), lastFrame), f.x), f.y) * g;
    float3 hist = (historyTex.SampleLevel(historySampler, lastUV, 0).rgb - 0.3 * n) / (1.0 + n);
    return lerp(c, clamp(hist, lo, hi), keep / 100.0 * found);
}
