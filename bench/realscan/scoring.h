// Text comparison for the real-scan bench: code points with typographic
// variants folded, character errors with white space collapsed, and
// order-free word matches.
#pragma once

#include <cstddef>
#include <string>

namespace realscan {

// Code points of UTF-8 text (bytes that are no valid UTF-8 count as
// themselves, as Latin-1), with curly quotes and the doubled `` and '' made
// straight, en and em dashes '-', the fi/fl/ff ligatures spelt out and every
// run of white space one space, leading and trailing space dropped. Both sides of every comparison
// go through it, so a reader is not charged for a typesetting variant.
std::u32string Normalise(const std::string& utf8);

// Levenshtein distance over code points.
size_t EditDistance(const std::u32string& a, const std::u32string& b);

struct WordMatch {
    size_t truthWords = 0;  // words of the truth
    size_t readWords = 0;   // words read
    size_t matched = 0;     // words in both, each counted as often as in both
};

// Order-free word match, Latin letters compared without case: the texts
// split at white space, the read words matched against the truth's as
// multisets.
WordMatch MatchWords(const std::string& truthUtf8, const std::string& readUtf8);

// Truth of one image of each set, as UTF-8 text (lines joined by newlines).
std::string ReceiptTruth(const std::string& csv);  // the text field of each row
std::string FormTruth(const std::string& json);    // printed words of every segment

}  // namespace realscan
