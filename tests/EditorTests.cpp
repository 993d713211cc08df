#include "EditorFixture.h"
#include "TestHelpers.h"
#include "MusicLikeSignal.h"
#include "editor/PanelCachedImage.h"

#include <map>

#include <gtest/gtest.h>

#include <tuple>

using namespace testing_support;

namespace
{
    // The control's face: knobs and text buttons keep a margin round it for their shadow and glow.
    juce::Rectangle<int> boundsOf (const juce::Component& c) { return c.getBounds().reduced (PanelGeometry::of (c).outerMargin); }
}

TEST_F (EditorFixture, ChildrenSitOnTheirBaseRectanglesAndScale)
{
    EXPECT_EQ (editor->getWidth(), 1448);
    EXPECT_EQ (editor->getHeight(), 1051);
    EXPECT_EQ (boundsOf (view().macroKnob), juce::Rectangle<int> (565, 174, 308, 308));
    EXPECT_EQ (boundsOf (view().presetBox), juce::Rectangle<int> (504, 20, 372, 36));
    EXPECT_EQ (boundsOf (view().outputKnob), juce::Rectangle<int> (1160, 812, 137, 137));
    EXPECT_EQ (boundsOf (view().microAmountLabel), juce::Rectangle<int> (1352, 707, 36, 28));
    EXPECT_EQ (boundsOf (view().focusButtons[3]), juce::Rectangle<int> (1233, 298, 139, 55));
    EXPECT_EQ (boundsOf (view().characterButtons[5]), juce::Rectangle<int> (228, 364, 138, 55));
    EXPECT_EQ (boundsOf (view().glitchPowerButton), juce::Rectangle<int> (677, 706, 34, 34));

    editor->setSize (2172, 1577);
    EXPECT_EQ (boundsOf (view().macroKnob), juce::Rectangle<int> (848, 261, 462, 462));
    EXPECT_EQ (boundsOf (view().diceButton), juce::Rectangle<int> (885, 723, 412, 291));
    EXPECT_EQ (boundsOf (view().flipButton), juce::Rectangle<int> (1034, 972, 116, 33));

    editor->setSize (1000, 726);
    EXPECT_EQ (boundsOf (view().macroKnob), juce::Rectangle<int> (390, 120, 213, 213));
    EXPECT_EQ (boundsOf (view().presetBox), juce::Rectangle<int> (348, 14, 257, 25));
    EXPECT_EQ (boundsOf (view().outputKnob), juce::Rectangle<int> (801, 561, 95, 95));
}

TEST_F (EditorFixture, AmountReadoutsShowWholeAtEverySize)
{
    for (const auto& [width, height] : { std::pair { 900, 653 }, std::pair { 1448, 1051 }, std::pair { 2172, 1577 } })
    {
        editor->setSize (width, height);
        for (auto* label : { &view().reverseAmountLabel, &view().glitchAmountLabel, &view().microAmountLabel })
        {
            const auto room = (float) (label->getWidth() - label->getBorderSize().getLeftAndRight());
            EXPECT_LE (juce::GlyphArrangement::getStringWidth (label->getFont(), "100%"), room) << width;
            EXPECT_GE (label->getFont().getHeight(), 8.0f) << width;
            EXPECT_LE (label->getFont().getHeight(), (float) label->getHeight()) << width;
        }
    }

    // The font follows the size: larger on a larger editor.
    editor->setSize (2172, 1577);
    const auto large = view().reverseAmountLabel.getFont().getHeight();
    editor->setSize (1448, 1051);
    EXPECT_GT (large, view().reverseAmountLabel.getFont().getHeight());
}

TEST_F (EditorFixture, SlotPanelsHoldTheControlsInFront)
{
    // At the base size component bounds are design units: every button,
    // slider and readout sits wholly on one of the dark slot panels.
    std::vector<juce::Component*> held { &view().prevPresetButton, &view().presetBox, &view().nextPresetButton,
                                         &view().savePresetButton, &view().reversePowerButton, &view().reverseAmountSlider,
                                         &view().reverseAmountLabel, &view().glitchPowerButton, &view().glitchAmountSlider,
                                         &view().glitchAmountLabel, &view().microPowerButton, &view().microAmountSlider,
                                         &view().microAmountLabel };
    for (auto& button : view().characterButtons)
        held.push_back (&button);
    for (auto& button : view().focusButtons)
        held.push_back (&button);

    const auto slots = OrlaventAudioProcessorEditor::slotPanelAreas();
    for (auto* component : held)
    {
        const auto bounds = boundsOf (*component).toFloat();
        const bool onASlot = std::any_of (slots.begin(), slots.end(), [&] (const auto& slot) { return slot.contains (bounds); });
        EXPECT_TRUE (onASlot) << component->getTitle() << " at " << bounds.toString();
    }
}

