#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// One snapshot of the sound: the fifteen parameter values.
struct FlipState
{
    float effort = 0.37f, motion = 0.42f, space = 0.28f, glue = 0.56f, width = 1.18f, output = 0.0f, mix = 1.0f;
    float reverseAmount = 0.26f, glitchAmount = 0.18f, microAmount = 0.24f;
    int character = 0, focus = 1;
    bool reverseGrain = false, glitch = false, microLoop = false;
};

// FLIP: morphs the sound to its musical opposite over eight editor ticks, and
// back on the next press. Continuous values glide along a smoothstep; choices
// and switches jump once, halfway. Any hands-on edit disengages it.
class FlipMorph
{
public:
    static constexpr int characterOpposite[6] { 4, 2, 1, 5, 0, 3 };
    static constexpr int focusOpposite[4] { 2, 3, 0, 1 };

    explicit FlipMorph (juce::AudioProcessorValueTreeState&);

    FlipState captureFlipState() const;
    static FlipState makeOppositeState (const FlipState&);
    void applyFlipContinuous (const FlipState& from, const FlipState& to, float t);
    void applyFlipDiscrete (const FlipState&);

    void press();
    // One animation step, at the start of every editor tick.
    void step();
    void disengageFlip();

    bool isEngaged() const noexcept { return flipEngaged; }
    bool isAnimating() const noexcept { return flipAnimating; }
    bool isShowingOpposite() const noexcept { return flipShowingOpposite; }
    // Whether the FLIP button is lit: the opposite is, or is becoming, the sound.
    bool isButtonLit() const noexcept { return buttonLit; }
    const FlipState& base() const noexcept { return flipBase; }

    // Called after the discrete values were written (the editor refreshes its choice buttons).
    std::function<void()> onChoicesWritten;
    // Called whenever the button's lit state changes.
    std::function<void (bool lit)> onButtonLit;

private:
    void setButtonLit (bool lit);

    juce::AudioProcessorValueTreeState& parameters;
    FlipState flipBase, flipOpposite, flipFrom, flipTo;
    bool flipEngaged = false, flipShowingOpposite = false, flipAnimating = false, flipDiscreteApplied = false;
    bool buttonLit = false;
    int flipTick = 0;
    const int flipTotalTicks = 8;
};
