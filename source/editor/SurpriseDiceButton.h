#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PanelControls.h"

#include <functional>

// The randomise control: a glowing isometric die on a dark plate. A click
// calls onRoll and makes the die flare up in amber; the flare fades over
// about one and a half seconds.
class SurpriseDiceButton : public juce::Button, private juce::Timer
{
public:
    SurpriseDiceButton();
    ~SurpriseDiceButton() override = default;

    // G: the flare, warmed under the mouse, nearly full while pressed.
    static float glowLevel (float rollLevel, bool highlighted, bool down) noexcept;

    float getRollLevel() const noexcept { return rollLevel; }

    // The caption and the tagline under the die, in the plate's design units.
    static std::array<PanelText, 2> paintedTexts();

    std::function<void()> onRoll;

    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // One flare step.
    void timerCallback() override;

private:
    float rollLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SurpriseDiceButton)
};
