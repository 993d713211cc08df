// The editor's painting: the panel picture and the slot panels, kept as one
// still image, and the four displays over them, in the 1448 x 1051 design
// space scaled to the window.
#include "PluginEditor.h"

namespace
{
    using juce::Colour;
    using Rect = juce::Rectangle<float>;

    void fillSlotPanel (juce::Graphics& g, Rect r, float corner)
    {
        juce::ColourGradient gradient (Colour (0xff0c312f), r.getTopLeft(), Colour (0xff051c1d), r.getBottomRight(), false);
        gradient.addColour (0.48, Colour (0xff082625));
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (r, corner);
    }

    struct SlotPanel { Rect r; float corner; };
    const SlotPanel slotPanels[] {
        { { 438, 18, 598, 42 }, 8 },
        { { 72, 226, 145, 64 }, 9 }, { { 224, 226, 146, 64 }, 9 }, { { 72, 293, 145, 64 }, 9 },
        { { 224, 293, 146, 64 }, 9 }, { { 72, 359, 145, 64 }, 9 }, { { 224, 359, 146, 64 }, 9 },
        { { 1047, 226, 151, 64 }, 9 }, { { 1229, 226, 147, 64 }, 9 }, { { 1047, 293, 151, 64 }, 9 },
        { { 1229, 293, 147, 64 }, 9 },
        { { 220, 697, 249, 52 }, 8 }, { { 666, 697, 253, 52 }, 8 }, { { 1143, 697, 248, 52 }, 8 },
    };
}

std::vector<juce::Rectangle<float>> OrlaventAudioProcessorEditor::slotPanelAreas()
{
    std::vector<juce::Rectangle<float>> areas;
    for (const auto& slot : slotPanels)
        areas.push_back (slot.r);
    return areas;
}

void OrlaventAudioProcessorEditor::paintStillPanel (juce::Graphics& g)
{
    g.fillAll (Colour (0xff021010));

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (designToEditor());

    if (backgroundImage.isValid() && g.clipRegionIntersects ({ 0, 0, baseWidth, baseHeight }))
        g.drawImage (backgroundImage, 0, 0, baseWidth, baseHeight, 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());

    for (const auto& slot : slotPanels)
        fillSlotPanel (g, slot.r, slot.corner);

    Displays::paintStill (g, panelScale());
}

void OrlaventAudioProcessorEditor::paint (juce::Graphics& g)
{
    // A paint means the window is seen again (a window restored from its icon is painted, not shown).
    refreshAtFullRate();

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelWidth = juce::roundToInt ((float) getWidth() * scale);
    const auto pixelHeight = juce::roundToInt ((float) getHeight() * scale);

    if (! stillPanel.isValid() || ! juce::exactlyEqual (stillPanelScale, scale)
        || stillPanel.getWidth() != pixelWidth || stillPanel.getHeight() != pixelHeight)
    {
        stillPanel = juce::Image (juce::Image::RGB, std::max (pixelWidth, 1), std::max (pixelHeight, 1), false);
        stillPanelScale = scale;
        juce::Graphics still (stillPanel);
        still.addTransform (juce::AffineTransform::scale (scale));
        paintStillPanel (still);
    }

    // The still picture, but where a composed display covers it opaquely:
    // straight into the window's image where JUCE paints a window.
    const auto designToPixels = designToEditor().scaled (scale);
    juce::RectangleList<int> composedAreas;
    for (const auto& display : composedDisplays)
        composedAreas.add (display.pixelArea (designToPixels));
    auto* window = dynamic_cast<WindowRenderer*> (&g.getInternalContext());
    if (window == nullptr || ! window->drawOpaque (stillPanel, getLocalBounds().toFloat(), composedAreas))
    {
        juce::Graphics::ScopedSaveState saved (g);
        for (const auto& area : composedAreas)
            g.excludeClipRegion ((area.toFloat() / scale).getLargestIntegerWithin());
        g.drawImage (stillPanel, getLocalBounds().toFloat());
    }

    // A display outside the area being painted is not drawn at all: JUCE
    // would build each of its paths and strokes only to clip them away.
    const auto values = readDisplayValues();
    const auto areas = displayAreas();
    for (auto& display : composedDisplays)
        display.paint (g, stillPanel, designToPixels, scale, values);
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (designToEditor());
        for (const int index : { 0, 3 })
            if (g.clipRegionIntersects (areas[(size_t) index].getSmallestIntegerContainer()))
                Displays::paint (g, values, index);
    }

    // What each display drawn now shows: the next tick repaints only those
    // that would change. (In the editor's coordinates, as the clip is now.)
    const auto toEditor = designToEditor();
    const auto wholeWindow = g.getClipBounds().contains (getLocalBounds());
    for (size_t index = 0; index < areas.size(); ++index)
    {
        if (! g.clipRegionIntersects (areas[index].transformedBy (toEditor).getSmallestIntegerContainer()))
            continue;
        drawnWhole[index] = wholeWindow || markedWhole[index]
                            || (markedInPart[index] && Displays::changeBetween ((int) index, values, plannedValues[index]).kind == Displays::Change::Kind::none);
        drawnValues[index] = values;
        markedWhole[index] = markedInPart[index] = false;
    }
}

DisplayValues OrlaventAudioProcessorEditor::readDisplayValues() const
{
    DisplayValues values;
    values.effort = readParameter (processorRef.parameters, ParameterIds::effort);
    for (size_t band = 0; band < values.spectrum.size(); ++band)
        values.spectrum[band] = processorRef.spectrumBins[band].load();
    values.spectrumPeaks = spectrumPeaks;
    for (size_t point = 0; point < values.scopeLeft.size(); ++point)
    {
        values.scopeLeft[point] = processorRef.scopeLeft[point].load();
        values.scopeRight[point] = processorRef.scopeRight[point].load();
    }
    for (size_t channel = 0; channel < 2; ++channel)
        values.levelsDb[channel] = processorRef.outputLevelDb[channel].load();
    values.animationPhase = animationPhase;
    values.panelScale = panelScale();
    return values;
}

float OrlaventAudioProcessorEditor::panelScale() const noexcept
{
    return (float) getWidth() / (float) baseWidth;
}

juce::AffineTransform OrlaventAudioProcessorEditor::designToEditor() const noexcept
{
    return juce::AffineTransform::scale ((float) getWidth() / (float) baseWidth, (float) getHeight() / (float) baseHeight);
}