TEST_F (EditorFixture, ThePresetBarAndItsPanelSitInsideThePicturesFrame)
{
    // The picture frames the preset bar from x 432 to 1042 (design units, the base size).
    const juce::Range<float> frame (432.0f, 1042.0f);
    const auto panel = OrlaventAudioProcessorEditor::slotPanelAreas().front();
    EXPECT_TRUE (frame.contains (panel.getHorizontalRange())) << panel.toString();

    for (auto* button : { &view().prevPresetButton, &view().nextPresetButton, &view().savePresetButton })
        EXPECT_TRUE (frame.contains (boundsOf (*button).toFloat().getHorizontalRange())) << button->getTitle();
    EXPECT_TRUE (frame.contains (boundsOf (view().presetBox).toFloat().getHorizontalRange()));
}

TEST_F (EditorFixture, EveryTextFitsItsAreaAndStaysLegibleAtEverySize)
{
    std::vector<PanelButton*> pills { &view().prevPresetButton, &view().nextPresetButton, &view().savePresetButton,
                                      &view().flipButton };
    for (auto& button : view().characterButtons)
        pills.push_back (&button);
    for (auto& button : view().focusButtons)
        pills.push_back (&button);

    const auto fits = [] (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area)
    {
        const auto lines = juce::StringArray::fromLines (text);
        for (const auto& line : lines)
            if (juce::GlyphArrangement::getStringWidth (font, line) > area.getWidth())
                return false;
        return font.getHeight() * (float) lines.size() <= area.getHeight() + 0.01f;
    };

    std::map<juce::String, float> pixelsAtBase;
    for (const auto& [width, height] : { std::pair { 1448, 1051 }, std::pair { 900, 653 }, std::pair { 2172, 1577 } })
    {
        editor->setSize (width, height);
        const auto scale = editor->panelScale();
        const auto diceScale = (float) view().diceButton.getWidth() / 275.0f;

        std::vector<std::pair<PanelText, float>> painted;
        for (const auto& text : EffectReadoutPainter::texts())
            painted.emplace_back (text, scale);
        for (const auto& text : MeterPainter::letters())
            painted.emplace_back (text, scale);
        for (const auto& text : SurpriseDiceButton::paintedTexts())
            painted.emplace_back (text, diceScale);

        // Each as a person sees it: its height in pixels, and whether it fits.
        std::vector<std::tuple<juce::String, float, bool>> seen;
        for (const auto& [text, textScale] : painted)
        {
            const auto font = text.fontAt (textScale);
            seen.emplace_back (text.text, font.getHeight() * textScale, fits (font, text.text, text.area));
        }
        for (auto* pill : pills)
        {
            const auto font = OVKnobLookAndFeel::captionFont (*pill);
            seen.emplace_back (pill->getTitle(), font.getHeight(),
                               fits (font, pill->getButtonText(), OVKnobLookAndFeel::captionArea (*pill).toFloat()));
        }

        for (const auto& [name, pixels, fitted] : seen)
        {
            EXPECT_TRUE (fitted) << name << " at " << width;
            EXPECT_GE (pixels, 8.0f) << name << " at " << width;
            if (width == 1448)
                pixelsAtBase[name] = pixels;
            else if (width == 2172)
                EXPECT_NEAR (pixels, 1.5f * pixelsAtBase[name], 0.05f * pixelsAtBase[name]) << name << " keeps its proportion";
        }
    }
}

