// The signature check of release packages, against signatures and keys made by the real minisign tool.

#include <gtest/gtest.h>

#include "encoding/base64.hpp"
#include "signing/minisign_keys.hpp"
#include "update/format/minisign.hpp"
#include "update_test_support.hpp"

namespace kavora::update {
namespace {

using encoding::encodeBase64;
using test::bytesOf;
using namespace std::string_literals;

// Replaces line `index` (0-based) of a minisign file text.
std::string withLine(const std::string& text, std::size_t index, const std::string& line) {
    // Each line is taken up to its line feed, so characters after the last line feed are not
    // carried over, and each line written back ends in one.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // at() throws when the text has no such line, so a case cannot pass by testing an unchanged
    // file.
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The text must hold at least `index` line feeds: for a missing one find() gives npos, and npos +
// 1 wraps to 0, the start of the text. A last line without a line feed is returned whole.
std::string lineOf(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Line 2 of a key or signature file with its leading algorithm bytes replaced.
std::string withAlgorithm(const std::string& line, const std::string& algorithm) {
    // The line must be valid base64 of at least as many bytes as `algorithm`, since the result is
    // used unchecked. The key id and all that follows stay as they were, so only the algorithm
    // differs.
    auto bytes = *encoding::decodeBase64(line);
    std::copy(algorithm.begin(), algorithm.end(), bytes.begin());
    return encodeBase64(std::string(bytes.begin(), bytes.end()));
}

// One package is signed twice with one key, prehashed and legacy. The tests change copies of these
// texts one detail at a time, so that a rejection can be traced to that detail.
class MinisignVerification : public testing::Test {
protected:
    void SetUp() override {
        key_ = test::makeMinisignKey(dir_, "release");
        // The s suffix keeps the zero byte and what follows it; built from a plain literal, the
        // string would end there.
        package_ = "KAVORA installer bytes\x00\x01\x02 and more"s;
        packageFile_ = dir_.write("package.zip", package_);
        hashed_ = test::minisignSign(key_, packageFile_);
        legacy_ = test::minisignSign(key_, packageFile_, {"-l"});
        publicKey_ = test::readFile(key_.publicKey);
    }

    // Adds the outer base64 layer to both files, so that the tests can edit plain minisign text.
    std::expected<void, UpdateError> verify(const std::string& signatureFile, const std::string& keyFile) {
        return verifyPackageSignature(bytesOf(package_), encodeBase64(signatureFile), encodeBase64(keyFile));
    }

    // Folds acceptance and rejection into one string: a single comparison checks the exact
    // outcome, and a failing one prints the reason.
    static std::string failure(const std::expected<void, UpdateError>& result) {
        return result ? "ok" : result.error().message;
    }

    test::TempDir dir_;
    test::MinisignKey key_;
    std::string package_;
    std::filesystem::path packageFile_;
    std::string hashed_, legacy_, publicKey_;
};

TEST_F(MinisignVerification, AcceptsPrehashedAndLegacySignatures) {
    // Two base64 characters hold 12 bits, the first byte and the upper half of the second. 45 44
    // gives 010001 010100, which is "RU"; 45 64 gives 010001 010110, which is "RW". Without these
    // two checks both files could be of the same form unnoticed.
    ASSERT_EQ(lineOf(hashed_, 1).substr(0, 2), "RU");  // "ED"
    ASSERT_EQ(lineOf(legacy_, 1).substr(0, 2), "RW");  // "Ed"
    EXPECT_EQ(failure(verify(hashed_, publicKey_)), "ok");
    EXPECT_EQ(failure(verify(legacy_, publicKey_)), "ok");
}

// Only a well-formed prehashed signature lets the download be digested as it arrives; a digest handed to the
// check is the one used, and a legacy signature still checks the bytes themselves.
TEST_F(MinisignVerification, APrehashedSignatureIsCheckedWithTheDigestGiven) {
    EXPECT_TRUE(signsPackageDigest(readPackageSignature(encodeBase64(hashed_))));
    EXPECT_FALSE(signsPackageDigest(readPackageSignature(encodeBase64(legacy_))));
    // A text that could not be read also answers no, whether the inner line, the outer layer or
    // the whole text is at fault. The question can thus be asked before the check reports the
    // error.
    EXPECT_FALSE(signsPackageDigest(readPackageSignature(encodeBase64(withLine(hashed_, 1, "not base64!")))));
    EXPECT_FALSE(signsPackageDigest(readPackageSignature("%%%")));
    EXPECT_FALSE(signsPackageDigest(readPackageSignature("")));

    const PackageDigest right = packageDigest(bytesOf(package_));
    PackageDigest wrong = right;
    // Index 63 is the last byte of the 64-byte digest; one changed bit there is enough to make it
    // another message.
    wrong[63] ^= 1;
    const auto withDigest = [&](const std::string& signature, const PackageDigest& digest) {
        return failure(
            verifyPackageSignature(bytesOf(package_), encodeBase64(signature), encodeBase64(publicKey_), &digest));
    };
    EXPECT_EQ(withDigest(hashed_, right), "ok");
    // The package bytes are the right ones here, so this can fail only if the given digest is used
    // and not computed again.
    EXPECT_EQ(withDigest(hashed_, wrong), "The signature verification failed");
    EXPECT_EQ(withDigest(legacy_, wrong), "ok") << "a legacy signature signs the bytes; no digest is used";

    // One reading of the text serves both the choice and the check, as a download uses it.
    const PackageSignature read = readPackageSignature(encodeBase64(hashed_));
    ASSERT_TRUE(signsPackageDigest(read));
    EXPECT_EQ(failure(verifyPackageSignature(bytesOf(package_), read, encodeBase64(publicKey_), &right)), "ok");
    EXPECT_EQ(failure(verifyPackageSignature(bytesOf(package_), read, encodeBase64(publicKey_), &wrong)),
              "The signature verification failed");
}

// The digest of bytes given in pieces is that of the whole, however they are cut.
TEST(PackageDigester, PiecesGiveTheDigestOfTheWhole) {
    std::vector<std::uint8_t> bytes(300000);
    // The multiple of 7 alone would repeat every 256 bytes; i / 251 shifts the pattern, so blocks
    // differ. Byte 0 is 0, while byte 256 is 1792 + 1, stored as 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    // Each list holds the lengths of the first pieces, and the rest follows as the last piece.
    // BLAKE2b works on blocks of 128 bytes, so 128 ends on a block's edge and 129 one past it; 0
    // is an empty piece, and 299999 leaves a single byte.
    const std::vector<std::vector<std::size_t>> cuts = {{}, {0}, {1}, {128}, {129, 1, 0, 16384, 99}, {299999}};
    for (const auto& cut : cuts) {
        PackageDigester digester;
        std::size_t at = 0;
        for (const std::size_t length : cut) {
            digester.add(std::span(bytes).subspan(at, length));
            at += length;
        }
        digester.add(std::span(bytes).subspan(at));
        EXPECT_EQ(digester.finish(), packageDigest(bytes)) << cut.size() << " cuts";
    }
    EXPECT_EQ(PackageDigester().finish(), packageDigest({})) << "nothing at all";
}

TEST_F(MinisignVerification, AcceptsCrLfLinesAndALastLineWithoutLineFeed) {
    std::string crlf;
    // The carriage returns must be dropped before anything is checked: the trusted comment is
    // itself signed, so one left at its end would break the global signature.
    for (const char c : hashed_) crlf += c == '\n' ? "\r\n"s : std::string(1, c);
    EXPECT_EQ(failure(verify(crlf, publicKey_)), "ok");
    EXPECT_EQ(failure(verify(hashed_.substr(0, hashed_.size() - 1), publicKey_.substr(0, publicKey_.size() - 1))),
              "ok");
    // Lines after the fourth (or, in a key, the second) are ignored.
    EXPECT_EQ(failure(verify(hashed_ + "extra\n", publicKey_ + "extra\n")), "ok");
}

TEST_F(MinisignVerification, RejectsChangedPackagesCommentsAndOtherKeys) {
    // The other key signs the same package, so its signature is valid in itself and only the key
    // does not match.
    const auto other = test::makeMinisignKey(dir_, "other");
    const std::string otherKey = test::readFile(other.publicKey);
    const std::string otherSignature = test::minisignSign(other, packageFile_);
    std::string changed = package_;
    changed[3] ^= 0x01;

    for (const std::string& signature : {hashed_, legacy_}) {
        SCOPED_TRACE(lineOf(signature, 1).substr(0, 2));
        const auto flipped =
            verifyPackageSignature(bytesOf(changed), encodeBase64(signature), encodeBase64(publicKey_));
        ASSERT_FALSE(flipped);
        EXPECT_EQ(flipped.error().kind, UpdateErrorKind::SignatureCheck);
        EXPECT_EQ(flipped.error().message, "The signature verification failed");
        // The trusted comment is covered by the global signature only.
        const std::string comment = withLine(signature, 2, lineOf(signature, 2) + " (edited)");
        EXPECT_EQ(failure(verify(comment, publicKey_)), "The signature verification failed");
    }
    // The key ids are compared first, so a mismatch in either direction gives this message and not
    // that of a failed signature.
    EXPECT_EQ(failure(verify(otherSignature, publicKey_)),
              "The signature was created with a different key than the one provided");
    EXPECT_EQ(failure(verify(hashed_, otherKey)),
              "The signature was created with a different key than the one provided");
    // Another key that claims this key's id fails the signature itself.
    auto forged = *encoding::decodeBase64(lineOf(otherKey, 1));
    const auto ours = *encoding::decodeBase64(lineOf(publicKey_, 1));
    // A key line decodes to 2 algorithm bytes, 8 of key id and 32 of key. Only bytes 2 to 9 are
    // copied, so the id comparison passes and the foreign key itself has to fail.
    std::copy(ours.begin() + 2, ours.begin() + 10, forged.begin() + 2);
    EXPECT_EQ(failure(verify(hashed_, withLine(otherKey, 1, encodeBase64(std::string(forged.begin(), forged.end()))))),
              "The signature verification failed");
}

TEST_F(MinisignVerification, MalformedFilesAndUnknownAlgorithms) {
    const std::string invalid = "Invalid encoding in minisign data";
    const std::string unsupported = "This signature algorithm is not supported by this implementation";
    const std::string comment = lineOf(hashed_, 2);
    struct Case {
        std::string name, signature, key, expected;
    };
    const std::vector<Case> cases = {
        {"trusted comment without its prefix", withLine(hashed_, 2, comment.substr(9)), publicKey_, invalid},
        {"prefix without the blank", withLine(hashed_, 2, "trusted comment:" + comment.substr(17)), publicKey_,
         invalid},
        {"trusted comment line of 16 bytes", withLine(hashed_, 2, "trusted comment:"), publicKey_, invalid},
        {"empty trusted comment", withLine(hashed_, 2, "trusted comment: "), publicKey_,
         "The signature verification failed"},
        {"three lines", hashed_.substr(0, hashed_.rfind('\n', hashed_.size() - 2) + 1), publicKey_, invalid},
        {"signature line not base64", withLine(hashed_, 1, "RUQ*"), publicKey_, invalid},
        {"signature line of 73 bytes", withLine(hashed_, 1, encodeBase64(std::string(73, 'E'))), publicKey_, invalid},
        {"global signature of 63 bytes", withLine(hashed_, 3, encodeBase64(std::string(63, 'x'))), publicKey_, invalid},
        {"empty signature file", "", publicKey_, invalid},
        {"key of one line", hashed_, lineOf(publicKey_, 0) + "\n", invalid},
        {"key line of 41 bytes", hashed_, withLine(publicKey_, 1, encodeBase64(std::string(41, 'E'))), invalid},
        {"key with algorithm Xy", hashed_, withLine(publicKey_, 1, withAlgorithm(lineOf(publicKey_, 1), "Xy")),
         unsupported},
        {"key with algorithm ED", hashed_, withLine(publicKey_, 1, withAlgorithm(lineOf(publicKey_, 1), "ED")), "ok"},
        {"signature with algorithm Ex", withLine(hashed_, 1, withAlgorithm(lineOf(hashed_, 1), "Ex")), publicKey_,
         unsupported},
        // the key is checked before the signature
        {"key and signature malformed", withLine(hashed_, 1, withAlgorithm(lineOf(hashed_, 1), "Ex")),
         lineOf(publicKey_, 0), invalid},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(verify(c.signature, c.key)), c.expected) << c.name;
}

TEST_F(MinisignVerification, OuterBase64AndUtf8Layer) {
    const std::string signatureText = encodeBase64(hashed_);
    const std::string keyText = encodeBase64(publicKey_);
    // Unlike verify(), this passes both texts as they are, so the outer base64 layer itself can be
    // damaged.
    const auto check = [&](const std::string& signature, const std::string& key) {
        return verifyPackageSignature(bytesOf(package_), signature, key);
    };

    // The message gives the symbol's byte value, 10 for a line feed, and its offset counted from
    // 0. No blanks or line breaks are skipped, not even at the end of the text, as the next case
    // shows.
    const std::string withBreak = signatureText.substr(0, 20) + "\n" + signatureText.substr(20);
    auto result = check(withBreak, keyText);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateErrorKind::SignatureEncoding);
    EXPECT_EQ(result.error().message, "Invalid symbol 10, offset 20.");
    EXPECT_EQ(failure(check(signatureText + " ", keyText)),
              "Invalid symbol 32, offset " + std::to_string(signatureText.size()) + ".");
    // Whole base64 text has a length divisible by four; without its last character it no longer
    // does.
    EXPECT_EQ(failure(check(signatureText, keyText.substr(0, keyText.size() - 1))), "Invalid padding");
    // The key is decoded first, so its failure wins over the signature's.
    EXPECT_EQ(failure(check("a", "b b")), "Invalid symbol 32, offset 1.");

    // The bytes FF and FE never occur in UTF-8. The base64 around them is valid, so the failure
    // belongs to the text layer, and its message quotes the base64 text as it was received.
    const std::string notUtf8 = encodeBase64("untrusted comment: \xff\xfe\n");
    result = check(notUtf8, keyText);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateErrorKind::SignatureText);
    EXPECT_EQ(result.error().message,
              "The signature " + notUtf8 +
                  " could not be decoded, please check if it is a valid base64 string. The signature must be the "
                  "contents of the `.sig` file generated by the KAVORA bundler, as a string.");
    result = check(signatureText, notUtf8);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateErrorKind::SignatureText);
    EXPECT_NE(result.error().message.find(notUtf8), std::string::npos);
}

TEST(MinisignParsing, ReadsTheFieldsOfTheBuiltInKeyForm) {
    // The development key of this repository, as the update settings carry it.
    const std::string keyFile = test::readFile(KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-public-key.pub");
    // The parser takes the minisign text itself, without the outer base64 layer that
    // verifyPackageSignature() removes.
    const auto key = parseMinisignPublicKey(keyFile);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->algorithm, (std::array<std::uint8_t, 2>{'E', 'd'}));
    // minisign prints the key id as a little-endian number: BB97BDB8EB30F5CB.
    EXPECT_EQ(key->keyId, (KeyId{0xCB, 0xF5, 0x30, 0xEB, 0xB8, 0xBD, 0x97, 0xBB}));
}

// The development key's secret half is in the repository: it signs only for a build that trusts it.
TEST(SigningKey, TheDevelopmentKeySignsOnlyForADevelopmentBuild) {
    const std::string fixtures = std::string(KAVORA_SOURCE_DIR) + "/tests/fixtures/update-signing/";
    const std::string developmentFile = test::readFile(fixtures + "dev-public-key.pub");
    const auto secretFile = parseSecretKeyFile(test::readFile(fixtures + "dev-secret-key.TEST-ONLY.key"));
    // gtest evaluates what follows << only when the check fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(secretFile) << secretFile.error();
    const auto development = unlockSecretKey(*secretFile, "");
    ASSERT_TRUE(development) << development.error();
    const MinisignKeyPair release = generateMinisignKeyPair();
    // The trusted keys are passed in base64, as a build carries them, but the development key as
    // plain file text.
    const std::string developmentTrusted = encodeBase64(developmentFile);
    const std::string releaseTrusted = encodeBase64(publicKeyFileText(release));

    EXPECT_TRUE(checkSigningKeyForBuild(*development, developmentTrusted, developmentFile));
    // Only the development key is held to the key that the build trusts. The generated key passes
    // below with either one.
    const auto refused = checkSigningKeyForBuild(*development, releaseTrusted, developmentFile);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("this is the development key")) << refused.error();
    EXPECT_TRUE(checkSigningKeyForBuild(release, releaseTrusted, developmentFile));
    EXPECT_TRUE(checkSigningKeyForBuild(release, developmentTrusted, developmentFile)) << "another key signs freely";
}

