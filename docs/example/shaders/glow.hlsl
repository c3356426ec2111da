//include lib
// The glow target over the whole screen, in the material's colour, brighter
// with the level of track 0 (the kick).
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float base;         // percent of the colour shown between kicks
};

Texture2D glowTex : register(t0);
SamplerState glowSampler : register(s0);

struct QuadOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

QuadOut VS(uint vid : SV_VertexID)
{
    QuadOut o;
    o.uv = GridUV(vid);
    o.pos = float4(o.uv.x * 2.0 - 1.0, 1.0 - o.uv.y * 2.0, 0.5, 1.0);
    return o;
}

float4 PS(QuadOut i) : SV_Target0
{
    float3 glow = glowTex.Sample(glowSampler, i.uv).rgb * float3(albedoR, albedoG, albedoB) / 100.0;
    float kick = saturate(base / 100.0 + vol[0][0].x);
    return float4(glow * kick, 1.0);
}
