cbuffer MaterialConstants : register(b2)
{
    float albedoR, albedoG, albedoB, roughness, f0, metalness;  // params[0..5]; the show divides them by 100
};
