// Helpers shared by the library's action dispatchers.
#pragma once

#include <new>

#include "ofxsCore.h"

namespace OFX::Private {

// Runs one action body and turns every exception into a status, so that none crosses the C
// boundary: the status exception gives its own status, an allocation failure
// kOfxStatErrMemory, anything else kOfxStatFailed.
template <class Body>
OfxStatus callTranslatingExceptions(Body&& body) noexcept {
  try {
    return body();
  } catch (const Exception::Suite& e) {
    return e.status();
  } catch (const std::bad_alloc&) {
    return kOfxStatErrMemory;
  } catch (...) {
    return kOfxStatFailed;
  }
}

inline OfxPointD readPointD(const PropertySet& props, const char* property, OfxPointD fallback) {
  if (props.propGetDimension(property, false) < 2) return fallback;
  return {props.propGetDouble(property, 0), props.propGetDouble(property, 1)};
}

}  // namespace OFX::Private