TEST_F (EditorFixture, KnobsAndButtonsAreDrawnWhole)
{
    // Whatever a control draws round its face (shadow, ticks, halo, glow) lies
    // inside its component: the outermost ring of its pixels stays empty.
    view().flipButton.setToggleState (true, juce::dontSendNotification);
    for (const auto& [width, height] : { std::pair { 900, 653 }, std::pair { 1448, 1051 }, std::pair { 2172, 1577 } })
    {
        editor->setSize (width, height);
        std::vector<juce::Component*> controls { &view().macroKnob, &view().motionKnob, &view().outputKnob,
                                                 &view().flipButton, &view().savePresetButton };
        for (auto& button : view().characterButtons)
            controls.push_back (&button);

        for (auto* control : controls)
        {
            const auto image = control->createComponentSnapshot (control->getLocalBounds(), false, 1.0f);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            int touched = 0;
            for (int x = 0; x < image.getWidth(); ++x)
                for (const int y : { 0, image.getHeight() - 1 })
                    touched += pixels.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (const int x : { 0, image.getWidth() - 1 })
                    touched += pixels.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;
            EXPECT_EQ (touched, 0) << control->getTitle() << " at " << width;
        }
    }
    // The selected character and the lit FLIP were among them.
    EXPECT_TRUE (std::any_of (view().characterButtons.begin(), view().characterButtons.end(),
                              [] (const auto& button) { return button.getToggleState(); }));
}

TEST_F (EditorFixture, MeterLettersAndAnalyzerBarsSitCentred)
{
    const auto columns = MeterPainter::columns();
    const auto letters = MeterPainter::letters();
    const auto meters = OrlaventAudioProcessorEditor::displayAreas()[3];
    const juce::Rectangle<float> housing (915, 520, 71, 126);
    for (size_t channel = 0; channel < 2; ++channel)
    {
        const auto letter = letters[channel].area;
        const auto meterCase = columns[channel].expanded (3.0f, 4.0f);
        EXPECT_FALSE (letter.intersects (meterCase)) << "the letter covers the clip segments";
        EXPECT_NEAR (letter.getCentreX(), columns[channel].getCentreX(), 0.01f);
        EXPECT_TRUE (housing.contains (letter) && meters.contains (letter));
    }
    // Left and right, and top and bottom, the housing leaves the same room round meters and letters.
    const auto occupied = columns[0].expanded (3.0f, 4.0f).getUnion (columns[1].expanded (3.0f, 4.0f))
                              .getUnion (letters[0].area).getUnion (letters[1].area);
    EXPECT_NEAR (occupied.getX() - housing.getX(), housing.getRight() - occupied.getRight(), 1.0f);
    EXPECT_NEAR (occupied.getY() - housing.getY(), housing.getBottom() - occupied.getBottom(), 1.5f);

    // The 32 bars (8.76 units wide) leave the same strip left and right of the 76..546 frame.
    const auto left = SpectrumPainter::barCentre (0) - 4.38f - 76.0f;
    const auto right = 546.0f - (SpectrumPainter::barCentre (31) + 4.38f);
    EXPECT_NEAR (left, right, 0.5f);
}

TEST_F (EditorFixture, SizeLimitsKeepTheAspectRatio)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 653);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2172);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1577);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1448.0 / 1051.0);

    juce::Rectangle<int> proposed (0, 0, 5000, 400);
    constrainer->checkBounds (proposed, editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true), false, false, false, false);
    EXPECT_GE (proposed.getWidth(), 900);
    EXPECT_LE (proposed.getWidth(), 2172);
    EXPECT_NEAR ((double) proposed.getWidth() / proposed.getHeight(), 1448.0 / 1051.0, 0.01);

    // Dragged as large as it goes, by its width, its height or its corner, it is 2172 x 1577 exactly.
    for (const auto& [width, height, bottom, right] : { std::tuple { 2172, 1577, true, true }, std::tuple { 3000, 1600, false, true },
                                                        std::tuple { 2100, 2300, true, false }, std::tuple { 2172, 1576, true, true } })
    {
        juce::Rectangle<int> largest (0, 0, width, height);
        constrainer->checkBounds (largest, editor->getBounds(), { 0, 0, 8000, 8000 }, false, false, bottom, right);
        EXPECT_EQ (largest.getWidth(), 2172) << width << " x " << height;
        EXPECT_EQ (largest.getHeight(), 1577) << width << " x " << height;
    }
}

