//include lib
//include quadvs
// The picture: t0 the lit image, t1 and t2 two sizes of bloom, t3 the depth of
// the image (a copy), t4 the haze (added light, and in alpha the light it takes). Focus on what lies at the centre of the screen, a push
// of the image on the kick, exposure, filmic tone curve, vignette, grain,
// a fade in and a fade out to a dim rest.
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
    float push;       //Range 0 100 thousandths of the width, on the kick
    float focus;      //Range 0 200 strength of the blur out of focus
    float rest;       //Range 0 100 hundredths of the light left after the fade out
};

Texture2D sceneTex : register(t0);
SamplerState sceneSampler : register(s0);
Texture2D bloomTex : register(t1);
SamplerState bloomSampler : register(s1);
Texture2D wideTex : register(t2);
SamplerState wideSampler : register(s2);
Texture2D depthTex : register(t3);
SamplerState depthSampler : register(s3);
Texture2D hazeTex : register(t4);
SamplerState hazeSampler : register(s4);

float3 Filmic(float3 x)
{
    // ACES fit (Narkowicz)
    return saturate((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14));
}

float4 PS(QuadOut i) : SV_Target0
{
    float kick = Pump(0);
    float2 d = i.uv - 0.5;
    float2 uv = 0.5 + d * (1.0 - push / 1000.0 * kick);
    float3 c = sceneTex.SampleLevel(sceneSampler, uv, 0).rgb;

    // out of focus: a disc of taps as wide as the distance from the focused depth
    float zf = min(LinearDepth(depthTex.SampleLevel(depthSampler, float2(0.5, 0.5), 0).r), 12.0);
    float z = LinearDepth(depthTex.SampleLevel(depthSampler, uv, 0).r);
    float coc = saturate(abs(1.0 / zf - 1.0 / min(z, 30.0)) * zf * focus / 100.0 * 0.35);
    [branch] if (coc > 0.12)
    {
        float2 r = float2(AR.x, 1.0) * coc * 0.012;
        float3 sum = c;
        [unroll] for (int k = 0; k < 5; k++)
        {
            float a = k * 2.3999632 + 0.5;
            float rad = sqrt((k + 0.5) / 5.0);
            sum += sceneTex.SampleLevel(sceneSampler, uv + float2(cos(a), sin(a)) * rad * r, 0).rgb;
        }
        c = sum / 6.0;
    }

    float4 haze = hazeTex.SampleLevel(hazeSampler, uv, 0);
    c = c * (1.0 - haze.a) + haze.rgb;
    float3 b = bloomTex.SampleLevel(bloomSampler, uv, 0).rgb * 0.6 + wideTex.SampleLevel(wideSampler, uv, 0).rgb * 0.8;
    c += b * bloom / 100.0;
    float f = Frame();
    // after the song the machine stays, dimmed, in the dark studio
    float fade = saturate(f / max(fadeIn, 1.0)) * lerp(rest / 100.0, 1.0, saturate(1.0 - (f - fadeOutAt) / fadeOut));
    c *= exposure / 100.0 * fade * (1.0 + flash / 100.0 * kick);
    float2 v = d * float2(AR.y, 1.0);
    c *= 1.0 - vignette / 100.0 * saturate(dot(v, v) * 1.1);
    c = Filmic(c);
    c = pow(c, 1.0 / 2.2);
    float n = Hash21(i.pos.xy + frac(f * 0.1234) * 97.0) - 0.5;
    c += n * grain / 1000.0;
    return float4(saturate(c), 1.0);
}
