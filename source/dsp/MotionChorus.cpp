#include "MotionChorus.h"

#include "ChannelBlock.h"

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
    chorus.prepare (spec);
    chorus.setCentreDelay (7.5f);
    chorus.setFeedback (0.06f);
}

void MotionChorus::process (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    chorus.setRate (s.rate);
    chorus.setDepth (s.depth);
    chorus.setFeedback (s.feedback);
    chorus.setMix (s.mix);

    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    auto block = processedChannels (buffer);
    chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
}
