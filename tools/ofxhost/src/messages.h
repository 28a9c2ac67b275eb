// The host's record of the messages plug-ins post.
#pragma once

#include <cstdarg>
#include <string>

#include <ofxhost/host.h>

namespace ofxhost {

// printf-style formatting of a plug-in's message; the text is cut at kMaxMessage bytes.
constexpr std::size_t kMaxMessage = 64 * 1024;
std::string format_message(const char* format, va_list args);
void record_message(HostMessage message);
void clear_persistent_messages(const void* handle);

}  // namespace ofxhost
