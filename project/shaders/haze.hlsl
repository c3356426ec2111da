//include lib
//include quadvs
// Light in the studio's haze: marches from the eye to the surface (t1, a copy
// of the image's depth) through the shadow map (t2). Writes the scattered
// light and, in alpha, what the haze takes away from what lies behind it. Only
// the beam of the key light scatters: a soft shaft from above, no stray pillars.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float density;  //Range 0 1000 thousandths
    float strength; //Range 0 2000 hundredths
    float warmth;   //Range 0 100
};

Texture2D depthTex : register(t1);
SamplerState depthSampler : register(s1);
Texture2D shadowTex : register(t2);
SamplerComparisonState shadowSampler : register(s2);

float4 LightSpace(float3 P)
{
    return mul(mul(float4(P, 1.0), DepthView), DepthProj);
}

float4 PS(QuadOut i) : SV_Target0
{
    float depth = depthTex.SampleLevel(depthSampler, i.uv, 0).r;
    float3 eye = CameraPosition();
    float3 P = WorldFromDepth(i.uv, min(depth, 0.9995));
    float3 ray = P - eye;
    float len = min(length(ray), 9.0);
    float3 dir = normalize(ray);
    float3 L = -normalize(depthVector.xyz);
    float cosA = dot(dir, L);
    float phase = 0.4 + 1.2 * pow(saturate(cosA * 0.5 + 0.5), 8.0);
    // the depth camera is orthographic: light-space positions are linear along the ray
    float4 s0 = LightSpace(eye);
    float4 s1 = LightSpace(eye + dir * len);
    const int steps = 6;
    float jitter = frac(52.9829189 * frac(dot(floor(i.pos.xy), float2(0.06711056, 0.00583715))) + Frame() * 0.618);
    float stepLen = len / steps;
    float sum = 0;
    [loop] for (int k = 0; k < steps; k++)
    {
        float t = (k + jitter) / steps;
        float4 s = lerp(s0, s1, t);
        float2 uv = float2(s.x * 0.5 + 0.5, 0.5 - s.y * 0.5);
        // only the beam of the key (a spot: the pool of light around the machine) lights the haze
        float beam = smoothstep(0.62, 0.05, length((uv - 0.5) * float2(1.0, 1.25)));
        float y = lerp(eye.y, eye.y + dir.y * len, t);
        sum += shadowTex.SampleCmpLevelZero(shadowSampler, uv, s.z - 0.0001) * beam * exp(-max(y, 0.0) * 0.6);
    }
    float d = density / 1000.0;
    float scatter = sum * stepLen * d * phase;
    float3 lightColour = lerp(float3(0.7, 0.8, 1.0), float3(1.0, 0.75, 0.5), warmth / 100.0) * strength / 100.0;
    float transmit = exp(-len * d * 0.3);
    return float4(scatter * lightColour * (0.8 + 0.6 * Pump(0)), 1.0 - transmit);
}
