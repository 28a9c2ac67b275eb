// The suites the host serves through fetchSuite, as C functions over the host's objects.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <unordered_map>

#include "messages.h"
#include "objects.h"

namespace ofxhost {

namespace {

// ---------------------------------------------------------------- property suite

template <typename T> OfxStatus prop_set(OfxPropertySetHandle h, const char *name, int index, T value) {
  PropertySet *set = PropertySet::from(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  return set->set_value(name, index, PropValue(std::move(value)));
}

template <typename T, typename In>
OfxStatus prop_set_n(OfxPropertySetHandle h, const char *name, int count, const In *values) {
  PropertySet *set = PropertySet::from(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (count <= 0 || count > PropertySet::kMaxDimension) return kOfxStatErrBadIndex;
  if (values == nullptr) return kOfxStatErrValue;
  std::vector<PropValue> list;
  list.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (values[i] == nullptr) return kOfxStatErrValue;
    }
    list.emplace_back(T(values[i]));
  }
  return set->set_values(name, std::move(list));
}

OfxStatus setPointer(OfxPropertySetHandle h, const char *p, int i, void *v) { return prop_set(h, p, i, v); }
OfxStatus setString(OfxPropertySetHandle h, const char *p, int i, const char *v) {
  if (v == nullptr) return kOfxStatErrValue;
  return prop_set(h, p, i, std::string(v));
}
OfxStatus setDouble(OfxPropertySetHandle h, const char *p, int i, double v) { return prop_set(h, p, i, v); }
OfxStatus setInt(OfxPropertySetHandle h, const char *p, int i, int v) { return prop_set(h, p, i, v); }
OfxStatus setPointerN(OfxPropertySetHandle h, const char *p, int n, void *const *v) {
  return prop_set_n<void *>(h, p, n, v);
}
OfxStatus setStringN(OfxPropertySetHandle h, const char *p, int n, const char *const *v) {
  return prop_set_n<std::string>(h, p, n, v);
}
OfxStatus setDoubleN(OfxPropertySetHandle h, const char *p, int n, const double *v) {
  return prop_set_n<double>(h, p, n, v);
}
OfxStatus setIntN(OfxPropertySetHandle h, const char *p, int n, const int *v) {
  return prop_set_n<int>(h, p, n, v);
}

template <typename T>
OfxStatus prop_get(OfxPropertySetHandle h, const char *name, int index, PropType type, T *out) {
  const PropertySet *set = PropertySet::from(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (out == nullptr) return kOfxStatErrValue;
  PropValue value;
  const OfxStatus status = set->get_value(name, index, type, value);
  if (status == kOfxStatOK) *out = std::get<T>(value);
  return status;
}

template <typename T>
OfxStatus prop_get_n(OfxPropertySetHandle h, const char *name, int count, PropType type, T *out) {
  const PropertySet *set = PropertySet::from(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (out == nullptr) return kOfxStatErrValue;
  std::vector<PropValue> values;
  const OfxStatus status = set->get_values(name, count, type, values);
  if (status == kOfxStatOK)
    for (size_t i = 0; i < values.size(); ++i) out[i] = std::get<T>(values[i]);
  return status;
}

OfxStatus getPointer(OfxPropertySetHandle h, const char *p, int i, void **v) {
  return prop_get(h, p, i, PropType::Pointer, v);
}
OfxStatus getString(OfxPropertySetHandle h, const char *p, int i, char **v) {
  const PropertySet *set = PropertySet::from(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (v == nullptr) return kOfxStatErrValue;
  PropValue unused;
  const char *text = nullptr;
  const OfxStatus status = set->get_value(p, i, PropType::String, unused, &text);
  if (status == kOfxStatOK) *v = const_cast<char *>(text);
  return status;
}
OfxStatus getDouble(OfxPropertySetHandle h, const char *p, int i, double *v) {
  return prop_get(h, p, i, PropType::Double, v);
}
OfxStatus getInt(OfxPropertySetHandle h, const char *p, int i, int *v) {
  return prop_get(h, p, i, PropType::Int, v);
}
OfxStatus getPointerN(OfxPropertySetHandle h, const char *p, int n, void **v) {
  return prop_get_n(h, p, n, PropType::Pointer, v);
}
OfxStatus getStringN(OfxPropertySetHandle h, const char *p, int n, char **v) {
  const PropertySet *set = PropertySet::from(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (v == nullptr) return kOfxStatErrValue;
  std::vector<PropValue> unused;
  std::vector<const char *> texts;
  const OfxStatus status = set->get_values(p, n, PropType::String, unused, &texts);
  if (status == kOfxStatOK)
    for (size_t i = 0; i < texts.size(); ++i) v[i] = const_cast<char *>(texts[i]);
  return status;
}
OfxStatus getDoubleN(OfxPropertySetHandle h, const char *p, int n, double *v) {
  return prop_get_n(h, p, n, PropType::Double, v);
}
OfxStatus getIntN(OfxPropertySetHandle h, const char *p, int n, int *v) {
  return prop_get_n(h, p, n, PropType::Int, v);
}
OfxStatus propReset(OfxPropertySetHandle h, const char *p) {
  PropertySet *set = PropertySet::from(h);
  return set == nullptr ? kOfxStatErrBadHandle : set->reset(p);
}
OfxStatus propGetDimension(OfxPropertySetHandle h, const char *p, int *count) {
  const PropertySet *set = PropertySet::from(h);
  return set == nullptr ? kOfxStatErrBadHandle : set->get_dimension(p, count);
}

const OfxPropertySuiteV1 property_suite = {
    setPointer,  setString,  setDouble,  setInt,  setPointerN,  setStringN,  setDoubleN,  setIntN,
    getPointer,  getString,  getDouble,  getInt,  getPointerN,  getStringN,  getDoubleN,  getIntN,
    propReset,   propGetDimension,
};

// ---------------------------------------------------------------- parameter suite

OfxStatus paramDefine(OfxParamSetHandle h, const char *type, const char *name, OfxPropertySetHandle *props) {
  ParamSet *set = object_from<ParamSet>(h);
  if (set == nullptr || set->owner == nullptr || set->owner->kind == EffectKind::Instance)
    return kOfxStatErrBadHandle;
  if (type == nullptr || name == nullptr) return kOfxStatErrValue;
  const ParamKind *kind = param_kind(type);
  if (kind == nullptr) return kOfxStatErrUnsupported;
  if (set->find(name) != nullptr) return kOfxStatErrExists;
  auto param = std::make_unique<Param>();
  param->name = name;
  param->kind = kind;
  param->owner = set;
  define_param_descriptor(param->props, *kind, name);
  if (props != nullptr) *props = param->props.handle();
  set->params.push_back(std::move(param));
  return kOfxStatOK;
}

OfxStatus paramGetHandle(OfxParamSetHandle h, const char *name, OfxParamHandle *out, OfxPropertySetHandle *props) {
  ParamSet *set = object_from<ParamSet>(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (name == nullptr || out == nullptr) return kOfxStatErrValue;
  Param *param = set->find(name);
  if (param == nullptr) return kOfxStatErrUnknown;
  *out = param->handle();
  if (props != nullptr) *props = param->props.handle();
  return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle h, OfxPropertySetHandle *props) {
  ParamSet *set = object_from<ParamSet>(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (props == nullptr) return kOfxStatErrValue;
  *props = set->props.handle();
  return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle *props) {
  Param *param = object_from<Param>(h);
  if (param == nullptr) return kOfxStatErrBadHandle;
  if (props == nullptr) return kOfxStatErrValue;
  *props = param->props.handle();
  return kOfxStatOK;
}

// Writes the value through the pointers of a getter's argument list.
OfxStatus read_value(Param &param, va_list args, double scale = 1.0) {
  std::lock_guard lock(param.value_mutex);
  if (const auto *ints = std::get_if<std::vector<int>>(&param.value); ints && param.kind->kind == ValueKind::Int) {
    for (int v : *ints) {
      int *out = va_arg(args, int *);
      if (out == nullptr) return kOfxStatErrValue;
      *out = v;
    }
    return kOfxStatOK;
  }
  if (const auto *doubles = std::get_if<std::vector<double>>(&param.value)) {
    for (double v : *doubles) {
      double *out = va_arg(args, double *);
      if (out == nullptr) return kOfxStatErrValue;
      *out = v * scale;
    }
    return kOfxStatOK;
  }
  if (const auto *text = std::get_if<std::string>(&param.value)) {
    char **out = va_arg(args, char **);
    if (out == nullptr) return kOfxStatErrValue;
    *out = const_cast<char *>(text->c_str());
    return kOfxStatOK;
  }
  return kOfxStatErrUnsupported;
}

// Reads a value from a setter's argument list, stores it and reports the change.
OfxStatus write_value(Param &param, va_list args) {
  ParamValue value;
  switch (param.kind->kind) {
  case ValueKind::Int: {
    std::vector<int> v;
    for (int i = 0; i < param.kind->dimension; ++i) v.push_back(va_arg(args, int));
    value = v;
    break;
  }
  case ValueKind::Double: {
    std::vector<double> v;
    for (int i = 0; i < param.kind->dimension; ++i) v.push_back(va_arg(args, double));
    value = v;
    break;
  }
  case ValueKind::String: {
    const char *text = va_arg(args, const char *);
    if (text == nullptr) return kOfxStatErrValue;
    value = std::string(text);
    break;
  }
  case ValueKind::None:
    return kOfxStatErrUnsupported;
  }
  if (!fit_value(param, value, true).empty()) return kOfxStatErrValue;
  {
    std::lock_guard lock(param.value_mutex);
    param.value = std::move(value);
  }
  Effect *effect = param.owner != nullptr ? param.owner->owner : nullptr;
  if (effect == nullptr || effect->kind != EffectKind::Instance) return kOfxStatOK;
  return effect->deliver_change(param.name, kOfxChangePluginEdited);
}

OfxStatus paramGetValue(OfxParamHandle h, ...) {
  Param *param = object_from<Param>(h);
  if (param == nullptr) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, h);
  const OfxStatus status = read_value(*param, args);
  va_end(args);
  return status;
}

// Values do not animate here: every time holds the current value.
OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
  Param *param = object_from<Param>(h);
  if (param == nullptr) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  const OfxStatus status = read_value(*param, args);
  va_end(args);
  return status;
}

OfxStatus paramGetDerivative(OfxParamHandle h, OfxTime time, ...) {
  Param *param = object_from<Param>(h);
  if (param == nullptr) return kOfxStatErrBadHandle;
  if (param->kind->kind != ValueKind::Double) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  const OfxStatus status = read_value(*param, args, 0.0);
  va_end(args);
  return status;
}

OfxStatus paramGetIntegral(OfxParamHandle h, OfxTime time1, OfxTime time2, ...) {
  Param *param = object_from<Param>(h);
  if (param == nullptr) return kOfxStatErrBadHandle;
  if (param->kind->kind != ValueKind::Double) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time2);
  const OfxStatus status = read_value(*param, args, time2 - time1);
  va_end(args);
  return status;
}

OfxStatus paramSetValue(OfxParamHandle h, ...) {
  Param *param = object_from<Param>(h);
  if (param == nullptr) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, h);
  const OfxStatus status = write_value(*param, args);
  va_end(args);
  return status;
}

OfxStatus paramSetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
  Param *param = object_from<Param>(h);
  if (param == nullptr) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  const OfxStatus status = write_value(*param, args);
  va_end(args);
  return status;
}

OfxStatus paramGetNumKeys(OfxParamHandle h, unsigned int *count) {
  if (object_from<Param>(h) == nullptr) return kOfxStatErrBadHandle;
  if (count == nullptr) return kOfxStatErrValue;
  *count = 0;
  return kOfxStatOK;
}
OfxStatus paramGetKeyTime(OfxParamHandle h, unsigned int, OfxTime *) {
  return object_from<Param>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatErrBadIndex;
}
OfxStatus paramGetKeyIndex(OfxParamHandle h, OfxTime, int, int *) {
  return object_from<Param>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatFailed;
}
OfxStatus paramDeleteKey(OfxParamHandle h, OfxTime) {
  return object_from<Param>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatErrBadIndex;
}
OfxStatus paramDeleteAllKeys(OfxParamHandle h) {
  return object_from<Param>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}
OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime, const OfxRangeD *) {
  Param *target = object_from<Param>(to);
  Param *source = object_from<Param>(from);
  if (target == nullptr || source == nullptr) return kOfxStatErrBadHandle;
  if (target->kind != source->kind) return kOfxStatErrValue;
  if (target == source) return kOfxStatOK;
  ParamValue value = source->current();
  {
    std::lock_guard lock(target->value_mutex);
    target->value = std::move(value);
  }
  Effect *effect = target->owner != nullptr ? target->owner->owner : nullptr;
  if (effect == nullptr || effect->kind != EffectKind::Instance) return kOfxStatOK;
  return effect->deliver_change(target->name, kOfxChangePluginEdited);
}
OfxStatus paramEditBegin(OfxParamSetHandle h, const char *) {
  return object_from<ParamSet>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}
OfxStatus paramEditEnd(OfxParamSetHandle h) {
  return object_from<ParamSet>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}

const OfxParameterSuiteV1 parameter_suite = {
    paramDefine,      paramGetHandle,      paramSetGetPropertySet, paramGetPropertySet,
    paramGetValue,    paramGetValueAtTime, paramGetDerivative,     paramGetIntegral,
    paramSetValue,    paramSetValueAtTime, paramGetNumKeys,        paramGetKeyTime,
    paramGetKeyIndex, paramDeleteKey,      paramDeleteAllKeys,     paramCopy,
    paramEditBegin,   paramEditEnd,
};

// ---------------------------------------------------------------- image-effect suite

// Images handed out by clipGetImage, keyed by their handle so that a release of an unknown or
// already released handle is refused before anything is dereferenced.
struct LentImage {
  std::uint64_t frame_id = 0;
  Effect *effect = nullptr;
  PropertySet props;
};
std::mutex lent_images_mutex;
std::unordered_map<const void *, std::unique_ptr<LentImage>> lent_images;

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle *props) {
  Effect *effect = object_from<Effect>(h);
  if (effect == nullptr) return kOfxStatErrBadHandle;
  if (props == nullptr) return kOfxStatErrValue;
  *props = effect->props.handle();
  return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle *params) {
  Effect *effect = object_from<Effect>(h);
  if (effect == nullptr) return kOfxStatErrBadHandle;
  if (params == nullptr) return kOfxStatErrValue;
  *params = effect->params.handle();
  return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle h, const char *name, OfxPropertySetHandle *props) {
  Effect *effect = object_from<Effect>(h);
  if (effect == nullptr || effect->kind != EffectKind::ContextDescriptor) return kOfxStatErrBadHandle;
  if (name == nullptr) return kOfxStatErrValue;
  Clip *clip = effect->find_clip(name);
  if (clip == nullptr) {
    auto made = std::make_unique<Clip>();
    made->name = name;
    made->owner = effect;
    define_clip_descriptor(made->props, name);
    clip = made.get();
    effect->clips.push_back(std::move(made));
  }
  if (props != nullptr) *props = clip->props.handle();
  return kOfxStatOK;
}

OfxStatus clipGetHandle(OfxImageEffectHandle h, const char *name, OfxImageClipHandle *out,
                        OfxPropertySetHandle *props) {
  Effect *effect = object_from<Effect>(h);
  if (effect == nullptr) return kOfxStatErrBadHandle;
  if (name == nullptr || out == nullptr) return kOfxStatErrValue;
  Clip *clip = effect->find_clip(name);
  if (clip == nullptr) return kOfxStatErrUnknown;
  *out = clip->handle();
  if (props != nullptr) *props = clip->props.handle();
  return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle *props) {
  Clip *clip = object_from<Clip>(h);
  if (clip == nullptr) return kOfxStatErrBadHandle;
  if (props == nullptr) return kOfxStatErrValue;
  *props = clip->props.handle();
  return kOfxStatOK;
}

const ImageView *frame_view(const RenderFrame &frame, const Clip &clip) {
  if (clip.name == kOfxImageEffectOutputClipName) return frame.output;
  if (clip.name == kOfxImageEffectSimpleSourceClipName) return frame.source;
  return nullptr;
}

OfxStatus clipGetImage(OfxImageClipHandle h, OfxTime, const OfxRectD *, OfxPropertySetHandle *image) {
  Clip *clip = object_from<Clip>(h);
  if (clip == nullptr) return kOfxStatErrBadHandle;
  if (image == nullptr) return kOfxStatErrValue;
  RenderFrame *frame = current_frame();
  // Images exist only within a render of the clip's own instance.
  if (frame == nullptr || frame->effect != clip->owner) return kOfxStatFailed;
  const ImageView *view = frame_view(*frame, *clip);
  if (view == nullptr) return kOfxStatFailed;

  auto lent = std::make_unique<LentImage>();
  lent->frame_id = frame->id;
  lent->effect = frame->effect;
  PropertySet &p = lent->props;
  p.define_string(kOfxPropType, {kOfxTypeImage});
  p.define_string(kOfxImageEffectPropPixelDepth, {view->pixel_depth});
  p.define_string(kOfxImageEffectPropComponents, {view->components});
  p.define_string(kOfxImageEffectPropPreMultiplication, {kOfxImageUnPreMultiplied});
  p.define_double(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  p.define_double(kOfxImagePropPixelAspectRatio, {1.0});
  p.define_pointer(kOfxImagePropData, view->data);
  p.define_int(kOfxImagePropBounds, {0, 0, view->width, view->height});
  p.define_int(kOfxImagePropRegionOfDefinition, {0, 0, view->width, view->height});
  p.define_int(kOfxImagePropRowBytes, {static_cast<int>(view->row_bytes)});
  p.define_string(kOfxImagePropField, {kOfxImageFieldNone});
  p.define_string(kOfxImagePropUniqueIdentifier,
                  {clip->name + ":" + std::to_string(frame->id)});
  *image = p.handle();
  frame->effect->unreleased_images.fetch_add(1);
  std::lock_guard lock(lent_images_mutex);
  lent_images.emplace(&p, std::move(lent));
  return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle h) {
  std::unique_ptr<LentImage> released;
  {
    std::lock_guard lock(lent_images_mutex);
    auto it = lent_images.find(h);
    if (it == lent_images.end()) return kOfxStatErrBadHandle;
    released = std::move(it->second);
    lent_images.erase(it);
  }
  released->effect->unreleased_images.fetch_sub(1);
  return kOfxStatOK;
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle h, OfxTime, OfxRectD *bounds) {
  Clip *clip = object_from<Clip>(h);
  if (clip == nullptr) return kOfxStatErrBadHandle;
  if (bounds == nullptr) return kOfxStatErrValue;
  RenderFrame *frame = current_frame();
  if (frame != nullptr && frame->effect == clip->owner) {
    if (const ImageView *view = frame_view(*frame, *clip)) {
      *bounds = OfxRectD{0, 0, double(view->width), double(view->height)};
      return kOfxStatOK;
    }
  }
  // Outside a render the clips span the project.
  const Effect *effect = clip->owner;
  if (effect == nullptr || !effect->props.has(kOfxImageEffectPropProjectExtent)) return kOfxStatFailed;
  *bounds = OfxRectD{0, 0, effect->props.get_double(kOfxImageEffectPropProjectExtent, 0),
                     effect->props.get_double(kOfxImageEffectPropProjectExtent, 1)};
  return kOfxStatOK;
}

int abortRender(OfxImageEffectHandle) { return 0; }

struct ImageMemory : Tagged<0x494d454d> {
  void *data = nullptr;
  int locks = 0;
  std::mutex mutex;
};

OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t bytes, OfxImageMemoryHandle *out) {
  if (out == nullptr) return kOfxStatErrValue;
  auto memory = std::make_unique<ImageMemory>();
  memory->data = std::malloc(bytes != 0 ? bytes : 1);
  if (memory->data == nullptr) return kOfxStatErrMemory;
  *out = reinterpret_cast<OfxImageMemoryHandle>(memory.release());
  return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle h) {
  ImageMemory *memory = object_from<ImageMemory>(h);
  if (memory == nullptr) return kOfxStatErrBadHandle;
  std::free(memory->data);
  delete memory;
  return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle h, void **out) {
  ImageMemory *memory = object_from<ImageMemory>(h);
  if (memory == nullptr) return kOfxStatErrBadHandle;
  if (out == nullptr) return kOfxStatErrValue;
  std::lock_guard lock(memory->mutex);
  ++memory->locks;
  *out = memory->data;
  return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle h) {
  ImageMemory *memory = object_from<ImageMemory>(h);
  if (memory == nullptr) return kOfxStatErrBadHandle;
  std::lock_guard lock(memory->mutex);
  if (memory->locks > 0) --memory->locks;
  return kOfxStatOK;
}

const OfxImageEffectSuiteV1 image_effect_suite = {
    getPropertySet,   getParamSet,      clipDefine,     clipGetHandle,   clipGetPropertySet,
    clipGetImage,     clipReleaseImage, clipGetRegionOfDefinition,       abortRender,
    imageMemoryAlloc, imageMemoryFree,  imageMemoryLock, imageMemoryUnlock,
};

// ---------------------------------------------------------------- memory suite

OfxStatus memoryAlloc(void *, size_t bytes, void **out) {
  if (out == nullptr) return kOfxStatErrValue;
  *out = std::malloc(bytes != 0 ? bytes : 1);
  return *out != nullptr ? kOfxStatOK : kOfxStatErrMemory;
}

OfxStatus memoryFree(void *data) {
  std::free(data);
  return kOfxStatOK;
}

const OfxMemorySuiteV1 memory_suite = {memoryAlloc, memoryFree};

// ---------------------------------------------------------------- multi-thread suite

// No call asks for more threads than this; plug-ins split their work by the count they get.
constexpr unsigned kMaxThreads = 64;
thread_local unsigned thread_index = 0;
thread_local bool spawned_thread = false;

OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int count, void *arg) {
  if (func == nullptr) return kOfxStatErrValue;
  if (count == 0) return kOfxStatOK;
  count = std::min(count, kMaxThreads);
  if (spawned_thread || count == 1) {
    // Nested calls run on the calling thread.
    for (unsigned i = 0; i < count; ++i) func(i, count, arg);
    return kOfxStatOK;
  }
  RenderFrame *frame = current_frame();
  std::vector<std::thread> threads;
  try {
    for (unsigned i = 0; i < count; ++i) {
      threads.emplace_back([=] {
        thread_index = i;
        spawned_thread = true;
        set_current_frame(frame); // images of the caller's render stay reachable
        func(i, count, arg);
      });
    }
  } catch (const std::system_error &) {
    for (auto &thread : threads) thread.join();
    return kOfxStatFailed;
  }
  for (auto &thread : threads) thread.join();
  return kOfxStatOK;
}

