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

// Angles gathered toward the box's edges (every quarter turn, between face
// centres), where the surface bends.
float Warp(float x)
{
    float y = x / (PI * 0.5);
    float c = round(y);
    float f = y - c;
    return (c + sign(f) * 0.5 * pow(abs(2.0 * f), 0.55)) * PI * 0.5;
}

// A point of the sphere pushed out along its ray onto |x|^k + |y|^k + |z|^k = 1.
float3 SurfacePoint(float2 uv)
{
    float k = 200.0 / exponent;
    float phi = Warp(uv.x * 2.0 * PI - PI);
    float theta = Warp((0.5 - uv.y) * PI);
    float3 d = float3(cos(theta) * cos(phi), sin(theta), cos(theta) * sin(phi));
    float3 a = abs(d) / max(max(abs(d.x), abs(d.y)), abs(d.z));
    return d / max(max(abs(d.x), abs(d.y)), abs(d.z)) / pow(dot(pow(a, k), float3(1, 1, 1)), 1.0 / k);
}

float4 PS(QuadOut i) : SV_Target0
{
    float2 uv = i.uv;
    float3 p = SurfacePoint(uv);
    if (output < 0.5) return float4(p, 1.0);
    // Normals of a superquadric: the gradient of its implicit form.
    float k = 200.0 / exponent;
    float3 g = sign(p) * pow(abs(p) + 1e-6, k - 1.0);
    return float4(normalize(g), 1.0);
}
