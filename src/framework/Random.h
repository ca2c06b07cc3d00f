#pragma once

#include <QtGlobal>

// A small linear congruential generator for ids that only need to differ
// between runs (the two-pass statistics file names); not for secrets.
class CRandom {
public:
    explicit CRandom(quint32 seed = 0) : m_seed(seed) {}

    void SetSeed(quint32 seed) { m_seed = seed; }
    quint32 Seed() const { return m_seed; }
    // The next value: the complement of seed * 1664525 + 1013904223.
    quint32 Next();

private:
    quint32 m_seed;
};