TEST_F (EditorFixture, AClickOnAnAmountSlidersThumbLeavesItsValue)
{
    // Clicks a second apart: two quick ones would be a double-click, which returns the default.
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto click = [this] (juce::Point<float> at) { clickThroughWindow (at); };

    auto& slider = view().reverseAmountSlider;
    const auto radius = (float) slider.getLookAndFeel().getSliderThumbRadius (slider);
    ASSERT_GE (radius, 6.0f);
    const auto centreY = (float) slider.getBounds().getCentreY();

    // At 0, 26 % and 100 %: on the thumb, a few pixels either side of its centre.
    const auto setTo = [&] (double value)
    {
        setPlain (processor, "reverseAmount", (float) value);
        slider.setValue (value, juce::dontSendNotification);
    };

    for (const auto value : { 0.0, 0.26, 1.0 })
    {
        setTo (value);
        const auto thumbX = (float) slider.getX() + slider.getPositionOfValue (value);
        for (const auto offset : { -0.8f * radius, -3.0f, 0.0f, 5.0f, 0.8f * radius })
        {
            click ({ thumbX + offset, centreY });
            EXPECT_NEAR (slider.getValue(), value, 1e-6) << "at " << value << ", " << offset << " px from the thumb's centre";
        }
    }

    // On the track away from the thumb it jumps.
    setTo (0.0);
    click ({ (float) slider.getX() + slider.getPositionOfValue (0.7), centreY });
    EXPECT_NEAR (slider.getValue(), 0.7, 0.02);
    editor->removeFromDesktop();
}

