// A minimal in-process OpenFX host for the support library's unit tests: property sets, one
// effect with its parameters and clips, images handed out from test-owned memory, and an
// interact. Parameter writes by the plug-in come back as nested instance-changed actions with
// the reason "OfxChangePluginEdited", as a real host delivers them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <ofxCore.h>
#include <ofxGPURender.h>
#include <ofxImageEffect.h>
#include <ofxInteract.h>
#include <ofxMessage.h>
#include <ofxParam.h>
#include <ofxProperty.h>

namespace fakehost {

using PropValue = std::variant<void*, std::string, double, int>;

struct Props {
    std::map<std::string, std::vector<PropValue>> values;

    OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
    static Props* from(OfxPropertySetHandle handle) { return reinterpret_cast<Props*>(handle); }

    void set(const std::string& name, PropValue value, int index = 0);
    const PropValue* find(const std::string& name, int index = 0) const;
    std::string str(const std::string& name, int index = 0) const;
    int integer(const std::string& name, int index = 0) const;
    double real(const std::string& name, int index = 0) const;
    void* pointer(const std::string& name, int index = 0) const;
    int dimension(const std::string& name) const;
    std::vector<std::string> strings(const std::string& name) const;
};

struct Param {
    std::string type;
    Props props;
    PropValue value;
};

struct Clip {
    Props props;
    Props* image = nullptr;  // what clipGetImage hands out, or nothing
};

struct ChangeRecord {
    std::string name;
    std::string reason;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    OfxHost* ofxHost() { return &host_; }
    // The one effect this host knows; its handle serves describe and instance actions alike.
    OfxImageEffectHandle effect() { return reinterpret_cast<OfxImageEffectHandle>(&effectProps_); }
    Props& effectProps() { return effectProps_; }
    OfxInteractHandle interact() { return reinterpret_cast<OfxInteractHandle>(&interactProps_); }
    Props& interactProps() { return interactProps_; }
    Props& hostProps() { return hostProps_; }

    Param* param(const std::string& name);
    Clip* clip(const std::string& name);
    // Parameters in definition order.
    const std::vector<std::string>& paramOrder() const { return paramOrder_; }

    // The entry point that nested instance-changed actions go to (set it after OfxGetPlugin).
    void setPluginEntry(OfxPluginEntryPoint* entry) { entry_ = entry; }
    OfxStatus run(const char* action, const void* handle, Props* in = nullptr, Props* out = nullptr);
    // A user edit: stores the value and runs instance-changed with "OfxChangeUserEdited".
    OfxStatus userEdit(const std::string& name, PropValue value);

    std::vector<ChangeRecord> changes;
    std::vector<std::string> messages;
    int redraws = 0;
    int imagesReleased = 0;
    int maxDepth = 8;

    // Suite callbacks reach the host through this pointer (one host at a time).
    static Host* current;
    OfxStatus deliverChange(const std::string& name, const char* reason);

private:
    OfxHost host_{};
    Props hostProps_;
    Props effectProps_;
    Props interactProps_;
    std::map<std::string, std::unique_ptr<Param>> params_;
    std::vector<std::string> paramOrder_;
    std::map<std::string, std::unique_ptr<Clip>> clips_;
    OfxPluginEntryPoint* entry_ = nullptr;
    int depth_ = 0;

    friend struct Suites;
};

// A float RGBA image lent to the plug-in; rows from the bottom up.
struct TestImage {
    TestImage(int x1, int y1, int x2, int y2, const char* depth = kOfxBitDepthFloat,
              const char* components = kOfxImageComponentRGBA);
    std::vector<float> pixels;
    Props props;
};

}  // namespace fakehost
