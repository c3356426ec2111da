cbuffer AudioData : register(b10)
{
    float4 wave[735];     // 0: x, y = left and right sum of the frame's 735 samples / 32,767 (within +-735),
                          //    newest at [734], scrolling one entry toward [0] per frame, smoothed 0.85 / 0.15;
                          //    z = 734 in [734], 0 elsewhere
    float4 vol[8][100];   // 11,760: x = level of track k (mean of its left and right peak this frame, 1.0 = full scale)
                          //    m frames ago, newest at [k][0]; only tracks 0 to 7
};
