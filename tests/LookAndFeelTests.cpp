/*
 * Checks how the knob look-and-feel and the dice button draw, by rendering components into images
 * and reading pixels back. `render` snapshots a component at scale 1, so image pixels line up with
 * component coordinates. `amberAround` scores small patches of a rendered knob. `RenderedKnob`
 * turns one render into a lit or unlit flag for each of its 21 ticks. The slider and power-button
 * tests attach `OVKnobLookAndFeel` to plain JUCE components and compare rendered positions or
 * pixels. The dice tests call `glowLevel`, `clicked`, `timerCallback` and `paintButton` directly,
 * so no timer or message loop is needed.
 */
#include "editor/OVKnobLookAndFeel.h"
#include "editor/SurpriseDiceButton.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    juce::Image render (juce::Component& component)
    {
        // Passing `true` clips the snapshot to the component's bounds. The scale of 1.0 keeps one
        // image pixel per component unit, which the fixed pixel positions in the tests depend on.
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    // How strongly amber a small patch is: red over blue, weighted by coverage.
    int amberAround (const juce::Image& image, juce::Point<float> centre)
    {
        // Takes the strongest of a 3 x 3 neighbourhood, so a one-pixel error in the computed
        // centre still finds the tick. The score is red minus blue, scaled by alpha. A grey or
        // transparent pixel scores near zero. An opaque pixel with red 255 and blue 40 scores 215,
        // well over the threshold of 70 used in `litTicks`.
        int strongest = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto c = image.getPixelAt (juce::roundToInt (centre.x) + dx, juce::roundToInt (centre.y) + dy);
                strongest = std::max (strongest, juce::roundToInt ((c.getRed() - c.getBlue()) * c.getFloatAlpha()));
            }
        return strongest;
    }

    // The look-and-feel is declared before the slider, so it outlives the slider. The destructor
    // also detaches it before either member is destroyed.
    struct RenderedKnob
    {
        OVKnobLookAndFeel lookAndFeel;
        juce::Slider knob;

        explicit RenderedKnob (int size)
        {
            knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            // The sweep runs from 1.25 pi to 2.75 pi, i.e. 225 to 495 degrees clockwise from
            // twelve o'clock: a 270-degree arc from lower left to lower right. `litTicks` samples
            // the same arc.
            knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
            knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            knob.setRange (0.0, 1.0);
            knob.setLookAndFeel (&lookAndFeel);
            knob.setSize (size, size);
        }

        ~RenderedKnob() { knob.setLookAndFeel (nullptr); }

        std::vector<bool> litTicks (double value)
        {
            knob.setValue (value);
            const auto image = render (knob);
            // For a 300-pixel knob, d is 298, so the sampling radius is 0.435 * 298 + 11.5, about
            // 141.1 pixels from the centre.
            const auto d = (float) knob.getWidth() - 2.0f;
            const auto centre = knob.getLocalBounds().toFloat().getCentre();
            const auto distance = 0.435f * d + 8.0f + 3.5f;   // inside the outer part of each tick
            std::vector<bool> lit;

            // The 21 ticks are spread evenly over the sweep, with tick i at i/20 of it. x uses sin
            // and y uses minus cos, so angles count clockwise from the top, as the rotary
            // parameters do. Tick 0 at 225 degrees lands down and to the left of the centre.
            for (int i = 0; i < 21; ++i)
            {
                const auto angle = juce::MathConstants<float>::pi * (1.25f + 1.5f * (float) i / 20.0f);
                lit.push_back (amberAround (image, { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) }) > 70);
            }
            return lit;
        }
    };
}

// At 0, only the first tick lights. At 1, all 21 light. At 0.5, ticks 0 to 10 light: eleven, the
// middle tick sitting exactly at half the sweep.
TEST (KnobLookAndFeel, LitTicksFollowThePosition)
{
    RenderedKnob rendered (300);

    auto atZero = rendered.litTicks (0.0);
    EXPECT_TRUE (atZero.front());
    EXPECT_EQ (std::count (atZero.begin(), atZero.end(), true), 1);

    const auto atOne = rendered.litTicks (1.0);
    EXPECT_EQ (std::count (atOne.begin(), atOne.end(), true), 21);

    const auto atHalf = rendered.litTicks (0.5);
    EXPECT_EQ (std::count (atHalf.begin(), atHalf.end(), true), 11);
}

