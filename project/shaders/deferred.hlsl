//include lib
//include light
// Lighting of the G-buffer: t0 albedo and t1 depth (copies of the target it
// draws over), t2 normals, t3 emission, t4 the shadow map (comparison
// sampler), t5 the environment cube. Writes lit radiance over the albedo.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float key;        //Range 0 2000 hundredths: shadowed key light
    float ambient;    //Range 0 500 hundredths: environment
    float accents;    //Range 0 2000 hundredths: coloured lights on the music
    float warmth;     //Range 0 100 key light colour, cool to warm
    float background; //Range 0 200 hundredths: studio seen behind the objects
    float rim;        //Range 0 2000 hundredths: a cool back light that draws the outlines
};

Texture2D albedoTex : register(t0);
SamplerState albedoSampler : register(s0);
Texture2D depthTex : register(t1);
SamplerState depthSampler : register(s1);
Texture2D normalTex : register(t2);
SamplerState normalSampler : register(s2);
Texture2D emissionTex : register(t3);
SamplerState emissionSampler : register(s3);
Texture2D shadowTex : register(t4);
SamplerComparisonState shadowSampler : register(s4);
TextureCube envTex : register(t5);
SamplerState envSampler : register(s5);

// The key's light space at a surface point (offset along its normal and
// towards the light against acne), and in w the key's spot there: a pool of
// light around the machine, 0 outside it.
float4 KeySpot(float3 P, float3 N, float3 L)
{
    float3 q = P + N * 0.012 + L * 0.004;
    float4 s = mul(mul(float4(q, 1.0), DepthView), DepthProj);
    float2 uv = float2(s.x * 0.5 + 0.5, 0.5 - s.y * 0.5);
    float spot = any(uv < 0.0) || any(uv > 1.0) ? 0.0 : smoothstep(0.46, 0.2, length((uv - 0.5) * float2(1.0, 1.25)));
    return float4(uv, s.z, spot);
}

float ShadowAt(float4 spot, float2 pix)
{
    float ref = spot.z - 0.00002;
    // two taps, each a filtered comparison of four texels, turned per pixel
    float a = frac(52.9829189 * frac(dot(pix, float2(0.06711056, 0.00583715)))) * PI;
    float2 o = float2(cos(a), sin(a)) * (0.9 / 1024.0);
    float sum = shadowTex.SampleCmpLevelZero(shadowSampler, spot.xy + o, ref);
    sum += shadowTex.SampleCmpLevelZero(shadowSampler, spot.xy - o, ref);
    return sum * 0.5 * spot.w;
}

// The studio seen directly, in the distance: its lamps kept to a dim glow, so
// that no bright strip stands in the picture like a pillar of light.
float3 StudioSeen(float3 dir, float level)
{
    float3 c = envTex.SampleLevel(envSampler, dir, level).rgb * background / 100.0;
    return c / (1.0 + 20.0 * Luma(c));
}

// The picture's grid stretched over the screen; what is the same for every
// pixel is found per vertex: the direction of the rim light, and the accents'
// levels (snare, hats, bass).
struct LitOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    nointerpolation float3 back : TEXCOORD1;
    nointerpolation float3 pumps : TEXCOORD2;
};

LitOut VS(uint vid : SV_VertexID)
{
    LitOut o;
    float2 uv = GridUV(vid);
    o.pos = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.5, 1.0);
    o.uv = uv;
    // the rim: a back light from behind the subject and above, as the camera sees it
    float3 fwd = normalize(WorldFromDepth(float2(0.5, 0.5), 0.5) - CameraPosition());
    o.back = normalize(float3(fwd.x, 0.0, fwd.z) + float3(0.0, 0.9, 0.0));
    o.pumps = float3(Pump(1), Pump(2), Pump(4));
    return o;
}

float4 PS(LitOut i) : SV_Target0
{
    float depth = depthTex.SampleLevel(depthSampler, i.uv, 0).r;
    float3 eye = CameraPosition();
    float3 P = WorldFromDepth(i.uv, depth);
    float3 V = normalize(eye - P);
    if (depth >= 1.0)
    {
        float3 dir = -V;
        // the studio seen directly: a soft level, so that its lamps read as a glow in the dark
        float3 bg = StudioSeen(dir, 4.5);
        return float4(bg, 1.0);
    }
    float4 a = albedoTex.SampleLevel(albedoSampler, i.uv, 0);
    float4 n = normalTex.SampleLevel(normalSampler, i.uv, 0);
    float4 e = emissionTex.SampleLevel(emissionSampler, i.uv, 0);
    Surface s;
    s.albedo = a.rgb;
    s.roughness = a.a;
    s.metalness = n.w;
    s.reflectance = e.a;
    s.N = normalize(n.xyz);
    s.V = V;

    float3 L = -normalize(depthVector.xyz);
    float3 keyColour = lerp(float3(0.75, 0.85, 1.0), float3(1.0, 0.8, 0.6), warmth / 100.0) * key / 100.0;
    // the key, only where its pool reaches and the surface faces it
    float3 c = 0;
    float4 spot = KeySpot(P, s.N, L);
    [branch] if (spot.w > 0.0 && dot(s.N, L) > 0.0) c = ShadeLight(s, L, keyColour * ShadowAt(spot, i.pos.xy));

    // the rim, that catches the edges turned away from the camera
    c += ShadeLight(s, i.back, float3(0.55, 0.7, 1.0) * rim / 100.0);

    // environment: diffuse from a blurred level, specular from the level of the roughness
    float3 R = reflect(-V, s.N);
    // diffuse light of the studio: dim walls, the soft box above
    float3 diffuseIn = lerp(float3(0.03, 0.028, 0.026), float3(0.5, 0.5, 0.52), saturate(s.N.y * 0.6 + 0.4));
    float3 specIn = envTex.SampleLevel(envSampler, R, s.roughness * 7.0).rgb;
    float occlusion = saturate(0.35 + P.y * 1.2 + 0.3 * s.N.y);
    c += ShadeAmbient(s, diffuseIn, specIn) * ambient / 100.0 * lerp(occlusion, 1.0, 0.5);

    // accents: a red light with the snare, a blue one with the hats, a warm one low with the bass
    float acc = accents / 100.0;
    c += ShadePoint(s, P, float3(-2.2, 1.6, -1.2), float3(1.0, 0.12, 0.05) * acc * (0.15 + 4.0 * i.pumps.x), 6.0);
    c += ShadePoint(s, P, float3(2.4, 1.2, -1.6), float3(0.1, 0.35, 1.0) * acc * (0.15 + 4.0 * i.pumps.y), 6.0);
    c += ShadePoint(s, P, float3(0.0, 0.25, -1.6), float3(1.0, 0.55, 0.2) * acc * (0.05 + 2.0 * i.pumps.z), 3.0);
    c += e.rgb;
    c = min(c, 40.0);

    // the studio's darkness swallows what lies far away
    float far = saturate((length(P - eye) - 7.0) / 8.0);
    [branch] if (far > 0.0) c = lerp(c, StudioSeen(-V, 5.0), far);
    return float4(c, 1.0);
}
