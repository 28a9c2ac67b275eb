/*
 * Keeps one process-wide log of plug-in messages behind a single mutex. record_message echoes each
 * message to standard error, counts the error and fatal ones, and appends it. messages() returns a
 * copy of the log, and clear_messages() empties it and resets the count.
 */
#include "messages.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <vector>

#include <ofxMessage.h>

namespace ofxhost {

namespace {
std::mutex log_mutex;
std::vector<HostMessage> log;
std::size_t errors_posted = 0;
}  // namespace

std::string format_message(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // If formatting fails, the raw format string is kept as the message.
    if (needed < 0) return format;
    // Example: a 100-byte result gets a 101-byte buffer, and the extra byte holds vsnprintf's
    // terminator, which pop_back then drops; longer results are cut to kMaxMessage bytes.
    std::string text(std::min(static_cast<std::size_t>(needed), kMaxMessage) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return text;
}

void record_message(HostMessage message)
{
    std::lock_guard lock(log_mutex);
    std::cerr << "ofxhost: " << message.type << " " << message.id << ": " << message.text << "\n";
    if (message.type == kOfxMessageError || message.type == kOfxMessageFatal) ++errors_posted;
    log.push_back(std::move(message));
}

void clear_persistent_messages(const void* handle)
{
    std::lock_guard lock(log_mutex);
    // Only that handle's persistent messages are removed; errors among them stay counted.
    std::erase_if(log, [&](const HostMessage& m) { return m.persistent && m.handle == handle; });
}

std::vector<HostMessage> messages()
{
    std::lock_guard lock(log_mutex);
    return log;
}

std::size_t error_messages_posted()
{
    std::lock_guard lock(log_mutex);
    return errors_posted;
}

void clear_messages()
{
    std::lock_guard lock(log_mutex);
    log.clear();
    errors_posted = 0;
}

}  // namespace ofxhost
