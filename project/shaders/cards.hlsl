//include lib
//include quadvs
// The title over the intro and the end card over the last seconds, drawn over
// the picture (premultiplied blending) only while they show: letters of
// sixteen segments, glowing like the display of the amplifier. A letter's cell
// is 1 wide and 2 high, y up.
cbuffer PassParameters : register(b1)
{
    float gridX, gridY;
    float titleAt;  //Range 0 32000 frame at which the title starts to type
    float titleEnd; //Range 0 32000 frame by which the title has gone
    float endCard;  //Range 0 32000 frame at which the end card appears
};

static const float4 kSegment[16] = {
    float4(0, 2, 0.5, 2), float4(0.5, 2, 1, 2), float4(1, 2, 1, 1), float4(1, 1, 1, 0),
    float4(1, 0, 0.5, 0), float4(0.5, 0, 0, 0), float4(0, 0, 0, 1), float4(0, 1, 0, 2),
    float4(0, 1, 0.5, 1), float4(0.5, 1, 1, 1), float4(0, 2, 0.5, 1), float4(0.5, 2, 0.5, 1),
    float4(1, 2, 0.5, 1), float4(0.5, 1, 0, 0), float4(0.5, 1, 0.5, 0), float4(0.5, 1, 1, 0) };
// segments of A..Z (bit k: segment k); 26 is the hyphen, 27 a space
static const uint kGlyph[28] = {
    0x03CF, 0x4A3F, 0x00F3, 0x483F, 0x01F3, 0x01C3, 0x02FB, 0x03CC, 0x4833, 0x007C, 0x91C0, 0x00F0, 0x14CC, 0x84CC,
    0x00FF, 0x03C7, 0x80FF, 0x83C7, 0x03BB, 0x4803, 0x00FC, 0x30C0, 0xA0CC, 0xB400, 0x5400, 0x3033, 0x0300, 0x0000 };

// the lines of the cards, letters as codes: A = 0 ... Z = 25, '-' = 26, ' ' = 27
static const uint kHiFi[24] = { 7, 8, 26, 5, 8, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 };
static const uint kSubtitle[24] = { 0, 27, 12, 0, 2, 7, 8, 13, 4, 27, 8, 13, 27, 19, 7, 4, 27, 3, 0, 17, 10, 0,0,0 };
static const uint kTheEnd[24] = { 19, 7, 4, 27, 4, 13, 3, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 };
static const uint kCredit[24] = { 12, 20, 18, 8, 2, 27, 0, 13, 3, 27, 15, 8, 2, 19, 20, 17, 4, 18, 27, 1, 24, 27, 5, 23 };

float SegmentDistance(float2 p, float4 s)
{
    float2 a = s.xy, ba = s.zw - s.xy, pa = p - a;
    return length(pa - ba * saturate(dot(pa, ba) / dot(ba, ba)));
}

// Distance to the letters of line 0..3 of the cards, p in cells from the line's
// left end, letters 1.6 cells apart.
float LineDistance(float2 p, int which, int count)
{
    int k = (int)floor(p.x / 1.6);
    if (k < 0 || k >= count || p.y < -1.0 || p.y > 3.0) return 9.0;
    uint code = which == 0 ? kHiFi[k] : which == 1 ? kSubtitle[k] : which == 2 ? kTheEnd[k] : kCredit[k];
    uint mask = kGlyph[code];
    float2 q = float2(p.x - k * 1.6, p.y);
    float d = 9.0;
    [loop] for (int s = 0; s < 16; s++)
        if ((mask >> s) & 1u) d = min(d, SegmentDistance(q, kSegment[s]));
    return d;
}

// A line of letters centred at (centreX, baseY) in picture height units, each
// cell "size" high: glowing strokes, typed in one letter after another from "from".
float Lettering(float2 p, int which, int count, float centreX, float baseY, float size, float from)
{
    float halfWidth = (count * 1.6 - 0.6) * size * 0.25;
    float2 q = (p - float2(centreX - halfWidth, baseY)) / (size * 0.5);
    float d = LineDistance(q, which, count);
    float typed = saturate((Frame() - from) / 4.0 - floor(max(q.x, 0.0) / 1.6));
    float stroke = 1.0 - smoothstep(0.10, 0.16, d);
    float glow = exp(-d * 7.0) * 0.3;
    return (stroke + glow) * typed;
}

// A soft dark band behind a card, so that its letters read over a bright picture.
float Band(float2 p, float top, float bottom)
{
    return smoothstep(0.08, 0.0, max(p.y - top, bottom - p.y)) * smoothstep(0.9, 0.3, abs(p.x));
}

// The cards' ink (x) and how much of the picture they cover (y).
float2 Cards(float2 uv, float f)
{
    float2 p = float2((uv.x - 0.5) * AR.y, 0.5 - uv.y);
    float a = 0, cover = 0;
    // the title over the intro: in from 1 s, out by 9 s
    float title = saturate((f - titleAt) / 30.0) * saturate((titleEnd - f) / 60.0);
    [branch] if (title > 0.0)
        cover = max(cover, title * 0.5 * Band(p, 0.2, -0.11));
        a += title * (Lettering(p, 0, 5, 0.0, 0.02, 0.16, titleAt) + 0.8 * Lettering(p, 1, 21, 0.0, -0.09, 0.035, titleAt + 40.0));
    float card = saturate((f - endCard) / 40.0);
    [branch] if (card > 0.0)
    {
        cover = max(cover, card * 0.6 * Band(p, 0.16, -0.1));
        float sweep = 0.75 + 0.25 * sin(p.x * 9.0 - f * 0.05);
        a += card * sweep * (Lettering(p, 2, 7, 0.0, 0.02, 0.12, endCard) + 0.8 * Lettering(p, 3, 24, 0.0, -0.08, 0.032, endCard + 60.0));
    }
    a = saturate(a);
    return float2(a, max(a, cover));
}

float4 PS(QuadOut i) : SV_Target0
{
    float2 ink = Cards(i.uv, Frame());
    return float4(float3(0.3, 0.88, 0.62) * ink.x, ink.y);
}
