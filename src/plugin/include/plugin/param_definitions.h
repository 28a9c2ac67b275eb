#pragma once

// The effect's clips, page, groups and parameters as the host shows them, defined from the
// parameter table.

#include <plugin/param_table.h>

#include <ofxsImageEffect.h>

namespace BrellixCore {

// Defines the clips "Source" and "Output", the page "Controls" and every row of the table in
// order; each parameter goes onto the page and into its group right after it is defined.
void define_clips_and_parameters(OFX::ImageEffectDescriptor& desc);

// A double slider's increment: 0.1 over the width of its range (single precision, the quotient in
// double, rounded to single), or over the row's own increment width where it has one.
float slider_increment(const ParamRow& row);

}  // namespace BrellixCore
