#pragma once

#include "ComposedDisplay.h"
#include "DisplayPainters.h"
#include "OVKnobLookAndFeel.h"
#include "PluginProcessor.h"
#include "SurpriseDiceButton.h"
#include "WindowRenderer.h"
#include "sound/FlipMorph.h"
#include "sound/UserPresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// The plugin's one window: a fixed panel of knobs, amount sliders, mode
// buttons, effect switches, the dice, FLIP and the preset bar, laid out in
// 1448 x 1051 design units and scaled to the window.
class OrlaventAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int baseWidth = 1448;
    static constexpr int baseHeight = 1051;
    static constexpr int minimumWidth = 900, minimumHeight = 653;
    static constexpr int maximumWidth = 2172, maximumHeight = 1577;
    static constexpr int refreshMs = 33;
    // While the window is not seen the tick only looks out for it showing
    // again (a running morph keeps its pace): thirty empty wake-ups a second
    // cost a hidden application a third again of all else it does.
    static constexpr int hiddenRefreshMs = 250;
    // Every how many ms the tick runs now: refreshMs, or hiddenRefreshMs while the window is not seen.
    int getTickInterval() const noexcept { return tickInterval; }
    static constexpr int numBands = PublishedAnalysis::numBands;

    using FlipState = ::FlipState;

    // The preset folder can be given, so tests never touch the user's own.
    explicit OrlaventAudioProcessorEditor (OrlaventAudioProcessor&,
                                           juce::File presetDirectory = UserPresetStore::defaultDirectory());
    ~OrlaventAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    // The refresh tick: flip step, readouts, choice buttons, animation phase, held peaks, and a
    // repaint of the displays (the controls repaint themselves when they change).
    void timerCallback() override;

    // In design units: all that the refresh tick redraws lies inside these
    // (EFFECT readout, spectrum, scope, meters).
    static std::array<juce::Rectangle<float>, 4> displayAreas();
    // In the editor's pixels: the display areas whose picture the next paint would change.
    std::vector<juce::Rectangle<int>> displayAreasToRepaint() const;
    // In design units: the dark panels that sit behind the buttons, sliders and preset bar.
    static std::vector<juce::Rectangle<float>> slotPanelAreas();

    void updateChoiceButtons();
    void applyFactoryPreset (int id);
    void followHostProgram();
    juce::File getPresetDirectory() const { return presetStore.getDirectory(); }
    void refreshPresetList (const juce::String& nameToSelect);
    void showSavePresetDialog();
    void handleSaveResult (int result, const juce::String& typedName);
    // The dialog's result handler; it does nothing once the editor is gone.
    std::function<void (int result, const juce::String& typedName)> makeSaveResultHandler();
    void rollDice();
    // FLIP: the press and its whole morph are one undoable step.
    void pressFlip();
    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, while the editor has the keyboard focus.
    bool keyPressed (const juce::KeyPress&) override;
    // A right-click on the panel offers the quality (standard or high).
    void mouseDown (const juce::MouseEvent&) override;
    juce::PopupMenu qualityMenu();
    void undoLastStep();
    void redoStep();
    static juce::String percentText (double value);
    static juce::String readoutText (float plainValue);

    // What the displays show now, read once for a paint.
    DisplayValues readDisplayValues() const;
    // The window's size against the base size.
    float panelScale() const noexcept;
    // From the 1448 x 1051 design units to the editor's pixels.
    juce::AffineTransform designToEditor() const noexcept;

