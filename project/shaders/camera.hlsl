//include lib
//include quadvs
// Keeps the cameras for the resolve, one row of view times projection a texel:
// texels 0 to 3 of row 0 the last frame's (texels 4 to 7 of the copy of this
// target, t0, taken before the pass draws), texels 4 to 7 this frame's.
Texture2D keptTex : register(t0);
SamplerState keptSampler : register(s0);

float4 PS(QuadOut i) : SV_Target0
{
    int k = (int)i.pos.x;
    if (k < 4) return keptTex.Load(int3(k + 4, 0, 0));
    float4x4 m = mul(View, Proj);
    k = min(k - 4, 3);
    return k == 0 ? m[0] : k == 1 ? m[1] : k == 2 ? m[2] : m[3];
}
