/*
 * Checks the two questions an update hangs on: whether a package's signature verifies under a
 * given minisign public key, and whether a manifest offers a newer package for this platform. The
 * signature tests run the real minisign program to make keys and signatures in a temporary folder,
 * then change single inputs and expect a particular refusal. They are skipped where minisign is
 * not installed. The key parsing, manifest and version tests need no program and work on literal
 * text.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/updater/minisign.h"
#include "shell/core/updater/update_manifest.h"
#include "support/temp_folder.h"

extern char** environ;

namespace km::shell {
namespace {

namespace fs = std::filesystem;

// Runs a program to completion; its exit status, or -1 when it cannot start.
int run(std::vector<std::string> args) {
  // The pointers lead into the strings of args, which is taken by value so that they are writable
  // and outlive the spawn. The list must end in a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Empty input makes a program that asks a question read end of file instead of waiting for a
  // keyboard. Error output is left alone, so minisign's complaints show up in the test log.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself and does not report through errno. It looks the
  // program up in PATH.
  int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A program killed by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two key pairs and signatures made with Debian's minisign, in a temporary folder.
class MinisignFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so the bodies can rely on the keys and
    // the package being there.
    if (access("/usr/bin/minisign", X_OK) != 0) GTEST_SKIP() << "minisign is not installed";
    dir_ = folder_.path();
    for (const char* name : {"a", "b"}) {
      // The -W option makes a key without a password; otherwise minisign would ask for one, and
      // its input is empty here.
      ASSERT_EQ(run({"minisign", "-G", "-W", "-f", "-p", (dir_ / (std::string(name) + ".pub")).string(), "-s",
                     (dir_ / (std::string(name) + ".key")).string()}),
                0);
    }
    // 8 bytes of archive mark, 16 of member name and 5000 of filling: 5024 in all. The file and
    // package_ must stay equal, as minisign signs the file while the tests verify the string.
    package_ = "!<arch>\ndebian-binary   " + std::string(5000, 'p');
    std::ofstream(dir_ / "package.deb", std::ios::binary) << package_;
  }

  std::string sign(const char* key, bool legacy, const char* comment = "timestamp:1718386325\tfile:package.deb") {
    // The key and the form are part of the file name, so signatures of the same package do not
    // overwrite each other.
    const fs::path sig = dir_ / (std::string(key) + (legacy ? ".legacy" : ".prehashed") + ".minisig");
    std::vector<std::string> args = {"minisign", "-S", "-s", (dir_ / (std::string(key) + ".key")).string(),
                                     "-m", (dir_ / "package.deb").string(), "-x", sig.string(), "-t", comment};
    // Gives minisign -S -l -s and so on. The legacy form signs the package's bytes themselves, the
    // default form a hash of them, and the verifier has to accept both.
    if (legacy) args.insert(args.begin() + 2, "-l");
    EXPECT_EQ(run(args), 0);
    return slurp(sig);
  }

  MinisignPublicKey key(const char* name) {
    std::string error;
    auto k = parse_minisign_public_key(slurp(dir_ / (std::string(name) + ".pub")), error);
    EXPECT_TRUE(k) << error;
    // After a failed parse the test is already marked as failed; the empty key only lets it run on
    // to its end.
    return k.value_or(MinisignPublicKey{});
  }

  km::test::TempFolder folder_;
  fs::path dir_;
  std::string package_;
};

std::string flip_bit(std::string s, std::size_t at) {
  // Flips the lowest bit, so the length stays the same: a 'p' becomes a 'q'. The position must lie
  // inside the string.
  s[at] = static_cast<char>(s[at] ^ 0x01);
  return s;
}

TEST_F(MinisignFixture, AcceptsOnlyGenuineSignaturesOfTheConfiguredKey) {
  const std::string prehashed = sign("a", false);
  const std::string legacy = sign("a", true);
  const std::string other = sign("b", false);
  std::string edited = prehashed;
  // Both texts are 16 characters long, so only the trusted comment's content changes. The package
  // signature still fits, and the refusal has to come from the second signature, which covers the
  // comment.
  edited.replace(edited.find("file:package.deb"), 16, "file:evil.deb!!!");
  std::string sig_flipped = prehashed;
  {
    // One bit of the signature's own bytes (the base64 line after the untrusted comment).
    const std::size_t line = sig_flipped.find('\n') + 1;
    // Base64 character 30 carries bits 180 to 185, in bytes 22 and 23. That is past the 2 bytes of
    // algorithm and 8 of key id, so the damage hits the signature and not the fields checked
    // before it.
    const std::size_t at = line + 30;
    sig_flipped[at] = sig_flipped[at] == 'A' ? 'B' : 'A';
  }
  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    const char* error;  // nullptr: verifies
  };
  const Case cases[] = {
      {"genuine, prehashed", package_, prehashed, nullptr},
      {"genuine, legacy form", package_, legacy, nullptr},
      {"one flipped bit in the package", flip_bit(package_, 4000), prehashed, "the signature does not match the package"},
      {"one flipped bit, legacy form", flip_bit(package_, 10), legacy, "the signature does not match the package"},
      {"edited trusted comment", package_, edited, "the signature's trusted comment was altered"},
      {"another key", package_, other, "the signature was made with another key"},
      {"damaged signature", package_, sig_flipped, nullptr /* any failure */},
      {"not a signature", package_, "untrusted comment: x\nnot base64\n", "the signature is not a minisign signature"},
      {"empty", package_, "", "the signature is not a minisign signature"},
  };
  const MinisignPublicKey a = key("a");
  for (const auto& c : cases) {
    // The result is the reason for a refusal, or empty when the signature verifies.
    auto failed = verify_minisign(c.data, c.signature, a);
    // This case has no fixed message, and nullptr would otherwise mean that it verifies. It is
    // picked out by name, so the name here and in the table must change together.
    if (std::string(c.name) == "damaged signature") {
      EXPECT_TRUE(failed) << c.name;
    } else if (c.error == nullptr) {
      EXPECT_FALSE(failed) << c.name << ": " << failed.value_or("");
    } else {
      ASSERT_TRUE(failed) << c.name;
      EXPECT_EQ(*failed, c.error) << c.name;
    }
  }
}

