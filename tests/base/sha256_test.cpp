// SHA-256 against the standard's test vectors, and the same digest whatever
// pieces the input arrives in (the block boundaries are where it breaks).
#include "base/sha256.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::span<const uint8_t> bytes_of(const std::string &text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

TEST(Sha256, StandardVectors) {
    struct Case {
        std::string input;
        const char *digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sha256_hex(bytes_of(c.input)), c.digest) << c.input.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheSameDigest) {
    std::vector<uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    // Lengths around the padding's edges: 55, 56, 63, 64, 65 bytes and more.
    for (std::size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
        const std::span<const uint8_t> whole(data.data(), length);
        const std::string expected = sha256_hex(whole);
        for (std::size_t piece : {1u, 3u, 63u, 64u, 100u}) {
            Sha256 hash;
            for (std::size_t at = 0; at < length; at += piece)
                hash.update(whole.subspan(at, std::min(piece, length - at)));
            EXPECT_EQ(sha256_hex(hash.finish()), expected) << length << " in pieces of " << piece;
        }
    }
}

TEST(Sha256, Files) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vmz-sha256-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "abc").string();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    std::string hex;
    ASSERT_TRUE(sha256_of_file(path.c_str(), hex));
    EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(sha256_of_file((dir / "absent").string().c_str(), hex));
    EXPECT_FALSE(sha256_of_file(dir.string().c_str(), hex));  // a folder is no file
    std::filesystem::remove_all(dir);
}

}  // namespace
