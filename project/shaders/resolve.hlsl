//include lib
//include quadvs
// Temporal resolve of the picture: t0 the picture of this frame, t1 the
// resolved picture of the last frame (a copy), t2 the depth of the image, t3
// the last frame's camera (view times projection, one row a texel). Each pixel
// is found again in the last picture through its depth and the last camera,
// that picture clamped to the neighbourhood of this one (no ghost outlives a
// change) and blended in: edges that flicker from frame to frame hold still.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float keep; //Range 0 100 hundredths of the last picture kept where it is found again
};

Texture2D pictureTex : register(t0);
SamplerState pictureSampler : register(s0);
Texture2D historyTex : register(t1);
SamplerState historySampler : register(s1);
Texture2D depthTex : register(t2);
SamplerState depthSampler : register(s2);
Texture2D cameraTex : register(t3);
SamplerState cameraSampler : register(s3);

float4 PS(QuadOut i) : SV_Target0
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
    float3 P = WorldFromDepth(i.uv, depth);
    float4 last = P.x * cameraTex.Load(int3(0, 0, 0)) + P.y * cameraTex.Load(int3(1, 0, 0))
                + P.z * cameraTex.Load(int3(2, 0, 0)) + cameraTex.Load(int3(3, 0, 0));
    float found = 0.0;
    float2 lastUV = i.uv;
    if (last.w > 1e-4)
    {
        lastUV = float2(last.x / last.w * 0.5 + 0.5, 0.5 - last.y / last.w * 0.5);
        // off the picture, or moved too far (a cut): not found
        found = all(abs(lastUV - 0.5) < 0.5) && length(lastUV - i.uv) < 0.06 ? 1.0 : 0.0;
    }
    float3 hist = clamp(historyTex.SampleLevel(historySampler, lastUV, 0).rgb, lo, hi);
    return float4(lerp(cur, hist, keep / 100.0 * found), 1.0);
}
