//include lib
//include resolve
// The picture, drawn on the screen: t0 the lit image, t1 and t2 two sizes of
// bloom, t3 the depth of the image, t4 the haze (added light, and in alpha the
// light it takes); t5 and t6 for the temporal resolve (shaders/resolve.hlsl).
// Focus on the subject of the shot, a push of the image on the kick, exposure,
// filmic tone curve with a black and a white point, a grade per section of the
// song, vignette, a fade in and a fade out to a dim rest (under the end card,
// which shaders/cards.hlsl draws over the picture), the temporal resolve, grain.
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
    float blackPoint; //Range 0 100 thousandths of the display range cut away at the bottom
    float keep;       //Range 0 100 hundredths of the last picture kept where it is found again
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
SamplerState tapSampler : register(s7);   // a point sampler: the focus blur reads t0 texel by texel

float3 Filmic(float3 x)
{
    // ACES fit (Narkowicz)
    return saturate((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14));
}

// ---- the grade: one look per section of the song, by the bar it starts at.
// Shadows are tinted towards the first colour, highlights towards the second;
// the third column is the exposure of the section.
static const int kSections = 12;
static const float kSectionBar[kSections] = { 0, 8, 16, 32, 48, 56, 64, 80, 96, 112, 120, 128 };
static const float3 kShadowTint[kSections] = {
    float3(0.55, 0.75, 1.25), float3(0.60, 0.95, 1.10), float3(1.15, 0.80, 0.70), float3(1.05, 0.65, 1.20),
    float3(0.50, 0.70, 1.35), float3(0.60, 1.05, 1.00), float3(1.20, 0.75, 0.60), float3(0.95, 0.60, 1.30),
    float3(1.20, 0.70, 0.55), float3(0.55, 0.75, 1.30), float3(1.15, 0.80, 0.65), float3(0.60, 0.80, 1.20) };
static const float3 kLightTint[kSections] = {
    float3(0.95, 1.00, 1.08), float3(1.00, 1.02, 0.95), float3(1.10, 0.98, 0.85), float3(0.98, 0.96, 1.10),
    float3(0.92, 1.00, 1.10), float3(1.00, 1.05, 0.92), float3(1.12, 0.98, 0.82), float3(1.05, 0.95, 1.08),
    float3(1.12, 1.00, 0.85), float3(0.94, 1.00, 1.08), float3(1.12, 1.00, 0.86), float3(0.95, 1.00, 1.06) };
static const float kSectionExposure[kSections] = { 1.25, 1.2, 1.15, 1.1, 1.3, 1.2, 1.15, 1.1, 1.05, 1.3, 1.1, 1.2 };

int SectionAt(float bar)
{
    int s = 0;
    [unroll] for (int k = 1; k < kSections; k++) s += bar >= kSectionBar[k] ? 1 : 0;
    return s;
}

// ---- focus: the subject of the shot is what the middle of the picture shows
// on the stage, or else the machine (and, in the finale, the wall of drivers)
// where it lies nearest to the line of sight.
float BoxEntry(float3 eye, float3 dir, float3 lo, float3 hi)
{
    float3 inv = 1.0 / (abs(dir) > 1e-5 ? dir : 1e-5);
    float3 t0 = (lo - eye) * inv, t1 = (hi - eye) * inv;
    float3 tn = min(t0, t1), tf = max(t0, t1);
    float a = max(max(tn.x, tn.y), tn.z), b = min(min(tf.x, tf.y), tf.z);
    if (b < max(a, 0.0)) return -1.0;
    return max(a, 0.0);
}

float SubjectDistance(float3 eye, float3 fwd, float3 lo, float3 hi)
{
    float t = BoxEntry(eye, fwd, lo, hi);
    if (t >= 0.0) return t;
    // missed: the point of the box nearest the line of sight, measured along it
    float3 c = 0.5 * (lo + hi);
    float3 q = clamp(eye + fwd * max(dot(c - eye, fwd), 0.3), lo, hi);
    return max(dot(q - eye, fwd), 0.3);
}

