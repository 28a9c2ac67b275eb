#pragma once

// The effect's clips, page, groups and parameters as the host shows them, defined from the
// parameter table.

#include <params/param_table.h>

#include <ofxsImageEffect.h>

namespace BrellixCore {

// Defines the clips "Source" and "Output", the page "Controls" and every row of the table in
// order; each parameter goes onto the page and into its group right after it is defined.
void define_clips_and_parameters(OFX::ImageEffectDescriptor& desc);

}  // namespace BrellixCore
