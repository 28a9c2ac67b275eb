// The memory, multi-thread, message and interact suites, and fetchSuite serving every suite.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "messages.h"
#include "objects.h"

namespace ofxhost {

namespace {

// ---------------------------------------------------------------- memory suite

OfxStatus memoryAlloc(void*, size_t bytes, void** out)
{
    // A null out pointer is refused before anything is allocated, so nothing is written and
    // nothing can leak.
    if (out == nullptr) return kOfxStatErrValue;
    *out = std::malloc(bytes != 0 ? bytes : 1);
    // A zero-byte request was turned into a one-byte allocation, so a null result here always
    // means malloc failed; the caller then gets kOfxStatErrMemory and a null *out.
    return *out != nullptr ? kOfxStatOK : kOfxStatErrMemory;
}

OfxStatus memoryFree(void* data)
{
    // std::free of a null pointer does nothing, so freeing null also returns kOfxStatOK.
    std::free(data);
    return kOfxStatOK;
}

// ---------------------------------------------------------------- multi-thread suite

// No call asks for more threads than this; plug-ins split their work by the count they get.
constexpr unsigned kMaxThreads = 64;
// Both are per thread: on a thread multiThread did not spawn they stay 0 and false, so
// multiThreadIndex reports 0 and multiThreadIsSpawnedThread reports 0 there.
thread_local unsigned thread_index = 0;
thread_local bool spawned_thread = false;

// Calls func once for each index 0..count-1, each call on a thread of its own, and returns only
// after every thread has been joined.
OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int count, void* arg)
{
    if (func == nullptr) return kOfxStatErrValue;
    // A count of zero runs nothing and still succeeds.
    if (count == 0) return kOfxStatOK;
    // A request above the cap is cut to it: asking for 100 runs 64 calls, and each func receives
    // 64 as its count, so plug-ins split their work by 64.
    count = std::min(count, kMaxThreads);
    // On the serial path func gets i as its index, but thread_index is not changed, so
    // multiThreadIndex inside func still reports the caller's own index.
    if (spawned_thread || count == 1) {
        // Nested calls run on the calling thread.
        for (unsigned i = 0; i < count; ++i) func(i, count, arg);
        return kOfxStatOK;
    }
    // The frame is read here on the caller's thread because current_frame is thread-local and a
    // new thread starts with a null frame.
    RenderFrame* frame = current_frame();
    std::vector<std::thread> threads;
    threads.reserve(count);  // growing later could destroy threads that still run
    // When a thread cannot be created, the threads already started run to completion and the
    // remaining indices never run, so the work is partly done when kOfxStatFailed is returned.
    try {
        for (unsigned i = 0; i < count; ++i) {
            // Each lambda captures i, count, func, arg and frame by value, so every thread keeps
            // its own index after the loop moves on.
            threads.emplace_back([=] {
                thread_index = i;
                spawned_thread = true;
                set_current_frame(frame);  // images of the caller's render stay reachable
                func(i, count, arg);
            });
        }
    } catch (...) {  // a thread that could not start (or its state not allocated): join the rest
        for (auto& thread : threads) thread.join();
        return kOfxStatFailed;
    }
    // func returns nothing, so once every thread is joined the result is always kOfxStatOK.
    for (auto& thread : threads) thread.join();
    return kOfxStatOK;
}

// hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1, and on
// a 128-core machine into 64, matching multiThread's cap.
OfxStatus multiThreadNumCPUs(unsigned int* count)
{
    if (count == nullptr) return kOfxStatErrValue;
    *count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* index)
{
    if (index == nullptr) return kOfxStatErrValue;
    *index = thread_index;
    return kOfxStatOK;
}

int multiThreadIsSpawnedThread()
{
    return spawned_thread ? 1 : 0;
}

struct HostMutex : Tagged<0x4d555458> {
    // The mutex is recursive, so the thread that holds it may lock it again; every lock needs its
    // own unlock before another thread can take it.
    std::recursive_mutex mutex;
};

OfxStatus mutexCreate(OfxMutexHandle* out, int lock_count)
{
    // A negative initial lock count is refused before anything is allocated.
    if (out == nullptr || lock_count < 0) return kOfxStatErrValue;
    auto* mutex = new (std::nothrow) HostMutex;
    if (mutex == nullptr) return kOfxStatErrMemory;
    // The creating thread holds the mutex lock_count times: with 2, that thread must call
    // mutexUnLock twice before any other thread can lock it.
    for (int i = 0; i < lock_count; ++i) mutex->mutex.lock();
    *out = reinterpret_cast<OfxMutexHandle>(mutex);
    return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle h)
{
    HostMutex* mutex = object_from<HostMutex>(h);
    if (mutex == nullptr) return kOfxStatErrBadHandle;
    delete mutex;
    return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle h)
{
    HostMutex* mutex = object_from<HostMutex>(h);
    if (mutex == nullptr) return kOfxStatErrBadHandle;
    mutex->mutex.lock();
    return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle h)
{
    HostMutex* mutex = object_from<HostMutex>(h);
    if (mutex == nullptr) return kOfxStatErrBadHandle;
    mutex->mutex.unlock();
    return kOfxStatOK;
}

// try_lock fails only while another thread holds the mutex; it succeeds at once on the thread that
// already holds it, because the mutex is recursive.
OfxStatus mutexTryLock(const OfxMutexHandle h)
{
    HostMutex* mutex = object_from<HostMutex>(h);
    if (mutex == nullptr) return kOfxStatErrBadHandle;
    return mutex->mutex.try_lock() ? kOfxStatOK : kOfxStatFailed;
}

// ---------------------------------------------------------------- message suite

bool is_message_type(std::string_view type)
{
    // The string_view compares characters, not pointers, so a type string equal to one of the six
    // standard strings is accepted wherever it is stored.
    for (const char* known : {kOfxMessageFatal, kOfxMessageError, kOfxMessageWarning, kOfxMessageMessage,
                              kOfxMessageLog, kOfxMessageQuestion}) {
        if (type == known) return true;
    }
    return false;
}

// A message concerns an effect (instance or descriptor) or nothing; any other handle, and a type
// outside the standard's six, are refused as a strict host refuses them.
OfxStatus post(void* handle, const char* type, const char* id, const char* format, va_list args,
               bool persistent)
{
    // Every check comes before anything is formatted or recorded, so a refused call leaves no
    // message behind.
    if (type == nullptr || format == nullptr || !is_message_type(type)) return kOfxStatErrValue;
    // A null handle is a message about nothing. A non-null handle must resolve to an Effect,
    // either an instance or a descriptor.
    if (handle != nullptr && object_from<Effect>(handle) == nullptr) return kOfxStatErrBadHandle;
    return guarded([&] {
        // The va_list is used up here; each of the two variadic callers starts a fresh one for
        // every call.
        std::string text = format_message(format, args);
        // A null id is recorded as an empty string.
        record_message(HostMessage{handle, type, id != nullptr ? id : "", std::move(text), persistent});
        // A headless host has nobody to ask: questions are answered "no".
        return std::string(type) == kOfxMessageQuestion ? kOfxStatReplyNo : kOfxStatOK;
    });
}

// Placed in both message suites directly rather than through Guard; post does the argument checks
// itself.
OfxStatus message(void* handle, const char* type, const char* id, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const OfxStatus status = post(handle, type, id, format, args, false);
    va_end(args);
    return status;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const OfxStatus status = post(handle, type, id, format, args, true);
    va_end(args);
    return status;
}

// Handles are checked as post checks them, so a null handle is accepted here too.
OfxStatus clearPersistentMessage(void* handle)
{
    if (handle != nullptr && object_from<Effect>(handle) == nullptr) return kOfxStatErrBadHandle;
    clear_persistent_messages(handle);
    return kOfxStatOK;
}

// ---------------------------------------------------------------- interact suite

OfxStatus interactSwapBuffers(OfxInteractHandle h)
{
    // Only checks the handle: a valid interact always gets kOfxStatOK, and nothing is drawn.
    return object_from<Interact>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}

OfxStatus interactRedraw(OfxInteractHandle h)
{
    Interact* interact = object_from<Interact>(h);
    if (interact == nullptr) return kOfxStatErrBadHandle;
    // The counter is atomic, so redraw calls made from several threads at once are all counted.
    interact->redraws.fetch_add(1);
    return kOfxStatOK;
}

OfxStatus interactGetPropertySet(OfxInteractHandle h, OfxPropertySetHandle* props)
{
    Interact* interact = object_from<Interact>(h);
    if (interact == nullptr) return kOfxStatErrBadHandle;
    if (props == nullptr) return kOfxStatErrValue;
    *props = interact->props.handle();
    return kOfxStatOK;
}

}  // namespace

