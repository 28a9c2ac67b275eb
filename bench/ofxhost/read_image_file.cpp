// Reads one image file as the host reads its input (read_image: the checks, the decode in its
// bounded process of its own), saying its size or why it was refused; run by hand under
// /usr/bin/time -v to see what a file costs (the decoding process counts among its children):
//   build/release/bench/ofxhost/read_image_file FILE
#include <ofxhost/decoding_service.h>
#include <ofxhost/image.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    ofxhost::start_image_decoding_service();
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_image_file FILE\n");
        return 2;
    }
    try {
        const ofxhost::Image image = ofxhost::read_image(argv[1]);
        std::printf("read %dx%d\n", image.width, image.height);
        return 0;
    } catch (const std::exception& refused) {
        std::printf("%s\n", refused.what());
        return 1;
    }
}
