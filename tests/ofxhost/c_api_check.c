/* The C API headers compile as plain C99, as plug-ins and hosts written in C include them. */
#include "ofxCore.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxPixels.h"
#include "ofxProperty.h"

/* Each suite is a table of function pointers the compiler accepts as C. */
static const OfxPropertySuiteV1* property_suite;
static const OfxImageEffectSuiteV1* image_effect_suite;
static const OfxParameterSuiteV1* parameter_suite;

int ofx_c_api_check(const OfxHost* host)
{
    property_suite = (const OfxPropertySuiteV1*)host->fetchSuite(host->host, kOfxPropertySuite, 1);
    image_effect_suite = (const OfxImageEffectSuiteV1*)host->fetchSuite(host->host, kOfxImageEffectSuite, 1);
    parameter_suite = (const OfxParameterSuiteV1*)host->fetchSuite(host->host, kOfxParameterSuite, 1);
    return property_suite != 0 && image_effect_suite != 0 && parameter_suite != 0 ? kOfxStatOK
                                                                                  : kOfxStatFailed;
}
