// Full-screen vertex shader: the draw's grid stretched over the whole target.
struct QuadOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

QuadOut VS(uint vid : SV_VertexID)
{
    QuadOut o;
    float2 uv = GridUV(vid);
    o.pos = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.5, 1.0);
    o.uv = uv;
    return o;
}
