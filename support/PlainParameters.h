#pragma once

#include "PluginProcessor.h"

// A parameter's plain value, written and read as the editor's own logic does;
// shared by the tests and the benchmarks.
namespace testing_support
{
    inline void setPlain (OrlaventAudioProcessor& processor, const char* id, float plain)
    {
        writeParameterFromEditor (processor.parameters, id, plain);
    }

    inline float plainOf (const OrlaventAudioProcessor& processor, const char* id)
    {
        return readParameter (processor.parameters, id);
    }
}
