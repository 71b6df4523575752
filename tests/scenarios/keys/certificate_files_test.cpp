/*
 * Checks certificate files from two sides at once: what the provider reports and reads back, and
 * what the simulated card holds underneath. The first tests store, overwrite and delete such files
 * on the card models, with a login as the starting point. Later fixtures replace functions that
 * the library imports, so a test can collect the events it reports or supply the name it finds in
 * a certificate. State kept between providers matters here, so one test drops both providers and
 * caches before it looks again.
 */
#include <gmock/gmock.h>

#include "sim/common/random.h"
#include "sim/md/file_directory.h"
#include "sim/md/md_card.h"
#include "tests/support/certificates.h"
#include "tests/support/child_process.h"
#include "tests/support/import_replacement.h"
#include "tests/support/keys.h"
#include "tests/support/scenario.h"

namespace {

using namespace support;
using sim::Bytes;

class CertificateFiles : public ModelScenario {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies can take the login for
  // granted.
  void SetUp() override { ASSERT_OK(login()); }
};
FOR_EVERY_MODEL(CertificateFiles);

TEST_P(CertificateFiles, OfRealAuthoritiesComeBackByteForByte) {
  ASSERT_GT(realAuthorities().size(), 100U);
  for (size_t i = 0; i < realAuthorities().size(); i += 10) {
    const Bytes& certificate = realAuthorities()[i];
    // The index moves in tens, so 0, 20 and 40 are stored packed while 10, 30 and 50 are stored
    // plain. Either form must come back as it was put, neither packed nor unpacked on the way.
    const Bytes stored = i % 20 == 0 ? packed(certificate) : certificate;
    ASSERT_OK(provider().putFile("mscp/kxc00", stored));
    EXPECT_EQ(card().namedFile("mscp", "kxc00"), stored);
    EXPECT_EQ(*provider().readFile("mscp/kxc00"), stored);
  }
}

TEST_P(CertificateFiles, OfRootsAreKeptCompressed) {
  const auto& all = realAuthorities();
  // The file grows from two certificates to three and then shrinks to one, so a tail left from the
  // longer bundle would show in the last round.
  for (const size_t count : {2, 3, 1}) {
    const Bytes bundle = bundleOf({all.begin(), all.begin() + count});
    ASSERT_OK(provider().writeFile("mscp/msroots", bundle));
    // Only the card sees the packed form; the reported size and the content read are those of the
    // plain bundle.
    EXPECT_EQ(card().namedFile("mscp", "msroots"), packed(bundle));
    EXPECT_EQ(provider().fileInfo("mscp/msroots")->cbFileSize, bundle.size());
    EXPECT_EQ(*provider().readFile("mscp/msroots"), bundle);
  }
}

TEST_P(CertificateFiles, AreDeletedWithoutAContainerButNotWithoutALogin) {
  // No key is generated in this test, so neither file has a container behind it.
  const std::string paths[] = {"mscp/kxc03", "mscp/KSC2A"};
  for (const std::string& path : paths) ASSERT_OK(provider().putFile(path, realAuthorities().at(0)));
  ASSERT_OK(provider().logout());
  // The refusal must also leave the file there: its first deletion after the new login has to
  // succeed.
  EXPECT_STATUS(provider().deleteFile(paths[0]), SCARD_W_SECURITY_VIOLATION);
  ASSERT_OK(login());
  for (const std::string& path : paths) {
    EXPECT_OK(provider().deleteFile(path));
    EXPECT_STATUS(provider().deleteFile(path), SCARD_E_FILE_NOT_FOUND);
  }
}

// A card that other software has written: a certificate file keeps the tail of a longer one before it, which only its
// record in the list of files leaves out, and beside it a file of the token's own for the certificate.
class ForeignCertificateFiles : public ModelScenario {};
FOR_MODELS(ForeignCertificateFiles, model.kind == sim::CardKind::kMd);

TEST_P(ForeignCertificateFiles, AreKnownByTheirRecordsSizeAndGoWithTheirCompanion) {
  ASSERT_OK(login());
  const Bytes certificate = enrol(provider(), {0, AT_KEYEXCHANGE}, 2048, "key");
  ASSERT_OK(provider().writeFile("mscp/kxc00", certificate));  // as it is, since only a plain one has a tail
  ASSERT_OK(provider().createDirectory("p11"));
  ASSERT_OK(provider().putFile("p11/pubkxc00", sim::randomBytes(40)));
  auto& md = cardAs<sim::md::MdCard>();
  const auto id = sim::md::findInFileDirectory(*md.file(sim::md::file::kFileDirectory), "mscp", "kxc00");
  ASSERT_TRUE(id);
  // Written on the card itself, past the provider, so the file grows by 64 bytes while its record
  // keeps the certificate's size.
  md.setFile(*id, sim::join({certificate, sim::randomBytes(64)}));
  // Without this the next read could be answered from what the writes above left in memory or in
  // the caches.
  releaseProviders();
  sandbox.clearCaches();

  ASSERT_OK(login());
  EXPECT_EQ(*provider().readFile("mscp/kxc00"), certificate);
  ASSERT_OK(provider().deleteFile("mscp/kxc00"));
  // Nobody deleted this file by name; it has to go along with the certificate.
  EXPECT_EQ(card().namedFile("p11", "pubkxc00"), std::nullopt);
}

class CertificateHook : public Scenario {
 protected:
  // The event's id and the certificate's serial number.
  using Event = std::pair<DWORD, std::string>;