TEST_F(MinisignFixture, AnotherKeyWithTheSameIdDoesNotVerify) {
  const std::string prehashed = sign("a", false);
  MinisignPublicKey forged = key("b");
  // With the ids equal, the check for another key passes, and only the signature arithmetic can
  // tell the keys apart. The id is a label, not a proof.
  forged.key_id = key("a").key_id;
  EXPECT_EQ(verify_minisign(package_, prehashed, forged), "the signature does not match the package");
}

TEST(MinisignKey, ReadsKeyFilesAndRefusesOthers) {
  // The placeholder key of the default build.
  const std::string file =
      "untrusted comment: minisign public key D51DA8FBE86A3CB2\nRWSyPGro+6gd1QYfh6RNLifiFOC4rBD4TZ0JS+LdI8BeBd/Pl2pAQTpx\n";
  std::string error;
  auto key = parse_minisign_public_key(file, error);
  ASSERT_TRUE(key) << error;
  // The comment prints the id with its highest byte first, D5 to B2, so the stored bytes begin
  // with B2.
  EXPECT_EQ(key->key_id[0], 0xb2) << "the key id is stored little-endian";
  // The bare base64 line is accepted too, without the comment line above it.
  EXPECT_TRUE(parse_minisign_public_key("RWSyPGro+6gd1QYfh6RNLifiFOC4rBD4TZ0JS+LdI8BeBd/Pl2pAQTpx", error));
  // In turn: nothing, a comment without a key, a key one character short, and one of full length
  // whose start, where the algorithm mark sits, was replaced.
  for (const char* bad : {"", "untrusted comment: x\n", "RWSyPGro+6gd1QYfh6RNLifiFOC4rBD4TZ0JS+LdI8BeBd/Pl2pAQTp",
                          "AAAAPGro+6gd1QYfh6RNLifiFOC4rBD4TZ0JS+LdI8BeBd/Pl2pAQTpx"}) {
    EXPECT_FALSE(parse_minisign_public_key(bad, error)) << bad;
  }
  EXPECT_EQ(decode_base64("aGk="), "hi");
  // Missing padding and a space inside the text are both refused, not repaired.
  EXPECT_FALSE(decode_base64("aGk"));
  EXPECT_FALSE(decode_base64("a Gk="));
}

