//include lib
//include quadvs
// Eight cables baked into one position target (p0 = 0) or normal target
// (p0 = 1): cable k fills rows 64 k .. 64 k + 63, the row within the band
// going once around the cable (first and last row the same circle), the
// column along its length. World units: the floor is y = 0. The patch cables
// end on the floor in a plug: a thicker barrel closed by a round tip.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float output; //EnumList position normal
    float radius; //Range 5 40
};

float3 Bezier(float3 a, float3 b, float3 c, float3 d, float t)
{
    float s = 1.0 - t;
    return s * s * s * a + 3.0 * s * s * t * b + 3.0 * s * t * t * c + t * t * t * d;
}

float3 Centre(int k, float t)
{
    float r = radius / 1000.0;
    float3 p;
    if (k < 4)
    {
        // amplifier back to the speakers, two per side, lying on the floor between
        float side = (k & 1) ? 1.0 : -1.0;
        float lane = (k < 2) ? 0.0 : 0.05;
        float3 a = float3(side * (0.35 + lane), 0.16 + lane, 0.36);
        float3 d = float3(side * (1.05 + lane), 0.25 - lane, 0.31);
        p = Bezier(a, a + float3(0, -0.1, 0.55 + lane * 4.0), d + float3(0, -0.3, 0.5 + lane * 3.0), d, t);
    }
    else if (k == 4)
    {
        // mains cable snaking away to the back of the studio
        p = float3(0.1 + 0.35 * sin(t * 9.0) * t, 0.0, 0.36 + t * 6.0);
        p.y = lerp(0.1, 0.0, saturate(t * 12.0));
    }
    else
    {
        // patch cables from the front panel, falling to the floor and curling away
        float j = k - 5.0;
        float3 a = float3(-0.2 + j * 0.2, 0.12, -0.37);
        float3 b = a + float3(0.0, 0.0, -0.25);
        float3 c = float3(-0.8 + j * 0.9, 0.0, -0.9 - j * 0.3);
        float3 d = float3(-1.6 + j * 1.4, 0.0, -2.5 + j * 0.5);
        p = Bezier(a, b, c, d, t);
        p.x += 0.12 * sin(t * 11.0 + j * 2.0) * t;
        p.z += 0.1 * cos(t * 7.0 + j) * t;
    }
    p.y = max(p.y, r);
    return p;
}

// Radius of cable k at t, and how far its surface turns towards the tip (0..1).
float2 Profile(int k, float t)
{
    float r = radius / 1000.0;
    if (k < 5) return float2(r, 0.0);
    float barrel = 1.0 + 0.9 * smoothstep(0.93, 0.945, t);
    float u = saturate((t - 0.975) / 0.025);
    return float2(r * barrel * sqrt(1.0 - u * u), u);
}

float4 PS(QuadOut i) : SV_Target0
{
    float row = i.uv.y * 512.0 - 0.5;
    int k = clamp((int)floor((row + 0.5) / 64.0), 0, 7);
    float a = (row - k * 64.0) / 63.0 * 2.0 * PI;
    float t = i.uv.x;
    float3 c = Centre(k, t);
    float3 T = normalize(Centre(k, min(t + 0.002, 1.0)) - Centre(k, max(t - 0.002, 0.0)));
    float3 side = cross(T, float3(0, 1, 0));
    side = dot(side, side) > 1e-6 ? normalize(side) : float3(1, 0, 0);
    float3 up = cross(side, T);
    float3 n = cos(a) * side + sin(a) * up;
    float2 prof = Profile(k, t);
    if (output < 0.5) return float4(c + n * prof.x, t);
    // the round tip: the normal turns from the side to along the cable
    n = normalize(lerp(n, T, prof.y * prof.y));
    return float4(n, k);
}
