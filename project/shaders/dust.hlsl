//include lib
// Dust in the studio air: one small sprite per instance, drifting, that
// shines only where the key light reaches it (t2: the shadow map, compared).
// Drawn over the lit image with premultiplied blending and alpha 0, so each
// sprite adds its light; the depth test hides it behind objects.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float size;       //Range 1 100 thousandths of a unit
    float brightness; //Range 0 2000 hundredths
    float spread;     //Range 500 6000 thousandths: half-width of the cloud
    float height;     //Range 500 4000 thousandths
};

Texture2D shadowTex : register(t2);
SamplerComparisonState shadowSampler : register(s2);

struct DustOut
{
    float4 pos : SV_Position;
    float2 corner : TEXCOORD0;
    nointerpolation float3 light : TEXCOORD1;   // the sprite's light at its centre
};

DustOut VS(uint vid : SV_VertexID, uint iid : SV_InstanceID)
{
    DustOut o;
    float k = iid + 1.0;
    float t = Frame();
    float w = spread / 1000.0, h = height / 1000.0;
    float3 p = float3((Hash11(k * 1.71) - 0.5) * 2.0 * w, 0.0, (Hash11(k * 3.13) - 0.5) * 2.0 * w);
    // a slow rise, wrapping at the ceiling of the cloud, and a lazy swirl
    p.y = frac(Hash11(k * 2.37) + t * 0.00025 * (0.5 + Hash11(k * 5.9))) * h;
    p.x += sin(t * 0.004 + k * 1.3) * 0.15;
    p.z += cos(t * 0.0035 + k * 0.7) * 0.15;
    p.y += Pump(3) * 0.03 * Hash11(k * 7.1);
    float2 c = GridUV(vid) * 2.0 - 1.0;
    float s = size / 1000.0 * (0.5 + Hash11(k * 4.4));
    float3 wpos = p + (iView[0].xyz * c.x + iView[1].xyz * c.y) * s;
    o.corner = c;
    o.pos = mul(mul(float4(wpos, 1.0), View), Proj);
    // the light at the sprite's centre, the same over the whole sprite
    float4 l = mul(mul(float4(p, 1.0), DepthView), DepthProj);
    float2 uv = float2(l.x * 0.5 + 0.5, 0.5 - l.y * 0.5);
    float lit = all(abs(uv - 0.5) < 0.5) ? shadowTex.SampleCmpLevelZero(shadowSampler, uv, l.z - 0.0002) : 0.0;
    // dust shows only in the core of the key's beam, fading towards its edge
    float spot = smoothstep(0.3, 0.06, length((uv - 0.5) * float2(1.0, 1.25)));
    spot *= spot;
    float glint = 0.5 + 0.5 * sin(t * 0.05 + k * 3.0);
    o.light = float3(1.0, 0.85, 0.65) * lit * spot * brightness / 100.0 * (0.4 + 0.6 * glint) * (1.0 + 2.0 * Pump(2));
    // a sprite that adds no light is not drawn: its corners fall together
    if (max(o.light.r, max(o.light.g, o.light.b)) <= 0.0) o.pos = float4(0.0, 0.0, -1.0, 1.0);
    return o;
}

float4 PS(DustOut i) : SV_Target0
{
    float a = saturate(1.0 - dot(i.corner, i.corner));
    return float4(i.light * a * a, 0.0);
}
