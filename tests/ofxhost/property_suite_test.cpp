// The suites as a plug-in sees them through fetchSuite: property typing, dimensions and the
// standard's status codes, the memory and multi-thread suites.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <ofxImageEffect.h>
#include <ofxhost/host.h>
#include "probe_access.h"

namespace {

// Fixture giving each test a freshly loaded probe plug-in and a host-side property set, so values
// written in one test never reach another.
class SuiteTest : public testing::Test {
protected:
    // Order matters: the property suite is fetched from the loaded plug-in's host, and the three
    // properties are defined before any test takes the set's handle.
    void SetUp() override
    {
        plugin_ = std::make_unique<ofxhost::Plugin>(ofxhost::Plugin::load(probe::bundle()));
        OfxHost* host = plugin_->ofx_host();
        props_ = static_cast<const OfxPropertySuiteV1*>(host->fetchSuite(host->host, kOfxPropertySuite, 1));
        ASSERT_NE(props_, nullptr);
        // "Fixed" holds exactly two ints, "List" starts empty and may change length, and "Scale"
        // holds one double; the tests below rely on these starting values.
        set_.define_int("Fixed", {1, 2});
        set_.define_string("List", {}, ofxhost::PropertySet::kVariable);
        set_.define_double("Scale", {0.5});
    }
    // Owns the loaded plug-in, whose OfxHost serves every suite pointer the tests fetch.
    std::unique_ptr<ofxhost::Plugin> plugin_;
    const OfxPropertySuiteV1* props_ = nullptr;
    // Host-side set; its handle is what the suite functions receive, and has() checks its contents
    // directly.
    ofxhost::PropertySet set_;
};

// Each listed suite must be served at version 1, and only the message suite also at version 2. An
// unknown name or a null host handle yields null instead of a suite.
TEST_F(SuiteTest, ServesEachSuiteOnlyInItsVersions)
{
    OfxHost* host = plugin_->ofx_host();
    for (const char* name : {kOfxPropertySuite, kOfxImageEffectSuite, kOfxParameterSuite, kOfxMemorySuite,
                             kOfxMultiThreadSuite, kOfxMessageSuite, kOfxInteractSuite})
        EXPECT_NE(host->fetchSuite(host->host, name, 1), nullptr) << name;
    EXPECT_NE(host->fetchSuite(host->host, kOfxMessageSuite, 2), nullptr);
    EXPECT_EQ(host->fetchSuite(host->host, kOfxParameterSuite, 2), nullptr);
    EXPECT_EQ(host->fetchSuite(host->host, "OfxNoSuchSuite", 1), nullptr);
    EXPECT_EQ(host->fetchSuite(nullptr, kOfxPropertySuite, 1), nullptr);
}

// Worked case: "Fixed" is {1, 2}; index 1 becomes 7, then propReset restores the defined values,
// so index 1 reads 2 again.
TEST_F(SuiteTest, PropertiesKeepTheirTypeAndDimension)
{
    OfxPropertySetHandle h = set_.handle();
    int values[2] = {};
    ASSERT_EQ(props_->propGetIntN(h, "Fixed", 2, values), kOfxStatOK);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(props_->propSetInt(h, "Fixed", 1, 7), kOfxStatOK);
    // Valid indices for a two-value fixed property are only 0 and 1, so both 2 and -1 are refused.
    EXPECT_EQ(props_->propSetInt(h, "Fixed", 2, 7), kOfxStatErrBadIndex);  // fixed at two values
    EXPECT_EQ(props_->propSetInt(h, "Fixed", -1, 7), kOfxStatErrBadIndex);
    EXPECT_EQ(props_->propSetDouble(h, "Fixed", 0, 1.0), kOfxStatErrValue);  // of another type
    // Reading three values from a two-value property is an index error, not a partial read.
    EXPECT_EQ(props_->propGetIntN(h, "Fixed", 3, values), kOfxStatErrBadIndex);
    double d = 0;
    EXPECT_EQ(props_->propGetDouble(h, "Fixed", 0, &d), kOfxStatErrValue);
    EXPECT_EQ(props_->propGetDouble(h, "Missing", 0, &d), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propGetDouble(nullptr, "Scale", 0, &d), kOfxStatErrBadHandle);
    // A null output pointer is reported as a value error, while a null set handle gives
    // kOfxStatErrBadHandle.
    EXPECT_EQ(props_->propGetDouble(h, "Scale", 0, nullptr), kOfxStatErrValue);
    EXPECT_EQ(props_->propReset(h, "Fixed"), kOfxStatOK);
    // Writes into values[0], which the check below reads.
    props_->propGetInt(h, "Fixed", 1, values);
    EXPECT_EQ(values[0], 2);
}

// The list grows one value at a time when each write lands at the current length (0, then 1), and
// propSetStringN replaces the whole list at the given count.
TEST_F(SuiteTest, VariableListsGrowShrinkAndReset)
{
    OfxPropertySetHandle h = set_.handle();
    int count = -1;
    EXPECT_EQ(props_->propGetDimension(h, "List", &count), kOfxStatOK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(props_->propSetString(h, "List", 0, "a"), kOfxStatOK);
    EXPECT_EQ(props_->propSetString(h, "List", 1, "b"), kOfxStatOK);
    props_->propGetDimension(h, "List", &count);
    EXPECT_EQ(count, 2);
    const char* three[] = {"x", "y", "z"};
    EXPECT_EQ(props_->propSetStringN(h, "List", 3, three), kOfxStatOK);
    char* got[3] = {};
    ASSERT_EQ(props_->propGetStringN(h, "List", 3, got), kOfxStatOK);
    EXPECT_STREQ(got[2], "z");
    // Writing an equal value keeps the text a reader was given.
    EXPECT_EQ(props_->propSetString(h, "List", 2, "z"), kOfxStatOK);
    char* again = nullptr;
    props_->propGetString(h, "List", 2, &again);
    // Pointer identity, not equal text: the same buffer must come back.
    EXPECT_EQ(again, got[2]);
    EXPECT_EQ(props_->propSetString(h, "List", 0, nullptr), kOfxStatErrValue);
    // Index kMaxDimension would need kMaxDimension + 1 values, one past the host's limit.
    EXPECT_EQ(props_->propSetString(h, "List", ofxhost::PropertySet::kMaxDimension, "far"),
              kOfxStatErrBadIndex);
    // Reset brings a variable property back to its defined default, here the empty list.
    props_->propReset(h, "List");
    props_->propGetDimension(h, "List", &count);
    EXPECT_EQ(count, 0);
}

// A write past the host's limit on a property's values is refused with kOfxStatErrBadIndex, and
// standard error names the property, its owner and the limit (a plug-in's describe that fails on
// a long choice list would otherwise say only the status).
TEST_F(SuiteTest, WritesPastThePropertyLimitNameTheLimit)
{
    // Gives the set a name, which the error text below quotes as the property's owner.
    set_.define_string(kOfxPropName, {"Camera"});
    OfxPropertySetHandle h = set_.handle();
    constexpr int kLimit = ofxhost::PropertySet::kMaxDimension;
    // One more value than the limit allows, all the same text.
    const std::vector<const char*> texts(static_cast<std::size_t>(kLimit) + 1, "option");
    // The expected text hard-codes 1048576, so it has to change whenever kMaxDimension does.
    const auto message = [](int values) {
        return "ofxhost: property List of \"Camera\" cannot take " + std::to_string(values) +
               " values: the host holds at most 1048576 values per property\n";
    };
    testing::internal::CaptureStderr();
    // Writing index kLimit asks for kLimit + 1 values, which is the count the message reports.
    EXPECT_EQ(props_->propSetString(h, "List", kLimit, "far"), kOfxStatErrBadIndex);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message(kLimit + 1));
    testing::internal::CaptureStderr();
    EXPECT_EQ(props_->propSetStringN(h, "List", kLimit + 1, texts.data()), kOfxStatErrBadIndex);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message(kLimit + 1));
    // At the limit, the values are taken.
    testing::internal::CaptureStderr();
    EXPECT_EQ(props_->propSetStringN(h, "List", kLimit, texts.data()), kOfxStatOK);
    EXPECT_EQ(props_->propSetString(h, "List", kLimit - 1, "last"), kOfxStatOK);
    // Neither the bulk write of exactly kLimit values nor the write at the last index may print
    // anything.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    int count = 0;
    props_->propGetDimension(h, "List", &count);
    EXPECT_EQ(count, kLimit);
}

