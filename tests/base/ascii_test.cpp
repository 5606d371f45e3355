#include "base/ascii.h"

#include <gtest/gtest.h>

#include <cctype>

namespace veldcast {
namespace {

// Every byte value: ASCII bytes are classed as the C library classes them in
// the "C" locale; bytes of 0x80 and up are in no class and stay as they are.
TEST(Ascii, ClassesEveryByteAsTheCLocaleDoesAndNoneAbove127) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool ascii = byte < 0x80;
    EXPECT_EQ(is_ascii_digit(c), ascii && std::isdigit(byte) != 0) << byte;
    EXPECT_EQ(is_ascii_lower(c), ascii && std::islower(byte) != 0) << byte;
    EXPECT_EQ(is_ascii_space(c), ascii && std::isspace(byte) != 0) << byte;
    EXPECT_EQ(to_ascii_lower(c), ascii ? static_cast<char>(std::tolower(byte)) : c) << byte;
    EXPECT_EQ(to_ascii_upper(c), ascii ? static_cast<char>(std::toupper(byte)) : c) << byte;
  }
}

}  // namespace
}  // namespace veldcast
