// Film grain: a tileable 8-bit grain map repeated over the frame from a jittered origin, shaped
// by the stock's grain response curve. The grain splits into a luma part, weighted by the
// darkest channel's response, and a per-channel part weighted by each channel's response above
// that.

__kernel void apply_grain(__global float4* buffer, uint i_width, uint i_height, int pitch,
                          DEVICE_BOOL is_half, float grain_amount, float sat_amount, uint g_width,
                          uint g_height, uint g_col_offset, uint g_row_offset, GRAIN_MAP_IN grain_map,
                          IMAGE1D_IN grain_curve)
{
    const uint2 xy = kernel_xy();
    if (xy.x >= i_width || xy.y >= i_height) return;
    // A map without texels has nothing to repeat; never take a modulo by zero.
    if (g_width == 0u || g_height == 0u) return;
    const uint position = pixel_position(xy, (uint)pitch);
    const float4 p = read_float4(buffer, position, is_half);

    const uint gx = (xy.x + g_col_offset) % g_width;
    const uint gy = (xy.y + g_row_offset) % g_height;
    float4 grain =
        convert_float4_uint4(read_texel_2d_uint(grain_map, sampler_grain_map, (int)gx, (int)gy)) / 255.0f;
    grain.w = 0.0f;

    // The response curve is read at the channel value itself, not through the lattice mapping.
    float4 response = make_float4(sample_1d_x(grain_curve, sampler_grain_curve, p.x),
                                  sample_1d_x(grain_curve, sampler_grain_curve, p.y),
                                  sample_1d_x(grain_curve, sampler_grain_curve, p.z), 0.0f);
    const float luma_response = fmin(fmin(response.x, response.y), response.z) * 0.6f;
    response.x -= luma_response;
    response.y -= luma_response;
    response.z -= luma_response;

    grain = saturate(grain, sat_amount);
    grain = (grain - 0.5f) * grain_amount;
    const float grain_luma = 0.29900f * grain.x + 0.58700f * grain.y + 0.11400f * grain.z;

    float4 yuv = rgb_to_yuv(p);
    yuv.x = grain_luma * luma_response + yuv.x;
    const float4 rgb = yuv_to_rgb(yuv);
    const float4 out = make_float4(rgb.x + response.x * grain.x, rgb.y + response.y * grain.y,
                                   rgb.z + response.z * grain.z, p.w);
    write_float4(out, buffer, position, is_half);
}
