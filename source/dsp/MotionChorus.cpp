#include "MotionChorus.h"


MotionChorus::Settings MotionChorus::settingsFor (const BlockValues& v) noexcept
{
    const auto base = 0.32f * v.effortMid * v.motion;
    auto amount = v.character == Characters::wide ? 2.15f * base + 0.22f * v.drive : base;

    if (v.character == Characters::alive)
        amount = 2.0f * amount + 0.18f * v.drive;

    if (v.character == Characters::deep || v.character == Characters::dusty)
        amount = 0.6f * amount;

    return { 0.035f + v.motion * (v.character == Characters::alive ? 0.85f : 0.42f),
             0.08f + v.motion * (v.character == Characters::wide ? 0.9f : 0.62f),
             v.character == Characters::strange ? 0.18f * v.effortHigh : 0.05f + 0.05f * v.effortMid,
             clampRange (amount, 0.0f, 0.6f) };
}

void MotionChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    phaseIncrementPerHz = juce::MathConstants<float>::twoPi / (float) sampleRate;

    // Room for the deepest sweep around the longest centre the design allows.
    const auto longestDelay = (int) std::ceil ((maximumModulationMs * 1.0f * depthScale + 100.0f) * sampleRate / 1000.0);
    lineSize = std::max (4, longestDelay + 2);
    line.setSize (maxChannels, lineSize);

    delaysInSamples.assign ((size_t) spec.maximumBlockSize, 0.0f);

    // Everything starts at the last settings, then the feedback glides to its resting value.
    setTargets (current);
    reset();
    current.feedback = restingFeedback;
    setTargets (current);
}

void MotionChorus::reset() noexcept
{
    line.clear();
    position.fill (0);
    lastOutput.fill (0.0f);
    phase = 0.0f;

    frequency.reset (sampleRate, 0.05);
    lfoDepth.reset (sampleRate, 0.05);
    dryGain.reset (sampleRate, 0.05);
    wetGain.reset (sampleRate, 0.05);
    for (auto& gain : feedbackGain)
        gain.reset (sampleRate, 0.05);
}

void MotionChorus::setTargets (const Settings& s) noexcept
{
    current = s;
    const auto mix = juce::jlimit (0.0f, 1.0f, s.mix);

    frequency.setTargetValue (s.rate);
    lfoDepth.setTargetValue (s.depth * depthScale);
    dryGain.setTargetValue (1.0f - mix);
    wetGain.setTargetValue (mix);
    for (auto& gain : feedbackGain)
        gain.setTargetValue (s.feedback);
}

void MotionChorus::computeDelays (int numSamples) noexcept
{
    const auto pi = juce::MathConstants<float>::pi;
    const auto twoPi = juce::MathConstants<float>::twoPi;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto read = phase;
        auto next = read + phaseIncrementPerHz * frequency.getNextValue();
        while (next >= twoPi)
            next -= twoPi;
        phase = next;

        const auto lfo = std::sin (read - pi) * lfoDepth.getNextValue();

        const auto delayMs = std::max (1.0f, maximumModulationMs * lfo + centreDelayMs);
        delaysInSamples[(size_t) i] = (float) (delayMs * sampleRate / 1000.0);
    }
}

inline float MotionChorus::delayed (int channel, float input, int whole, float fraction) noexcept
{
    auto* samples = line.getWritePointer (channel);
    auto& newest = position[(size_t) channel];
    samples[newest] = input;

    auto first = newest + whole;
    auto second = first + 1;
    if (second >= lineSize)
    {
        first -= first >= lineSize ? lineSize : 0;
        second -= lineSize;
    }

    const auto a = samples[first];
    const auto b = samples[second];
    newest = newest == 0 ? lineSize - 1 : newest - 1;
    return a + fraction * (b - a);
}

void MotionChorus::process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    setTargets (s);

    const auto numChannels = std::min (buffer.getNumChannels(), maxChannels);
    const auto numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    computeDelays (numSamples);
    float* channels[maxChannels] { buffer.getWritePointer (0), buffer.getWritePointer (numChannels - 1) };

    for (int i = 0; i < numSamples; ++i)
    {
        // One delay for both channels, and one glide of the wet and dry gains.
        const auto delay = juce::jlimit (0.0f, (float) (lineSize - 2), delaysInSamples[(size_t) i]);
        const auto whole = (int) delay;   // the floor, as the delay is never negative
        const auto fraction = delay - (float) whole;
        const auto wet = wetGain.getNextValue();
        const auto dry = dryGain.getNextValue();

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto input = channels[channel][i];
            auto& last = lastOutput[(size_t) channel];
            const auto output = delayed (channel, input - last, whole, fraction);
            last = output * feedbackGain[(size_t) channel].getNextValue();
            channels[channel][i] = output * wet + input * dry;
        }
    }
}
