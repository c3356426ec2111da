//include lib
// Objects: baked geometry (t0 positions, t1 normals) placed by the object
// transform, moved by the music, written into the G-buffer: albedo and
// roughness, normal and metalness, emission and reflectance.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float deform;    //EnumList none cone surround cable knob plate
    float amount;    //Range 0 1000 thousandths of a unit
    float track;     //Range 0 7
    float arrange;    //EnumList single mirrorX rowX grid
    float spacing;   //Range 0 3000 thousandths
    float glowMode;  //EnumList none panel ring knob strip
    float glow;      //Range 0 1000 hundredths
    float detail;    //EnumList none paper brushedRadial brushedLinear rubber lacquer
    float sharpLod;  //EnumList off on
    float bandBase;  //Range 0 7
    float bands;     //Range 1 8
    float hueShift;  //Range 0 100
    float trackStep; //Range 0 7 tracks from one instance to the next
    float aroundPixels; //Range 0 100 round shapes: the least pixels a cell spans around (0: every cell drawn)
};

Texture2D positions : register(t0);
SamplerState positionSampler : register(s0);
Texture2D normals : register(t1);
SamplerState normalSampler : register(s1);
Texture2D halfSized : register(t2);      // any target of half the picture's size: its height

struct ObjOut
{
    float4 pos : SV_Position;
    float3 world : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 local : TEXCOORD2;   // xyz: position before the transform, w: profile coordinate
    float4 extra : TEXCOORD3;   // x: around, y: instance, z: deformation now, w: motion
};

float3 RotateZ(float3 p, float a) { float c = cos(a), s = sin(a); return float3(c * p.x - s * p.y, s * p.x + c * p.y, p.z); }
float3 RotateX(float3 p, float a) { float c = cos(a), s = sin(a); return float3(p.x, c * p.y - s * p.z, s * p.y + c * p.z); }
float3 RotateY(float3 p, float a) { float c = cos(a), s = sin(a); return float3(c * p.x + s * p.z, p.y, -s * p.x + c * p.z); }

// Where arrange places an instance, from the object's own place.
float2 ArrangedOffset(float inst)
{
    if (arrange == 1) return float2((inst * 2.0 - 1.0) * spacing / 1000.0, 0.0);
    if (arrange == 2) return float2((inst - 0.5 * (bands - 1.0)) * spacing / 1000.0, 0.0);
    if (arrange == 3)
    {
        // rows of "bands" instances, bottom row first
        float col = fmod(inst, bands), row = floor(inst / bands);
        return float2(col - 0.5 * (bands - 1.0), row) * spacing / 1000.0;
    }
    return 0.0;
}

// Detail that follows the size on the screen: a round shape (local x and y
// span its radius) whose cells around would span fewer than aroundPixels
// pixels through this camera's lens at this picture height is drawn with half
// as many cells around, or a quarter, and so on: every other column of
// vertices slides onto its neighbours as the shape shrinks (no popping). The
// level of detail of the draw stays the upper bound.
float AroundOnScreen(float u, float inst)
{
    float3 centre = modelMat[3].xyz + float3(ArrangedOffset(inst), 0.0);
    float depth = max(mul(float4(centre, 1.0), View).z, 0.05);
    uint w, h;
    halfSized.GetDimensions(w, h);
    float radiusPixels = length(modelMat[0].xyz) * Proj[1][1] * h / depth;
    float cells = max(Ainfo.z, 1.0);
    float level = clamp(log2(aroundPixels * cells / (2.0 * PI * radiusPixels)), 0.0, max(log2(cells / 8.0), 0.0));
    float whole = floor(level);
    float fine = cells / exp2(whole), coarse = fine * 0.5;
    return lerp(round(u * fine) / fine, round(u * coarse) / coarse, level - whole);
}

