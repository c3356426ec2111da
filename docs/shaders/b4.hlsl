cbuffer GridConstants : register(b4)
{
    float4 Apos;    // (0, 0, 0, 1)
    float4 Ainfo;   // x: level of detail of the draw; y: 0; z, w: grid width and height in cells after level of detail
};
