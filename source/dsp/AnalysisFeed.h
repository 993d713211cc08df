#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// Where the audio thread publishes what the editor shows. Every entry is an
// independent atomic: a reader may see half of one block and half of the next.
struct PublishedAnalysis
{
    static constexpr int numBands = 32;
    static constexpr int numScopePoints = 96;

    std::array<std::atomic<float>, 2>& inputLevelDb;
    std::array<std::atomic<float>, 2>& outputLevelDb;
    std::atomic<float>& stageReadout;
    std::array<std::atomic<float>, numBands>& spectrumBins;
    std::array<std::atomic<float>, numScopePoints>& scopeLeft;
    std::array<std::atomic<float>, numScopePoints>& scopeRight;
};

// Computes levels, the stage readout, the scope trace and the 32-band spectrum.
class AnalysisFeed
{
public:
    static constexpr float floorDb = -60.0f;
    static constexpr int frameSize = 128;

    static float levelDb (const juce::AudioBuffer<float>&, int channel) noexcept;
    static int stageFor (float effort) noexcept;
    // The DFT bin each band analyses: 1 for band 0 up to 63 for band 31.
    static int binForBand (int band) noexcept;

    explicit AnalysisFeed (PublishedAnalysis targets) noexcept;

    void prepare (const juce::dsp::ProcessSpec&) noexcept { reset(); }
    void reset() noexcept;
    void publishInputLevels (const juce::AudioBuffer<float>&) noexcept;
    void publishStage (float effort) noexcept;
    void publishOutput (const juce::AudioBuffer<float>&) noexcept;

private:
    void publishScope (const juce::AudioBuffer<float>&) noexcept;
    void publishSpectrum (const juce::AudioBuffer<float>&) noexcept;

    PublishedAnalysis published;
    int analysisBlockCounter = 0;
    std::array<float, frameSize> window {};
    std::array<std::array<float, frameSize>, PublishedAnalysis::numBands> cosineRows {}, sineRows {};
};