TEST_F (EditorFixture, NewEditorShowsTheCurrentValuesAtOnce)
{
    editor.reset();
    setPlain (processor, "effort", 0.81f);
    setPlain (processor, "output", -3.5f);
    setPlain (processor, "character", 4.0f);
    setPlain (processor, "focus", 2.0f);
    setPlain (processor, "glitch", 1.0f);
    open();

    EXPECT_NEAR (view().macroKnob.getValue(), 0.81, 1e-6);
    EXPECT_NEAR (view().outputKnob.getValue(), -3.5, 1e-6);
    EXPECT_TRUE (view().glitchPowerButton.getToggleState());
    EXPECT_FALSE (view().microPowerButton.getToggleState());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (view().characterButtons[(size_t) i].getToggleState(), i == 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (view().focusButtons[(size_t) i].getToggleState(), i == 2);
}

TEST_F (EditorFixture, ChoiceButtonsFollowTheParametersAndWriteThem)
{
    setPlain (processor, "character", 3.0f);
    tick();
    EXPECT_TRUE (view().characterButtons[3].getToggleState());
    EXPECT_FALSE (view().characterButtons[0].getToggleState());

    struct Case { bool character; int index; float normalised; };
    const Case cases[] = { { true, 1, 0.2f }, { true, 5, 1.0f }, { true, 5, 1.0f }, { false, 1, 1.0f / 3.0f },
                           { false, 2, 2.0f / 3.0f }, { false, 0, 0.0f } };

    for (const auto& c : cases)
    {
        auto& button = c.character ? view().characterButtons[(size_t) c.index] : view().focusButtons[(size_t) c.index];
        button.onClick();
        const auto* parameter = processor.parameters.getParameter (c.character ? "character" : "focus");
        EXPECT_FLOAT_EQ (parameter->getValue(), c.normalised);
        EXPECT_TRUE (button.getToggleState());
    }
}

TEST_F (EditorFixture, ReadoutsAndPercentTextRoundHalvesToEven)
{
    struct Case { float value; const char* text; };
    for (const auto& c : { Case { 0.125f, "12%" }, Case { 0.375f, "38%" }, Case { 0.0f, "0%" }, Case { 1.0f, "100%" } })
    {
        setPlain (processor, "glitchAmount", c.value);
        tick();
        EXPECT_EQ (view().glitchAmountLabel.getText(), c.text);
    }

    setPlain (processor, "motion", 0.42f);
    EXPECT_EQ (view().motionKnob.getTextFromValue (view().motionKnob.getValue()), "42%");
    EXPECT_EQ (view().outputKnob.getTextFromValue (-3.5), "-3.50 dB");   // the parameter's own text
}

TEST_F (EditorFixture, HeldSpectrumPeaksRiseAtOnceAndFallIn82Ticks)
{
    processor.spectrumBins[5].store (1.0f);
    tick();
    EXPECT_EQ (view().spectrumPeaks[5], 1.0f);

    processor.spectrumBins[5].store (0.0f);
    tick (81);
    EXPECT_GT (view().spectrumPeaks[5], 0.0f);
    tick();
    EXPECT_EQ (view().spectrumPeaks[5], 0.0f);

    processor.spectrumBins[5].store (0.4f);
    tick();
    EXPECT_EQ (view().spectrumPeaks[5], 0.4f);
}

TEST_F (EditorFixture, AnimationPhaseWrapsAfter115Ticks)
{
    tick (114);
    EXPECT_NEAR (view().animationPhase, 6.27f, 0.01f);
    tick();
    EXPECT_NEAR (view().animationPhase, 0.04f, 0.01f);
}

TEST_F (EditorFixture, AWindowThatIsNotShowingIsNotDrawnForAndCatchesUpWhenShown)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    tick();
    const auto shownPhase = view().animationPhase;
    tick();
    EXPECT_NE (view().animationPhase, shownPhase);

    // Hidden (as minimised): the tick prepares nothing to draw, and readouts wait.
    editor->setVisible (false);
    ASSERT_FALSE (editor->isShowing());
    const auto hiddenPhase = view().animationPhase;
    setPlain (processor, "glitchAmount", 0.77f);
    tick (10);
    EXPECT_EQ (view().animationPhase, hiddenPhase);
    EXPECT_NE (view().glitchAmountLabel.getText(), "77%");
    // Unseen, it wakes only to look out for being seen again...
    EXPECT_EQ (editor->getTickInterval(), OrlaventAudioProcessorEditor::hiddenRefreshMs);

    editor->setVisible (true);
    EXPECT_EQ (editor->getTickInterval(), OrlaventAudioProcessorEditor::refreshMs);
    tick();
    EXPECT_NE (view().animationPhase, hiddenPhase);
    EXPECT_EQ (view().glitchAmountLabel.getText(), "77%");

    // ...and a window restored from its icon is painted, not shown: the paint wakes it.
    view().tickInterval = OrlaventAudioProcessorEditor::hiddenRefreshMs;
    juce::Image frame (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (frame);
    editor->paintEntireComponent (g, true);
    EXPECT_EQ (editor->getTickInterval(), OrlaventAudioProcessorEditor::refreshMs);

    // A morph keeps its pace in a hidden window, whenever it started.
    view().flipButton.onClick();
    editor->setVisible (false);
    tick();
    EXPECT_EQ (editor->getTickInterval(), OrlaventAudioProcessorEditor::refreshMs);
    tick (10);
    ASSERT_EQ (editor->getTickInterval(), OrlaventAudioProcessorEditor::hiddenRefreshMs);
    view().flipButton.onClick();
    tick();
    EXPECT_EQ (editor->getTickInterval(), OrlaventAudioProcessorEditor::refreshMs);
    editor->removeFromDesktop();
}

TEST_F (EditorFixture, AWindowsVerticalBlankPacesTheTick)
{
    // Without a window a timer ticks; in one, its vertical blank does.
    EXPECT_TRUE (editor->isTimerRunning());
    editor->addToDesktop (0);
    EXPECT_FALSE (editor->isTimerRunning());

    const auto ticksOver = [this] (double seconds, double blankSeconds, double from)
    {
        int ticks = 0;
        for (auto t = from; t < from + seconds - 1.0e-9; t += blankSeconds)
        {
            const auto phase = view().animationPhase;
            view().vBlank (t);
            ticks += juce::exactlyEqual (phase, view().animationPhase) ? 0 : 1;
        }
        return ticks;
    };

    // One tick each 33 ms on average, whether the blank comes at 100 Hz or at 60 Hz.
    const auto ticksIn3Seconds = 3000.0 / OrlaventAudioProcessorEditor::refreshMs;
    EXPECT_NEAR (ticksOver (3.0, 0.01, 100.0), ticksIn3Seconds, 1.5);
    EXPECT_NEAR (ticksOver (3.0, 1.0 / 60.0, 103.0), ticksIn3Seconds, 1.5);

    // Shown again after a slow tick of a hidden window, the next blank ticks.
    editor->setVisible (false);
    view().vBlank (106.0);
    view().vBlank (106.04);
    ASSERT_EQ (editor->getTickInterval(), OrlaventAudioProcessorEditor::hiddenRefreshMs);
    editor->setVisible (true);
    EXPECT_EQ (ticksOver (0.01, 0.01, 106.05), 1);
    editor->removeFromDesktop();
}

TEST_F (EditorFixture, FlipClickLandsOnFlipNotOnTheDice)
{
    const auto flipCentre = view().flipButton.getBounds().getCentre();
    EXPECT_EQ (editor->getComponentAt (flipCentre), &view().flipButton);
    EXPECT_EQ (editor->getComponentAt (view().diceButton.getBounds().getCentre()), &view().diceButton);
}

TEST_F (EditorFixture, AClickedButtonDoesNotTakeTheKeysAndTooltipsShow)
{
    // A real click through the window: after one dice roll, Return must not roll again.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    const auto click = [this] (juce::Point<int> position) { clickThroughWindow (position.toFloat()); };

    const auto sound = [this] { return processor.parameters.copyState().toXmlString(); };

    // Deep first, while the character is still the default Warm: a roll may land on any character.
    for (auto* button : std::initializer_list<juce::Button*> { &view().characterButtons[2], &view().diceButton, &view().flipButton })
    {
        const auto before = sound();
        click (button->getBounds().getCentre());
        tick (60);   // a flip morphs over the refresh ticks
        const auto afterClick = sound();
        EXPECT_NE (afterClick, before) << button->getTitle();   // the click did its job
        EXPECT_FALSE (button->hasKeyboardFocus (true)) << button->getTitle();

        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));
        tick (60);
        EXPECT_EQ (sound(), afterClick) << button->getTitle();   // and only the click
        EXPECT_TRUE (button->getWantsKeyboardFocus()) << button->getTitle();   // Tab still reaches it
    }

    // Tooltips have a window to show in, and the two that explain something are there.
    int tooltipWindows = 0;
    for (auto* child : editor->getChildren())
        tooltipWindows += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (tooltipWindows, 1);
    EXPECT_TRUE (view().flipButton.getTooltip().isNotEmpty());
    EXPECT_TRUE (view().diceButton.getTooltip().isNotEmpty());

    editor->removeFromDesktop();
}