OfxStatus multiThreadNumCPUs(unsigned int *count) {
  if (count == nullptr) return kOfxStatErrValue;
  *count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int *index) {
  if (index == nullptr) return kOfxStatErrValue;
  *index = thread_index;
  return kOfxStatOK;
}

int multiThreadIsSpawnedThread() { return spawned_thread ? 1 : 0; }

struct HostMutex : Tagged<0x4d555458> {
  std::recursive_mutex mutex;
};

OfxStatus mutexCreate(OfxMutexHandle *out, int lock_count) {
  if (out == nullptr || lock_count < 0) return kOfxStatErrValue;
  auto *mutex = new (std::nothrow) HostMutex;
  if (mutex == nullptr) return kOfxStatErrMemory;
  for (int i = 0; i < lock_count; ++i) mutex->mutex.lock();
  *out = reinterpret_cast<OfxMutexHandle>(mutex);
  return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle h) {
  HostMutex *mutex = object_from<HostMutex>(h);
  if (mutex == nullptr) return kOfxStatErrBadHandle;
  delete mutex;
  return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle h) {
  HostMutex *mutex = object_from<HostMutex>(h);
  if (mutex == nullptr) return kOfxStatErrBadHandle;
  mutex->mutex.lock();
  return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle h) {
  HostMutex *mutex = object_from<HostMutex>(h);
  if (mutex == nullptr) return kOfxStatErrBadHandle;
  mutex->mutex.unlock();
  return kOfxStatOK;
}

