// UTF-8 text as the page sees it: the page's strings are UTF-16, so lengths
// and cuts that the page can observe are counted in UTF-16 code units.
#pragma once

#include <cstddef>
#include <string_view>

// Checks UTF-8 that arrives in pieces (a response body, say) without keeping
// it: only well-formed sequences count, so overlong forms, surrogates and
// code points past U+10FFFF are refused, as a strict decoder refuses them.
class Utf8Validator {
public:
    void feed(std::string_view bytes) noexcept;
    // True when everything fed so far is valid and no sequence is left open.
    bool valid() const noexcept { return !failed_ && pending_ == 0; }

private:
    bool failed_ = false;
    int pending_ = 0;  // continuation bytes still owed by the open sequence
    unsigned char lower_ = 0x80;
    unsigned char upper_ = 0xBF;
};

bool isValidUtf8(std::string_view text) noexcept;

// The number of UTF-16 code units of valid UTF-8 text.
std::size_t utf16Length(std::string_view utf8) noexcept;

// The longest prefix of whole code points that fits in `maxUnits` UTF-16 code
// units. A code point that needs a surrogate pair is kept whole or dropped
// whole, so the cut never leaves half a pair; an unfinished sequence at the
// end of the text is dropped too.
std::string_view cutToUtf16Units(std::string_view utf8, std::size_t maxUnits) noexcept;
