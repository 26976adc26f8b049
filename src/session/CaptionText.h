#pragma once

// Text arithmetic of caption merge and split over UTF-8 captions.

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

// a and b joined: the other when one is empty, directly when a ends or b begins with ASCII
// whitespace, else with one space.
std::string joinCaptionText(std::string_view a, std::string_view b);

// The byte offset in UTF-8 text of a cursor counted in UTF-16 code units. A cursor inside a code
// point (between the halves of a surrogate pair) moves to that code point's start; one past the
// end gives the text's size. Malformed bytes count as one code unit each.
std::size_t utf8OffsetOfUtf16Cursor(std::string_view utf8, std::size_t utf16Cursor);

// The number of UTF-16 code units of UTF-8 text (malformed bytes count one each).
std::size_t utf16LengthOfUtf8(std::string_view utf8);

} // namespace kx
