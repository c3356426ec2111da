//include lib
//include quadvs
// One direction of a Gaussian blur of t0 (p0: 0 across, 1 down), taps spread by p1.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float direction; //EnumList across down
    float spread;    //Range 50 400 hundredths
};

Texture2D sourceTex : register(t0);
SamplerState sourceSampler : register(s0);

float4 PS(QuadOut i) : SV_Target0
{
    float w, h;
    sourceTex.GetDimensions(w, h);
    float2 dir = (direction < 0.5 ? float2(1.0 / w, 0) : float2(0, 1.0 / h)) * spread / 100.0;
    static const float weight[5] = { 0.2270270, 0.3162162, 0.0702703, 0.0, 0.0 };
    static const float offset[3] = { 0.0, 1.3846154, 3.2307692 };
    float3 c = sourceTex.SampleLevel(sourceSampler, i.uv, 0).rgb * weight[0];
    [unroll] for (int k = 1; k < 3; k++)
    {
        c += sourceTex.SampleLevel(sourceSampler, i.uv + dir * offset[k], 0).rgb * weight[k];
        c += sourceTex.SampleLevel(sourceSampler, i.uv - dir * offset[k], 0).rgb * weight[k];
    }
    return float4(c, 1.0);
}
