//include lib
//include quadvs
// The environment: a dark studio with soft boxes and light strips, rendered
// into the six faces of a cube target in one draw.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float brightness; //Range 0 1000 hundredths
};

float Rect(float2 p, float2 c, float2 h, float soft)
{
    float2 d = abs(p - c) - h;
    return 1.0 - smoothstep(0.0, soft, max(d.x, d.y));
}

float3 Studio(float3 d)
{
    d = normalize(d);
    float3 c = lerp(float3(0.010, 0.011, 0.014), float3(0.02, 0.022, 0.03), saturate(d.y * 0.5 + 0.5));
    // ceiling soft box, a large one above and in front of the machine
    if (d.y > 0.05)
    {
        float2 p = d.xz / d.y * 3.0;
        c += float3(1.0, 0.96, 0.9) * 6.0 * Rect(p, float2(0.3, -1.2), float2(1.2, 0.8), 0.15);
        c += float3(0.9, 0.95, 1.0) * 2.0 * Rect(p, float2(-2.5, 2.0), float2(0.25, 2.5), 0.1);
    }
    // tall strips on the side walls, cool on the left, warm on the right
    if (d.x < -0.05)
    {
        float2 p = float2(d.z, d.y) / -d.x * 4.0;
        c += float3(0.5, 0.7, 1.0) * 5.0 * Rect(p, float2(-1.0, 0.8), float2(0.18, 2.0), 0.05);
        c += float3(0.5, 0.7, 1.0) * 2.5 * Rect(p, float2(2.5, 0.8), float2(0.12, 2.0), 0.05);
    }
    if (d.x > 0.05)
    {
        float2 p = float2(d.z, d.y) / d.x * 4.0;
        c += float3(1.0, 0.6, 0.3) * 4.0 * Rect(p, float2(1.5, 0.6), float2(0.15, 1.8), 0.05);
    }
    // a back wall with a dim window of blinds
    if (d.z > 0.05)
    {
        float2 p = d.xy / d.z * 6.0;
        float blinds = step(0.35, frac(p.y * 4.0));
        c += float3(0.3, 0.35, 0.5) * 0.6 * Rect(p, float2(-1.0, 1.5), float2(2.0, 1.0), 0.3) * blinds;
    }
    // the floor returns a little of the ceiling light
    if (d.y < 0.0) c = lerp(c, float3(0.03, 0.028, 0.026), saturate(-d.y * 6.0));
    return c * brightness / 100.0;
}

struct CubeOut
{
    float4 px : SV_Target0;
    float4 nx : SV_Target1;
    float4 py : SV_Target2;
    float4 ny : SV_Target3;
    float4 pz : SV_Target4;
    float4 nz : SV_Target5;
};

CubeOut PS(QuadOut i)
{
    float s = i.uv.x * 2.0 - 1.0, t = i.uv.y * 2.0 - 1.0;
    CubeOut o;
    o.px = float4(Studio(float3(1, -t, -s)), 1);
    o.nx = float4(Studio(float3(-1, -t, s)), 1);
    o.py = float4(Studio(float3(s, 1, t)), 1);
    o.ny = float4(Studio(float3(s, -1, -t)), 1);
    o.pz = float4(Studio(float3(s, -t, 1)), 1);
    o.nz = float4(Studio(float3(-s, -t, -1)), 1);
    return o;
}
