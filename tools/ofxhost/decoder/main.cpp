// brellix-image-decoder: the process the image reader decodes a file in, under the limits it is
// given (decoding_process.cpp); started by the reader, not by hand.
#include "decoding_process.h"

int main(int argc, char** argv)
{
    return ofxhost::serve_image_decoding(argc, argv);
}
