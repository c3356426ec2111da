cbuffer PassParameters : register(b1)
{
    float gridX, gridY;   // 0, 4: the pass's grid in cells (after GridDensity, before level of detail)
    float p0;             // 8: DrawPass params[0], the s16 value as a float, unscaled
    // ... up to p14 at offset 64; floats beyond them read 0
};