ObjOut VS(uint vid : SV_VertexID, uint iid : SV_InstanceID)
{
    ObjOut o;
    float2 uv = GridUV(vid);
    float inst = iid;
    if (aroundPixels > 0.0) uv.x = AroundOnScreen(uv.x, inst);
    if (deform == 3)
    {
        // one cable per instance: its band of rows, first and last row one circle
        float band = bandBase + inst;
        uv.y = (band * 64.0 + 0.5 + uv.y * 63.0) / 512.0;
    }
    // Positions come from the top level: averaged levels would pull a surface in
    // where its rows converge. Normals come from the level that matches the grid
    // (the level of detail, less three to keep edges crisp).
    float lod = sharpLod > 0.5 ? 0.0 : clamp(Ainfo.x - 3.0, 0.0, 6.0);
    float4 p = positions.SampleLevel(positionSampler, uv, 0);
    float4 n = normals.SampleLevel(normalSampler, uv, lod);
    float a = amount / 1000.0;
    int tk = ((int)track + (int)(inst * trackStep)) & 7;
    float moved = 0;

    if (deform == 1)
    {
        // cone: the whole piston moves with the track, a ripple runs outward
        float r = length(p.xy);
        float push = Pump(tk) * a;
        float ripple = LevelAgo(tk, (int)(r * 14.0)) * a * 0.25 * sin(r * 18.0 - Frame() * 0.9);
        moved = push + ripple;
        p.z -= moved;
    }
    else if (deform == 2)
    {
        // surround: the inner edge follows the cone, the outer edge stays
        float follow = 0.5 + 0.5 * cos(PI * p.w);
        moved = Pump(tk) * a * follow;
        p.z -= moved;
    }
    else if (deform == 4)
    {
        // knob: each instance turns with its own track
        float turn = (LevelAgo(((int)inst + tk) & 7, 4) * 2.5 - 1.2) * a * 3.0 + sin(Frame() * 0.01 + inst) * 0.3;
        p.xyz = RotateZ(p.xyz, turn);
        n.xyz = RotateZ(n.xyz, turn);
        moved = turn;
    }
    else if (deform == 5)
    {
        // plates float around the machine, turning slowly, lifted by the track
        float k = inst + bandBase + 1.0;
        moved = Pump(tk) * a;
    }

    float4 w = mul(float4(p.xyz, 1.0), modelMat);
    float3 nw = mul(n.xyz, (float3x3)normalMat);
    w.xy += ArrangedOffset(inst);
    if (deform == 3)
    {
        // cables sway and jump with their track, pinned at both ends
        float t = p.w;
        float env = sin(PI * t);
        float sway = Pump(tk) * a * env * sin(t * 17.0 - Frame() * 0.35 + inst * 1.7);
        w.y += abs(sway) * 0.6;
        w.x += sway * 0.5;
        moved = sway;
    }
    if (deform == 5)
    {
        float k = inst + bandBase + 1.0;
        float ang = Frame() * 0.0015 * (1.0 + Hash11(k) * 0.5) + k * 2.399;
        float rad = spacing / 1000.0 * (0.75 + 0.5 * Hash11(k * 7.7));
        // plates are turned after their scale, about their own centre
        float tilt = (Hash11(k * 9.1) - 0.5) * 1.8 + sin(Frame() * 0.004 + k) * 0.25;
        float spin = Frame() * 0.002 * (Hash11(k * 3.1) - 0.5) + k;
        w.xyz = RotateY(RotateX(w.xyz, tilt), spin);
        nw = RotateY(RotateX(nw, tilt), spin);
        w.xyz += float3(cos(ang) * rad, 0.9 + 0.8 * Hash11(k * 5.3) + moved + 0.08 * sin(Frame() * 0.01 + k), sin(ang) * rad);
    }
    o.world = w.xyz;
    o.normal = nw;
    o.local = float4(p.xyz, p.w);
    o.extra = float4(n.w, inst, moved, 0);
    o.pos = mul(mul(float4(w.xyz, 1.0), View), Proj);
    return o;
}

