#include "tool/trace/trace.h"

#include "pkcs11/reader/config_block.h"
#include "tests/pkcs11/token_fixture.h"
#include "tests/support/trace_decoder.h"

namespace vornik {
namespace {

using support::TraceRecord;

class CoreTraceTest : public CoreTest {
 protected:
  CoreTraceTest() : CoreTest(support::switchTracingOn) {}

  // Without the key that opens sensitive parameters.
  support::TraceLog traced(const std::function<void()>& work) {
    platform.onThread([&] { TraceScope(TraceModule{"Test"}).run(work); });
    return support::readTraces(platform);
  }
};

TEST_F(CoreTraceTest, AttributesAreNamedAndSecretOnesEnciphered) {
  ATT_TEMPLATE attributes;
  ASSERT_EQ(tmplAddBytes(attributes, CKA_LABEL, text("label")), kOk);
  ASSERT_EQ(tmplAddBytes(attributes, CKA_PRIME_1, text("a secret prime")), kOk);
  ASSERT_EQ(tmplAddBytes(attributes, VKCKA_CONTAINER_INDEX, text("1234")), kOk);
  ASSERT_EQ(tmplAdd(attributes, CKA_ID), kOk);

  const auto log = traced([&] { kTrace.record("t", attributes, tmplTracePrinter).message("template"); });
  const TraceRecord& record = log.find(TraceRecord::kMessage, "template");
  EXPECT_EQ(record.param("CKA_LABEL").text(), "label");
  EXPECT_EQ(record.param("CKA_PRIME_1").type, kTraceEncipheredBytes);
  EXPECT_EQ(record.param("a80001229").text(), "1234");
  EXPECT_EQ(record.param("[CKA_ID]").number(), 0U);
}

TEST_F(CoreTraceTest, LoadedImageIsListedOnceWhateverItClaims) {
  const auto log = traced([] {
    TOKEN_CACHE cache;
    vkCacheInit(cache, true, serialOf("1234"));
    ignoreStatus(vkCacheBeginTransaction(cache, {}));
    cacheSet(cache, "obj_1_rsa_info", Bytes(272, 0xFF));
    cacheSet(cache, "fs_1_info", Bytes(32));
    cacheSet(cache, "fs_2_info", Bytes(31));
    ASSERT_EQ(vkCacheFlushPersistentData(cache, {}), kOk);
    for (int load = 0; load < 2; ++load) {
      vkCacheFree(cache);
      EXPECT_TRUE(cacheHas(cache, "fs_1_info"));
    }
  });
  EXPECT_EQ(log.find(TraceRecord::kMessage, "rsa").param("info->N").data.size(), 256U);
  EXPECT_EQ(log.find(TraceRecord::kMessage, "cached").params.front().name, "fs_2_info");
  EXPECT_EQ(std::ranges::count(log.records, "file", &TraceRecord::text), 1);
}

TEST_F(CoreTraceTest, CacheFileCallsAreRecordedOnlyBelowTheDefaultLevel) {
  const auto open = [] { EXPECT_TRUE(cacheFileOpen(serialOf("1234"), true)); };
  EXPECT_FALSE(traced(open).has("cacheFileOpen"));

  platform.set("Log", "Level", -1);
  trcLoadConfig();
  const auto log = traced(open);
  const TraceRecord& record = log.find(TraceRecord::kEnter, "cacheFileOpen");
  EXPECT_EQ(record.module, "Cache_file");
  EXPECT_EQ(record.category, 8);
}

TEST_F(CoreTraceTest, ConfigurationBlockIsDecodedAsFarAsItGoes) {
  const Bytes block = {3, 2, 4, 1, 4, 4, 0, 1, 0x51, 0x80, 21, 1, 0x08, 99, 1, 7, 7, 200, 'x'};
  const auto log = traced([&] { kTrace.record("out", block, cfgBlockTracePrinter).message("block"); });
  const TraceRecord& record = log.find(TraceRecord::kMessage, "block");
  EXPECT_EQ(record.param("HW_VERSION").text(), "4.1.0.0");
  EXPECT_EQ(record.param("TIME_STAMP").text(), "02.01.1970");
  EXPECT_EQ(record.param("CAP_CCID").number(), 1U);
  EXPECT_EQ(record.param("TAG-0x63").data, Bytes{7});
}

}  // namespace
}  // namespace vornik