// As in real hosts, a property exists only where the host defined it: no write creates one.
TEST_F(SuiteTest, PropertiesTheHostDidNotDefineAreUnknownToEveryCall)
{
    // Each set, get, reset and dimension call on an undefined name must return kOfxStatErrUnknown
    // and leave the set unchanged.
    OfxPropertySetHandle h = set_.handle();
    int count = -1;
    void* pointer = &count;
    const double doubles[] = {1.0, 2.0};
    const int ints[] = {1, 2};
    const char* texts[] = {"a", "b"};
    void* pointers[] = {&count, &count};
    EXPECT_EQ(props_->propSetPointer(h, "PluginOwn", 0, &count), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propSetString(h, "PluginOwn", 0, "a"), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propSetDouble(h, "PluginOwn", 0, 1.0), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propSetInt(h, "PluginOwn", 0, 1), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propSetPointerN(h, "PluginOwn", 2, pointers), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propSetStringN(h, "PluginOwn", 2, texts), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propSetDoubleN(h, "PluginOwn", 2, doubles), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propSetIntN(h, "PluginOwn", 2, ints), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propReset(h, "PluginOwn"), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propGetDimension(h, "PluginOwn", &count), kOfxStatErrUnknown);
    EXPECT_EQ(props_->propGetPointer(h, "PluginOwn", 0, &pointer), kOfxStatErrUnknown);
    // A failed get must not write through the output pointer.
    EXPECT_EQ(pointer, &count);  // untouched
    // Checked on the host side, so a failed write cannot have quietly added the property.
    EXPECT_FALSE(set_.has("PluginOwn"));
}

