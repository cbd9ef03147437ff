// The simulated card's one hash: the SplitMix64 finaliser. It makes the
// noise of the sample path (a function of seed, stream and sample index, no
// stored state) and the signatures of the register fields a lock depends on.
#pragma once

#include <cstdint>
#include <cstring>

constexpr uint64_t hash_mix(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A value folded into a running hash.
constexpr uint64_t hash_add(uint64_t h, uint64_t v) { return hash_mix(h ^ hash_mix(v)); }

inline uint64_t hash_add_real(uint64_t h, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return hash_add(h, bits);
}

// Counter-based: stream of a seed, value k.
constexpr uint64_t hash3(uint32_t seed, uint32_t stream, uint64_t k)
{
    return hash_mix(hash_mix((static_cast<uint64_t>(seed) << 32) | stream) ^ k);
}
