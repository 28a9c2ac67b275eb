// Writes the image fuzz targets' seeds into the folder given: every legal sample file, every legal
// form (JPEG inside TIFF too) and the crafted ones, these scaled down so that they cross the fuzz targets' limits (image_limits.h)
// as they cross the readers' own, within the width the targets read.
//
//   seeds_<target> FOLDER

#include <test_support/image_samples.h>

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        for (const image_samples::Sample& sample : image_samples::legal_samples())
            sample.write(folder / sample.name);
        for (const image_samples::Form& form : image_samples::legal_forms())
            form.sample.write(folder / form.sample.name);
        for (const image_samples::Form& form : image_samples::jpeg_tiff_forms())
            form.sample.write(folder / form.sample.name);
        // A width of 4096 and 5078 channels (the fuzz targets' limits: 4096 per side, 4096
        // allocations for a header), chunk tables of up to 64 KiB (a seed is read whole); the
        // repeated DWAA chunks 128 wide in 16 channels, JPEG scans 2500 and 7500 of 512x512.
        for (const image_samples::Crafted& crafted :
             image_samples::crafted_samples({1.0 / 8, 1.0 / 256, 1 << 16}))
            crafted.sample.write(folder / crafted.sample.name);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
