//include lib
//include quadvs
// Last touch on the screen, read from t0 (its copy): colour fringes toward
// the corners that widen on the kick, and a slight push of the image.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float fringe; //Range 0 100 thousandths of the width
    float push;   //Range 0 100 thousandths
};

Texture2D screenTex : register(t0);
SamplerState screenSampler : register(s0);

float4 PS(QuadOut i) : SV_Target0
{
    float kick = Pump(0);
    float2 d = i.uv - 0.5;
    float2 uv = 0.5 + d * (1.0 - push / 1000.0 * kick);
    float2 o = d * (fringe / 1000.0) * (0.4 + kick * 1.5);
    float r = screenTex.SampleLevel(screenSampler, uv + o, 0).r;
    float g = screenTex.SampleLevel(screenSampler, uv, 0).g;
    float b = screenTex.SampleLevel(screenSampler, uv - o, 0).b;
    return float4(r, g, b, 1.0);
}