TEST_F (EditorFixture, RepaintingOnlyTheDisplaysLeavesNoStalePixels)
{
    // A window that redraws only the display areas after each tick, with
    // sound flowing, shows exactly what one full repaint shows.
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    for (const auto& [width, height] : { std::pair { 900, 653 }, std::pair { 1448, 1051 }, std::pair { 2172, 1577 } })
    {
        // Controls repaint themselves when they change: start once they show their values.
        // The ticks carry the analyzer's scan light through its turn at the right end.
        editor->setSize (width, height);
        view().animationPhase = 3.4f;
        tick();
        // A window's image, as JUCE's peer paints it on Linux.
        auto window = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);

        // Sound, then silence (where only what animates changes), a new effort, and sound again.
        int repaintedAreas = 0;
        for (int tickIndex = 0; tickIndex < 20; ++tickIndex)
        {
            const bool sounding = tickIndex < 10 || tickIndex >= 16;
            for (int b = 0; sounding && b < 3; ++b, position += 512)
            {
                fillMusicLike (buffer, 48000.0, position);
                buffer.applyGain (0.2f + 0.15f * (float) (tickIndex % 5));
                processor.processBlock (buffer, midi);
            }
            if (tickIndex == 13)
                setPlain (processor, "effort", 0.91f - 0.2f * (float) (width % 3));
            tick();

            // Only what the editor marked, as a window system would draw it (and
            // the knob, which repaints itself when the effort moves).
            auto marked = editor->displayAreasToRepaint();
            if (tickIndex == 13)
            {
                // The new effort shows in the EFFECT readout.
                const auto readout = OrlaventAudioProcessorEditor::displayAreas()[0]
                                         .transformedBy (juce::AffineTransform::scale ((float) width / 1448.0f, (float) height / 1051.0f))
                                         .getSmallestIntegerContainer();
                EXPECT_TRUE (std::any_of (marked.begin(), marked.end(), [&] (const auto& area) { return area.contains (readout); }))
                    << width << " x " << height;
                marked.push_back (view().macroKnob.getBounds());
            }
            repaintedAreas += (int) marked.size() - (tickIndex == 13 ? 1 : 0);
            paintAreas (window, marked);
        }
        EXPECT_LT (repaintedAreas, 20 * 4) << "every display was redrawn on every tick";
        EXPECT_EQ (pixelsDifferingFromFullRepaint (window), 0) << width << " x " << height;
    }
}

