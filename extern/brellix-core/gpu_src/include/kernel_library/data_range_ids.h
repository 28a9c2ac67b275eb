#pragma once
// The data range ids convert_data_range takes, written once in the C that OpenCL C, CUDA and C++
// share; the host's colorscience::data_range::type is checked against them where the pass chain
// passes its values (render/pass_chain.h).
#define BRELLIX_DATA_RANGE_LIMITED 0
#define BRELLIX_DATA_RANGE_FULL 1