OfxStatus mutexTryLock(const OfxMutexHandle h) {
  HostMutex *mutex = object_from<HostMutex>(h);
  if (mutex == nullptr) return kOfxStatErrBadHandle;
  return mutex->mutex.try_lock() ? kOfxStatOK : kOfxStatFailed;
}

const OfxMultiThreadSuiteV1 multi_thread_suite = {
    multiThread, multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread, mutexCreate,
    mutexDestroy, mutexLock, mutexUnLock, mutexTryLock,
};

// ---------------------------------------------------------------- message suite

OfxStatus post(void *handle, const char *type, const char *id, const char *format, va_list args,
               bool persistent) {
  if (type == nullptr || format == nullptr) return kOfxStatErrValue;
  std::string text = format_message(format, args);
  record_message(HostMessage{handle, type, id != nullptr ? id : "", std::move(text), persistent});
  // A headless host has nobody to ask: questions are answered "no".
  return std::string(type) == kOfxMessageQuestion ? kOfxStatReplyNo : kOfxStatOK;
}

OfxStatus message(void *handle, const char *type, const char *id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const OfxStatus status = post(handle, type, id, format, args, false);
  va_end(args);
  return status;
}

OfxStatus setPersistentMessage(void *handle, const char *type, const char *id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const OfxStatus status = post(handle, type, id, format, args, true);
  va_end(args);
  return status;
}