private:
    // The children and the drawn state; the tests reach them through their own view.
    friend struct EditorTestView;

    // Keeps the picture's proportions. At the largest size 1.5 times the base
    // height falls between two pixels, and the ratio alone would round it
    // down: the widest window takes the full maximum height.
    struct PanelConstrainer : juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool top, bool left, bool bottom, bool right) override
        {
            ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
            if (bounds.getWidth() >= getMaximumWidth())
                bounds.setHeight (getMaximumHeight());
        }
    };
    PanelConstrainer panelConstrainer;

    void savePresetNamed (const juce::String& name);

    OrlaventAudioProcessor& processorRef;
    juce::SharedResourcePointer<DefaultWindowLook> windowLook;
    OVKnobLookAndFeel knobLookAndFeel;
    juce::Image backgroundImage;

    PanelKnob macroKnob, motionKnob, spaceKnob, glueKnob, widthKnob, outputKnob;
    AmountSlider reverseAmountSlider, glitchAmountSlider, microAmountSlider;
    juce::Label reverseAmountLabel, glitchAmountLabel, microAmountLabel;
    std::array<PanelButton, 6> characterButtons;
    std::array<PanelButton, 4> focusButtons;
    SurpriseDiceButton diceButton;
    PowerToggle reversePowerButton { "REV GRAIN" }, glitchPowerButton { "GLITCH" }, microPowerButton { "MICRO LOOP" };
    PanelButton prevPresetButton { "<" }, nextPresetButton { ">" }, savePresetButton { "SAVE" }, flipButton { "FLIP" };
    juce::ComboBox presetBox;
    UserPresetStore presetStore;
    juce::Array<juce::File> userPresetFiles;
    bool isRefreshingPresets = false;
    int shownProgram = 0;   // the host program the preset bar last showed

    FlipMorph flip { processorRef.parameters };
    int flipStep = 0;   // the last FLIP's step, ended by the tick that ends its morph
    juce::TooltipWindow tooltipWindow { nullptr, 600 };

    // Tells the user about a failed save or an unreadable preset; an
    // asynchronous message box unless replaced.
    std::function<void (const juce::String& title, const juce::String& message)> showProblem;
    // Asks before a preset is replaced by one of the same name; calls replace
    // when the answer is yes. An asynchronous question unless replaced.
    std::function<void (const juce::String& name, std::function<void()> replace)> askToReplace;

    std::array<float, numBands> spectrumPeaks {};
    float animationPhase = 0.0f;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // The constructor's steps.
    void setUpWindow();
    void addKnobsAndSliders();
    void addModeButtons();
    void addDice();
    void addEffectSwitches();
    void addPresetBarAndFlip();
    void addAmountReadouts();
    void finishChildren();
    void cacheControlPictures();

    void configureKnob (juce::Slider&, const juce::String& suffix);
    void configureAmountSlider (juce::Slider&);
    void configureTextButton (juce::TextButton&, juce::Colour buttonColour);
    void configureLabel (juce::Label&);
    void paintStillPanel (juce::Graphics&);
    void selectChoice (const char* parameterId, int index);
    void presetChosen();
    void stepPreset (int direction);
    void decaySpectrumPeaks();
    void endFlipStepWhenMorphed();
    EditHistory& history() noexcept { return processorRef.editHistory; }
    // A display's area the next paint redraws: all of it, or the part its animation moved.
    struct DisplayRepaint
    {
        size_t display;
        juce::Rectangle<int> area;
        bool whole;
        DisplayValues values;   // what the display is to show there
    };
    std::vector<DisplayRepaint> plannedDisplayRepaints() const;
    void repaintDisplays();
    void refreshAtFullRate();
    void setTickInterval (int ms);
    void tickOnVBlank (double seconds);
    bool isSeen();
    std::array<juce::Slider*, 9> sliders();
    std::array<PowerToggle*, 3> powerButtons();

    // In the order of sliders() and powerButtons().
    std::array<std::unique_ptr<SliderAttachment>, 9> sliderAttachments;
    std::array<std::unique_ptr<ButtonAttachment>, 3> switchAttachments;

    // The picture with its slot panels never moves: rendered once per size and pixel scale.
    juce::Image stillPanel;
    float stillPanelScale = 0.0f;
    std::array<ComposedDisplay, 2> composedDisplays { ComposedDisplay (Displays::spectrum, displayAreas()[Displays::spectrum]),
                                                      ComposedDisplay (Displays::scope, displayAreas()[Displays::scope]) };
    // What each display (Displays' order) showed when it was last drawn
    // whole, or in the part its animation moved while the rest stayed; a
    // display painted in part for anything else (under a control's repaint,
    // or when the sound moved on between the tick and the paint) is drawn
    // again whole.
    std::array<DisplayValues, Displays::count> drawnValues {}, plannedValues {};
    std::array<bool, Displays::count> drawnWhole {}, markedWhole {}, markedInPart {};

    // In a window the tick rides on its vertical blank, where JUCE draws what
    // was marked for repainting: what the tick marks is drawn in the same
    // wake-up, where a timer of its own woke two threads once more each time.
    // The timer stands in only while there is no window to blank.
    int tickInterval = refreshMs;
    double nextTickSeconds = 0.0;
    // Whether a window is minimised is a round trip to the window system: a
    // seen window asks only every few ticks.
    static constexpr int ticksBetweenMinimisedChecks = 8;
    int ticksSinceMinimisedChecked = 0;
    juce::VBlankAttachment vBlankTicks { this, [this] (double seconds) { tickOnVBlank (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrlaventAudioProcessorEditor)
};