// Each suite is a function-local static, built once on first use, so every fetch returns the same
// address and a plug-in may keep the pointer.
const OfxMemorySuiteV1& memory_suite()
{
    static const OfxMemorySuiteV1 suite = {
        Guard<memoryAlloc>::call,
        Guard<memoryFree>::call,
    };
    return suite;
}

const OfxMultiThreadSuiteV1& multi_thread_suite()
{
    // The entries must follow the order of the fields of OfxMultiThreadSuiteV1.
    // multiThreadIsSpawnedThread returns an int rather than a status and is installed without
    // Guard.
    static const OfxMultiThreadSuiteV1 suite = {
        Guard<multiThread>::call,   Guard<multiThreadNumCPUs>::call, Guard<multiThreadIndex>::call,
        multiThreadIsSpawnedThread, Guard<mutexCreate>::call,        Guard<mutexDestroy>::call,
        Guard<mutexLock>::call,     Guard<mutexUnLock>::call,        Guard<mutexTryLock>::call,
    };
    return suite;
}

const OfxMessageSuiteV1& message_suite_v1()
{
    static const OfxMessageSuiteV1 suite = {message};
    return suite;
}

const OfxMessageSuiteV2& message_suite_v2()
{
    // Version 2 uses the same message function as version 1 and adds the two persistent-message
    // calls.
    static const OfxMessageSuiteV2 suite = {
        message,
        setPersistentMessage,
        Guard<clearPersistentMessage>::call,
    };
    return suite;
}

