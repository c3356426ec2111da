//include lib
//include quadvs
// Surfaces of revolution baked into a position target (p0 = 0: xyz and the
// profile coordinate) or a normal target (p0 = 1). Axis z, fronts face -z,
// radius 1. Profiles (p1): 0 driver cone with dust cap, 1 rubber surround,
// 2 trim ring, 3 knurled knob.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float output;  //EnumList position normal
    float profile; //EnumList cone surround ring knob
    float flip;    //EnumList no yes
};

float2 Profile(float v, float u)
{
    int kind = (int)profile;
    if (kind == 0)
    {
        if (v < 0.3)
        {
            float r = max(v, 0.0015);
            return float2(r, 0.34 - 0.09 * sqrt(saturate(1.0 - (r / 0.3) * (r / 0.3))));
        }
        float t = (v - 0.3) / 0.7;
        float r = 0.3 + t * 0.56;
        float z = 0.34 * pow(1.0 - t, 1.5) + 0.006 * sin(t * 14.0 * PI) * t * (1.0 - t) * 4.0;
        return float2(r, z);
    }
    if (kind == 1)
    {
        float a = PI * v;
        return float2(0.93 - 0.07 * cos(a), -0.075 * sin(a));
    }
    if (kind == 2)
    {
        float a = PI * v;
        return float2(1.07 - 0.09 * cos(a), -0.035 * pow(max(sin(a), 0.0), 0.35));
    }
    // knob: knurled side, rounded front edge, a shallow dish on top
    if (v < 0.55)
    {
        float knurl = 0.025 * pow(abs(sin(u * PI * 48.0)), 0.6);
        return float2(1.0 - knurl * saturate(v * 12.0) * saturate((0.55 - v) * 12.0), -v / 0.55 * 0.9);
    }
    if (v < 0.7)
    {
        float a = (v - 0.55) / 0.15 * PI * 0.5;
        return float2(0.9 + 0.1 * cos(a), -0.9 - 0.1 * sin(a));
    }
    float r = max(0.9 * (1.0 - (v - 0.7) / 0.3), 0.002);
    return float2(r, -1.0 + 0.04 * (1.0 - (r / 0.9) * (r / 0.9)));
}

float3 SurfacePoint(float2 uv)
{
    float2 rz = Profile(uv.y, uv.x);
    float a = uv.x * 2.0 * PI;
    return float3(rz.x * cos(a), rz.x * sin(a), rz.y);
}

float4 PS(QuadOut i) : SV_Target0
{
    float2 uv = i.uv;
    float3 p = SurfacePoint(uv);
    if (output < 0.5) return float4(p, uv.y);
    float e = 1.0 / 4096.0;
    float3 du = SurfacePoint(uv + float2(e, 0)) - SurfacePoint(uv - float2(e, 0));
    float3 dv = SurfacePoint(uv + float2(0, e)) - SurfacePoint(uv - float2(0, e));
    float3 n = cross(du, dv);
    n = dot(n, n) > 1e-20 ? normalize(n) : float3(0, 0, -1);
    if (flip > 0.5) n = -n;
    return float4(n, uv.x);
}