TEST_F (EditorFixture, InSilenceOnlyWhatTheAnimationsMoveIsRedrawn)
{
    // No sound has ever played: the spectrum and the scope hold still but for
    // the analyzer's tint and scan light and the scope's halo. Each tick
    // redraws those parts alone, and the window still shows exactly what one
    // full repaint shows.
    for (const auto& [width, height] : { std::pair { 900, 653 }, std::pair { 1448, 1051 }, std::pair { 2172, 1577 } })
    {
        editor->setSize (width, height);
        view().animationPhase = 1.1f;
        tick();
        auto window = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);

        const auto toEditor = juce::AffineTransform::scale ((float) width / 1448.0f, (float) height / 1051.0f);
        const auto spectrum = OrlaventAudioProcessorEditor::displayAreas()[1].transformedBy (toEditor);
        const auto scope = OrlaventAudioProcessorEditor::displayAreas()[2].transformedBy (toEditor);

        for (int tickIndex = 0; tickIndex < 12; ++tickIndex)
        {
            tick();
            const auto marked = editor->displayAreasToRepaint();
            ASSERT_EQ (marked.size(), 2u) << width;
            EXPECT_TRUE (spectrum.expanded (2.0f).contains (marked[0].toFloat()) && (float) marked[0].getHeight() < spectrum.getHeight()) << marked[0].toString();
            EXPECT_TRUE (scope.expanded (2.0f).contains (marked[1].toFloat()) && (float) marked[1].getHeight() < scope.getHeight() / 2.0f) << marked[1].toString();
            paintAreas (window, marked);
        }
        EXPECT_EQ (pixelsDifferingFromFullRepaint (window), 0) << width << " x " << height;
    }
}

TEST_F (EditorFixture, WindowsPaintThroughAWindowRendererWhileAnEditorIsOpen)
{
    // JUCE asks a window's own component for its renderer: the default look
    // makes one while any editor is open, and JUCE's own look is back after.
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    const auto windowsPaintThroughIt = [&image]
    {
        const auto context = juce::LookAndFeel::getDefaultLookAndFeel().createGraphicsContext (image, {}, image.getBounds());
        return dynamic_cast<WindowRenderer*> (context.get()) != nullptr;
    };
    EXPECT_TRUE (windowsPaintThroughIt());

    auto second = std::make_unique<OrlaventAudioProcessorEditor> (processor, presetFolder.getFile());
    editor.reset();
    EXPECT_TRUE (windowsPaintThroughIt());
    second.reset();
    EXPECT_FALSE (windowsPaintThroughIt());
}

TEST_F (EditorFixture, AWindowsRendererShowsWhatAnyOtherShows)
{
    // Where JUCE paints a window, the still picture and the spectrum and the
    // scope go straight into its image: the same pixels, at any scale,
    // wherever in the image the editor begins, in an image of either kind.
    // (At an uneven offset JUCE's own drawing of the rest may round a level
    // differently: there only the displays are compared.)
    editor->setSize (1000, 726);
    view().animationPhase = 5.2f;   // the scan light at the spectrum's left end
    tick();
    const juce::Point<int> origin { 37, 21 };
    for (const auto& [scale, format] : { std::pair { 1.0f, juce::Image::ARGB }, std::pair { 1.0f, juce::Image::RGB },
                                         std::pair { 1.5f, juce::Image::ARGB } })
    {
        const auto expected = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        juce::Image window (format, expected.getWidth() + 60, expected.getHeight() + 40, true);
        {
            WindowRenderer renderer (window, origin, window.getBounds());
            renderer.addTransform (juce::AffineTransform::scale (scale));
            juce::Graphics g (renderer);
            editor->paintEntireComponent (g, true);
        }
        const auto toPixels = juce::AffineTransform::scale (1000.0f / 1448.0f * scale);
        std::vector<juce::Rectangle<int>> compared { expected.getBounds() };
        if (scale != 1.0f)
            compared = { OrlaventAudioProcessorEditor::displayAreas()[Displays::spectrum].transformedBy (toPixels).getSmallestIntegerContainer(),
                         OrlaventAudioProcessorEditor::displayAreas()[Displays::scope].transformedBy (toPixels).getSmallestIntegerContainer() };
        for (const auto& area : compared)
        {
            int differing = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    differing += window.getPixelAt (origin.x + x, origin.y + y) != expected.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << area.toString() << " at scale " << scale;
        }
    }

    // A picture's place in the image and its part within the clip; none
    // where JUCE would resample it (half a pixel off, or scaled).
    juce::Image window (juce::Image::ARGB, 200, 100, true);
    WindowRenderer renderer (window, origin, juce::Rectangle<int> (50, 30, 20, 10));
    const auto pixels = renderer.pixelsUnder ({ 10.0f, 5.0f, 40.0f, 20.0f }, { 40, 20 });
    ASSERT_TRUE (pixels.has_value());
    EXPECT_EQ (pixels->topLeft, juce::Point<int> (47, 26));
    EXPECT_EQ (pixels->covered, juce::Rectangle<int> (50, 30, 20, 10));
    EXPECT_FALSE (renderer.pixelsUnder ({ 10.5f, 5.0f, 40.0f, 20.0f }, { 40, 20 }).has_value());
    EXPECT_FALSE (renderer.pixelsUnder ({ 10.0f, 5.0f, 40.0f, 20.0f }, { 41, 20 }).has_value());
}