  // Stands in for ReportEventA. It keeps the last string of an event, so it relies on there being
  // at least one.
  static BOOL WINAPI keep(HANDLE, WORD, WORD, DWORD id, PSID, WORD count, DWORD, const char** strings, void*) {
    events.emplace_back(id, strings[count - 1]);
    return TRUE;
  }

  // Static because the hook is a plain function with no fixture to reach. It outlives a single
  // test, so a test clears it before the events that it counts.
  static inline std::vector<Event> events;
};

TEST_F(CertificateHook, ReportsWritesAndDeletions) {
  sandbox.set("General", "EnableLogEvents", 1);
  const ImportReplacement report(library(), "ReportEventA", &keep);
  ASSERT_OK(login());
  events.clear();
  const Bytes certificate = enrol(provider(), {0, AT_KEYEXCHANGE}, 2048, "key", {.serial = 0x1234});
  // None of these names is ksc followed by exactly two hexadecimal digits, so no event is
  // expected, although the content is a real certificate.
  for (const char* path : {"mscp/ksc0g", "mscp/ksc1", "mscp/ksc001"}) ASSERT_OK(provider().putFile(path, certificate));
  const Bytes damaged = sim::fromHex("01 00 10 00 78 9C FF");
  // The refused write must leave the enrolled certificate in place, since the deletion that
  // follows still reports serial 1234.
  EXPECT_FALSE(provider().writeFile("mscp/kxc00", damaged).ok());
  ASSERT_OK(provider().deleteFile("mscp/kxc00"));
  EXPECT_STATUS(provider().deleteFile("mscp/kxc00"), SCARD_E_FILE_NOT_FOUND);
  // One event for the write during enrolment and one for the deletion, in that order. The refused
  // write and the second deletion add nothing.
  EXPECT_THAT(events, testing::ElementsAre(Event{0x40000106, "1234"}, Event{0x40000105, "1234"}));

  // With the reporting off, the same bytes that were refused above are accepted.
  sandbox.set("General", "EnableLogEvents", 0);
  EXPECT_OK(provider().putFile("mscp/kxc00", damaged));
}

class CertificateOwner : public Scenario {
 protected:
  // The owner of the PIN that the client service holds after a signature.
  std::string ownerAfterSigning() {
    sandbox.set("General", "SingleLogon", 1);
    sim::ClientService& service = startService();
    const ImportReplacement upn(library(), "CertGetNameStringW", &principalName);
    EXPECT_OK(login());
    enrol(provider(), {0, AT_KEYEXCHANGE}, 2048, "logon", kForLogon);
    EXPECT_TRUE(signsWith(provider(), {0, AT_KEYEXCHANGE}));
    const auto stored = service.state().pins[reader().name()];
    // There may be no owner, but where there is one, the PIN held with it must be the right one.
    EXPECT_TRUE(stored.owner.empty() || stored.pin == sim::bytesOf(pin()));
    return stored.owner;
  }

 private:
  // Wine does not read principal names.
  static DWORD WINAPI principalName(const void*, DWORD, DWORD, void*, wchar_t* name, DWORD) {
    // CertGetNameStringW counts the terminator as well, so the 15 characters of this name give 16.
    return static_cast<DWORD>(wcslen(wcscpy(name, L"ann@example.org")) + 1);
  }
};

TEST_F(CertificateOwner, GetsThePinInALogonProcess) {
  // Only a process of this name shows the behaviour, so a run for which this gives true has
  // nothing to check itself.
  if (ranAgainAs("lsass.exe")) return;
  EXPECT_EQ(ownerAfterSigning(), "ann@example.org");
}

// The same steps under the test's own process name leave the owner empty.
TEST_F(CertificateOwner, IsOfNoConcernToAnApplication) { EXPECT_EQ(ownerAfterSigning(), ""); }

}  // namespace
