/* The memory suite: general-purpose allocations made through the host. */
#ifndef BRELLIX_OFX_MEMORY_H
#define BRELLIX_OFX_MEMORY_H

#include <ofxCore.h>

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
    /* handle is an effect instance or NULL. */
    OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
    OfxStatus (*memoryFree)(void* allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}
#endif

#endif
