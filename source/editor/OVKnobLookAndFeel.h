#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PanelControls.h"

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
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // A text button's caption: its font, scaled with the window, and where it is drawn.
    static juce::Font captionFont (const juce::Button&);
    static juce::Rectangle<int> captionArea (const juce::Button&);

    // How far a knob's shadow, ticks and glow reach beyond its face, in pixels.
    static int knobOuterMargin (bool macro, int faceSize) noexcept;
    // How far a text button's shadow, halo and glow reach beyond its face.
    static constexpr int pillOuterMargin = 6;

    // Where an amount slider of these bounds draws its parts; its value runs along the groove.
    struct AmountSliderShape
    {
        juce::Rectangle<float> area, track, groove;
        float scale = 1.0f;
    };
    static AmountSliderShape amountSliderShape (juce::Rectangle<int> bounds) noexcept;
    // An amount slider's thumb is 18 units across at its scale.
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    static void drawPowerFace (juce::Graphics&, juce::Button&);
    static void drawPill (juce::Graphics&, juce::Button&, bool highlighted, bool down);
};
