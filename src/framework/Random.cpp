/*
 * Each call advances the seed once; equal seeds repeat equal sequences.
 */
#include "framework/Random.h"

quint32 CRandom::Next()
{
    m_seed = m_seed * 1664525u + 1013904223u;
    return ~m_seed;
}
