//include lib
//include quadvs
// Keeps this frame's camera for the next frame's resolve: texel k of row 0
// holds row k of view times projection.
float4 PS(QuadOut i) : SV_Target0
{
    float4x4 m = mul(View, Proj);
    int k = min((int)i.pos.x, 3);
    return k == 0 ? m[0] : k == 1 ? m[1] : k == 2 ? m[2] : m[3];
}
