// What TestInvert should produce, written from its rule: each selected colour channel moves by
// "Amount" from its value towards its inverse and is then scaled by "Gain"; alpha is inverted
// only with "Invert Alpha"; "Pass Through" copies the source.
#pragma once

#include <cstddef>
#include <string>

#include <ofxhost/host.h>

namespace invert_test {

inline const std::string kBundle = TEST_INVERT_BUNDLE;

struct Settings {
    double amount = 1;
    double gain = 1;
    int channelMask = 7;
    bool invertAlpha = false;
};

inline ofxhost::Image reference(const ofxhost::Image& source, const Settings& s)
{
    ofxhost::Image out = source;
    const float amount = static_cast<float>(s.amount);
    const float gain = static_cast<float>(s.gain);
    for (std::size_t i = 0; i < source.rgba.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            if ((s.channelMask & (1 << c)) == 0) continue;
            const float v = source.rgba[i + c];
            out.rgba[i + c] = (v + ((1.0f - v) - v) * amount) * gain;
        }
        if (s.invertAlpha) out.rgba[i + 3] = 1.0f - source.rgba[i + 3];
    }
    return out;
}

// A source whose every sample differs: a ramp over x, y and channel, plus a seed.
inline ofxhost::Image gradient(int width, int height, float seed = 0)
{
    ofxhost::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* p = image.pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                p[c] = seed + static_cast<float>(x) / static_cast<float>(width) +
                       static_cast<float>(y) / static_cast<float>(4 * height) + 0.05f * static_cast<float>(c);
            }
        }
    }
    return image;
}

// Sets the parameters the reference depends on, as a user would.
inline void apply(ofxhost::Instance& instance, const Settings& s)
{
    instance.user_edit("Amount", std::vector<double>{s.amount});
    instance.user_edit("Gain", std::vector<double>{s.gain});
    instance.user_edit("Channel Mask", std::vector<int>{s.channelMask});
    instance.user_edit("Invert Alpha", std::vector<int>{s.invertAlpha ? 1 : 0});
}

}  // namespace invert_test