TEST_F (EditorFixture, ControlsCachedOverThePanelShowWhatJucesOwnCacheShows)
{
    for (const auto& [width, height] : { std::pair { 900, 653 }, std::pair { 1448, 1051 }, std::pair { 2172, 1577 } })
    {
        editor->setSize (width, height);
        tick();
        editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        // A control that changes after its picture was laid over the panel.
        auto& toggle = view().glitchPowerButton;
        ASSERT_NE (dynamic_cast<PanelCachedImage*> (toggle.getCachedComponentImage()), nullptr);
        toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
        tick();
        int cachedOverPanel = 0;
        for (auto* child : editor->getChildren())
            cachedOverPanel += dynamic_cast<PanelCachedImage*> (child->getCachedComponentImage()) != nullptr ? 1 : 0;
        EXPECT_GE (cachedOverPanel, 20) << width;
        const auto ours = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        for (auto* child : editor->getChildren())
            if (child->getCachedComponentImage() != nullptr)
            {
                child->setCachedComponentImage (nullptr);
                child->setBufferedToImage (true);
            }
        EXPECT_EQ (pixelsDifferingFromFullRepaint (ours), 0) << width << " x " << height;
    }
}

TEST_F (EditorFixture, HandsOnGesturesDisengageAnEngagedFlip)
{
    view().flipButton.onClick();
    tick (8);
    ASSERT_TRUE (view().flip.isEngaged());
    ASSERT_TRUE (view().flipButton.getToggleState());

    setPlain (processor, "effort", 0.2f);   // automation of a continuous value leaves it engaged
    EXPECT_TRUE (view().flip.isEngaged());

    view().characterButtons[0].onClick();
    EXPECT_FALSE (view().flip.isEngaged());
    EXPECT_FALSE (view().flipButton.getToggleState());

    view().flipButton.onClick();
    tick (8);
    setPlain (processor, "glitch", processor.parameters.getParameter ("glitch")->getValue() > 0.5f ? 0.0f : 1.0f);
    EXPECT_FALSE (view().flip.isEngaged());   // through the toggle's attachment

    view().flipButton.onClick();
    tick (8);
    setPlain (processor, "width", 0.3f);   // automation of width keeps it
    EXPECT_TRUE (view().flip.isEngaged());
    view().macroKnob.onDragStart();
    EXPECT_FALSE (view().flip.isEngaged());

    view().flipButton.onClick();
    tick (8);
    view().diceButton.onRoll();
    EXPECT_FALSE (view().flip.isEngaged());

    view().flipButton.onClick();
    tick (2);
    view().diceButton.onRoll();   // a roll during the morph leaves it running
    EXPECT_TRUE (view().flip.isAnimating());
}

TEST_F (EditorFixture, EveryControlHasAnAccessibleTitle)
{
    // JUCE's accessibility handlers report the component's title and, for sliders, the value text.
    for (auto* child : editor->getChildren())
    {
        // Labels speak their own text; the window's resize corner and the tooltip window are JUCE's.
        if (dynamic_cast<juce::Label*> (child) == nullptr && dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr
            && dynamic_cast<juce::TooltipWindow*> (child) == nullptr)
        {
            EXPECT_TRUE (child->getTitle().isNotEmpty()) << child->getName();
        }
    }

    EXPECT_EQ (view().macroKnob.getTitle(), "Effort");
    EXPECT_EQ (view().microAmountSlider.getTitle(), "Micro Loop Amount");
    EXPECT_EQ (view().glitchPowerButton.getTitle(), "GLITCH");
    EXPECT_EQ (view().focusButtons[2].getTitle(), "Air");
}
