#pragma once

#include "PanelControls.h"
#include "dsp/AnalysisFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// What the four displays show in one paint, read once from the processor.
struct DisplayValues
{
    float effort = 0.0f;
    std::array<float, PublishedAnalysis::numBands> spectrum {}, spectrumPeaks {};
    std::array<float, PublishedAnalysis::numScopePoints> scopeLeft {}, scopeRight {};
    std::array<float, 2> levelsDb { -60.0f, -60.0f };
    float animationPhase = 0.0f;   // drives the analyzer's tint and scan light and the scope's halo
    float panelScale = 1.0f;       // the window against the base size
};

// The EFFECT box: its title, the percentage and the tagline.
struct EffectReadoutPainter
{
    // The percentage the effort stands for: 100% at 0, 340% at 1.
    static juce::String readoutText (float effort);
    static std::array<PanelText, 3> texts (const juce::String& value = readoutText (1.0f));
    // What never changes (the box, its title and tagline), drawn once per window size.
    static void paintStill (juce::Graphics&, float panelScale);
    static void paint (juce::Graphics&, const DisplayValues&);
};

// 32 bars with their held peaks and a level curve, over a breathing tint
// and under a scan light.
struct SpectrumPainter
{
    static float barTop (float level);
    static bool barHasCap (float level);
    static float barCentre (int band);
    static void paintStill (juce::Graphics&, float panelScale);
    // The tint fills the glass (corner tintCorner) with the gradient of the animation's phase.
    static juce::Rectangle<float> glass();
    static constexpr float tintCorner = 4.0f;
    static juce::ColourGradient tint (float phase);
    // What shows the sound, over the tint: grid, bars, caps, held peaks and curves.
    static void paintSound (juce::Graphics&, const DisplayValues&);
    // The scan light fills its area with its gradient over the sound.
    static juce::ColourGradient scanLight (float phase);
    static juce::Rectangle<float> scanLightArea (float phase);
    static void paintScanLight (juce::Graphics&, float phase);
    // Where the tint and the scan light, all that the animation moves, are drawn.
    static juce::Rectangle<float> animatedArea();
};

// Both channels' recent waveform over its wobbling halos, with peak dots.
struct ScopePainter
{
    static float traceY (float sample);
    static void paintStill (juce::Graphics&, float panelScale);
    // The two halos (0: the left channel's, 1: the right's) are strokes this
    // wide, with curved joints and butt ends, through these points.
    static constexpr float haloWidth = 16.0f;
    static std::array<juce::Point<float>, PublishedAnalysis::numScopePoints> haloPoints (const DisplayValues&, int halo);
    static juce::Colour haloColour (int halo);
    static void paintHalos (juce::Graphics&, const DisplayValues&);
    // What shows the sound, over the halos: the traces, their middle and the peak dots.
    static void paintSound (juce::Graphics&, const DisplayValues&);
    // Where the two halos, all that the animation moves, are drawn.
    static juce::Rectangle<float> haloArea (const DisplayValues&);
};

// Two 18-segment meters in their housing, each with its channel's letter.
struct MeterPainter
{
    static int litSegments (float levelDb);
    // The segment columns, left and right.
    static std::array<juce::Rectangle<float>, 2> columns();
    static std::array<PanelText, 2> letters();
    // The column's segments, lit to the level (its case is part of the still layer).
    static void drawMeter (juce::Graphics&, juce::Rectangle<float> column, float levelDb);
    static void paintStill (juce::Graphics&, float panelScale);
    static void paint (juce::Graphics&, const DisplayValues&);
};

// The four displays in the order they are drawn and indexed: the EFFECT
// readout, the spectrum, the scope, the meters. Each draws its still layer
// (frames, grids, fixed texts) into the editor's cached panel once per window
// size, and over it, on every paint, only what moves: the readout and the
// meters straight into the window, the spectrum and the scope through a
// ComposedDisplay.
namespace Displays
{
    constexpr int count = 4;
    constexpr int spectrum = 1, scope = 2;
    void paintStill (juce::Graphics&, float panelScale);
    // The EFFECT readout (index 0) or the meters (index 3).
    void paint (juce::Graphics&, const DisplayValues&, int index);
    // What display `index` would draw differently for `now` than it drew for
    // `drawn`: nothing, all of it, or only what the animation moves (in
    // design units) when the sound it shows stayed the same.
    struct Change
    {
        enum class Kind { none, whole, part } kind = Kind::none;
        juce::Rectangle<float> part;
    };
    Change changeBetween (int index, const DisplayValues& now, const DisplayValues& drawn);
    // Whether the spectrum's (index 1) or the scope's (index 2) picture of the sound is the same for both.
    bool showSameSound (int index, const DisplayValues&, const DisplayValues&);
}
