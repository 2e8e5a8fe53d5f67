#pragma once
// SHA-256 (FIPS 180-4), for the checksum manifests of the endgame tables:
// the same digests sha256sum prints, so a user can check a table folder
// with either tool.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class Sha256 {
public:
    static constexpr std::size_t kDigestBytes = 32;
    using Digest = std::array<uint8_t, kDigestBytes>;

    void update(std::span<const uint8_t> bytes);
    // The digest of everything given; the object is spent afterwards.
    Digest finish();

private:
    static constexpr std::size_t kBlockBytes = 64;
    void compress(const uint8_t *block);

    std::array<uint32_t, 8> state{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                  0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::array<uint8_t, kBlockBytes> pending{};
    std::size_t pendingBytes = 0;
    uint64_t totalBytes = 0;
};

// Lower-case hexadecimal, as sha256sum writes it.
std::string sha256_hex(const Sha256::Digest &digest);
std::string sha256_hex(std::span<const uint8_t> bytes);

// The digest of a whole file in hexadecimal; false when it cannot be read.
bool sha256_of_file(const char *path, std::string &hex);
