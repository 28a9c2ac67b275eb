/*
 * Declares the source and output clips, then walks the parameter table in row order and defines
 * one descriptor per row. Group rows become group descriptors kept by name in a local map. Every
 * other row goes through define_value for its typed value part, then gets its label, hint, secret,
 * evaluate-on-change and enabled state, is added to the single "Controls" page and is put under
 * its parent group. A row's parent must be an earlier group row in the table. A Setting of
 * host_default leaves that property to the host.
 */
#include <plugin/param_definitions.h>

#include <colorscience/catalogue.h>

#include <map>
#include <string>

namespace BrellixCore {

namespace {

// Appends the named table's rows in table order, so an option's index is its row index;
// film_size_changed and film_stock_changed rely on this when they check a choice value against
// FilmSizeTable.size() or FilmStockTable.size().
void append_options(OFX::ChoiceParamDescriptor& choice, ChoiceOptions options)
{
    const auto append_names = [&](const auto& table) {
        for (const auto& row : table) choice.appendOption(row.name, "");
    };
    switch (options) {
        case ChoiceOptions::none:
            break;
        case ChoiceOptions::film_stocks:
            append_names(FilmStockTable);
            break;
        case ChoiceOptions::film_sizes:
            append_names(FilmSizeTable);
            break;
        case ChoiceOptions::lut_sizes:
            append_names(LutSizeTable);
            break;
        case ChoiceOptions::halation_quality:
            // Halation quality has no table of rows; its options come from a list of string_views,
            // each copied into a std::string for appendOption.
            for (std::string_view option : halation_quality_options)
                choice.appendOption(std::string(option), "");
            break;
    }
}

// Calls `set` with true for Setting::on and with false for any other setting except host_default;
// host_default makes no call, so the host's own default stands.
void apply(Setting setting, auto&& set)
{
    if (setting != Setting::host_default) set(setting == Setting::on);
}

// Defines the value part of a parameter row; returns the new descriptor.
OFX::ParamDescriptor* define_value(OFX::ImageEffectDescriptor& desc, const ParamRow& row)
{
    const std::string name(row.name);
    switch (row.kind) {
        case ParamKind::boolean: {
            auto* param = desc.defineBooleanParam(name);
            // Any nonzero default counts as true, so both 1.0 and 0.5 give a default of on.
            param->setDefault(row.default_value != 0.0);
            apply(row.animates, [&](bool on) { param->setAnimates(on); });
            return param;
        }
        case ParamKind::integer: {
            auto* param = desc.defineIntParam(name);
            // The row's double values are truncated toward zero, so a default of 2.7 becomes 2;
            // the range and the display range are the same.
            param->setDefault(static_cast<int>(row.default_value));
            param->setRange(static_cast<int>(row.min), static_cast<int>(row.max));
            param->setDisplayRange(static_cast<int>(row.min), static_cast<int>(row.max));
            apply(row.animates, [&](bool on) { param->setAnimates(on); });
            return param;
        }
        case ParamKind::real: {
            auto* param = desc.defineDoubleParam(name);
            param->setDefault(row.default_value);
            param->setRange(row.min, row.max);
            param->setDisplayRange(row.min, row.max);
            // Real parameters always animate, whatever row.animates says, and take their slider
            // step from slider_increment.
            param->setAnimates(true);
            param->setDoubleType(OFX::eDoubleTypeScale);
            param->setIncrement(slider_increment(row));
            return param;
        }
        case ParamKind::choice: {
            auto* param = desc.defineChoiceParam(name);
            append_options(*param, row.options);
            // The default is set after the options are appended and is an option index, for
            // example 0 for the table's first row.
            param->setDefault(static_cast<int>(row.default_value));
            apply(row.animates, [&](bool on) { param->setAnimates(on); });
            return param;
        }
        case ParamKind::string: {
            auto* param = desc.defineStringParam(name);
            param->setDefault(std::string(row.default_text));
            apply(row.animates, [&](bool on) { param->setAnimates(on); });
            return param;
        }
        // A push button takes only its name: it has no default, range or animation setting.
        case ParamKind::push_button:
            return desc.definePushButtonParam(name);
        case ParamKind::group:
        case ParamKind::reserved:
            break;
    }
    // Group and reserved rows reach this line; the caller skips a nullptr, so they get no label
    // and no place on the page.
    return nullptr;
}

}  // namespace

void define_clips_and_parameters(OFX::ImageEffectDescriptor& desc)
{
    // Both clips take only RGBA and whole images with no tiles; the source is read only at the
    // frame being rendered.
    OFX::ClipDescriptor* source = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
    source->addSupportedComponent(OFX::ePixelComponentRGBA);
    source->setSupportsTiles(false);
    source->setTemporalClipAccess(false);
    source->setIsMask(false);
    OFX::ClipDescriptor* output = desc.defineClip(kOfxImageEffectOutputClipName);
    output->addSupportedComponent(OFX::ePixelComponentRGBA);
    output->setSupportsTiles(false);

    OFX::PageParamDescriptor* page = desc.definePageParam("Controls");
    // Keyed by the group row's name, and filled as group rows are met in the table.
    std::map<std::string_view, OFX::GroupParamDescriptor*> groups;
    for (const ParamRow& row : param_rows::rows) {
        // An empty label falls back to the parameter's name.
        const std::string label(row.label.empty() ? row.name : row.label);
        if (row.kind == ParamKind::group) {
            // Groups are not on the page; the host places them by their parameters.
            OFX::GroupParamDescriptor* group = desc.defineGroupParam(std::string(row.name));
            group->setLabel(label);
            // at() throws std::out_of_range when the parent group has not been defined yet, so the
            // table must list a group before its children.
            if (!row.parent.empty()) group->setParent(*groups.at(row.parent));
            apply(row.open, [&](bool open) { group->setOpen(open); });
            groups[row.name] = group;
            continue;
        }
        OFX::ParamDescriptor* param = define_value(desc, row);
        if (param == nullptr) continue;  // reserved names
        param->setLabel(label);
        if (!row.hint.empty()) param->setHint(std::string(row.hint));
        apply(row.secret, [&](bool secret) { param->setIsSecret(secret); });
        apply(row.evaluate_on_change, [&](bool evaluate) { param->setEvaluateOnChange(evaluate); });
        // This only ever disables; a row that is not disabled makes no call and keeps the host's
        // enabled state.
        if (row.disabled) param->setEnabled(false);
        page->addChild(*param);
        if (!row.parent.empty()) param->setParent(*groups.at(row.parent));
    }
}

}  // namespace BrellixCore
