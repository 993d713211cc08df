// Arbitrary bytes handed to setStateInformation, as a host or a damaged
// settings file might.
#include "FuzzSupport.h"
#include "files/StateText.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzSubject subject;
    subject.resetSound();
    const auto before = subject.sound();

    subject.processor.setStateInformation (data, (int) std::min<size_t> (size, INT32_MAX));

    // The blob is accepted only when it carries a tree rooted at PARAMETERS.
    const auto xml = xmlFromStateBlob (data, (int) std::min<size_t> (size, INT32_MAX));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS"))
        subject.requireUnchangedSince (before);

    // Whatever was restored, the chain must stay finite.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    subject.processor.prepareToPlay (48000.0, 64);
    subject.processor.processBlock (buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                std::abort();
    return 0;
}