TEST (KnobLookAndFeel, AmountSliderThumbSitsUnderItsValue)
{
    // As the editor makes them, at the base size and at the smallest.
    for (const auto& [width, height] : { std::pair { 151, 32 }, std::pair { 94, 20 } })
    {
        OVKnobLookAndFeel lookAndFeel;
        juce::Slider slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0, 0.001);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSize (width, height);

        // The drawn thumb: the middle of its bright face on a row above the
        // groove, where only the thumb is light.
        const auto row = juce::roundToInt (height / 2.0 - 0.2 * height);
        // Finds the thumb as the mean x of the pixels on `row` brighter than 0.5. The + 0.5 moves
        // that mean from a pixel's left edge to its centre. With no bright pixel it returns -1,
        // which then fails the position check.
        const auto drawnThumb = [&] (double value)
        {
            slider.setValue (value, juce::dontSendNotification);
            const auto image = render (slider);
            double sum = 0.0, weight = 0.0;
            for (int x = 0; x < width; ++x)
                if (image.getPixelAt (x, row).getBrightness() > 0.5f)
                {
                    sum += x;
                    weight += 1.0;
                }
            return weight > 0.0 ? sum / weight + 0.5 : -1.0;
        };

        // Beyond matching JUCE's position, the steps from 0 to 0.05 and from 0.95 to 1 must each
        // move the drawn thumb more than 2 pixels. So the thumb must not stop short of either end
        // of the track.
        std::map<double, double> drawn;
        for (const double value : { 0.0, 0.05, 0.5, 0.95, 1.0 })
        {
            drawn[value] = drawnThumb (value);
            // Where JUCE takes the value to be is where it is drawn: a click there changes nothing.
            EXPECT_NEAR (drawn[value], slider.getPositionOfValue (value), 1.0) << width << ", value " << value;
        }
        EXPECT_GT (drawn[0.05] - drawn[0.0], 2.0) << width;
        EXPECT_GT (drawn[1.0] - drawn[0.95], 2.0) << width;
        slider.setLookAndFeel (nullptr);
    }
}

TEST (KnobLookAndFeel, PowerSymbolIsOpenAtTheTop)
{
    // The ring of the symbol: bright round the bottom, a gap either side of
    // the stroke at the top. Checked at the symbol's radius, off the stroke.
    OVKnobLookAndFeel lookAndFeel;
    // The `powerToggle` name is what the tests rely on to get the round power symbol instead of a
    // pill. The caption text is set here only to show that it is not drawn.
    juce::TextButton button ("GLITCH");
    button.setName (StyleKeys::powerToggle);
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (68, 68);

    const auto brightness = [] (juce::Colour c) { return c.getBrightness(); };
    // The symbol's diameter is taken as 68 - 2 - 10 = 56, so the sampled radius is 0.22 * 56,
    // about 12.3 pixels. The centre sits one pixel below the button's middle.
    const auto d = 68.0f - 2.0f - 10.0f;
    const juce::Point<float> centre { 34.0f, 35.0f };

    for (const bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = render (button);
        // Returns the brightest of a 3 x 3 patch at the given angle, which counts clockwise from
        // the top. 90 degrees is right of the centre and 180 is below it.
        const auto at = [&] (float degrees)
        {
            const auto angle = juce::degreesToRadians (degrees);
            const auto p = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (0.22f * d);
            float brightest = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    brightest = std::max (brightest, brightness (image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy)));
            return brightest;
        };

        // The ring must be bright from 90 through 270 degrees. At 25 and 335 degrees, either side
        // of the stem at the top, it must be dark. Both are checked with the toggle off and on.
        for (const float ring : { 90.0f, 135.0f, 180.0f, 225.0f, 270.0f })
            EXPECT_GT (at (ring), 0.6f) << "on " << on << ", " << ring << " degrees";
        for (const float gap : { 25.0f, 335.0f })
            EXPECT_LT (at (gap), 0.45f) << "on " << on << ", " << gap << " degrees";
    }
}

