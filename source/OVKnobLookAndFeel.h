#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one look-and-feel: machined knobs with an amber value arc,
// dark amount sliders, round power faces and warm pills for text buttons.
// The drawing style is chosen by the component's name.
class OVKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // Where an amount slider of these bounds draws its parts; its value runs along the groove.
    struct AmountSliderShape
    {
        juce::Rectangle<float> area, track, groove;
        float scale = 1.0f;
    };
    static AmountSliderShape amountSliderShape (juce::Rectangle<int> bounds) noexcept;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    static void drawPowerFace (juce::Graphics&, juce::Button&);
    static void drawPill (juce::Graphics&, juce::Button&, bool highlighted, bool down);
};
