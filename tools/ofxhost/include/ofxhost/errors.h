// Failures of the host, and the names of the standard's status codes.
#pragma once

#include <stdexcept>
#include <string>

#include <ofxCore.h>

namespace ofxhost {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& what) : std::runtime_error(what) {}
};

// "kOfxStatOK", "kOfxStatErrValue", ...; unknown codes as "status N".
std::string status_name(OfxStatus status);

}  // namespace ofxhost