TEST_F(SuiteTest, MemoryAndThreadSuitesWork)
{
    OfxHost* host = plugin_->ofx_host();
    const auto* memory =
        static_cast<const OfxMemorySuiteV1*>(host->fetchSuite(host->host, kOfxMemorySuite, 1));
    void* block = nullptr;
    // The allocation uses no instance handle; filling all 64 bytes checks that the block is
    // writable before it is freed.
    ASSERT_EQ(memory->memoryAlloc(nullptr, 64, &block), kOfxStatOK);
    std::memset(block, 1, 64);
    EXPECT_EQ(memory->memoryFree(block), kOfxStatOK);

    const auto* threads =
        static_cast<const OfxMultiThreadSuiteV1*>(host->fetchSuite(host->host, kOfxMultiThreadSuite, 1));
    // Static, so the captureless lambda can reach it and still convert to the suite's
    // function-pointer type. Reset on each run because statics outlive the test.
    static std::atomic<unsigned> seen{0};
    seen = 0;
    auto work = [](unsigned index, unsigned count, void*) {
        // Each call sets the bit for its index; with five calls the bits 0 to 4 give 0x1f, so a
        // missed or repeated index changes the result.
        if (index < count) seen.fetch_or(1u << index);
    };
    EXPECT_EQ(threads->multiThread(work, 5, nullptr), kOfxStatOK);
    EXPECT_EQ(seen.load(), 0x1fu);
    // The test body runs on the calling thread, not on one the suite spawned, so this must report
    // 0.
    EXPECT_EQ(threads->multiThreadIsSpawnedThread(), 0);
    OfxMutexHandle mutex = nullptr;
    ASSERT_EQ(threads->mutexCreate(&mutex, 0), kOfxStatOK);
    EXPECT_EQ(threads->mutexLock(mutex), kOfxStatOK);
    // The thread holding the lock can take it again, so it needs two unlocks to match the two
    // locks before destroy.
    EXPECT_EQ(threads->mutexTryLock(mutex), kOfxStatOK);  // recursive
    EXPECT_EQ(threads->mutexUnLock(mutex), kOfxStatOK);
    EXPECT_EQ(threads->mutexUnLock(mutex), kOfxStatOK);
    EXPECT_EQ(threads->mutexDestroy(mutex), kOfxStatOK);
}

}  // namespace
