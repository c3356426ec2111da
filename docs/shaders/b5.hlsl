cbuffer ObjectConstants : register(b5)
{
    float4x4 modelMat;    // 0: scale, then rotations X, Y, Z, then translation
    float4x4 normalMat;   // 64: for mul(normal.xyz, (float3x3)normalMat): the inverse transpose of the linear part
    float4 cull;          // 128: x = the code of the last CullMode (0 none, 1 front, 2 back), written by CullMode
};
