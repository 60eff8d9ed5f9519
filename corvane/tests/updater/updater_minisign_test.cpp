// Signatures made by the minisign tool hold over exactly the signed bytes;
// any change to the bytes, the key id, the algorithm or the trusted comment
// is refused.
#include <gtest/gtest.h>

#include "corvane/updater/minisign.hpp"
#include "updater_test_support.hpp"

namespace {

using namespace corvane::updater;
using namespace corvane::updater::testing;

// The four lines of a minisign signature file, taken apart so that a test can change one and join
// them again with text().
struct SignatureLines {
  std::string untrusted, signature, trusted, global;
  std::string text() const { return untrusted + "\n" + signature + "\n" + trusted + "\n" + global + "\n"; }
};

// Also used on public key files, which have two lines: the key then lands in `signature`, and the
// last two fields stay empty.
SignatureLines split(const std::string& text) {
  SignatureLines lines;
  std::istringstream in(text);
  std::getline(in, lines.untrusted);
  std::getline(in, lines.signature);
  std::getline(in, lines.trusted);
  std::getline(in, lines.global);
  return lines;
}

class UpdaterMinisign : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!key_.unavailable.empty()) GTEST_SKIP() << key_.unavailable;
    data_ = "\x7f" "ELF the update's bytes\n";
    // Adds bytes that text lacks: a zero at i = 0, and values above 127 from i = 19 (133). From i
    // = 37 the product passes 255 and wraps, 259 becoming 3.
    for (int i = 0; i < 40; ++i) data_.push_back(static_cast<char>(i * 7));
    file_ = folder_.path() / "artefact.bin";
    write_text(file_, data_);
  }
  ScratchFolder folder_;
  MinisignKey key_{"release"};
  std::string data_;
  std::filesystem::path file_;
};

// Tries two signature algorithms, three forms of the key and two of the signature: 12 combinations
// that must all verify the same data.
TEST_F(UpdaterMinisign, ToolSignaturesVerifyInEveryKeyAndSignatureForm) {
  for (bool legacy : {false, true}) {
    const std::string signature = key_.sign(file_, legacy);
    ASSERT_FALSE(signature.empty());
    auto parsed = parse_signature(signature);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->prehashed, !legacy);
    EXPECT_EQ(parsed->trusted_comment, "test release");
    const std::string key_line = split(key_.public_file_text()).signature;  // the second line
    for (const std::string& key : {key_.public_file_text(), key_.public_base64(), key_line}) {
      for (const std::string& sig : {signature, base64_of(signature)}) {
        auto checked = verify_signature(key, sig, data_);
        EXPECT_TRUE(checked) << (legacy ? "legacy: " : "prehashed: ") << checked.error();
      }
    }
    // The tool's key id is the one it prints in the public key's comment.
    auto key = parse_public_key(key_.public_base64());
    ASSERT_TRUE(key);
    const std::string comment = split(key_.public_file_text()).untrusted;
    // The space before the id makes the comparison cover the whole id, not just the tail of a
    // longer one.
    EXPECT_TRUE(comment.ends_with(" " + key->key_id_text())) << comment;
  }
}

