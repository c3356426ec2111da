// Physically based shading: GGX microfacets, Smith visibility, Schlick Fresnel.
struct Surface
{
    float3 albedo;
    float roughness;
    float metalness;
    float reflectance; // f0 of a dielectric, 0..1 of the usual 4 %
    float3 N;
    float3 V;
};

float3 SpecularColour(Surface s)
{
    return lerp((0.08 * s.reflectance).xxx, s.albedo, s.metalness);
}

float DistributionGGX(float NdH, float a)
{
    float a2 = a * a;
    float d = NdH * NdH * (a2 - 1.0) + 1.0;
    return a2 / (PI * d * d + 1e-6);
}

float VisibilitySmith(float NdV, float NdL, float a)
{
    float k = a * 0.5;
    float gv = NdV / (NdV * (1.0 - k) + k);
    float gl = NdL / (NdL * (1.0 - k) + k);
    return gv * gl / max(4.0 * NdV * NdL, 1e-4);
}

float3 FresnelSchlick(float3 F0, float VdH)
{
    return F0 + (1.0 - F0) * pow(1.0 - saturate(VdH), 5.0);
}

float3 FresnelRoughness(float3 F0, float NdV, float r)
{
    return F0 + (max((1.0 - r).xxx, F0) - F0) * pow(1.0 - saturate(NdV), 5.0);
}

// Light arriving from direction L with radiance c.
float3 ShadeLight(Surface s, float3 L, float3 c)
{
    float3 H = normalize(L + s.V);
    float NdL = saturate(dot(s.N, L));
    float NdV = max(dot(s.N, s.V), 1e-3);
    float NdH = saturate(dot(s.N, H));
    float VdH = saturate(dot(s.V, H));
    float a = max(s.roughness * s.roughness, 0.01);
    float3 F = FresnelSchlick(SpecularColour(s), VdH);
    float3 specular = DistributionGGX(NdH, a) * VisibilitySmith(NdV, NdL, a) * F;
    float3 diff = (1.0 - F) * (1.0 - s.metalness) * s.albedo / PI;
    return (diff + specular) * c * NdL;
}

// Point light with a smooth range, shaded more cheaply: Lambert and a
// normalised Blinn-Phong lobe of the same roughness.
float3 ShadePoint(Surface s, float3 P, float3 lightPos, float3 c, float range)
{
    float3 d = lightPos - P;
    float dist2 = dot(d, d);
    float fall = saturate(1.0 - dist2 / (range * range));
    float3 L = d * rsqrt(dist2);
    float3 H = normalize(L + s.V);
    float NdL = saturate(dot(s.N, L));
    float a = max(s.roughness * s.roughness, 0.01);
    float power = 2.0 / (a * a) - 2.0;
    float3 F0 = SpecularColour(s);
    float3 specular = F0 * (power + 8.0) / (8.0 * PI) * pow(saturate(dot(s.N, H)), power);
    float3 diff = (1.0 - s.metalness) * s.albedo / PI;
    return (diff + specular) * c * NdL * fall * fall / (dist2 + 0.05);
}

// Analytic approximation of the split-sum environment term.
float2 EnvBrdf(float NdV, float r)
{
    float4 c0 = float4(-1, -0.0275, -0.572, 0.022);
    float4 c1 = float4(1, 0.0425, 1.04, -0.04);
    float4 q = r * c0 + c1;
    float a004 = min(q.x * q.x, exp2(-9.28 * NdV)) * q.x + q.y;
    return float2(-1.04, 1.04) * a004 + q.zw;
}

// Ambient from a pre-filtered environment: diffuse and specular radiance given.
float3 ShadeAmbient(Surface s, float3 diffuseIn, float3 specularIn)
{
    float NdV = max(dot(s.N, s.V), 1e-3);
    float2 ab = EnvBrdf(NdV, s.roughness);
    float3 F0 = SpecularColour(s);
    float3 specular = specularIn * (F0 * ab.x + ab.y);
    float3 kd = (1.0 - FresnelRoughness(F0, NdV, s.roughness)) * (1.0 - s.metalness);
    return kd * s.albedo * diffuseIn + specular;
}