TEST (KnobLookAndFeel, PowerToggleNeverDrawsItsText)
{
    OVKnobLookAndFeel lookAndFeel;
    juce::TextButton withText ("GLITCH"), withoutText ("GLITCH");
    for (auto* button : { &withText, &withoutText })
    {
        button->setName (StyleKeys::powerToggle);
        button->setLookAndFeel (&lookAndFeel);
        button->setSize (68, 68);
    }
    // Only this button's text differs. Any pixel difference between the two renders would
    // therefore come from drawing the caption.
    withoutText.setButtonText ("");

    for (const bool on : { false, true })
    {
        withText.setToggleState (on, juce::dontSendNotification);
        withoutText.setToggleState (on, juce::dontSendNotification);
        const auto a = render (withText), b = render (withoutText);
        int differing = 0;
        for (int y = 0; y < 68; ++y)
            for (int x = 0; x < 68; ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "on " << on;
    }

    // The pill of any other button does draw its caption.
    juce::TextButton pill ("GLITCH"), emptyPill;
    for (auto* button : { &pill, &emptyPill })
    {
        button->setLookAndFeel (&lookAndFeel);
        button->setSize (120, 40);
    }
    // Without the `powerToggle` name, the centre pixel of a 120 x 40 button changes when it has a
    // caption. So the look-and-feel does draw text for other buttons.
    EXPECT_NE (render (pill).getPixelAt (60, 20), render (emptyPill).getPixelAt (60, 20));

    for (auto* button : { &withText, &withoutText, &pill, &emptyPill })
        button->setLookAndFeel (nullptr);
}

TEST (DiceButton, GlowLevelFollowsTheFlareAndTheMouse)
{
    // These cases fix the level for each input (argument order as the test name suggests). A hover
    // alone gives 0.16 and a press gives 0.9. A full flare with a hover gives 1. A half flare with
    // hover and press still gives 0.9, which the press level already reaches.
    EXPECT_EQ (SurpriseDiceButton::glowLevel (0.0f, false, false), 0.0f);
    EXPECT_FLOAT_EQ (SurpriseDiceButton::glowLevel (0.0f, true, false), 0.16f);
    EXPECT_FLOAT_EQ (SurpriseDiceButton::glowLevel (0.0f, false, true), 0.9f);
    EXPECT_FLOAT_EQ (SurpriseDiceButton::glowLevel (1.0f, true, false), 1.0f);
    EXPECT_FLOAT_EQ (SurpriseDiceButton::glowLevel (0.5f, true, true), 0.9f);
}

TEST (DiceButton, ClickRollsAndTheFlareEndsAfter47Ticks)
{
    SurpriseDiceButton dice;
    int rolls = 0;
    dice.onRoll = [&rolls] { ++rolls; };

    // One click calls `onRoll` exactly once and sets the roll level to full.
    dice.clicked();
    EXPECT_EQ (rolls, 1);
    EXPECT_EQ (dice.getRollLevel(), 1.0f);

    // The timer is driven by hand. After 46 ticks the flare is still above zero, and the 47th
    // brings it to exactly zero.
    for (int i = 0; i < 46; ++i)
        dice.timerCallback();
    EXPECT_GT (dice.getRollLevel(), 0.0f);
    dice.timerCallback();
    EXPECT_EQ (dice.getRollLevel(), 0.0f);
}

TEST (DiceButton, GlowIsPaintedOnlyWhenLit)
{
    SurpriseDiceButton dice;
    dice.setSize (275, 194);

    // Paints straight into an image of the button's own size, with no parent or snapshot involved.
    // The returned pixel must grow redder from rest to hover to press.
    const auto paintAt = [&dice] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 275, 194, true);
        juce::Graphics g (image);
        dice.paintButton (g, highlighted, down);
        return image.getPixelAt (52, 62);   // inside the largest glow disc, beside the die
    };

    const auto rest = paintAt (false, false), hover = paintAt (true, false), pressed = paintAt (false, true);
    EXPECT_LT (rest.getRed(), hover.getRed());
    EXPECT_LT (hover.getRed(), pressed.getRed());
}
