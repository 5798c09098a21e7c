// kavora-tool keygen, sign and verify, their interplay with the minisign tool in both directions, and files of
// any size.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "encoding/base64.hpp"
#include "process.hpp"
#include "update_test_support.hpp"

namespace kavora::update {
namespace {

using test::program;
using test::runProcess;

// The key id that ends a public key file's comment line, as the tool prints it: minisign writes the number
// without leading zeros, the tool always with 16 digits.
std::string keyIdOf(const std::string& publicKeyFile) {
    // If the text holds no newline, find returns npos and substr takes the whole text, so a bare
    // comment line works as well as a complete file.
    const std::string comment = publicKeyFile.substr(0, publicKeyFile.find('\n'));
    // The id is whatever follows the last space. With no space at all, rfind gives npos, npos + 1
    // wraps to 0, and the whole line counts as digits.
    const std::string digits = comment.substr(comment.rfind(' ') + 1);
    // Pads to 16 digits: a 14-digit id gets 16 - 14 = 2 zeros in front. The std::min keeps the
    // unsigned subtraction from wrapping when the text is longer than 16, in which case nothing is
    // added.
    return std::string(16 - std::min<std::size_t>(16, digits.size()), '0') + digits;
}

// GoogleTest builds a new fixture object for each test, so each starts with its own directory and
// a fresh package, and files left by one test cannot make another's "already exists" checks pass
// or fail.
class ReleaseTool : public testing::Test {
protected:
    // Runs the built program as a separate process with input as its standard input, which is how
    // passwords reach it. Exit status, standard output and standard error come back apart, and the
    // tests rely on that: results are expected on the first stream, messages on the second.
    test::ProcessResult tool(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::vector<std::string> argv = {program("kavora-tool")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        test::ProcessOptions options;
        options.input = input;
        return runProcess(argv, options);
    }

    // The same for the installed minisign, called by absolute path, so the tests need it at
    // exactly this place and do not depend on PATH.
    test::ProcessResult minisign(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::vector<std::string> argv = {"/usr/bin/minisign"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        test::ProcessOptions options;
        options.input = input;
        return runProcess(argv, options);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Must stay declared before package_, whose initializer calls dir_.write: members are
    // initialized in the order of their declaration.
    test::TempDir dir_;
    // The file name matters as much as the content. The default signature path appends ".minisig"
    // to it, the trusted comment quotes it, and the manifest tests use URLs ending in it so that
    // --packages finds this file.
    std::filesystem::path package_ = dir_.write("KAVORA-5.8.0.zip", "PK\x03\x04 release package bytes");
};

// Both directions are covered without a password: a key made by the tool must work in minisign,
// and a key made by minisign must work in the tool. A change to either file format that only the
// tool itself understands would fail here.
TEST_F(ReleaseTool, SignaturesInteroperateWithMinisignWithoutPassword) {
    // kavora-tool's key pair, used by minisign to sign and verify.
    auto result = tool({"keygen", "--unencrypted", "--public-key", path("k.pub"), "--secret-key", path("k.key")});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // keygen prints the whole public key file, comment line included, as one base64 line. The last
    // character is the newline, which is cut off before decoding.
    EXPECT_EQ(encoding::decodeBase64(result.out.substr(0, result.out.size() - 1)).value(),
              test::bytesOf(test::readFile(path("k.pub"))));
    EXPECT_EQ(std::filesystem::status(path("k.key")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // -W tells minisign that the secret key has no password, matching --unencrypted above, so no
    // input is needed. -x puts the signature away from the package's default ".minisig" path,
    // which the sign call further down needs to be free.
    result = minisign({"-S", "-W", "-s", path("k.key"), "-x", path("m.minisig"), "-m", package_.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    result =
        tool({"verify", package_.string(), "--signature", "@" + path("m.minisig"), "--pubkey", "@" + path("k.pub")});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "ok\n");

    // minisign's key pair, used by kavora-tool to sign; minisign verifies it.
    const auto key = test::makeMinisignKey(dir_, "minisign");
    // Without --output the signature goes next to the package, to the package path plus
    // ".minisig"; the next read and minisign's -V, given no -x, both look there.
    result = tool({"sign", package_.string(), "--secret-key", key.secretKey.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string signatureFile = test::readFile(package_.string() + ".minisig");
    // Standard output carries the same signature file once more, base64-encoded on one line, the
    // form in which the other tests hand it to --signature and to manifests.
    EXPECT_EQ(encoding::encodeBase64(signatureFile) + "\n", result.out);
    EXPECT_TRUE(signatureFile.starts_with("untrusted comment: "));
    // The second line starts with the algorithm bytes in base64. 'E' 'D' is 0x45 0x44, whose first
    // two 6-bit groups are 17 and 20, so "RU"; the unhashed form 'E' 'd' is 0x45 0x64, giving 17
    // and 22, so "RW".
    EXPECT_EQ(signatureFile.substr(signatureFile.find('\n') + 1, 2), "RU");  // prehashed "ED"
    result = minisign({"-V", "-p", key.publicKey.string(), "-m", package_.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Trusted comment: timestamp:"), std::string::npos) << result.out;
    // The trusted comment's fields are separated by tabs, and the file field holds the bare name,
    // not the path that was passed in.
    EXPECT_NE(result.out.find("\tfile:KAVORA-5.8.0.zip\thashed"), std::string::npos) << result.out;
}

// As in the test before, but with keys encrypted under a password, so both programs must agree on
// the key derivation and the encryption as well as on the file layout.
TEST_F(ReleaseTool, PasswordProtectedKeysInteroperateWithMinisign) {
    // Each step derives a key with scrypt's sensitive limits: a few seconds each.
    auto result = tool({"keygen", "--public-key", path("k.pub"), "--secret-key", path("k.key")}, "correct horse\n");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The password read from standard input must not be echoed into the messages.
    EXPECT_EQ(result.err.find("correct horse"), std::string::npos);
    EXPECT_NE(result.err.find("deriving the key from the password... done\nsecret key: " + path("k.key")),
              std::string::npos)
        << result.err;
    // minisign unlocks the tool's key with the same password, which works only if both derive the
    // same key from it. A round trip through the tool alone would not show that.
    result = minisign({"-S", "-s", path("k.key"), "-x", path("m.minisig"), "-m", package_.string()}, "correct horse\n");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    result =
        tool({"verify", package_.string(), "--signature", "@" + path("m.minisig"), "--pubkey", "@" + path("k.pub")});
    EXPECT_EQ(result.out, "ok\n") << result.err;

    // minisign asks for a new password twice, hence two lines of input; the tool's keygen above
    // was content with one.
    result = minisign({"-G", "-p", path("e.pub"), "-s", path("e.key")}, "battery staple\nbattery staple\n");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    result = tool({"sign", package_.string(), "--secret-key", path("e.key"), "--output", path("t.minisig")},
                  "battery staple\n");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Only the end of standard error is compared, so whatever precedes the derivation message is
    // left open. The key id comes from minisign's own public key file, padded by keyIdOf to the
    // tool's 16 digits.
    EXPECT_TRUE(result.err.ends_with("deriving the key from the password... done\nsignature: " + path("t.minisig") +
                                     ", key id " + keyIdOf(test::readFile(path("e.pub"))) + "\n"))
        << result.err;
    result = minisign({"-V", "-p", path("e.pub"), "-x", path("t.minisig"), "-m", package_.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    // A wrong password shows only after the derivation has run to its end, hence "... done" ahead
    // of the error. The status is 1, unlike the 2 that the tests below expect for bad arguments,
    // and no output file may be left behind.
    result = tool({"sign", package_.string(), "--secret-key", path("e.key"), "--output", path("w.minisig")}, "wrong\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.err.ends_with("... done\nerror: wrong password for that key\n")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(path("w.minisig")));
}

// The signature and the key can each arrive as base64 of the whole file, as a file's own text, or
// as @FILE; the key also as its bare second line. The later parts pin the exact messages and the
// exit status: 1 when a check fails, 2 when the command line is wrong.
TEST_F(ReleaseTool, VerifyTakesEveryFormAndPrintsTheShellsErrors) {
    const auto key = test::makeMinisignKey(dir_, "release");
    const std::string signatureFile = test::minisignSign(key, package_);
    const std::string keyFile = test::readFile(key.publicKey);
    // The key line after the comment is 56 characters: 2 bytes of algorithm, 8 of key id and 32 of
    // key make 42 bytes, and 42 / 3 * 4 = 56 with no padding.
    const std::string keyLine = keyFile.substr(keyFile.find('\n') + 1, 56);
    const std::string wrappedSignature = encoding::encodeBase64(signatureFile);
    // The file holds the base64 text with a trailing newline, so reading it through "@" must cope
    // with that newline as well as with the wrapping.
    dir_.write("wrapped.sig", wrappedSignature + "\n");

    // Three pairs cover the forms without trying each combination: wrapped text with a wrapped key
    // file, a file of wrapped text with the bare key line, and the raw signature file text with a
    // key file read through "@".
    for (const auto& [signature, publicKey] :
         std::vector<std::pair<std::string, std::string>>{{wrappedSignature, encoding::encodeBase64(keyFile)},
                                                          {"@" + path("wrapped.sig"), keyLine},
                                                          {signatureFile, "@" + key.publicKey.string()}}) {
        const auto result = tool({"verify", package_.string(), "--signature", signature, "--pubkey", publicKey});
        EXPECT_EQ(result.exitStatus, 0) << signature << " " << publicKey << ": " << result.err;
        EXPECT_EQ(result.out, "ok\n");
    }

    // The temporary TempDir lives until the end of the full expression, so its file is still there
    // while the tool runs. Key and signature match here; just the bytes differ, which gives the
    // plain verification error rather than the key mismatch below.
    auto result = tool({"verify", test::TempDir().write("other", "other bytes").string(), "--signature",
                        wrappedSignature, "--pubkey", keyLine});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "error: The signature verification failed\n");
    // Without --pubkey the key built into this build is used; a mismatch names both keys.
    const std::string keyId = keyIdOf(keyFile);
    // The release key made by this test is not the built-in one, so the ids differ and the message
    // can name both.
    result = tool({"verify", package_.string(), "--signature", wrappedSignature});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "error: The signature was created with a different key than the one provided: the "
              "signature is from key " +
                  keyId + ", the built-in key is key BB97BDB8EB30F5CB\n");
    // The repository's development public key has the same id as the built-in key, so the id in
    // the message stays the same and only the wording changes, from "the built-in key" to "the key
    // given". The "@" joins the path at compile time, which requires KAVORA_SOURCE_DIR to be a
    // string literal.
    result = tool({"verify", package_.string(), "--signature", wrappedSignature, "--pubkey",
                   "@" KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-public-key.pub"});
    EXPECT_TRUE(
        result.err.ends_with("the signature is from key " + keyId + ", the key given is key BB97BDB8EB30F5CB\n"))
        << result.err;

    // Text that is no base64 is a slip on the command line: a file named without its "@" gets the fix.
    const std::string sigPath = path("wrapped.sig");
    // Each row pairs the arguments with the end of the message they must produce. In the first the
    // leading character becomes '*', ASCII 42 and outside the base64 alphabet, hence "Invalid
    // symbol 42, offset 0". The other two pass a path where text is expected, once for each
    // option, and the hint must name that option.
    for (const auto& [arguments, hint] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--signature", "*" + wrappedSignature.substr(1)},
              "Invalid symbol 42, offset 0. (give the signature as its base64 text, or as @FILE to read it from a "
              "file)"},
             {{"--signature", sigPath}, "(to read the file " + sigPath + ", write --signature @" + sigPath + ")"},
             {{"--signature", "@" + sigPath, "--pubkey", key.publicKey.string()},
              "(to read the file " + key.publicKey.string() + ", write --pubkey @" + key.publicKey.string() + ")"}}) {
        std::vector<std::string> argv = {"verify", package_.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        result = tool(argv);
        // Status 2 tells a script that the command was malformed, as opposed to 1, a signature
        // that was read and did not match.
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_TRUE(result.err.starts_with("error: ")) << result.err;
        EXPECT_TRUE(result.err.ends_with(hint + "\n")) << result.err;
    }

    result = tool({"verify", package_.string(), "--signature", "@" + sigPath, "--pubkey", keyLine, "--json"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The search starts with the newline because "untrusted comment: " on the first line contains
    // "trusted comment: " too. The 18 skipped characters are that newline plus the 17 of the
    // label; the text then runs to the next newline, cut off below.
    const std::string trustedComment = signatureFile.substr(signatureFile.find("\ntrusted comment: ") + 18);
    // Comparing parsed objects ignores key order and spacing, but a missing or additional field
    // still fails.
    EXPECT_EQ(nlohmann::json::parse(result.out),
              (nlohmann::json{{"verified", true},
                              {"keyId", keyId},
                              {"trustedComment", trustedComment.substr(0, trustedComment.find('\n'))}}));
}

// Several later tests sign with this key and verify without --pubkey, so they depend on the pair
// matching the built-in key. If the built-in key or the fixture changes alone, this test fails
// first and names the cause.
TEST_F(ReleaseTool, TheDevelopmentKeySignsForTheBuiltInKey) {
    // The repository's development key pair belongs to the public key built into this build.
    const auto result = tool({"sign", package_.string(), "--secret-key",
                              KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // No --pubkey is given, so success proves that the built-in key is the partner of the secret
    // key used. The trailing newline is cut off the printed signature.
    const auto verified =
        tool({"verify", package_.string(), "--signature", result.out.substr(0, result.out.size() - 1)});
    EXPECT_EQ(verified.out, "ok\n") << verified.err;
}

// The secret key is its owner's from the moment it exists, and a link planted at its path is replaced, never
// written through (--force) nor taken for a free name.
TEST_F(ReleaseTool, KeygenWritesTheSecretKeyOwnerOnlyAndNeverThroughALink) {
    // The file the link leads to. Its content is the evidence: any write that followed the link
    // would change it.
    const auto victim = dir_.write("victim", "precious");
    std::filesystem::create_symlink(victim, path("k.key"));
    // The full command line is spelled out, program first, because traceCalls runs it instead of
    // the fixture's tool().
    const std::vector<std::string> keygen = {program("kavora-tool"), "keygen",      "--unencrypted", "--force",
                                             "--public-key",         path("k.pub"), "--secret-key",  path("k.key")};
    const auto calls = test::traceCalls(keygen, "open,openat,creat,chmod,fchmodat");
    if (!calls) KAVORA_UNMET_NEED("strace cannot trace here", test::canTrace);
    EXPECT_EQ(test::readFile(victim), "precious");
    // symlink_status looks at the path itself. status would follow a surviving link and report the
    // regular file behind it, so the check would pass when it should not.
    EXPECT_EQ(std::filesystem::symlink_status(path("k.key")).type(), std::filesystem::file_type::regular);
    EXPECT_EQ(std::filesystem::status(path("k.key")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The content goes to a new file, owner-only from the start: an unnamed one in the folder (O_TMPFILE, given
    // the name once complete; the public key's is the other such file, readable by all) or, where the file
    // system has none, a new name.
    int created = 0;
    // Counts the calls that create the secret key, in either of the two ways described above, and
    // checks the flags of the named one.
    for (const std::string& call : *calls) {
        // An O_TMPFILE call names the folder, not k.key, so it has to be recognized before the
        // name filter below drops it. The mode tells the two such files apart: 0600 is the secret
        // key, while the public key's more open mode is not counted.
        if (call.find("O_TMPFILE") != std::string::npos) {
            if (call.find(", 0600)") != std::string::npos) ++created;
            continue;
        }
        if (call.find("k.key") == std::string::npos) continue;
        // Creating the file with a wider mode and narrowing it later would leave a moment in which
        // others could open it, so a chmod on this path is a failure even though the final
        // permissions would look right.
        EXPECT_EQ(call.find("chmod"), std::string::npos) << "narrowed afterwards: " << call;
        if (call.find("O_CREAT") == std::string::npos) continue;
        ++created;
        // With O_CREAT and O_EXCL the open fails if the name exists, and a symbolic link counts as
        // existing even when it leads nowhere, so the call cannot write through one.
        EXPECT_NE(call.find("O_EXCL"), std::string::npos) << call;
        EXPECT_NE(call.find(", 0600)"), std::string::npos) << call;
    }
    // Exactly one: 0 would mean the creation went unseen and the checks in the loop proved
    // nothing, and 2 would mean the secret was written to a second file.
    EXPECT_EQ(created, 1);

    // Both names are cleared, since keygen without --force refuses files that exist; after this
    // the link is the one thing in its way.
    std::filesystem::remove(path("k.key"));
    std::filesystem::remove(path("k.pub"));
    // The link's target does not exist, so a check that follows links would report k.key as free.
    // The refusal below shows that the link itself counts as an existing file.
    std::filesystem::create_symlink(dir_ / "nowhere", path("k.key"));
    const auto kept = tool({"keygen", "--unencrypted", "--public-key", path("k.pub"), "--secret-key", path("k.key")});
    EXPECT_EQ(kept.exitStatus, 2);
    EXPECT_EQ(kept.err, "error: " + path("k.key") + " already exists (--force replaces it)\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));
}

// --force replaces a link at the output's path with the new file; what the link led to is left alone.
TEST_F(ReleaseTool, ForcedOutputsReplaceALinkInsteadOfWritingThroughIt) {
    const std::string secretKey = KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key";
    // Prepares the signature the manifest writer reads through "@". It is made with the
    // development key because the manifest command, given no --pubkey, checks signatures against
    // the built-in key.
    ASSERT_EQ(tool({"sign", package_.string(), "--secret-key", secretKey, "--output", path("p.minisig")}).exitStatus,
              0);
    // The two commands that take --output, each with --force and the same output path, so one loop
    // can put both through the same link.
    const std::vector<std::vector<std::string>> writers = {
        {"sign", package_.string(), "--secret-key", secretKey, "--force", "--output", path("out")},
        {"manifest", "--version", "5.8.0", "--url", "https://kavora.example/p.zip", "--signature",
         "@" + path("p.minisig"), "--force", "--output", path("out")},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer[0]);
        // Victim and link are set up anew for each writer, because the run before has replaced the
        // link with a regular file. In the first round there is nothing to remove, which
        // std::filesystem::remove reports without throwing.
        const auto victim = dir_.write("victim", "precious");
        std::filesystem::remove(path("out"));
        std::filesystem::create_symlink(victim, path("out"));
        const auto result = tool(writer);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(test::readFile(victim), "precious");
        EXPECT_EQ(std::filesystem::symlink_status(path("out")).type(), std::filesystem::file_type::regular);
        EXPECT_NE(test::readFile(path("out")), "");
    }
}

// The file in the way is no key at all: its mere existence is enough for the refusal, and it must
// keep its content.
TEST_F(ReleaseTool, KeygenKeepsExistingKeys) {
    dir_.write("k.key", "precious");
    const auto result = tool({"keygen", "--unencrypted", "--public-key", path("k.pub"), "--secret-key", path("k.key")});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "error: " + path("k.key") + " already exists (--force replaces it)\n");
    EXPECT_EQ(test::readFile(path("k.key")), "precious");
}

// A secret-key file sets the cost of its own key derivation; a hostile one is refused before any password is
// asked for or any work is done.
TEST_F(ReleaseTool, SignRefusesKeyDerivationsCostlierThanMinisigns) {
    // Builds an encrypted secret key file by hand with chosen cost limits: 6 bytes of algorithm
    // names, a 32-byte salt, the two 8-byte limits and 104 bytes for key id, secret key and
    // checksum, 158 in all. The filler needs no meaning, as the refusal comes before it would be
    // decrypted.
    const auto keyFile = [&](std::uint64_t ops, std::uint64_t mem) {
        std::string bytes = std::string("EdScB2") + std::string(32, 's');
        // Writes each limit little-endian, lowest byte first: 33554433 is 0x02000001 and becomes
        // 01 00 00 02 followed by four zero bytes.
        for (const std::uint64_t value : {ops, mem})
            for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
        bytes += std::string(104, 'k');
        return dir_.write("hostile.key",
                          "untrusted comment: minisign encrypted secret key\n" + encoding::encodeBase64(bytes) + "\n");
    };
    // The highest values still accepted, 2^25 operations and 2^30 bytes, which is the 1024 MiB of
    // the message. The cases go one above each limit with the other at its maximum, so each limit
    // is tested alone; the last uses the largest values the fields can hold.
    constexpr std::uint64_t sensitiveOps = 33554432, sensitiveMem = 1073741824;
    for (const auto& [ops, mem] : {std::pair{sensitiveOps + 1, sensitiveMem}, std::pair{sensitiveOps, sensitiveMem + 1},
                                   std::pair{UINT64_MAX, UINT64_MAX}}) {
        const auto result = tool({"sign", package_.string(), "--secret-key", keyFile(ops, mem).string()}, "password\n");
        EXPECT_EQ(result.exitStatus, 1);
        // The comparison is with the whole of standard error, so a password prompt or a "deriving
        // the key" line before the refusal would fail it, although a password is waiting on
        // standard input.
        EXPECT_EQ(result.err, "error: " + path("hostile.key") +
                                  ": the key derivation costs more than minisign's own keys (at most 33554432 "
                                  "operations and 1024 MiB of memory)\n");
        EXPECT_FALSE(std::filesystem::exists(package_.string() + ".minisig"));
    }
}

// sign and manifest keep a file that is there unless --force is given, and name the file they wrote.
TEST_F(ReleaseTool, SignAndManifestReplaceAFileOnlyWithForce) {
    const std::string developmentKey = KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key";
    const std::string signatureFile = package_.string() + ".minisig";
    const std::string manifestFile = path("latest.json");
    // The trusted comment differs between the plain and the forced run, so the two signature files
    // differ even when both are made within the same second. The check after --force depends on
    // that.
    const auto sign = [&](bool force) {
        std::vector<std::string> arguments = {"sign",         package_.string(),   "--secret-key",
                                              developmentKey, "--trusted-comment", force ? "second" : "first"};
        if (force) arguments.push_back("--force");
        return tool(arguments);
    };
    const auto manifest = [&](const std::string& signature, bool force) {
        std::vector<std::string> arguments = {
            "manifest",    "--version", "5.8.0",    "--url",     "https://kavora.example/KAVORA-5.8.0.zip",
            "--signature", signature,   "--output", manifestFile};
        if (force) arguments.push_back("--force");
        return tool(arguments);
    };

    auto signed_ = sign(false);
    ASSERT_EQ(signed_.exitStatus, 0) << signed_.err;
    EXPECT_EQ(signed_.err, "signature: " + signatureFile + ", key id BB97BDB8EB30F5CB\n");
    auto written = manifest("@" + signatureFile, false);
    ASSERT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_EQ(written.err, "manifest: " + manifestFile + "\n");
    // Both files are kept as they were after the first run, to show that a refusal leaves them
    // untouched and that --force changes them.
    const std::string firstSignature = test::readFile(signatureFile), firstManifest = test::readFile(manifestFile);

    signed_ = sign(false);
    EXPECT_EQ(signed_.exitStatus, 2);
    EXPECT_EQ(signed_.err, "error: " + signatureFile + " already exists (--force replaces it)\n");
    // A refused run prints no signature either; a script reading standard output must not receive
    // one that was not saved.
    EXPECT_EQ(signed_.out, "");
    written = manifest("@" + signatureFile, false);
    EXPECT_EQ(written.exitStatus, 2);
    EXPECT_EQ(written.err, "error: " + manifestFile + " already exists (--force replaces it)\n");
    EXPECT_EQ(test::readFile(signatureFile), firstSignature);
    EXPECT_EQ(test::readFile(manifestFile), firstManifest);

    // With --force both are replaced.
    signed_ = sign(true);
    ASSERT_EQ(signed_.exitStatus, 0) << signed_.err;
    EXPECT_NE(test::readFile(signatureFile), firstSignature);
    // The signature is passed as text this time, not through "@". It is the only input that
    // changed, so a different manifest shows that the new signature was written into it.
    written = manifest(signed_.out.substr(0, signed_.out.size() - 1), true);
    ASSERT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_NE(test::readFile(manifestFile), firstManifest);
}

// The manifest a publisher writes is read back by the same code the shell's update check uses.
TEST_F(ReleaseTool, ManifestIsWhatTheUpdateCheckReads) {
    const auto signed_ = tool({"sign", package_.string(), "--secret-key",
                               KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key"});
    ASSERT_EQ(signed_.exitStatus, 0) << signed_.err;
    // The newline has to go, because the signature is also joined into the comma-separated
    // TARGET,URL,SIGNATURE value of --platform.
    const std::string signature = signed_.out.substr(0, signed_.out.size() - 1);
    const std::string url = "https://kavora.example/releases/KAVORA-5.8.0.zip";

    const auto flat =
        tool({"manifest", "--version", "5.8.0", "--notes", "Faster start", "--pub-date", "2026-12-01T10:00:00Z",
              "--url", url, "--signature", signature, "--output", path("flat.json")});
    ASSERT_EQ(flat.exitStatus, 0) << flat.err;
    auto check = tool({"manifest-check", path("flat.json")});
    EXPECT_EQ(check.out, "update 5.8.0 " + url + "\n") << check.err;

    const auto perPlatform = tool({"manifest", "--version", "5.8.0", "--platform",
                                   "windows-x86_64-nsis," + url + "," + signature, "--output", path("platforms.json")});
    ASSERT_EQ(perPlatform.exitStatus, 0) << perPlatform.err;
    check = tool({"manifest-check", path("platforms.json")});
    EXPECT_EQ(check.out, "update 5.8.0 " + url + "\n") << check.err;

    // A manifest offering nothing for this build is refused before it is written.
    const auto wrongPlatform = tool({"manifest", "--version", "5.8.0", "--platform",
                                     "linux-x86_64," + url + "," + signature, "--output", path("wrong.json")});
    EXPECT_EQ(wrongPlatform.exitStatus, 1);
    EXPECT_NE(wrongPlatform.err.find("None of the fallback platforms"), std::string::npos) << wrongPlatform.err;
    EXPECT_FALSE(std::filesystem::exists(path("wrong.json")));

    // A release for both programs is checked for each program named; the Linux one asks for its own keys.
    const std::string deb = "https://kavora.example/releases/kavora-desktop_5.8.0_amd64.deb";
    // Both entries carry the zip's signature, although the second names a .deb. That is accepted
    // below because without --packages the tool has no bytes to compare and checks just the key
    // the signature comes from.
    const std::vector<std::string> both = {"manifest",
                                           "--version",
                                           "5.8.0",
                                           "--platform",
                                           "windows-x86_64-nsis," + url + "," + signature,
                                           "--platform",
                                           "linux-x86_64-deb," + deb + "," + signature};
    const auto withTargets = [&](const std::vector<std::string>& options) {
        std::vector<std::string> arguments = both;
        arguments.insert(arguments.end(), options.begin(), options.end());
        return tool(arguments);
    };
    EXPECT_EQ(withTargets({"--target", "windows", "--target", "linux", "--output", path("both.json")}).exitStatus, 0);
    check = tool({"manifest-check", path("both.json"), "--target", "linux"});
    EXPECT_EQ(check.out, "update 5.8.0 " + deb + "\n") << check.err;
    // The entry is valid for Windows, but --target linux asks on behalf of the Linux program,
    // whose two fallback keys, listed in the message, are both absent.
    const auto linuxOnly = tool({"manifest", "--version", "5.8.0", "--platform",
                                 "windows-x86_64," + url + "," + signature, "--target", "linux"});
    EXPECT_EQ(linuxOnly.exitStatus, 1);
    EXPECT_NE(linuxOnly.err.find("the update check of the Linux program finds no package: None of the fallback "
                                 "platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]`"),
              std::string::npos)
        << linuxOnly.err;
    const auto unknown = withTargets({"--target", "macos"});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_EQ(unknown.err, "error: --target macos: expected windows or linux\n");
    // Writing a manifest takes --target more than once, as above; reading one back answers for a
    // single program, so a second --target is a usage error.
    EXPECT_EQ(tool({"manifest-check", path("both.json"), "--target", "linux", "--target", "windows"}).exitStatus, 2);

    // The download follows https only: a manifest naming anything else would offer an update that cannot come.
    for (const std::string bad : {"http://kavora.example/KAVORA-5.8.0.zip", "ftp://kavora.example/x.zip", "x.zip"}) {
        // Each address is tried through both ways of giving one. The first element is the option's
        // name, and the expected message starts with it, so the error must point to the option
        // that was used.
        for (const auto& form : {std::vector<std::string>{"--url", bad, "--signature", signature},
                                 std::vector<std::string>{"--platform", "windows-x86_64," + bad + "," + signature}}) {
            std::vector<std::string> arguments = {"manifest", "--version", "5.8.0", "--output", path("bad.json")};
            arguments.insert(arguments.end(), form.begin(), form.end());
            const auto refused = tool(arguments);
            EXPECT_EQ(refused.exitStatus, 2) << bad;
            EXPECT_TRUE(refused.err.starts_with("error: " + form[0] + " " + bad + ": ")) << refused.err;
            EXPECT_FALSE(std::filesystem::exists(path("bad.json")));
        }
    }

    // A signature the update would refuse: from another key than the release's, or of other bytes.
    const auto key = test::makeMinisignKey(dir_, "release");
    const std::string releaseSignature = test::minisignSign(key, package_);
    // There is no --output here, so the manifest goes to standard output: it must be empty after a
    // refusal and contain the URL after a success.
    const std::vector<std::string> release = {"manifest", "--version",   "5.8.0",         "--url",
                                              url,        "--signature", releaseSignature};
    const auto withOptions = [&](const std::vector<std::string>& options) {
        std::vector<std::string> arguments = release;
        arguments.insert(arguments.end(), options.begin(), options.end());
        return tool(arguments);
    };
    // With no --pubkey the signature is held against the built-in key, which did not make it, and
    // the manifest is refused without looking at any package.
    auto checked = withOptions({});
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_TRUE(checked.err.starts_with("error: the package: the signature is from key ")) << checked.err;
    EXPECT_EQ(checked.out, "");
    // With the right key and a folder of packages, the tool also verifies the bytes of the file
    // named by the last part of the URL, here the fixture's package_.
    checked = withOptions({"--pubkey", "@" + key.publicKey.string(), "--packages", dir_.path().string()});
    EXPECT_EQ(checked.exitStatus, 0) << checked.err;
    EXPECT_NE(checked.out.find(R"("url": ")" + url + "\""), std::string::npos) << checked.out;
    // Overwrites package_ in place. Key and signature still belong together, so the refusal that
    // follows can come only from the changed bytes.
    dir_.write("KAVORA-5.8.0.zip", "other bytes");
    checked = withOptions({"--pubkey", "@" + key.publicKey.string(), "--packages", dir_.path().string()});
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_EQ(checked.err, "error: the package: " + package_.string() +
                               ": The signature verification failed: the update would refuse the package\n");
}

// A file of any size leaves the tool's memory as it was: a package is read in pieces, and anything larger than
// its kind can be is refused before it is read. A sparse file claims the size without taking the disk.
class ReleaseToolWithLargeFiles : public ReleaseTool {
protected:
    // The file is created empty and closed first, since resize_file needs an existing file.
    // Growing it adds a hole that reads as zeros, and a size the file system cannot represent
    // makes resize_file throw.
    std::string sparseFile(const std::string& name, std::uintmax_t size) {
        const std::string file = path(name);
        std::ofstream created(file);
        created.close();
        std::filesystem::resize_file(file, size);
        return file;
    }

    // The tool's result as tool() would return it, together with the figure measured around it.
    struct Measured {
        test::ProcessResult result;
        long peakKiB = 0;  // the tool's largest resident size
    };
    // The tool run under python, which reports the largest resident size of its one child on the last line of
    // standard error.
    Measured toolWithPeakMemory(const std::vector<std::string>& arguments) {
        // RUSAGE_CHILDREN covers children that have ended and been waited for, which
        // subprocess.run has done by then, and Linux gives ru_maxrss in KiB. The child inherits
        // both output streams, so its text passes through unchanged, and its exit status is handed
        // on.
        std::vector<std::string> argv = {
            "/usr/bin/python3", "-c",
            "import resource, subprocess, sys\n"
            "done = subprocess.run(sys.argv[1:])\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, file=sys.stderr)\n"
            "sys.exit(done.returncode)\n",
            program("kavora-tool")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Measured measured{runProcess(argv), 0};
        std::string& err = measured.result.err;
        // Finds the start of the last line by searching backwards from just before the final
        // newline. For "warn\n2048\n", 10 characters, the search starts at index 8 and finds the
        // newline at 4, so the number starts at 5. If the number is the only line, nothing is
        // found and it starts at 0.
        const std::size_t last = err.rfind('\n', err.size() - 2);
        const std::size_t start = last == std::string::npos ? 0 : last + 1;
        measured.peakKiB = std::stol(err.substr(start));
        // Removes the measurement, leaving the tool's own messages, so callers can compare or
        // print err as after a plain run.
        err.erase(start);
        return measured;
    }
};

TEST_F(ReleaseToolWithLargeFiles, FilesLargerThanTheirKindAreRefusedBeforeTheyAreRead) {
    const std::string developmentKey = KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key";
    // The size is far above every limit below, and reading it through would take so long that a
    // missing check would show. On ext4 with 4 KiB blocks a file cannot reach 16 TiB, so a larger
    // value could make resize_file fail there.
    const std::string huge = sparseFile("huge", std::uintmax_t{15} << 40);  // 15 TiB
    const auto signed_ = tool({"sign", package_.string(), "--secret-key", developmentKey});
    ASSERT_EQ(signed_.exitStatus, 0) << signed_.err;
    const std::string signature = signed_.out.substr(0, signed_.out.size() - 1);
    const std::filesystem::path packages = dir_ / "packages";
    std::filesystem::create_directory(packages);
    // Gives the huge file the name the manifest's URL ends in. The size that counts is that of the
    // file behind the link, while the message names the path in the packages folder.
    std::filesystem::create_symlink(huge, packages / "KAVORA-5.8.0.zip");
    const std::string manifest = path("latest.json");
    // Written directly instead of with the manifest command, as the subject here is the reading
    // side. The signature is a real one from the development key, so the size of the package is
    // what stops the check.
    std::ofstream(manifest) << nlohmann::json{
        {"version", "5.8.0"},
        {"url", "https://kavora.example/KAVORA-5.8.0.zip"},
        {"signature", signature}}.dump();
    const std::string package = " is larger than 4 GiB, more than any release package\n";
    const std::string text = " is larger than 16 MiB, more than any key, signature or release notes file\n";

    // Each case puts the huge file in one place that is read: packages have a limit of 4 GiB, the
    // other kinds 16 MiB. The case with the huge secret key names its own --output because the
    // sign call above has already created the default ".minisig", which would be refused with
    // another message.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"sign", huge, "--secret-key", developmentKey}, huge + package},
        {{"sign", package_.string(), "--secret-key", huge, "--output", path("other.minisig")},
         huge + " is larger than 16 MiB, more than any minisign secret key file\n"},
        {{"verify", huge, "--signature", signature}, huge + package},
        {{"verify", package_.string(), "--signature", "@" + huge}, huge + text},
        {{"verify", package_.string(), "--signature", signature, "--pubkey", "@" + huge}, huge + text},
        {{"manifest-check", huge},
         huge + " is larger than 16 MiB, more than any update manifest; the update check reads no more of an "
                "answer\n"},
        {{"manifest-check", manifest, "--packages", packages.string()},
         (packages / "KAVORA-5.8.0.zip").string() + package},
        {{"manifest", "--version", "5.8.0", "--notes", "@" + huge, "--url", "https://kavora.example/KAVORA-5.8.0.zip",
          "--signature", signature},
         huge + text},
    };
    for (const auto& [arguments, error] : cases) {
        const auto result = tool(arguments);
        EXPECT_EQ(result.exitStatus, 2) << testing::PrintToString(arguments) << ": " << result.err;
        EXPECT_EQ(result.err, "error: " + error) << testing::PrintToString(arguments);
    }
    // The shell reads no window-state file of that size either.
    const auto state = tool({"state", huge});
    // This is no error for the state command: a file too large to be a window state is treated
    // like one that is not there.
    EXPECT_EQ(state.exitStatus, 0) << state.err;
    EXPECT_EQ(state.out, "absent\n");
}

TEST_F(ReleaseToolWithLargeFiles, PackagesAreSignedAndVerifiedInPieces) {
    // 1 GiB and a byte of zeros: signed, verified and checked through a manifest without the tool ever holding
    // more than a fraction of it.
    const std::string package = sparseFile("large.zip", (std::uintmax_t{1} << 30) + 1);
    const auto signed_ =
        toolWithPeakMemory({"sign", package, "--secret-key",
                            KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key"});
    ASSERT_EQ(signed_.result.exitStatus, 0) << signed_.result.err;
    const std::string signature = signed_.result.out.substr(0, signed_.result.out.size() - 1);
    const auto verifiedLarge = toolWithPeakMemory({"verify", package, "--signature", signature});
    EXPECT_EQ(verifiedLarge.result.exitStatus, 0) << verifiedLarge.result.err;
    EXPECT_EQ(verifiedLarge.result.out, "ok\n");
    const std::string manifest = path("latest.json");
    std::ofstream(manifest) << nlohmann::json{
        {"version", "5.8.0"},
        {"url", "https://kavora.example/large.zip"},
        {"signature", signature}}.dump();
    // The packages folder is the test's own directory, where large.zip lies under the name the URL
    // ends in, so this run reads the whole file too. --current 5.7.0 makes 5.8.0 the newer
    // version.
    const auto checked =
        toolWithPeakMemory({"manifest-check", manifest, "--current", "5.7.0", "--packages", dir_.path().string()});
    EXPECT_EQ(checked.result.exitStatus, 0) << checked.result.err;
    // 256 * 1024 KiB is 256 MiB, a quarter of the package, so a run that loaded the file whole
    // would exceed it about four times over.
    for (const auto* run : {&signed_, &verifiedLarge, &checked}) EXPECT_LT(run->peakKiB, 256 * 1024);
    // One byte changed at the end is found: every byte was read.
    std::fstream(package, std::ios::in | std::ios::out | std::ios::binary).seekp(1 << 30).put('x');
    // The changed byte is at offset 2^30, the last one, so the size stays the same. Opening for
    // both reading and writing keeps the content, and the temporary stream closes at the end of
    // its statement, so the byte is on file before the tool starts.
    auto result = tool({"verify", package, "--signature", signature});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "error: The signature verification failed\n");

    // A signature over the bytes themselves needs them all in memory: beyond 1 GiB it is refused, saying why,
    // once the signature and key pass every check that needs no bytes.
    const auto key = test::makeMinisignKey(dir_, "legacy");
    // -l makes minisign sign the bytes themselves instead of their hash. The signature belongs to
    // the small package_, not the large file, which does not matter for the next two calls: both
    // are decided before any bytes are compared.
    const std::string legacy = encoding::encodeBase64(test::minisignSign(key, package_, {"-l"}));
    const std::string publicKey = "@" + key.publicKey.string();
    result = tool({"verify", package, "--signature", legacy, "--pubkey", publicKey});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "error: " + package +
                              " is larger than 1 GiB, more than a signature over the bytes themselves is checked for "
                              "(it needs them all in memory at once); sign the package with kavora-tool sign, whose "
                              "prehashed signature needs no such limit\n");
    // The same call without --pubkey meets the built-in key, and the key mismatch is reported
    // instead of the size, which shows the order of the checks: key first, size after.
    result = tool({"verify", package, "--signature", legacy});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.err.starts_with("error: The signature was created with a different key")) << result.err;
    // On the package it was made for, the same signature verifies, so the unhashed form as such is
    // accepted and the refusal above was about size alone.
    result = tool({"verify", package_.string(), "--signature", legacy, "--pubkey", publicKey});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}

}  // namespace
}  // namespace kavora::update
