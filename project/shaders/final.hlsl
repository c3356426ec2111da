//include lib
//include quadvs
// The picture: t0 the lit image, t1 and t2 two sizes of bloom; exposure,
// filmic tone curve, vignette, grain, fades in and out.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float exposure;   //Range 0 1000 hundredths
    float bloom;      //Range 0 500 hundredths
    float vignette;   //Range 0 100
    float grain;      //Range 0 100
    float fadeIn;     //Range 0 1000 frames
    float fadeOutAt;  //Range 0 32000 frame
    float fadeOut;    //Range 1 2000 frames
    float flash;      //Range 0 100 brightening on the kick
};

Texture2D sceneTex : register(t0);
SamplerState sceneSampler : register(s0);
Texture2D bloomTex : register(t1);
SamplerState bloomSampler : register(s1);
Texture2D wideTex : register(t2);
SamplerState wideSampler : register(s2);

float3 Filmic(float3 x)
{
    // ACES fit (Narkowicz)
    return saturate((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14));
}

float4 PS(QuadOut i) : SV_Target0
{
    float3 c = sceneTex.SampleLevel(sceneSampler, i.uv, 0).rgb;
    float3 b = bloomTex.SampleLevel(bloomSampler, i.uv, 0).rgb * 0.6 + wideTex.SampleLevel(wideSampler, i.uv, 0).rgb * 0.8;
    c += b * bloom / 100.0;
    float f = Frame();
    float fade = saturate(f / max(fadeIn, 1.0)) * saturate(1.0 - (f - fadeOutAt) / fadeOut);
    c *= exposure / 100.0 * fade * (1.0 + flash / 100.0 * Pump(0));
    float2 d = (i.uv - 0.5) * float2(AR.y, 1.0);
    c *= 1.0 - vignette / 100.0 * saturate(dot(d, d) * 1.1);
    c = Filmic(c);
    c = pow(c, 1.0 / 2.2);
    float n = Hash21(i.pos.xy + frac(f * 0.1234) * 97.0) - 0.5;
    c += n * grain / 1000.0;
    return float4(saturate(c), 1.0);
}
