//include lib
//include quadvs
// Bloom source: the bright part of t0, filtered down to this target's size.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float threshold; //Range 0 1000 hundredths
    float gain;      //Range 0 1000 hundredths
};

Texture2D sourceTex : register(t0);
SamplerState sourceSampler : register(s0);

float4 PS(QuadOut i) : SV_Target0
{
    // this target is half the size of t0: one filtered read at the corner of
    // four texels averages them
    float3 c = sourceTex.SampleLevel(sourceSampler, i.uv, 0).rgb;
    c = min(c, 16.0);
    float l = Luma(c);
    float k = max(l - threshold / 100.0, 0.0) / max(l, 1e-4);
    return float4(c * k * gain / 100.0, 1.0);
}