const OfxInteractSuiteV1& interact_suite()
{
    static const OfxInteractSuiteV1 suite = {
        Guard<interactSwapBuffers>::call,
        Guard<interactRedraw>::call,
        Guard<interactGetPropertySet>::call,
    };
    return suite;
}

// Only exact pairs of suite name and version match; any other pair, such as the message suite at
// version 3, gets a null pointer, which is the answer for a suite the host does not provide.
const void* fetch_suite(OfxPropertySetHandle host, const char* name, int version)
{
    // A null name, or a host handle that does not resolve to a PropertySet, is refused before any
    // name is compared.
    if (PropertySet::from(host) == nullptr || name == nullptr) return nullptr;
    const std::string_view suite = name;
    if (suite == kOfxPropertySuite && version == 1) return &property_suite();
    if (suite == kOfxParameterSuite && version == 1) return &parameter_suite();
    if (suite == kOfxImageEffectSuite && version == 1) return &image_effect_suite();
    if (suite == kOfxMemorySuite && version == 1) return &memory_suite();
    if (suite == kOfxMultiThreadSuite && version == 1) return &multi_thread_suite();
    if (suite == kOfxMessageSuite && version == 1) return &message_suite_v1();
    if (suite == kOfxMessageSuite && version == 2) return &message_suite_v2();
    if (suite == kOfxInteractSuite && version == 1) return &interact_suite();
    return nullptr;
}

}  // namespace ofxhost