// Signing reads its signature back as the shell will: a key whose public half does not belong to its secret
// half yields an error, not a file that no build would accept. A digest handed to the check is the one used.
TEST(Signing, TheSignatureMadeIsCheckedAgainstThePublicHalf) {
    const std::string package = "package bytes";
    const MinisignKeyPair keys = generateMinisignKeyPair();
    const auto file = signPrehashed(keys, bytesOf(package), "untrusted", "trusted");
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(verifyPackageSignature(bytesOf(package), encodeBase64(*file), encodeBase64(publicKeyFileText(keys))));

    MinisignKeyPair damaged = keys;
    // Ed25519 hashes the public key into every signature, so one wrong bit in this copy makes a
    // signature that the true public key rejects.
    damaged.secretKey.back() ^= 1;  // the public half, kept after the seed
    const auto refused = signPrehashed(damaged, bytesOf(package), "untrusted", "trusted");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("the signature just made does not verify")) << refused.error();

    const auto signature = parseMinisignSignature(*file);
    const auto key = parseMinisignPublicKey(publicKeyFileText(keys));
    ASSERT_TRUE(signature && key);
    const PackageDigest right = packageDigest(bytesOf(package));
    PackageDigest wrong = right;
    wrong[0] ^= 1;
    // The package bytes are right in both calls, so the two results can differ only through the
    // digest.
    EXPECT_TRUE(checkMinisignSignature(*signature, *key, bytesOf(package), &right));
    EXPECT_FALSE(checkMinisignSignature(*signature, *key, bytesOf(package), &wrong));
}

}  // namespace
}  // namespace kavora::update