struct GBuffer
{
    float4 albedo : SV_Target0;   // rgb albedo, a roughness
    float4 normal : SV_Target1;   // xyz world normal, w metalness
    float4 emission : SV_Target2; // rgb emitted radiance, a reflectance
};

// How much of a pattern survives at this pixel: 1 while its finest stripes
// (coordinate x, one stripe per unit) span a few pixels, 0 once they fall below one.
float Resolved(float x)
{
    return saturate(1.5 - 1.5 * fwidth(x));
}

float3 Hue(float h) { return saturate(abs(frac(h + float3(0, 2, 1) / 3.0) * 6.0 - 3.0) - 1.0); }

// Front panel of the amplifier (local z = -1): a scope of the mix on the left,
// the levels of the eight tracks on the right.
float3 PanelGlow(float3 p)
{
    if (p.z > -0.97) return 0;
    float3 c = 0;
    float2 q = p.xy;
    if (q.x < -0.05 && q.x > -0.92 && abs(q.y) < 0.62)
    {
        float x = (q.x + 0.92) / 0.87;
        int e = (int)(x * 734.0);
        // the mix, and the envelope of all tracks scrolling in from the right
        float l = wave[e].x / 12.0, r = wave[e].y / 12.0;
        l = l / (1.0 + abs(l)) * 0.5;
        r = r / (1.0 + abs(r)) * 0.5;
        int m = (int)((1.0 - x) * 99.0);
        float env = 0;
        [unroll] for (int k = 0; k < 8; k++) env += vol[k][m].x;
        env = saturate(env * 0.6) * 0.55;
        float dl = abs(q.y - l), dr = abs(q.y - r);
        float de = abs(abs(q.y) - env);
        c += float3(0.2, 1.0, 0.45) * (exp(-dl * 90.0) * 2.0 + exp(-dl * 12.0) * 0.25);
        c += float3(0.2, 0.8, 1.0) * (exp(-dr * 90.0) * 1.2 + exp(-dr * 12.0) * 0.15);
        c += float3(1.0, 0.55, 0.1) * (exp(-de * 70.0) * 1.5 + step(abs(q.y), env) * 0.12);
        float grid = step(frac(x * 10.0), 0.015) + step(frac(q.y * 8.0 + 0.5), 0.02);
        c += float3(0.05, 0.12, 0.08) * saturate(grid) + float3(0.01, 0.03, 0.02);
    }
    else if (q.x > 0.08 && q.x < 0.92 && abs(q.y) < 0.62)
    {
        float x = (q.x - 0.08) / 0.84 * 8.0;
        int k = (int)x;
        float cellX = frac(x);
        float hold = max(max(LevelAgo(k, 6), LevelAgo(k, 14)), max(LevelAgo(k, 24), LevelAgo(k, 36)));
        float h = saturate(Level(k) * 2.2);
        hold = saturate(max(hold, Level(k)) * 2.2);
        float y = (0.62 - q.y) / 1.24;         // 0 at the top
        float fromBottom = 1.0 - y;
        float seg = step(0.18, frac(fromBottom * 16.0));
        float lit = step(fromBottom, h) * seg * step(0.15, cellX) * step(cellX, 0.85);
        float3 col = lerp(float3(0.1, 1.0, 0.3), float3(1.0, 0.15, 0.05), smoothstep(0.55, 0.9, fromBottom));
        c += col * lit * 2.5;
        c += col * 3.0 * step(abs(fromBottom - hold), 0.02) * step(0.15, cellX) * step(cellX, 0.85);
        c += float3(0.02, 0.03, 0.02) * seg * step(0.15, cellX) * step(cellX, 0.85);
    }
    return c;
}

