//include lib
// The studio floor: a square of half-size p0 (thousandths) at y = 0, made on
// the grid in the vertex stage; dark rubber tiles in the G-buffer.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float halfSize; //Range 1000 30000 thousandths
    float tile;     //Range 10 2000 thousandths
};

struct FloorOut
{
    float4 pos : SV_Position;
    float3 world : TEXCOORD0;
};

FloorOut VS(uint vid : SV_VertexID)
{
    FloorOut o;
    float2 uv = GridUV(vid);
    float h = halfSize / 1000.0;
    float3 w = float3((uv.x * 2.0 - 1.0) * h, 0.0, (1.0 - uv.y * 2.0) * h);
    o.world = w;
    o.pos = mul(mul(float4(w, 1.0), View), Proj);
    return o;
}

struct GBuffer
{
    float4 albedo : SV_Target0;
    float4 normal : SV_Target1;
    float4 emission : SV_Target2;
};

GBuffer PS(FloorOut i)
{
    GBuffer g;
    float t = tile / 1000.0;
    float2 q = i.world.xz / t;
    float2 f = abs(frac(q) - 0.5);
    float seam = smoothstep(0.485, 0.497, max(f.x, f.y));
    // the fine grain of the rubber fades to its mean where it falls below a pixel
    float fine = saturate(1.5 - 1.5 * max(fwidth(i.world.x * 60.0), fwidth(i.world.z * 60.0)));
    float n = Noise2(i.world.xz * 3.0) * 0.6 + lerp(0.5, Noise2(i.world.xz * 60.0), fine) * 0.4;
    float3 albedo = float3(albedoR, albedoG, albedoB) / 100.0 * (0.8 + 0.4 * n) * (1.0 - 0.6 * seam);
    float rough = saturate(roughness / 100.0 + (n - 0.5) * 0.3 + seam * 0.3);
    // a faint ring of light under the machine that breathes with the kick
    float r = length(i.world.xz * float2(0.6, 1.0));
    float3 glow = float3(1.0, 0.3, 0.05) * exp(-abs(r - 1.7) * 50.0) * Level(0) * 0.6;
    g.albedo = float4(albedo, rough);
    g.normal = float4(0, 1, 0, metalness / 100.0);
    g.emission = float4(glow, f0 / 100.0);
    return g;
}
