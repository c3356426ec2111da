// Included by glow.hlsl: the buffers the player fills, and the grid's corners.
cbuffer MaterialConstants : register(b2)
{
    float albedoR, albedoG, albedoB;
};

cbuffer GridConstants : register(b4)
{
    float4 Apos;
    float4 Ainfo;       // zw: grid cells
};

cbuffer AudioData : register(b10)
{
    float4 wave[735];   // the mix, newest at 734
    float4 vol[8][100]; // x: level of track k, m frames ago
};

// Position of this vertex on the draw's grid, 0..1 on both axes; row 0 at the top.
float2 GridUV(uint vid)
{
    static const float2 corner[6] = { float2(0, 0), float2(1, 0), float2(1, 1), float2(0, 0), float2(1, 1), float2(0, 1) };
    uint gw = (uint)max(Ainfo.z, 1.0);
    uint cell = vid / 6;
    return (float2(cell % gw, cell / gw) + corner[vid % 6]) / max(Ainfo.zw, 1.0);
}
