#include <gtest/gtest.h>

#include <vector>

#include "common/ContentHash.h"

// A digest made piece by piece is the digest of the whole, however the pieces fall (a drive hashes
// its image around the sectors it kept; the next start hashes the file at once); any changed byte,
// a changed length or seed changes it.
TEST(ContentHash, IsTheSameHoweverTheBytesAreSplitAndChangesWithAnyByte) {
    std::vector<std::uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = std::uint8_t(i * 29 + i / 7);
    }
    const std::uint64_t whole = common::ContentHash::of(bytes);
    for (const std::vector<std::size_t>& cuts :
         {std::vector<std::size_t>{}, {1}, {31, 32, 33}, {7, 300, 301, 999}, {256, 512, 768}, {0, 1000}}) {
        common::ContentHash pieces;
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            pieces.add(std::span(bytes).subspan(from, cut - from));
            from = cut;
        }
        pieces.add(std::span(bytes).subspan(from));
        EXPECT_EQ(pieces.value(), whole) << cuts.size();
    }
    for (const std::size_t at : {std::size_t(0), std::size_t(31), std::size_t(500), std::size_t(999)}) {
        std::vector<std::uint8_t> changed = bytes;
        changed[at] ^= 0x01;
        EXPECT_NE(common::ContentHash::of(changed), whole) << at;
    }
    for (const std::size_t length : {std::size_t(0), std::size_t(3), std::size_t(31), std::size_t(999)}) {
        EXPECT_NE(common::ContentHash::of(std::span(bytes).first(length)), whole) << length;
    }
    EXPECT_NE(common::ContentHash::of(bytes, 1), whole);
}
