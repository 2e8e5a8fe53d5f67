#pragma once
// One move of the opening book as stored in the book file: 20 bytes,
// little-endian, no header, entries in ascending key order.
//
//   0  u32  key, low word     (the position after the move)
//   4  u32  key, high word    (low half: position after the move,
//                              high half: position before it)
//   8  u32  games             times the move was found in the game collection
//  12  u16  wins              learned results of the side that made the move
//  14  u16  draws
//  16  u16  losses
//  18  u16  reserved, 0
#include <cstddef>
#include <cstdint>

struct BookKey {
    uint32_t lo;
    uint32_t hi;
    friend constexpr bool operator==(BookKey, BookKey) = default;
};

// Book order: high word first, then low word, both unsigned.
constexpr bool book_key_less(BookKey a, BookKey b) {
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}

struct BookEntry {
    BookKey key;
    uint32_t games;
    uint16_t wins;
    uint16_t draws;
    uint16_t losses;
    uint16_t reserved;
    friend constexpr bool operator==(const BookEntry &, const BookEntry &) = default;
};

inline constexpr std::size_t kBookEntrySize = 20;

constexpr bool entry_less(const BookEntry &a, const BookEntry &b) {
    return book_key_less(a.key, b.key);
}

constexpr uint32_t read_u32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
constexpr uint16_t read_u16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
constexpr void write_u32(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
constexpr void write_u16(unsigned char *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

constexpr BookEntry decode_entry(const unsigned char *p) {
    return BookEntry{{read_u32(p), read_u32(p + 4)},
                     read_u32(p + 8),
                     read_u16(p + 12),
                     read_u16(p + 14),
                     read_u16(p + 16),
                     read_u16(p + 18)};
}

constexpr void encode_entry(unsigned char *p, const BookEntry &e) {
    write_u32(p, e.key.lo);
    write_u32(p + 4, e.key.hi);
    write_u32(p + 8, e.games);
    write_u16(p + 12, e.wins);
    write_u16(p + 14, e.draws);
    write_u16(p + 16, e.losses);
    write_u16(p + 18, e.reserved);
}