float FocusDistance()
{
    float3 eye = CameraPosition();
    float3 fwd = normalize(WorldFromDepth(float2(0.5, 0.5), 0.5) - eye);
    float best = 1e6;
    // five taps around the middle: the nearest that lands on the stage
    static const float2 taps[5] = { float2(0.5, 0.5), float2(0.42, 0.46), float2(0.58, 0.46), float2(0.45, 0.57), float2(0.55, 0.57) };
    [unroll] for (int k = 0; k < 5; k++)
    {
        float d = depthTex.SampleLevel(depthSampler, taps[k], 0).r;
        float3 P = WorldFromDepth(taps[k], d);
        bool stage = d < 1.0 && all(abs(P.xz) < float2(2.6, 2.6)) && P.y < 2.4 && P.y > 0.005;
        if (stage) best = min(best, LinearDepth(d));
    }
    if (best < 1e5) return best;
    float s = SubjectDistance(eye, fwd, float3(-1.45, 0.0, -0.45), float3(1.45, 1.15, 0.4));
    if (Frame() >= 8640.0) s = min(s, SubjectDistance(eye, fwd, float3(-1.6, 0.0, 1.45), float3(1.6, 1.7, 2.0)));
    return s;
}

// the taps of the out-of-focus disc: golden-angle turns, at radii that cover it evenly
static const float2 kDisc[6] = {
    float2(0.288675, 0.000000), float2(-0.368684, 0.337745), float2(0.056433, -0.643026),
    float2(0.464703, 0.606123), float2(-0.852787, -0.150846), float2(0.807834, -0.513878) };

// a disc of little more than a pixel: the four neighbours (in pixels, not turned)
static const float2 kCross[4] = { float2(1, 0), float2(-1, 0), float2(0, 1), float2(0, -1) };

float CircleOfConfusion(float z, float zf)
{
    return saturate(abs(1.0 / zf - 1.0 / min(z, 30.0)) * zf * focus / 100.0 * 0.35);
}

// The picture's grid stretched over the screen; the focus distance, the
// section's look and the way to the last picture are found per vertex (they
// are the same for the whole picture).
struct PictureOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    nointerpolation float4 shadowTint : TEXCOORD1; // w: the focus distance
    nointerpolation float4 lightTint : TEXCOORD2;  // w: the section's exposure
    nointerpolation float4 toLastX : TEXCOORD3;
    nointerpolation float4 toLastY : TEXCOORD4;
    nointerpolation float4 toLastW : TEXCOORD5;
};

PictureOut VS(uint vid : SV_VertexID)
{
    PictureOut o;
    float2 uv = GridUV(vid);
    o.pos = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.5, 1.0);
    o.uv = uv;
    // the section's look, blended over a beat at each change
    float bar = Bar();
    int sec = SectionAt(bar);
    int prev = max(sec - 1, 0);
    float into = saturate((bar - kSectionBar[sec]) * 4.0);
    o.shadowTint = float4(lerp(kShadowTint[prev], kShadowTint[sec], into), FocusDistance());
    o.lightTint = float4(lerp(kLightTint[prev], kLightTint[sec], into), lerp(kSectionExposure[prev], kSectionExposure[sec], into));
    ToLastPicture(o.toLastX, o.toLastY, o.toLastW);
    return o;
}

