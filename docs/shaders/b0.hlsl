cbuffer FrameConstants : register(b0)
{
    float4x4 View;        // 0: the main camera's view (world to view)
    float4x4 iView;       // 64: its inverse
    float4x4 Proj;        // 128: the main camera's projection
    float4 AR;            // 192: x = height / width, y = width / height of the screen
    float4 time;          // 208: x = frame number (60 per second, whole), y = milliseconds since start
    float4 depthVector;   // 224: xyz = the direction the depth camera looks along, in world space
    float4x4 iProj;       // 240: inverse projection
    float4x4 iVP;         // 304: inverse of view x projection (with the depth camera: its inverse, untransposed)
    float4x4 DepthView;   // 368: the depth (shadow) camera's view
    float4x4 DepthProj;   // 432: its projection
    float4x4 iDepthVP;    // 496: inverse of the depth camera's view x projection
};
