/*
 * Keeps two pixel buffers for one control. `picture` holds the control's own drawing with its
 * transparency, and only the regions invalidated since the last paint are redrawn. `overPanel` is
 * an opaque copy of the still panel's pixels under the control, with `picture` blended over them.
 * `paint` rebuilds `picture` when the physical size changes, redraws stale regions, and lays
 * `overPanel` again when `picture`, the panel image or the control's alpha changed; it then draws
 * `overPanel` back at logical size. `invalidate` and `invalidateAll` only shrink `validArea`, so
 * all drawing waits for the next `paint`.
 */
#include "PanelCachedImage.h"

void PanelCachedImage::paint (juce::Graphics& g)
{
    // At a physical scale of 2, logical bounds of 300 by 100 need a 600 by 200 image.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    const auto imageBounds = bounds * scale;

    // A new size discards every pixel, so clearing `validArea` forces a full redraw below.
    if (picture.isNull() || picture.getBounds() != imageBounds)
    {
        picture = juce::Image (juce::Image::ARGB, std::max (1, imageBounds.getWidth()), std::max (1, imageBounds.getHeight()), true);
        validArea.clear();
    }

    // Once any part of the control is redrawn, the blended copy is out of date too.
    if (! validArea.containsRectangle (bounds))
    {
        paintOwner (scale);
        overPanelValid = false;
    }
    validArea = bounds;

    // Relays when `picture` changed, when a different panel image is in place, or when the
    // control's alpha changed since the last blend.
    if (! overPanelValid || ! (panelUsed == panel) || ! juce::exactlyEqual (alphaUsed, owner.getAlpha()))
        layOverPanel (scale);

    g.setColour (juce::Colours::black);
    // The transform maps image pixels back to logical units: a 600-pixel-wide image in 300 logical
    // pixels is drawn at 0.5.
    g.drawImageTransformed (overPanel, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) imageBounds.getWidth(),
                                                                     (float) bounds.getHeight() / (float) imageBounds.getHeight()), false);
}

void PanelCachedImage::paintOwner (float scale)
{
    // As JUCE's own cache does: only what became invalid is drawn again.
    juce::Graphics imageGraphics (picture);
    auto& context = imageGraphics.getInternalContext();
    context.addTransform (juce::AffineTransform::scale (scale));
    // Clipping out the valid rectangles limits both the clear and the redraw to what was
    // invalidated.
    for (const auto& valid : validArea)
        context.excludeClipRectangle (valid);

    context.setFill (juce::Colours::transparentBlack);
    // Replacing the contents with transparent black stops the old drawing from showing through the
    // new one.
    context.fillRect (owner.getLocalBounds(), true);
    context.setFill (juce::Colours::black);
    // The control's alpha is ignored here and applied in `layOverPanel` instead, so a change of
    // alpha needs only a new blend.
    owner.paintEntireComponent (imageGraphics, true);
}

void PanelCachedImage::layOverPanel (float scale)
{
    // The panel's pixels under the control, then the control's picture blended over them
    // exactly as a window draws it over the panel.
    if (overPanel.getBounds() != picture.getBounds())
        overPanel = juce::Image (juce::Image::RGB, picture.getWidth(), picture.getHeight(), false);
    juce::Graphics over (overPanel);
    // `panel` is in the parent's coordinates at physical scale: a control at (100, 50) with scale
    // 2 reads the panel from (200, 100).
    const auto origin = (owner.getPosition().toFloat() * scale).roundToInt();
    over.drawImageAt (panel, -origin.x, -origin.y);
    over.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    over.drawImageAt (picture, 0, 0);

    panelUsed = panel;
    alphaUsed = owner.getAlpha();
    overPanelValid = true;
}

bool PanelCachedImage::invalidateAll()
{
    validArea.clear();
    return true;
}

bool PanelCachedImage::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

// `validArea` is left as it is: the null `picture` makes the next `paint` clear it and redraw
// everything.
void PanelCachedImage::releaseResources()
{
    picture = overPanel = panelUsed = {};
    overPanelValid = false;
}
