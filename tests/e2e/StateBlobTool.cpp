// Writes and reads the standalone application's saved sound ("filterState",
// the state blob in JUCE's Base64 form) for the end-to-end test.
//   orlavent_state_blob encode [id=value]...   prints the Base64 blob
//   orlavent_state_blob decode BASE64          prints id=value, one a line
#include "PluginProcessor.h"

#include <iostream>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode = argc > 1 ? argv[1] : "";
    OrlaventAudioProcessor processor;

    if (mode == "encode")
    {
        for (int i = 2; i < argc; ++i)
        {
            const juce::String assignment (argv[i]);
            writeParameterFromEditor (processor.parameters, assignment.upToFirstOccurrenceOf ("=", false, false),
                                      assignment.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        std::cout << blob.toBase64Encoding() << "\n";
        return 0;
    }

    if (mode == "decode" && argc > 2)
    {
        juce::MemoryBlock blob;
        if (! blob.fromBase64Encoding (argv[2]))
            return 1;
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        for (const auto& spec : parameterTable)
            std::cout << spec.id << "=" << readParameter (processor.parameters, spec.id) << "\n";
        return 0;
    }

    std::cerr << "usage: orlavent_state_blob encode [id=value]... | decode BASE64\n";
    return 2;
}