OfxStatus clearPersistentMessage(void *handle) {
  clear_persistent_messages(handle);
  return kOfxStatOK;
}

const OfxMessageSuiteV1 message_suite_v1 = {message};
const OfxMessageSuiteV2 message_suite_v2 = {message, setPersistentMessage, clearPersistentMessage};

// ---------------------------------------------------------------- interact suite

OfxStatus interactSwapBuffers(OfxInteractHandle h) {
  return object_from<Interact>(h) == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}

OfxStatus interactRedraw(OfxInteractHandle h) {
  Interact *interact = object_from<Interact>(h);
  if (interact == nullptr) return kOfxStatErrBadHandle;
  interact->redraws.fetch_add(1);
  return kOfxStatOK;
}

OfxStatus interactGetPropertySet(OfxInteractHandle h, OfxPropertySetHandle *props) {
  Interact *interact = object_from<Interact>(h);
  if (interact == nullptr) return kOfxStatErrBadHandle;
  if (props == nullptr) return kOfxStatErrValue;
  *props = interact->props.handle();
  return kOfxStatOK;
}

const OfxInteractSuiteV1 interact_suite = {interactSwapBuffers, interactRedraw, interactGetPropertySet};

thread_local RenderFrame *this_thread_frame = nullptr;

} // namespace