float4 PS(PictureOut i) : SV_Target0
{
    float kick = Pump(0);
    float2 d = i.uv - 0.5;
    float2 uv = 0.5 + d * (1.0 - push / 1000.0 * kick);
    float f = Frame();
    float3 c = sceneTex.SampleLevel(sceneSampler, uv, 0).rgb;
    const float3 lit = c;

    // out of focus: a disc of taps turned per pixel (no pattern to copy a
    // highlight into), averaged in a compressed range (one bright tap does not
    // print a copy of itself), blended in smoothly; a disc of little more than
    // a pixel takes the four neighbours. Each tap reads the one texel it lands
    // on (s7, a point sampler), where a filtered read would blend four: on a
    // software renderer that is most of its cost. The taps run in a loop as
    // long as the pixel needs: a software renderer shades a group of pixels
    // together through both sides of every branch, but leaves a loop once no
    // pixel of the group goes on, so where a group is in focus no tap runs.
    float zf = i.shadowTint.w;
    float depth = depthTex.SampleLevel(depthSampler, uv, 0).r;
    float coc = CircleOfConfusion(LinearDepth(depth), zf);
    float blend = smoothstep(0.06, 0.22, coc);
    float pixelHeight = abs(ddy(i.uv.y));
    int taps = blend > 0.0 ? (coc * 0.012 < 1.25 * pixelHeight ? 4 : 6) : 0;
    [branch] if (taps > 0)
    {
        float2 r = float2(AR.x, 1.0) * coc * 0.012;
        // the disc turned by one rotation per pixel
        float turn = Hash21(i.pos.xy) * 6.2831853;
        float2 cs = float2(cos(turn), sin(turn));
        float2x2 spin = float2x2(cs.x * r.x, cs.y * r.y, -cs.y * r.x, cs.x * r.y);
        // x / (1 + x) on the way in, its inverse on the way out
        float3 sum = c / (1.0 + Luma(c));
        float2 pixel = float2(abs(ddx(i.uv.x)), pixelHeight);
        [loop] for (int k = 0; k < taps; k++)
        {
            float2 o = taps == 4 ? kCross[min(k, 3)] * pixel : mul(kDisc[k], spin);
            float3 s = sceneTex.SampleLevel(tapSampler, uv + o, 0).rgb;
            sum += s / (1.0 + Luma(s));
        }
        float3 t = sum / (taps + 1.0);
        float3 blurred = t / max(1.0 - Luma(t), 0.02);
        c = lerp(c, blurred, blend);
    }

    float4 haze = hazeTex.SampleLevel(hazeSampler, uv, 0);
    c = c * (1.0 - haze.a) + haze.rgb;
    float3 b = bloomTex.SampleLevel(bloomSampler, uv, 0).rgb * 0.6 + wideTex.SampleLevel(wideSampler, uv, 0).rgb * 0.8;
    c += b * bloom / 100.0;

    // after the song the machine stays, dimmed, under the end card
    float fade = saturate(f / max(fadeIn, 1.0)) * lerp(rest / 100.0, 1.0, saturate(1.0 - (f - fadeOutAt) / fadeOut));
    c *= exposure / 100.0 * i.lightTint.w * fade * (1.0 + flash / 100.0 * kick);
    float2 v = d * float2(AR.y, 1.0);
    c *= 1.0 - vignette / 100.0 * saturate(dot(v, v) * 1.1);
    float y = Luma(c);
    c *= lerp(i.shadowTint.rgb, i.lightTint.rgb, smoothstep(0.0, 0.6, y));
    // a knee above 2: the brightest lights approach the top of the curve without clipping flat
    float peak = max(max(c.r, c.g), c.b);
    c *= peak > 2.0 ? (2.0 + (peak - 2.0) / (1.0 + (peak - 2.0) / 5.0)) / peak : 1.0;
    c = Filmic(c);
    c = pow(c, 1.0 / 2.2);
    // black point: the bottom of the range is cut away, so the dark studio is black
    float bp = blackPoint / 1000.0;
    c = saturate((c - bp) / (1.0 - bp));
    // a shoulder that opens the highlights and leaves the top of the range alone
    c += 0.4 * c * (1.0 - c) * smoothstep(0.2, 0.6, c);
    c = saturate(c);
    // held still over frames: the neighbours outside the pixel's group of 2 x 2
    // come from the lit image
    uint w, h;
    sceneTex.GetDimensions(w, h);
    const int2 texel = int2(uv * float2(w, h)), away = AwayFromGroup(i.pos.xy);
    float3 lo, hi;
    Neighbourhood(c, lit, sceneTex.Load(int3(texel + int2(away.x, 0), 0)).rgb,
                  sceneTex.Load(int3(texel + int2(0, away.y), 0)).rgb, away, lo, hi);
    c = Resolve(c, lo, hi, i.uv, depth, i.toLastX, i.toLastY, i.toLastW, keep, grain / 1000.0);
    c += GrainAt(i.pos.xy, f) * grain / 1000.0 * (0.3 + c);
    return float4(saturate(c), 1.0);
}
