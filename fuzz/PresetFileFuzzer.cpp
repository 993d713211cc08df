// Arbitrary bytes loaded as a user preset file.
#include "FuzzSupport.h"
#include "sound/UserPresetStore.h"

// Each input starts from the default sound. A load not reported as loaded must leave every
// parameter as that reset set it, or the run aborts.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzSubject subject;
    static const juce::TemporaryFile file (".ovpreset.xml");
    subject.resetSound();
    const auto before = subject.sound();

    file.getFile().replaceWithData (data, size);
    if (UserPresetStore::load (file.getFile(), subject.processor.parameters) != UserPresetStore::LoadResult::loaded)
        subject.requireUnchangedSince (before);

    return 0;
}