RenderFrame *current_frame() { return this_thread_frame; }
void set_current_frame(RenderFrame *frame) { this_thread_frame = frame; }

int release_frame_images(std::uint64_t frame_id) {
  std::vector<std::unique_ptr<LentImage>> left;
  {
    std::lock_guard lock(lent_images_mutex);
    for (auto it = lent_images.begin(); it != lent_images.end();) {
      if (it->second->frame_id == frame_id) {
        left.push_back(std::move(it->second));
        it = lent_images.erase(it);
      } else {
        ++it;
      }
    }
  }
  return static_cast<int>(left.size());
}

const void *fetch_suite(OfxPropertySetHandle host, const char *name, int version) {
  if (PropertySet::from(host) == nullptr || name == nullptr) return nullptr;
  const std::string suite = name;
  if (suite == kOfxPropertySuite && version == 1) return &property_suite;
  if (suite == kOfxParameterSuite && version == 1) return &parameter_suite;
  if (suite == kOfxImageEffectSuite && version == 1) return &image_effect_suite;
  if (suite == kOfxMemorySuite && version == 1) return &memory_suite;
  if (suite == kOfxMultiThreadSuite && version == 1) return &multi_thread_suite;
  if (suite == kOfxMessageSuite && version == 1) return &message_suite_v1;
  if (suite == kOfxMessageSuite && version == 2) return &message_suite_v2;
  if (suite == kOfxInteractSuite && version == 1) return &interact_suite;
  return nullptr;
}

} // namespace ofxhost