// The id's bytes are printed last to first in hex, so an id ending in 0x5D starts with "5D". With
// 0x0D as the last byte the text would start with "0D", and dropping the zero leaves 15 digits.
TEST(UpdaterMinisignKeyId, IsPrintedWithoutLeadingZerosAsTheToolPrintsIt) {
  struct Case {
    std::array<std::uint8_t, 8> id;
    const char* text;
  };
  const Case cases[] = {
      {{0x09, 0x1A, 0x2B, 0x4C, 0x8E, 0x3F, 0x0A, 0x5D}, "5D0A3F8E4C2B1A09"},
      {{0x09, 0x1A, 0x2B, 0x4C, 0x8E, 0x3F, 0x0A, 0x0D}, "D0A3F8E4C2B1A09"},
      {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
  };
  for (const Case& c : cases) {
    PublicKey key;
    key.key_id = c.id;
    EXPECT_EQ(key.key_id_text(), c.text);
  }
}

TEST_F(UpdaterMinisign, EveryChangedByteOfTheDataIsRefused) {
  for (bool legacy : {false, true}) {
    const std::string signature = key_.sign(file_, legacy);
    ASSERT_FALSE(signature.empty());
    for (std::size_t at = 0; at < data_.size(); ++at) {
      std::string tampered = data_;
      // Flips the lowest bit of one byte at a time, so no position, the zero byte included, may
      // escape the signature.
      tampered[at] = static_cast<char>(tampered[at] ^ 0x01);
      auto checked = verify_signature(key_.public_base64(), signature, tampered);
      ASSERT_FALSE(checked) << "byte " << at;
      EXPECT_EQ(checked.error(), "the update's signature doesn't match its download");
    }
    // Added and missing bytes must be refused as well as changed ones.
    EXPECT_FALSE(verify_signature(key_.public_base64(), signature, data_ + "x"));
    EXPECT_FALSE(verify_signature(key_.public_base64(), signature, data_.substr(1)));
  }
}

TEST_F(UpdaterMinisign, EveryChangedByteOfTheSignatureIsRefused) {
  const SignatureLines lines = split(key_.sign(file_));
  const std::string blob = bytes_of_base64(lines.signature);
  // 2 + 8 + 64 bytes. The offsets used in these tests, such as 2 for the start of the key id, rest
  // on this layout.
  ASSERT_EQ(blob.size(), 74u);
  // Algorithm (2 bytes), key id (8), signature (64): nothing may change.
  for (std::size_t at = 0; at < blob.size(); ++at) {
    std::string changed = blob;
    // Flipping 0x20 changes the case of a letter. At byte 1 it turns "ED" into "Ed", which is the
    // valid legacy algorithm, so that change must fail on the signature and not as an unknown
    // algorithm.
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    SignatureLines tampered = lines;
    tampered.signature = base64_of(changed);
    EXPECT_FALSE(verify_signature(key_.public_base64(), tampered.text(), data_)) << "byte " << at;
  }
  // The global signature covers the signature and the trusted comment, so damage to it is refused
  // even though the data's own signature still holds.
  for (std::size_t at = 0; at < 64; ++at) {
    std::string global = bytes_of_base64(lines.global);
    global[at] = static_cast<char>(global[at] ^ 0x01);
    SignatureLines tampered = lines;
    tampered.global = base64_of(global);
    EXPECT_FALSE(verify_signature(key_.public_base64(), tampered.text(), data_)) << "global byte " << at;
  }
}

TEST_F(UpdaterMinisign, NamesTheRefusalOfTheKeyIdThePrehashFlagAndTheTrustedComment) {
  const SignatureLines lines = split(key_.sign(file_));
  const std::string blob = bytes_of_base64(lines.signature);
  // Swaps only the signature line and keeps the comments and the global signature, so each refusal
  // below comes from the changed blob.
  const auto with_blob = [&](std::string changed) {
    SignatureLines tampered = lines;
    tampered.signature = base64_of(changed);
    return verify_signature(key_.public_base64(), tampered.text(), data_);
  };
  std::string other_id = blob;
  // Byte 2 is the first of the key id, after the two algorithm bytes. The id is compared before
  // the signature, so the error names the key and not the download.
  other_id[2] = static_cast<char>(other_id[2] + 1);
  auto wrong_id = with_blob(other_id);
  ASSERT_FALSE(wrong_id);
  EXPECT_NE(wrong_id.error().find("signed with key"), std::string::npos) << wrong_id.error();

  std::string legacy_flag = blob;
  legacy_flag[1] = 'd';  // "ED" read as a signature over the bytes themselves
  auto flag = with_blob(legacy_flag);
  ASSERT_FALSE(flag);
  EXPECT_EQ(flag.error(), "the update's signature doesn't match its download");
  std::string unknown = blob;
  // Neither of the two known algorithms, so it has to be refused rather than treated as one of
  // them.
  unknown[1] = 'X';
  EXPECT_FALSE(with_blob(unknown));

  SignatureLines comment = lines;
  // The signature over the data is still good here, so this error can come only from the global
  // signature.
  comment.trusted = "trusted comment: another release";
  auto changed = verify_signature(key_.public_base64(), comment.text(), data_);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), "the signature's trusted comment doesn't match its signature");

  // The legacy signature read as prehashed fails the same way.
  SignatureLines legacy = split(key_.sign(file_, true));
  std::string legacy_blob = bytes_of_base64(legacy.signature);
  ASSERT_EQ(legacy_blob[1], 'd');
  legacy_blob[1] = 'D';
  legacy.signature = base64_of(legacy_blob);
  EXPECT_FALSE(verify_signature(key_.public_base64(), legacy.text(), data_));
}

TEST_F(UpdaterMinisign, AnotherKeysSignatureIsRefusedByKeyId) {
  MinisignKey other("other");
  ASSERT_TRUE(other.unavailable.empty());
  // The signature is valid under its own key, and the same data is passed. The refusal therefore
  // rests on the key id, and its message must name both ids.
  auto checked = verify_signature(key_.public_base64(), other.sign(file_), data_);
  ASSERT_FALSE(checked);
  auto mine = parse_public_key(key_.public_base64());
  auto theirs = parse_public_key(other.public_base64());
  ASSERT_TRUE(mine && theirs);
  EXPECT_EQ(checked.error(), "the update is signed with key " + theirs->key_id_text() + ", not with this program's key " +
                                 mine->key_id_text());
}

TEST(UpdaterMinisignForms, MalformedKeysAndSignaturesAreRefused) {
  // In turn: nothing, plain text, a comment without a key line, a key line far too short, and a
  // damaged bare key. Base64 wrapping is accepted for good keys, so the wrapped cases reach the
  // checks on the text inside.
  for (const std::string& key : {std::string(), std::string("not a key"), base64_of("untrusted comment: x\n"),
                                 base64_of("untrusted comment: x\nRWQ=\n"), std::string("RWQ+abc")}) {
    EXPECT_FALSE(parse_public_key(key)) << key;
  }
  // The third has all four lines, but four base64 characters hold at most 3 bytes, far from the 74
  // and 64 needed. The last isn't base64 at all.
  for (const std::string& signature :
       {std::string(), std::string("untrusted comment: x\n"), std::string("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n"),
        base64_of("hello"), std::string("!!!!")}) {
    EXPECT_FALSE(parse_signature(signature)) << signature;
  }
}

}  // namespace
