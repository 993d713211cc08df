/*
 * Builds and runs the plugin's editor. The constructor adds the child controls in stacking order
 * and binds sliders and toggles to parameters through attachments, and `resized()` scales fixed
 * design-unit rectangles to the window. A tick from a timer or from the vertical blank refreshes
 * readouts, choice buttons, the host's program, the animation phase and the displays. Each user
 * edit first disengages flip and goes through `history()` as an undoable step; flip's own step
 * stays open until its morph ends. Factory and user presets share one combo box with separate id
 * ranges, controls are cached as images, and displays repaint only where their values changed.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "PanelCachedImage.h"

#include "sound/FactoryPresets.h"
#include "sound/SurpriseRoll.h"

namespace
{
    using juce::Colour;

    using Palette::cream;
    using Palette::amber;
    // `buttonOn` is given to every text button as its toggled-on colour by `configureTextButton`.
    const Colour darkButton (0xff121719), warmButton (0xff291f17), buttonOn (0xff4e2d1b);

    // JUCE measures rotary angles clockwise from twelve o'clock, so 1.25π to 2.75π is a 270° sweep
    // from lower left round to lower right, with the gap at the bottom.
    constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f;
    constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;
    // Factory presets take ids 1 upward and user preset k takes 1000 + k; `presetChosen` tells
    // them apart by these ranges.
    constexpr int firstUserPresetId = 1000;

    // Base rectangles in design units, in the order resized() sets them.
    struct Placement { int x, y, w, h; };
    // Inside the picture's frame of the preset bar (x 432 to 1042), on its slot panel.
    constexpr Placement presetBar[] { { 454, 20, 42, 36 }, { 504, 20, 372, 36 }, { 884, 20, 42, 36 }, { 936, 20, 84, 36 } };
    // Entry i places `characterButtons[i]`, in two columns of three rows.
    constexpr Placement characterPlacements[] { { 76, 231, 138, 55 }, { 228, 231, 138, 55 }, { 76, 298, 138, 55 },
                                                { 228, 298, 138, 55 }, { 76, 364, 138, 55 }, { 228, 364, 138, 55 } };
    constexpr Placement focusPlacements[] { { 1053, 231, 145, 55 }, { 1233, 231, 139, 55 },
                                            { 1053, 298, 145, 55 }, { 1233, 298, 139, 55 } };
    constexpr Placement macroPlacement { 565, 174, 308, 308 };
    constexpr Placement dicePlacement { 590, 482, 275, 194 };
    constexpr Placement flipPlacement { 689, 648, 77, 22 };
    // The effect switches' parameters, in the order of powerButtons().
    constexpr const char* switchIds[] { ParameterIds::reverseGrain, ParameterIds::glitch, ParameterIds::microLoop };
    // Pairs of power toggle then amount slider, one pair per effect, matching the `effects` array
    // in `resized()`.
    constexpr Placement effectRow[] { { 231, 706, 34, 34 }, { 274, 706, 151, 32 }, { 677, 706, 34, 34 },
                                      { 721, 706, 151, 32 }, { 1154, 706, 34, 34 }, { 1197, 706, 151, 32 } };
    // In the order motion, space, glue, width, output, as the `knobs` array in `resized()` lists
    // them.
    constexpr Placement smallKnobs[] { { 150, 811, 137, 137 }, { 400, 811, 137, 137 }, { 658, 811, 137, 137 },
                                       { 914, 811, 137, 137 }, { 1160, 812, 137, 137 } };
    constexpr float readoutFontHeight = 12.0f;   // at the base size
    // One per amount readout, in the order reverse, glitch, micro.
    constexpr Placement labelPlacements[] { { 428, 707, 39, 28 }, { 878, 707, 39, 28 }, { 1352, 707, 36, 28 } };
}

OrlaventAudioProcessorEditor::OrlaventAudioProcessorEditor (OrlaventAudioProcessor& p, juce::File presetDirectory)
    : AudioProcessorEditor (&p),
      processorRef (p),
      backgroundImage (juce::ImageFileFormat::loadFrom (BinaryData::master_skin_png, (size_t) BinaryData::master_skin_pngSize)),
      presetStore (std::move (presetDirectory))
{
    // Alerts are asynchronous and nothing waits for them to close.
    showProblem = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (title).withMessage (message).withButton ("OK"), nullptr);
    };
    // Only answer 1, the Replace button, runs `replace`; any other answer leaves the existing
    // preset as it is.
    askToReplace = [] (const juce::String& name, std::function<void()> replace)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::QuestionIcon)
                                          .withTitle ("Replace preset?")
                                          .withMessage ("A preset named \"" + name + "\" exists. Replace it with the sound as it is now?")
                                          .withButton ("Replace").withButton ("Cancel"),
                                      [replace = std::move (replace)] (int answer) { if (answer == 1) replace(); });
    };

    // The children are added in the order they stack: later ones lie on top.
    setUpWindow();
    // The order of these calls is the stacking order, and `cacheControlPictures` relies on it to
    // know what lies beneath each child.
    addKnobsAndSliders();
    addModeButtons();
    addDice();
    addEffectSwitches();
    addPresetBarAndFlip();
    addAmountReadouts();
    // Runs last because it walks every child already added.
    finishChildren();

    // The choice buttons show the parameters' state before the first tick.
    updateChoiceButtons();
    startTimer (refreshMs);
}

void OrlaventAudioProcessorEditor::setUpWindow()
{
    // The panel picture covers every pixel: nothing behind needs painting.
    setOpaque (true);
    // The fixed aspect ratio keeps `sx` and `sy` in step, which lets `resized()` pass `sx` alone
    // as the window scale.
    panelConstrainer.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    panelConstrainer.setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
    setConstrainer (&panelConstrainer);
    setResizable (true, true);
    setSize (baseWidth, baseHeight);
    // A click on the panel takes the keyboard focus, for undo and redo.
    setWantsKeyboardFocus (true);
}

void OrlaventAudioProcessorEditor::addKnobsAndSliders()
{
    configureKnob (macroKnob, "");
    macroKnob.setName (StyleKeys::macroKnob);
    macroKnob.setNumDecimalPlacesToDisplay (0);
    macroKnob.setMouseDragSensitivity (135);
    // A double click returns the knob to the effort parameter's default.
    macroKnob.setDoubleClickReturnValue (true, findParameterSpec (ParameterIds::effort)->defaultValue);

    for (auto* knob : { &motionKnob, &spaceKnob, &glueKnob, &widthKnob })
    {
        configureKnob (*knob, "%");
        knob->setNumDecimalPlacesToDisplay (0);
    }
    configureKnob (outputKnob, " dB");
    outputKnob.setNumDecimalPlacesToDisplay (1);

    for (auto* slider : { &reverseAmountSlider, &glitchAmountSlider, &microAmountSlider })
        configureAmountSlider (*slider);

    // Ranges, steps and value texts come with each slider's attachment, from
    // the parameter table; screen readers and hosts name each by its parameter.
    const char* sliderIds[] { ParameterIds::effort, ParameterIds::motion, ParameterIds::space, ParameterIds::glue,
                              ParameterIds::width, ParameterIds::output, ParameterIds::reverseAmount,
                              ParameterIds::glitchAmount, ParameterIds::microAmount };
    // `sliders()` and `sliderIds` list the same controls in the same order, so slider i is bound
    // to parameter i.
    for (size_t i = 0; i < std::size (sliderIds); ++i)
    {
        auto* slider = sliders()[i];
        sliderAttachments[i] = std::make_unique<SliderAttachment> (processorRef.parameters, sliderIds[i], *slider);
        slider->setTitle (findParameterSpec (sliderIds[i])->name);
        // A drag opens one history step named after the parameter and its end closes it, so a
        // whole drag undoes as one step.
        slider->onDragStart = [this, id = sliderIds[i]]
        {
            flip.disengageFlip();
            history().beginStep (juce::String (findParameterSpec (id)->name) + " Change", id);
        };
        slider->onDragEnd = [this] { history().endStep(); };
    }

    // Set after the attachments are made, so these knobs show the value times 100 as a whole
    // number: 0.456 becomes "46".
    for (auto* knob : { &motionKnob, &spaceKnob, &glueKnob, &widthKnob })
        knob->textFromValueFunction = percentText;
}

void OrlaventAudioProcessorEditor::addModeButtons()
{
    // Button i selects choice index i of the given parameter; `i` is captured by value so each
    // button keeps its own index.
    const auto addGroup = [this] (auto& buttons, const juce::StringArray& names, const char* parameterId)
    {
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            auto& button = buttons[i];
            button.setButtonText (names[(int) i]);
            addAndMakeVisible (button);
            configureTextButton (button, darkButton);
            button.setTitle (button.getButtonText());
            button.setName (StyleKeys::modeButton);
            button.onClick = [this, parameterId, i] { selectChoice (parameterId, (int) i); };
        }
    };
    addGroup (characterButtons, characterNames, ParameterIds::character);
    addGroup (focusButtons, focusNames, ParameterIds::focus);
}

void OrlaventAudioProcessorEditor::addDice()
{
    addAndMakeVisible (diceButton);
    diceButton.setTitle ("Surprise Dice");
    diceButton.onRoll = [this] { rollDice(); };
}

void OrlaventAudioProcessorEditor::addEffectSwitches()
{
    // Toggle i is bound to `switchIds[i]`, in the order of `powerButtons()`.
    for (size_t i = 0; i < powerButtons().size(); ++i)
    {
        auto* power = powerButtons()[i];
        addAndMakeVisible (*power);
        configureTextButton (*power, darkButton);
        power->setClickingTogglesState (true);
        // The title is taken before the text is cleared, so screen readers keep the name while the
        // look-and-feel draws a round face by the component's name.
        power->setTitle (power->getButtonText());
        power->setName (StyleKeys::powerToggle);
        power->setButtonText ("");
        switchAttachments[i] = std::make_unique<ButtonAttachment> (processorRef.parameters, switchIds[i], *power);
        // The attachment also clicks the toggle when the parameter changes
        // elsewhere (automation, presets, undo): only the user's click is a step.
        power->onClick = [this, power, id = switchIds[i]]
        {
            flip.disengageFlip();
            if (power->isClickedByUser())
            {
                // The click has already toggled the parameter, so the value before it is 1 − now:
                // a switch turned on records a change from 0 to 1.
                const auto now = processorRef.parameters.getParameter (id)->getValue();
                history().recordChange (juce::String (findParameterSpec (id)->name) + " Switch", id, 1.0f - now, now);
            }
        };
    }
}

void OrlaventAudioProcessorEditor::addPresetBarAndFlip()
{
    configureTextButton (prevPresetButton, darkButton);
    configureTextButton (nextPresetButton, darkButton);
    configureTextButton (savePresetButton, warmButton);
    for (auto* button : { &prevPresetButton, &nextPresetButton, &savePresetButton })
        addAndMakeVisible (*button);
    prevPresetButton.setTitle ("Previous preset");
    nextPresetButton.setTitle ("Next preset");
    savePresetButton.setTitle ("Save preset");
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    savePresetButton.onClick = [this] { showSavePresetDialog(); };

    configureTextButton (flipButton, warmButton);
    flipButton.setTitle ("FLIP");
    flipButton.setName (StyleKeys::flipButton);
    flipButton.setTooltip ("Flip - morph to the musical opposite; press again to return");
    addAndMakeVisible (flipButton);
    flipButton.onClick = [this] { pressFlip(); };
    // Sets the lit state without notification, so `pressFlip` is not run again.
    flip.onButtonLit = [this] (bool lit) { flipButton.setToggleState (lit, juce::dontSendNotification); };
    flip.onChoicesWritten = [this] { updateChoiceButtons(); };

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&knobLookAndFeel);
    presetBox.setColour (juce::ComboBox::backgroundColourId, Colour (0xff0a0d0e));
    presetBox.setColour (juce::ComboBox::outlineColourId, Colour (0xffab8b54));
    presetBox.setColour (juce::ComboBox::textColourId, cream);
    presetBox.setTitle ("Preset");
    presetBox.onChange = [this] { presetChosen(); };
    // `shownProgram` is set first so `followHostProgram` sees nothing new on the first tick.
    shownProgram = processorRef.getCurrentProgram();
    // Selects the entry whose name matches the processor's current program.
    refreshPresetList (processorRef.getProgramName (shownProgram));
}

void OrlaventAudioProcessorEditor::addAmountReadouts()
{
    configureLabel (reverseAmountLabel);
    configureLabel (glitchAmountLabel);
    configureLabel (microAmountLabel);
}

void OrlaventAudioProcessorEditor::finishChildren()
{
    // A click leaves the keyboard focus where it was, so that Return or Space
    // never repeats the last click (a dice roll cannot be undone); Tab still
    // reaches every button.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setMouseClickGrabsKeyboardFocus (false);

    // Shows the FLIP and dice explanations.
    addChildComponent (tooltipWindow);
    // Cached now so the controls have their pictures before the first paint; `resized()` runs the
    // same check again whenever bounds change.
    cacheControlPictures();
}

OrlaventAudioProcessorEditor::~OrlaventAudioProcessorEditor()
{
    // A flip step still open when the editor closes is ended here.
    history().endStepIfOpen (flipStep);
    // Every child is detached from `knobLookAndFeel`, so none still refers to it once it is
    // destroyed.
    for (auto* slider : sliders())
        slider->setLookAndFeel (nullptr);
    for (auto& button : characterButtons)
        button.setLookAndFeel (nullptr);
    for (auto& button : focusButtons)
        button.setLookAndFeel (nullptr);
    for (auto* button : { &prevPresetButton, &nextPresetButton, &savePresetButton, &flipButton })
        button->setLookAndFeel (nullptr);
    for (auto* power : powerButtons())
        power->setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
}

// Same order as `sliderIds` and `sliderAttachments`.
std::array<juce::Slider*, 9> OrlaventAudioProcessorEditor::sliders()
{
    return { &macroKnob, &motionKnob, &spaceKnob, &glueKnob, &widthKnob, &outputKnob,
             &reverseAmountSlider, &glitchAmountSlider, &microAmountSlider };
}

std::array<PowerToggle*, 3> OrlaventAudioProcessorEditor::powerButtons()
{
    return { &reversePowerButton, &glitchPowerButton, &microPowerButton };
}

void OrlaventAudioProcessorEditor::configureKnob (juce::Slider& knob, const juce::String& suffix)
{
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    // A drag of 220 pixels covers the whole range; the macro knob overrides this with 135.
    knob.setMouseDragSensitivity (220);
    knob.setPopupDisplayEnabled (false, false, this, 2000);
    knob.setTextValueSuffix (suffix);
    knob.setLookAndFeel (&knobLookAndFeel);
    knob.setColour (juce::Slider::textBoxTextColourId, cream);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    // No text box: the look-and-feel draws the value on the face.
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void OrlaventAudioProcessorEditor::configureAmountSlider (juce::Slider& slider)
{
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::trackColourId, amber);
    slider.setColour (juce::Slider::backgroundColourId, Colour (0xff2a2f30));
    slider.setColour (juce::Slider::thumbColourId, Colour (0xffd2d6d2));
    slider.setLookAndFeel (&knobLookAndFeel);
    slider.setMouseDragSensitivity (180);
    slider.setPopupDisplayEnabled (false, false, this, 2000);
}

void OrlaventAudioProcessorEditor::configureTextButton (juce::TextButton& button, Colour buttonColour)
{
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
    button.setColour (juce::TextButton::buttonOnColourId, buttonOn);
    button.setColour (juce::TextButton::textColourOffId, cream);
    button.setColour (juce::TextButton::textColourOnId, cream);
    button.setLookAndFeel (&knobLookAndFeel);
}

void OrlaventAudioProcessorEditor::configureLabel (juce::Label& label)
{
    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, amber);
    // The base-size font; `resized()` sets the scaled one.
    label.setFont (juce::FontOptions (readoutFontHeight, juce::Font::bold));
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
}

void OrlaventAudioProcessorEditor::resized()
{
    const auto sx = (float) getWidth() / (float) baseWidth;
    const auto sy = (float) getHeight() / (float) baseHeight;
    const auto scaled = [sx, sy] (const Placement& r)
    {
        // At twice the base width and height, `{ 76, 231, 138, 55 }` becomes (152, 462, 276, 110).
        return juce::Rectangle<int> (juce::roundToInt ((float) r.x * sx), juce::roundToInt ((float) r.y * sy),
                                     juce::roundToInt ((float) r.w * sx), juce::roundToInt ((float) r.h * sy));
    };
    const auto place = [&scaled] (juce::Component& child, const Placement& r) { child.setBounds (scaled (r)); };
    const auto placePill = [&scaled, sx] (PanelButton& button, const Placement& r)
    {
        // The component grows by the margin for shadow and glow, while `hitTest` keeps mouse
        // clicks to the face.
        button.setFaceBounds (scaled (r), OVKnobLookAndFeel::pillOuterMargin, sx);
    };
    const auto placeKnob = [&scaled, sx] (PanelKnob& knob, const Placement& r)
    {
        const auto face = scaled (r);
        // The macro knob's margin is chosen by its style name and face size.
        knob.setFaceBounds (face, OVKnobLookAndFeel::knobOuterMargin (knob.getName() == StyleKeys::macroKnob, face.getWidth()), sx);
    };

    placePill (prevPresetButton, presetBar[0]);
    place (presetBox, presetBar[1]);
    placePill (nextPresetButton, presetBar[2]);
    placePill (savePresetButton, presetBar[3]);

    for (size_t i = 0; i < characterButtons.size(); ++i)
        placePill (characterButtons[i], characterPlacements[i]);
    for (size_t i = 0; i < focusButtons.size(); ++i)
        placePill (focusButtons[i], focusPlacements[i]);

    placeKnob (macroKnob, macroPlacement);
    place (diceButton, dicePlacement);
    placePill (flipButton, flipPlacement);

    juce::Component* effects[] { &reversePowerButton, &reverseAmountSlider, &glitchPowerButton,
                                 &glitchAmountSlider, &microPowerButton, &microAmountSlider };
    for (size_t i = 0; i < std::size (effects); ++i)
        place (*effects[i], effectRow[i]);

    PanelKnob* knobs[] { &motionKnob, &spaceKnob, &glueKnob, &widthKnob, &outputKnob };
    for (size_t i = 0; i < std::size (knobs); ++i)
        placeKnob (*knobs[i], smallKnobs[i]);

    // The readouts grow and shrink with the panel, never below a legible 8 px,
    // and use their whole width: "100%" fits at every size.
    juce::Label* labels[] { &reverseAmountLabel, &glitchAmountLabel, &microAmountLabel };
    for (size_t i = 0; i < std::size (labels); ++i)
    {
        place (*labels[i], labelPlacements[i]);
        // At `sx` 0.5 the height would be 6 pixels, so it is raised to 8.
        labels[i]->setFont (juce::FontOptions (PanelGeometry::textHeightInPixels (readoutFontHeight, sx), juce::Font::bold));
    }

    // New bounds can move a control onto or off a display, so the caching is chosen again.
    cacheControlPictures();
}

void OrlaventAudioProcessorEditor::cacheControlPictures()
{
    // Controls redraw only when they change, not with every refresh of the
    // displays. One that lies over the still panel alone is cached laid over
    // it; one that reaches into a display (which moves beneath it) or over a
    // control beneath it is cached as JUCE caches it.
    const auto toEditor = designToEditor();
    // Holds the display areas and then the bounds of every child already passed, which lie beneath
    // the current one in stacking order.
    std::vector<juce::Rectangle<float>> beneath;
    for (const auto& area : displayAreas())
        beneath.push_back (area.transformedBy (toEditor));

    for (auto* child : getChildren())
    {
        if (child == &tooltipWindow)
            continue;

        const auto bounds = child->getBounds().toFloat();
        const auto overPanelAlone = std::none_of (beneath.begin(), beneath.end(), [&] (const auto& area) { return area.intersects (bounds); });
        const auto cachedOverPanel = dynamic_cast<PanelCachedImage*> (child->getCachedComponentImage()) != nullptr;
        // Added after the test, so a child is never tested against itself.
        beneath.push_back (bounds);

        // A child that already has a `PanelCachedImage` keeps it along with its pictures.
        if (overPanelAlone && ! cachedOverPanel)
            child->setCachedComponentImage (new PanelCachedImage (*child, stillPanel));
        if (overPanelAlone)
            continue;

        // The panel cache is removed first; otherwise `setBufferedToImage` keeps the existing
        // cache instead of making JUCE's own.
        if (cachedOverPanel)
            child->setCachedComponentImage (nullptr);
        child->setBufferedToImage (true);
    }
}

void OrlaventAudioProcessorEditor::applyFactoryPreset (int id)
{
    // Factory id 1 is program 0.
    processorRef.setCurrentProgram (id - 1);
    shownProgram = processorRef.getCurrentProgram();
}

void OrlaventAudioProcessorEditor::followHostProgram()
{
    // A host chose a program: the preset bar shows it.
    const auto program = processorRef.getCurrentProgram();
    if (program == shownProgram)
        return;

    shownProgram = program;
    // Set without notification, so `presetChosen` does not run and no undo step is made.
    presetBox.setSelectedId (program + 1, juce::dontSendNotification);
}

void OrlaventAudioProcessorEditor::refreshPresetList (const juce::String& nameToSelect)
{
    // While the list is rebuilt, the `onChange` calls that clearing and refilling may cause are
    // ignored by `presetChosen`.
    const juce::ScopedValueSetter<bool> refreshing (isRefreshingPresets, true);
    // An empty name keeps whatever entry was shown before the rebuild.
    const auto target = nameToSelect.isNotEmpty() ? nameToSelect : presetBox.getText();

    presetBox.clear (juce::dontSendNotification);
    for (size_t i = 0; i < factoryPresets.size(); ++i)
        presetBox.addItem (factoryPresets[i].name, (int) i + 1);

    userPresetFiles = presetStore.listPresetFiles();
    if (! userPresetFiles.isEmpty())
    {
        presetBox.addSeparator();
        for (int k = 0; k < userPresetFiles.size(); ++k)
            presetBox.addItem (UserPresetStore::displayNameFor (userPresetFiles[k]), firstUserPresetId + k);
    }

    // The last item with the name wins, so a user preset named like a factory one is chosen.
    int selectedId = 1;
    for (int i = 0; i < presetBox.getNumItems(); ++i)
        if (presetBox.getItemText (i) == target)
            selectedId = presetBox.getItemId (i);

    presetBox.setSelectedId (selectedId, juce::dontSendNotification);
}

void OrlaventAudioProcessorEditor::presetChosen()
{
    if (isRefreshingPresets)
        return;

    flip.disengageFlip();
    const auto id = presetBox.getSelectedId();
    // The step lives until the function returns, so the whole load falls inside it.
    const UndoableStep step (history(), "Preset " + presetBox.getText());
    const auto userIndex = id - firstUserPresetId;

    // An id in neither range, such as 0 when nothing is selected, changes nothing.
    if (id >= 1 && id <= (int) factoryPresets.size())
    {
        applyFactoryPreset (id);
    }
    else if (userIndex >= 0 && userIndex < userPresetFiles.size())
    {
        const auto& file = userPresetFiles.getReference (userIndex);
        if (UserPresetStore::load (file, processorRef.parameters) != UserPresetStore::LoadResult::loaded)
            showProblem ("Preset not loaded",
                         "\"" + UserPresetStore::displayNameFor (file) + "\" could not be read or is not an Orlavent preset. "
                         "The sound was left as it was.");
    }

    updateChoiceButtons();
}

void OrlaventAudioProcessorEditor::stepPreset (int direction)
{
    const auto count = presetBox.getNumItems();
    if (count <= 0)
        return;

    // With nothing selected (index −1) the step counts from the first entry.
    const auto current = std::max (presetBox.getSelectedItemIndex(), 0);
    // Wraps round: with 10 entries, going back from entry 0 gives (0 − 1 + 10) % 10 = 9; the sync
    // notification runs `presetChosen` at once.
    presetBox.setSelectedItemIndex ((current + direction + count) % count, juce::sendNotificationSync);
}

void OrlaventAudioProcessorEditor::showSavePresetDialog()
{
    auto* window = new juce::AlertWindow ("Save Orlavent Preset", "Enter a name for this preset.",
                                          juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("presetName", UserPresetStore::fallbackName, "Preset name:");
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The final `true` deletes the window once it is dismissed; the callback reads the typed name
    // before that happens.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([handler = makeSaveResultHandler(), window] (int result)
    {
        handler (result, window->getTextEditorContents ("presetName"));
    }), true);

    // Typing goes straight into the name, replacing the proposed one.
    if (auto* field = window->getTextEditor ("presetName"))
    {
        field->grabKeyboardFocus();
        field->selectAll();
    }
}

std::function<void (int, const juce::String&)> OrlaventAudioProcessorEditor::makeSaveResultHandler()
{
    // The editor may close while the dialog is open.
    return [editor = juce::Component::SafePointer<OrlaventAudioProcessorEditor> (this)] (int result, const juce::String& name)
    {
        if (editor != nullptr)
            editor->handleSaveResult (result, name);
    };
}

void OrlaventAudioProcessorEditor::handleSaveResult (int result, const juce::String& typedName)
{
    const auto name = typedName.trim();
    // Cancel (result 0) or a name that is blank after trimming does nothing.
    if (result != 1 || name.isEmpty())
        return;

    if (const auto check = UserPresetStore::checkName (name); check.failed())
    {
        showProblem ("Preset not saved", check.getErrorMessage());
        return;
    }

    // A name already in use asks before it is overwritten.
    if (presetStore.fileForName (name).exists())
    {
        // The editor may close while the question is open.
        askToReplace (name, [editor = juce::Component::SafePointer<OrlaventAudioProcessorEditor> (this), name]
        {
            if (editor != nullptr)
                editor->savePresetNamed (name);
        });
        return;
    }

    savePresetNamed (name);
}

void OrlaventAudioProcessorEditor::savePresetNamed (const juce::String& name)
{
    // A returned file that does not exist means nothing was written.
    if (! presetStore.save (name, processorRef.parameters.copyState()).existsAsFile())
    {
        // Nothing was written: the list and its selection stay as they were.
        showProblem ("Preset not saved",
                     "The preset could not be saved in " + presetStore.getDirectory().getFullPathName() + ".");
        return;
    }

    // The rebuilt list selects the preset that was just saved.
    refreshPresetList (name);
}

void OrlaventAudioProcessorEditor::rollDice()
{
    flip.disengageFlip();
    juce::Random random;
    // A fresh seed on every roll, so two rolls rarely give the same sound.
    random.setSeedRandomly();
    const UndoableStep step (history(), "Dice Roll");
    rollSurprise (processorRef.parameters, random);
    updateChoiceButtons();
}

juce::String OrlaventAudioProcessorEditor::percentText (double value)
{
    // 0.456 gives "46".
    return juce::String (juce::roundToInt (value * 100.0));
}

juce::String OrlaventAudioProcessorEditor::readoutText (float plainValue)
{
    // 0.5 gives "50%".
    return juce::String (juce::roundToInt (plainValue * 100.0f)) + "%";
}

void OrlaventAudioProcessorEditor::selectChoice (const char* parameterId, int index)
{
    flip.disengageFlip();
    {
        // The inner block ends the step before the buttons are updated.
        const UndoableStep step (history(), juce::String (findParameterSpec (parameterId)->name) + " Change", parameterId);
        writeParameterFromEditor (processorRef.parameters, parameterId, (float) index);
    }
    updateChoiceButtons();
}

void OrlaventAudioProcessorEditor::updateChoiceButtons()
{
    // The choice value is truncated to an index, which matches button i.
    const auto character = (int) readParameter (processorRef.parameters, ParameterIds::character);
    const auto focus = (int) readParameter (processorRef.parameters, ParameterIds::focus);

    for (size_t i = 0; i < characterButtons.size(); ++i)
        characterButtons[i].setToggleState (character == (int) i, juce::dontSendNotification);
    for (size_t j = 0; j < focusButtons.size(); ++j)
        focusButtons[j].setToggleState (focus == (int) j, juce::dontSendNotification);
}

void OrlaventAudioProcessorEditor::decaySpectrumPeaks()
{
    for (size_t i = 0; i < spectrumPeaks.size(); ++i)
    {
        // The held peak falls as 0.965 × peak − 0.002: 0.5 becomes 0.4805 on the next tick, unless
        // the live band is higher.
        const auto held = std::fma (spectrumPeaks[i], 0.965f, -0.002f);
        const auto band = processorRef.spectrumBins[i].load();
        spectrumPeaks[i] = held > band ? held : band;
    }
}

void OrlaventAudioProcessorEditor::pressFlip()
{
    // The press and its whole morph are one step, ended by the tick that ends the morph.
    flipStep = history().beginStep ("FLIP");
    flip.press();
    // A press that starts no morph closes its step at once.
    endFlipStepWhenMorphed();
}

void OrlaventAudioProcessorEditor::endFlipStepWhenMorphed()
{
    if (! flip.isAnimating())
        history().endStepIfOpen (flipStep);
}

bool OrlaventAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Keys reach the editor only while it (or one of its controls) has the
    // keyboard focus: otherwise a host keeps them for its own undo.
    const auto command = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

    // `commandModifier` is Cmd on macOS and Ctrl elsewhere.
    if (key == juce::KeyPress ('z', command, 0))
    {
        undoLastStep();
        return true;
    }
    if (key == juce::KeyPress ('z', command | shift, 0) || key == juce::KeyPress ('y', command, 0))
    {
        redoStep();
        return true;
    }
    // Any other key is passed on.
    return false;
}

juce::PopupMenu OrlaventAudioProcessorEditor::qualityMenu()
{
    using Quality = OrlaventAudioProcessor::Quality;
    juce::PopupMenu menu;
    const auto current = processorRef.getQuality();
    for (const auto& [quality, text] : { std::pair { Quality::standard, "Standard quality" },
                                         std::pair { Quality::high, "High quality (oversampled shaper, adds latency)" } })
        menu.addItem (text, true, current == quality, [safe = juce::Component::SafePointer<OrlaventAudioProcessorEditor> (this), quality = quality]
        {
            // The menu is asynchronous, so the editor may be gone by the time an item is chosen.
            if (safe != nullptr)
                safe->processorRef.setQuality (quality);
        });
    return menu;
}

void OrlaventAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // Only a popup-menu click (a right-click) on the bare panel opens the menu.
    if (e.mods.isPopupMenu())
        qualityMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

void OrlaventAudioProcessorEditor::undoLastStep()
{
    flip.disengageFlip();
    history().undo();
    updateChoiceButtons();
}

void OrlaventAudioProcessorEditor::redoStep()
{
    flip.disengageFlip();
    history().redo();
    updateChoiceButtons();
}

void OrlaventAudioProcessorEditor::timerCallback()
{
    // A morph runs on whether or not anyone watches it.
    flip.step();
    // Runs before the visibility check, so a morph ends its step even while hidden.
    endFlipStepWhenMorphed();

    // In a window that is minimised or hidden nothing is seen: nothing is
    // drawn or prepared for drawing (a window system may go on painting an
    // iconified window). The first tick after it shows again catches up.
    if (getPeer() != nullptr && ! isSeen())
    {
        // While hidden, the slow interval is used unless a morph is running.
        setTickInterval (flip.isAnimating() ? refreshMs : hiddenRefreshMs);
        return;
    }
    refreshAtFullRate();

    const std::pair<const char*, juce::Label*> readouts[] { { ParameterIds::reverseAmount, &reverseAmountLabel },
                                                            { ParameterIds::glitchAmount, &glitchAmountLabel },
                                                            { ParameterIds::microAmount, &microAmountLabel } };
    for (const auto& [id, label] : readouts)
        label->setText (readoutText (readParameter (processorRef.parameters, id)), juce::dontSendNotification);

    updateChoiceButtons();
    followHostProgram();

    // At 0.055 per tick one cycle takes about 114 ticks, and the phase stays within 0 to 2π.
    animationPhase += 0.055f;
    if (animationPhase > juce::MathConstants<float>::twoPi)
        animationPhase -= juce::MathConstants<float>::twoPi;

    decaySpectrumPeaks();
    repaintDisplays();
}

bool OrlaventAudioProcessorEditor::isSeen()
{
    // Any hidden ancestor means the editor is unseen; this check is cheap and runs on every tick.
    for (const auto* component = static_cast<const juce::Component*> (this); component != nullptr; component = component->getParentComponent())
        if (! component->isVisible())
            return false;

    // At the full rate, the costlier `isShowing` check runs only once every
    // `ticksBetweenMinimisedChecks` ticks; at the slow rate it runs on every tick.
    if (tickInterval == refreshMs && ++ticksSinceMinimisedChecked < ticksBetweenMinimisedChecks)
        return true;

    ticksSinceMinimisedChecked = 0;
    return isShowing();
}

void OrlaventAudioProcessorEditor::tickOnVBlank (double seconds)
{
    // Blanks that arrive before the next tick is due are skipped.
    if (seconds < nextTickSeconds)
        return;

    // Blanks come every 10 or 16.7 ms: the ticks keep their pace on average.
    nextTickSeconds = std::max (nextTickSeconds + tickInterval / 1000.0, seconds);
    timerCallback();
}

void OrlaventAudioProcessorEditor::setTickInterval (int ms)
{
    // Lowering the interval makes the very next blank tick.
    if (ms < tickInterval)
        nextTickSeconds = 0.0;   // the next blank ticks
    tickInterval = ms;

    // The timer is restarted only when the interval really changes, because restarting resets its
    // countdown.
    if (isTimerRunning() && getTimerInterval() != ms)
        startTimer (ms);
}

void OrlaventAudioProcessorEditor::refreshAtFullRate()
{
    setTickInterval (refreshMs);
}

// A window shown again (or restored from its icon, which repaints it) ticks
// at the full rate at once, not after the slow tick of a hidden one.
void OrlaventAudioProcessorEditor::visibilityChanged()
{
    // Hiding the window needs nothing here: the tick itself slows down once `isSeen` fails.
    if (isShowing())
        refreshAtFullRate();
}

void OrlaventAudioProcessorEditor::parentHierarchyChanged()
{
    // While the editor has a peer the timer is stopped; without one the timer drives the ticks at
    // the current interval.
    if (getPeer() != nullptr)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (tickInterval);
}

// In design units, the same units as the placements.
std::array<juce::Rectangle<float>, 4> OrlaventAudioProcessorEditor::displayAreas()
{
    // Each with the shadow and glow drawn around it.
    return { { { 904.0f, 272.0f, 116.0f, 124.0f },     // EFFECT readout
               { 70.0f, 516.0f, 482.0f, 134.0f },      // spectrum
               { 1005.0f, 516.0f, 377.0f, 134.0f },    // scope
               { 909.0f, 514.0f, 83.0f, 138.0f } } };  // meters
}

std::vector<OrlaventAudioProcessorEditor::DisplayRepaint> OrlaventAudioProcessorEditor::plannedDisplayRepaints() const
{
    // About a tenth of the window changes with the sound, and only where a
    // display would draw anything else than it drew; the rest stays as drawn.
    // In silence only the animation moves: its own part of a display.
    const auto toEditor = designToEditor();
    const auto now = readDisplayValues();
    const auto areas = displayAreas();
    // Rounded outward and widened by one pixel, so the antialiased edges are included after
    // scaling.
    const auto inEditor = [&toEditor] (juce::Rectangle<float> area) { return area.transformedBy (toEditor).getSmallestIntegerContainer().expanded (1); };

    std::vector<DisplayRepaint> planned;
    for (size_t index = 0; index < areas.size(); ++index)
    {
        // A display not yet drawn whole is planned whole; otherwise `changeBetween` compares the
        // current values with the ones last drawn, and a change of no kind plans nothing.
        const auto change = drawnWhole[index] ? Displays::changeBetween ((int) index, now, drawnValues[index])
                                              : Displays::Change { Displays::Change::Kind::whole, {} };
        if (change.kind == Displays::Change::Kind::whole)
            planned.push_back ({ index, inEditor (areas[index]), true, now });
        else if (change.kind == Displays::Change::Kind::part)
            planned.push_back ({ index, inEditor (change.part), false, now });
    }
    return planned;
}

std::vector<juce::Rectangle<int>> OrlaventAudioProcessorEditor::displayAreasToRepaint() const
{
    // Uses the same plan as `repaintDisplays`, keeping only the areas.
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& repaint : plannedDisplayRepaints())
        areas.push_back (repaint.area);
    return areas;
}

void OrlaventAudioProcessorEditor::repaintDisplays()
{
    for (const auto& planned : plannedDisplayRepaints())
    {
        repaint (planned.area);
        (planned.whole ? markedWhole : markedInPart)[planned.display] = true;
        plannedValues[planned.display] = planned.values;
    }
}
