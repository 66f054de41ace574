#include "bench/streams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sha256, KnownDigests) {
  // One block, the two-block tail (56 bytes leave no room for the length) and many blocks.
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(std::string(56, 'a')),
            "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
  EXPECT_EQ(Sha256Hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

// The streams must be byte for byte the ones the other interpreters were measured on.
TEST(ReferenceStreams, FullSizeStreamsHaveTheirRecordedHashes) {
  for (StreamKind kind : {StreamKind::kSgr, StreamKind::kHome, StreamKind::kPlain}) {
    std::string stream = ReferenceStream(kind);
    EXPECT_GE(stream.size(), kReferenceStreamBytes) << StreamName(kind);
    EXPECT_LT(stream.size(), kReferenceStreamBytes + 200) << StreamName(kind);
    EXPECT_EQ(Sha256Hex(stream), ReferenceStreamSha256(kind)) << StreamName(kind);
  }
}

TEST(ReferenceStreams, SmallStreamsAreTheStartOfTheFullOnes) {
  for (StreamKind kind : {StreamKind::kSgr, StreamKind::kHome, StreamKind::kPlain}) {
    std::string small = ReferenceStream(kind, 5000);
    std::string large = ReferenceStream(kind, 20000);
    ASSERT_GE(small.size(), 5000u);
    EXPECT_EQ(large.compare(0, small.size(), small), 0) << StreamName(kind);
  }
}

}  // namespace
