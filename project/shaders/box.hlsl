//include lib
//include quadvs
// A box baked into a position target (p0 = 0) or a normal target (p0 = 1); it
// spans -1..1. Either a box with rounded edges as a superquadric of exponent
// p1 / 100, or (p1 = 0) a bevelled box: flat faces and edges rounded with one
// radius (p5) on a box of half sizes p2, p3, p4 (the sizes it is scaled to),
// so the rounding stays round once the object transform stretches it.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float output;   //EnumList position normal
    float exponent; //Range 0 100 (0: the bevelled box)
    float sizeX;    //Range 1 30000 half size the box is scaled to
    float sizeY;    //Range 1 30000
    float sizeZ;    //Range 1 30000
    float radius;   //Range 0 30000 radius of the rounded edges, in the units of the sizes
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

// ---- the bevelled box: a core box grown by the radius. Around (u) each quarter
// turn runs from the middle of one side over a rounded corner to the middle of
// the next, the corner taking 40 % of its cells; down (v) the top face, its
// rounded edge, the side, the lower edge and the bottom, the edges taking 13 %
// of the cells each.
static const float kCorner = 0.4;
static const float kTop = 0.19, kEdge = 0.13;

// The outline of the core box's section at u: a point on its rectangle and the
// outward direction there.
void Outline(float u, float2 half, out float2 at, out float2 dir)
{
    float q = u * 4.0;
    float quarter = floor(q);
    float s = q - quarter - 0.5;               // -0.5 .. 0.5, the corner at 0
    float side = abs(s) > 0.5 * kCorner ? (abs(s) - 0.5 * kCorner) / (0.5 - 0.5 * kCorner) : 0.0;
    float turn = abs(s) > 0.5 * kCorner ? sign(s) : s / (0.5 * kCorner);
    // quarter 0 starts at the middle of the -x side and turns toward -z
    float ang = (quarter + 0.5 + 0.5 * turn) * PI * 0.5 + PI;
    dir = float2(cos(ang), sin(ang));
    // the corner of this quarter, and the point slid along its side toward the middle
    float cang = (quarter + 0.5) * PI * 0.5 + PI;
    float2 corner = float2(cos(cang) >= 0.0 ? half.x : -half.x, sin(cang) >= 0.0 ? half.y : -half.y);
    at = corner - (abs(dir.x) > 0.5 ? float2(0.0, corner.y) : float2(corner.x, 0.0)) * side;
}

void BevelledPoint(float2 uv, out float3 p, out float3 n)
{
    float3 size = float3(sizeX, sizeY, sizeZ);
    float r = min(radius, min(min(sizeX, sizeY), sizeZ) * 0.5);
    float3 core = size - r;
    float2 at, dir;
    Outline(uv.x, core.xz, at, dir);
    float v = uv.y;
    float grow = 1.0, y, ang;
    if (v < kTop) { grow = v / kTop; y = core.y; ang = 0.5 * PI; }
    else if (v < kTop + kEdge) { y = core.y; ang = 0.5 * PI * (1.0 - (v - kTop) / kEdge); }
    else if (v < 1.0 - kTop - kEdge) { y = core.y * (1.0 - 2.0 * (v - kTop - kEdge) / (1.0 - 2.0 * (kTop + kEdge))); ang = 0.0; }
    else if (v < 1.0 - kTop) { y = -core.y; ang = -0.5 * PI * (v - (1.0 - kTop - kEdge)) / kEdge; }
    else { grow = (1.0 - v) / kTop; y = -core.y; ang = -0.5 * PI; }
    float3 nw = float3(cos(ang) * dir.x, sin(ang), cos(ang) * dir.y);
    float3 pw = float3(at.x * grow, y, at.y * grow) + r * nw;
    // into the -1..1 box: positions divided by the size, normals multiplied
    // (the object's normal matrix divides them again)
    p = pw / size;
    n = normalize(nw * size);
}

float4 PS(QuadOut i) : SV_Target0
{
    float2 uv = i.uv;
    if (exponent < 0.5)
    {
        float3 p, n;
        BevelledPoint(uv, p, n);
        return float4(output < 0.5 ? p : n, 1.0);
    }
    float3 p = SurfacePoint(uv);
    if (output < 0.5) return float4(p, 1.0);
    // Normals of a superquadric: the gradient of its implicit form.
    float k = 200.0 / exponent;
    float3 g = sign(p) * pow(abs(p) + 1e-6, k - 1.0);
    return float4(normalize(g), 1.0);
}