TEST(UpdateManifest, ChoosesThePackageForThisPlatform) {
  const auto keys = platform_keys();
  // The order is the order of preference. The cases below are written for these two keys, so the
  // test stops here if they differ.
  ASSERT_EQ(keys, (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  struct Case {
    const char* name;
    const char* manifest;
    ManifestReading::Kind kind;
    const char* url_or_error;
  };
  // The running version is 1.1.1. The version is weighed before the package: "older version" has
  // no url, yet counts as no update and not as an error. An entry without a signature is passed
  // over for the next key.
  const Case cases[] = {
      {"top level", R"({"version":"1.2.0","url":"https://r.example/k.deb","signature":"c2ln"})",
       ManifestReading::Kind::Offer, "https://r.example/k.deb"},
      {"installer key first",
       R"({"version":"v1.2.0","platforms":{"linux-x86_64":{"url":"https://r.example/plain","signature":"cw=="},)"
       R"("linux-x86_64-deb":{"url":"https://r.example/deb","signature":"cw=="}}})",
       ManifestReading::Kind::Offer, "https://r.example/deb"},
      {"plain key", R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://r.example/plain","signature":"cw=="}}})",
       ManifestReading::Kind::Offer, "https://r.example/plain"},
      {"key without signature falls through",
       R"({"version":"2.0.0","platforms":{"linux-x86_64-deb":{"url":"https://r.example/deb"},)"
       R"("linux-x86_64":{"url":"https://r.example/plain","signature":"cw=="}}})",
       ManifestReading::Kind::Offer, "https://r.example/plain"},
      {"other platforms only",
       R"({"version":"2.0.0","platforms":{"windows-x86_64-msi":{"url":"https://r.example/w","signature":"cw=="}}})",
       ManifestReading::Kind::Error,
       "the update manifest offers no package for this platform (tried linux-x86_64-deb, linux-x86_64)"},
      {"same version", R"({"version":"1.1.1","url":"https://r.example/k.deb","signature":"c2ln"})",
       ManifestReading::Kind::NoUpdate, ""},
      {"older version", R"({"version":"1.0.9"})", ManifestReading::Kind::NoUpdate, ""},
      {"pre-release of this version", R"({"version":"1.1.1-beta.1","url":"https://r.example/k","signature":"c2ln"})",
       ManifestReading::Kind::NoUpdate, ""},
      {"plain http", R"({"version":"1.2.0","url":"http://r.example/k.deb","signature":"c2ln"})",
       ManifestReading::Kind::Error, "the update package must be fetched over https: http://r.example/k.deb"},
      {"no version", R"({"url":"https://r.example/k.deb"})", ManifestReading::Kind::Error,
       "the update manifest has no version"},
      {"bad version", R"({"version":"1.2"})", ManifestReading::Kind::Error,
       "the update manifest's version is not a version: 1.2"},
      {"not an object", R"([])", ManifestReading::Kind::Error, "the update manifest is not a JSON object"},
  };
  for (const auto& c : cases) {
    // For NoUpdate only the kind is compared; the url and the error are not looked at.
    ManifestReading r = read_update_manifest(c.manifest, "1.1.1", keys);
    EXPECT_EQ(r.kind, c.kind) << c.name << ": " << r.error;
    if (c.kind == ManifestReading::Kind::Offer) {
      EXPECT_EQ(r.offer.url, c.url_or_error) << c.name;
    } else if (c.kind == ManifestReading::Kind::Error) {
      EXPECT_EQ(r.error, c.url_or_error) << c.name;
    }
  }
}

TEST(UpdateManifest, ComparesSemanticVersions) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Parts compare as numbers, so 1.10.0 is above 1.9.9. A leading v and build data do not count,
  // and a pre-release ranks below its release.
  const Case cases[] = {{"1.1.1", "1.1.1", 0},       {"1.1.2", "1.1.1", 1},      {"1.10.0", "1.9.9", 1},
                        {"v2.0.0", "1.99.99", 1},    {"1.1.1-rc.1", "1.1.1", -1}, {"1.1.1+build.7", "1.1.1", 0},
                        {"1.1.1-alpha", "1.1.1-beta", -1}};
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  // A version needs exactly three numbers, and a dash must be followed by a pre-release name.
  for (const char* bad : {"", "1", "1.1", "1.1.1.1", "a.b.c", "1.1.x", "1.1.1-", "-1.1.1", "1..1"}) {
    EXPECT_FALSE(compare_versions(bad, "1.1.1")) << bad;
  }
}

}  // namespace
}  // namespace km::shell
