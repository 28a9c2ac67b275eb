// Helpers shared by the library's action dispatchers.
#pragma once

#include <new>
#include <string>

#include <ofxsCore.h>

namespace OFX::Private {

// Runs one action body and turns every exception into a status, so that none crosses the C
// boundary: the status exception gives its own status, an allocation failure
// kOfxStatErrMemory, anything else kOfxStatFailed.
template <class Body>
OfxStatus callTranslatingExceptions(Body&& body) noexcept
{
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

// The host's suite, or HostInadequate when it has not been fetched (before the load action, or
// an optional suite the host lacks).
template <class SuiteType>
const SuiteType& requiredSuite(const SuiteType* suite, const char* name)
{
    if (suite == nullptr) throw Exception::HostInadequate(std::string("no ") + name + " suite");
    return *suite;
}

// The three labels the standard gives effects and parameters.
inline void writeLabels(PropertySet& props, const std::string& label, const std::string& shortLabel,
                        const std::string& longLabel)
{
    props.propSetString(kOfxPropLabel, label);
    props.propSetString(kOfxPropShortLabel, shortLabel);
    props.propSetString(kOfxPropLongLabel, longLabel);
}

inline OfxPointD readPointD(const PropertySet& props, const char* property, OfxPointD fallback)
{
    if (props.propGetDimension(property, false) < 2) return fallback;
    return {props.propGetDouble(property, 0), props.propGetDouble(property, 1)};
}

}  // namespace OFX::Private
