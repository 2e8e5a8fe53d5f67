#pragma once
// Character classes shared by the engine's text readers.
#include <string_view>

// Blanks between the fields of EPD/FEN text and SAN move lists.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Any white space, vertical tab and form feed included: the configuration
// file and PGN game collections come from editors of every kind (CR, the
// end of a CR LF line, counts as white space too).
constexpr bool is_white_space(char c) { return is_blank(c) || c == '\v' || c == '\f'; }

inline const char *skip_blanks(const char *text) {
    while (is_blank(*text))
        ++text;
    return text;
}

// The text without the blanks around it.
constexpr std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}
