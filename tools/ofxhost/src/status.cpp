#include "ofx_status_name.h"
#include <ofxhost/errors.h>

namespace ofxhost {

std::string status_name(OfxStatus status)
{
    const char* name = ofx_common::status_name(status);
    return name != nullptr ? name : "status " + std::to_string(status);
}

}  // namespace ofxhost