GBuffer PS(ObjOut i)
{
    GBuffer g;
    float3 V = normalize(CameraPosition() - i.world);
    float3 N = normalize(i.normal);
    if (dot(N, V) < 0) N = -N;
    float3 albedo = float3(albedoR, albedoG, albedoB) / 100.0;
    float rough = roughness / 100.0;
    float metal = metalness / 100.0;
    float3 glowColour = 0;
    float around = i.extra.x;
    float prof = i.local.w;

    if (detail == 1)
    {
        // paper cone: fibres, a dust cap a shade darker
        float f = Noise2(float2(around * 900.0, prof * 60.0)) * 0.5 * Resolved(around * 900.0) + Noise2(float2(around * 300.0, prof * 300.0)) * 0.5 * Resolved(prof * 300.0);
        albedo *= 0.8 + 0.35 * lerp(0.5, f, Resolved(around * 300.0));
        if (prof < 0.3) { albedo *= 0.6; rough *= 0.6; }
    }
    else if (detail == 2)
    {
        float x = length(i.local.xy) * 700.0;
        float s = lerp(0.5, Noise2(float2(around * 4.0, x)), Resolved(x));
        rough = saturate(rough * (0.6 + 0.9 * s));
    }
    else if (detail == 3)
    {
        float x = i.local.y * 600.0;
        float s = lerp(0.5, Noise2(float2(i.local.x * 3.0 + i.local.z * 2.0, x)), Resolved(x));
        rough = saturate(rough * (0.6 + 0.9 * s));
    }
    else if (detail == 4)
    {
        float s = lerp(0.5, Noise2(i.world.xz * 40.0 + i.local.w * 90.0), Resolved(i.world.x * 40.0 + i.local.w * 90.0));
        albedo *= 0.85 + 0.3 * s;
        rough = saturate(rough + 0.1 * (s - 0.5));
    }
    else if (detail == 5)
    {
        float s = Noise2(i.local.xy * 6.0 + i.local.z * 3.0);
        rough = saturate(rough * (0.7 + 0.6 * s));
    }

    // the plugs at the free ends of the patch cables: brass
    if (deform == 3 && bandBase + i.extra.y >= 5.0 && prof > 0.935)
    {
        albedo = float3(0.95, 0.75, 0.42);
        rough = 0.28;
        metal = 1.0;
    }

    float strength = glow / 100.0;
    if (glowMode == 1) glowColour = PanelGlow(i.local.xyz) * strength;
    else if (glowMode == 2)
    {
        float lvl = Pump((int)track);
        float chase = 0.5 + 0.5 * sin(around * 2.0 * PI * 3.0 - Frame() * 0.08);
        glowColour = lerp(float3(1.0, 0.35, 0.08), float3(0.2, 0.5, 1.0), hueShift / 100.0) * strength * (0.05 + lvl * 3.0 * chase) * step(0.45, prof) * step(prof, 0.55);
    }
    else if (glowMode == 3)
    {
        // a pointer line on the knob's face
        float a = frac(around + 0.25);
        float stripe = step(abs(a - 0.5), 0.012) * step(0.72, prof) * step(prof, 0.93);
        glowColour = float3(1.0, 0.45, 0.1) * stripe * strength * (0.6 + 2.0 * Level(((int)i.extra.y + (int)track) & 7));
    }
    else if (glowMode == 4)
    {
        // the rim of a plate, each in its own colour, lit by its own track
        float edge = smoothstep(0.88, 0.97, max(abs(i.local.x), abs(i.local.z)));
        glowColour = Hue(hueShift / 100.0 + i.extra.y * 0.13) * strength * edge * (0.05 + 2.5 * Pump(((int)i.extra.y + (int)track) & 7));
    }

    // specular anti-aliasing: where the normal turns within a pixel, the
    // highlight is widened to the spread of normals it covers
    float3 dnx = ddx(N), dny = ddy(N);
    float spread = min(0.5 * (dot(dnx, dnx) + dot(dny, dny)), 0.18);
    rough = sqrt(sqrt(pow(max(rough, 0.03), 4.0) + spread));
    g.albedo = float4(albedo, rough);
    g.normal = float4(N, metal);
    g.emission = float4(glowColour, f0 / 100.0);
    return g;
}
