//include lib
//include quadvs
// A box with rounded edges (a superquadric of exponent p1 / 100) baked into a
// position target (p0 = 0) or a normal target (p0 = 1); it spans -1..1.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float output;   //EnumList position normal
    float exponent; //Range 5 100
};

float SignedPow(float x, float e) { return sign(x) * pow(abs(x), e); }

float3 SurfacePoint(float2 uv)
{
    float e = exponent / 100.0;
    float phi = uv.x * 2.0 * PI - PI;
    float theta = clamp((0.5 - uv.y) * PI, -PI * 0.5 + 0.003, PI * 0.5 - 0.003);
    float ct = SignedPow(cos(theta), e);
    return float3(ct * SignedPow(cos(phi), e), SignedPow(sin(theta), e), ct * SignedPow(sin(phi), e));
}

float4 PS(QuadOut i) : SV_Target0
{
    float2 uv = i.uv;
    float3 p = SurfacePoint(uv);
    if (output < 0.5) return float4(p, 1.0);
    // Normals of a superquadric: the gradient of its implicit form.
    float e = exponent / 100.0;
    float k = 2.0 / e;
    float3 g = sign(p) * pow(abs(p) + 1e-6, k - 1.0);
    return float4(normalize(g), 1.0);
}
