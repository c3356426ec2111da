// The transcendental functions the player's sound and scene compute with, of
// its own: pure IEEE single and double arithmetic in a fixed order, compiled
// without contracted multiply-adds, so that every machine and both builds
// (Linux, mingw-w64) give the same bits. The C libraries do not: mingw's uses
// x87 instructions for some, and glibc picks other code on processors with FMA.
//
// The algorithms are the ones glibc 2.36 uses on x86-64, so that the results
// are the ones the player gave with it (checked over every f32 input of the
// one-argument float functions; see bench/numeric_check.cpp and README.md).
#pragma once

namespace fx::numeric {

float Sin(float x);
float Cos(float x);
void SinCos(float x, float& sine, float& cosine);  // the same values as Sin and Cos
float Sinh(float x);
float Exp(float x);
float Exp2(float x);
float Expm1(float x);
float Pow(float x, float y);
float Asin(float x);
float Atan(float x);
float Atan2(float y, float x);

double Sin(double x);
double Exp(double x);
double Expm1(double x);
double Pow(double x, double y);

// floor(log2(n)) for n >= 1, the index of the highest set bit.
inline int FloorLog2(unsigned n) { return 31 - __builtin_clz(n); }

}  // namespace fx::numeric
