//include lib
//include quadvs
// Shows a picture (t0) texel for texel, with film grain on top (none for the
// copy that the next frame's resolve reads).
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float grain; //Range 0 100
};

Texture2D pictureTex : register(t0);
SamplerState pictureSampler : register(s0);

float4 PS(QuadOut i) : SV_Target0
{
    float3 c = pictureTex.Load(int3(int2(i.pos.xy), 0)).rgb;
    float n = Hash21(i.pos.xy + frac(Frame() * 0.1234) * 97.0) - 0.5;
    c += n * grain / 1000.0 * (0.3 + c);
    return float4(saturate(c), 1.0);
}
