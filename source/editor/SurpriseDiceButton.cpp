/*
 * Draws the dice button in 275 x 194 design units stretched to the button's size, and lights it
 * when rolled. A click sets rollLevel to 1, calls onRoll, then starts a 33 ms timer that shrinks
 * rollLevel by 0.92 each tick and stops once it drops below 0.02; from 1 that takes 47 ticks,
 * about 1.5 seconds. Each paint turns rollLevel, hover and press into one glow level that
 * brightens the halo, the edges and the pips.
 */
#include "SurpriseDiceButton.h"

namespace
{
    using juce::Colour;

    constexpr float designWidth = 275.0f, designHeight = 194.0f;
    constexpr float flareDecay = 0.92f;
    constexpr int flareTickMs = 33;
    using Palette::amber;

    // Uses the first point as the start of the outline, so the list must hold at least one point.
    juce::Path closedPath (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path path;
        auto it = points.begin();
        path.startNewSubPath (*it);
        for (++it; it != points.end(); ++it)
            path.lineTo (*it);
        path.closeSubPath();
        return path;
    }
}

SurpriseDiceButton::SurpriseDiceButton()
    : juce::Button ("Surprise Dice")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Random - create a musically sensible variation");
}

// Hovering adds 0.16 to the roll before clamping, and a press holds the glow at 0.9 or more; for
// example, a roll of 0.5 while hovered gives 0.66, and 0.95 while hovered clamps to 1.
float SurpriseDiceButton::glowLevel (float roll, bool highlighted, bool down) noexcept
{
    return std::max (juce::jlimit (0.0f, 1.0f, roll + (highlighted ? 0.16f : 0.0f)), down ? 0.9f : 0.0f);
}

void SurpriseDiceButton::clicked()
{
    rollLevel = 1.0f;

    // onRoll runs before the flare timer starts, so the fresh roll is what the next ticks fade.
    if (onRoll)
        onRoll();

    startTimer (flareTickMs);
    repaint();
}

void SurpriseDiceButton::timerCallback()
{
    rollLevel *= flareDecay;

    // The cut-off ends the fade, because repeated multiplication alone would never reach zero.
    if (rollLevel < 0.02f)
    {
        rollLevel = 0.0f;
        stopTimer();
    }

    repaint();
}

void SurpriseDiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto glow = glowLevel (rollLevel, highlighted, down);

    juce::Graphics::ScopedSaveState saved (g);
    // Width and height scale separately, so the drawing below stays in design units even if the
    // button's proportions differ.
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / designWidth, (float) getHeight() / designHeight));

    g.setGradientFill (juce::ColourGradient (Colour (0xff0a3a35), 2.0f, 2.0f, Colour (0xff03191b), 273.0f, 192.0f, false));
    g.fillRoundedRectangle (2.0f, 2.0f, 271.0f, 190.0f, 11.0f);
    g.setColour (Colour (0x94b88947));
    g.drawRoundedRectangle (2.8f, 2.8f, 269.4f, 188.4f, 10.0f, 1.2f);

    for (int i = 0; i < 5; ++i)
    {
        juce::Path contour;
        // Each of the five rings is 13 wider and 8 taller than the one before; the arc runs from
        // -2.7 to 2.7 radians, which leaves a gap below the centre.
        contour.addCentredArc (137.5f, 83.0f, 48.0f + 13.0f * (float) i, 30.0f + 8.0f * (float) i, 0.0f, -2.7f, 2.7f, true);
        g.setColour (i % 2 == 0 ? Colour (0x12dd8442) : Colour (0x126fe0be));
        g.strokePath (contour, juce::PathStrokeType (0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // At zero glow the halo is skipped rather than drawn invisibly.
    if (glow > 0.001f)
    {
        // The smaller discs are drawn on top of the larger ones, so their alphas add up and the
        // halo is brightest at the centre.
        const std::pair<float, float> discs[] { { 182.0f, 0.255f }, { 166.0f, 0.20f }, { 150.0f, 0.145f }, { 134.0f, 0.09f } };
        for (const auto& [diameter, alpha] : discs)
        {
            g.setColour (amber.withAlpha (alpha * glow));
            g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre ({ 137.5f, 62.0f }));
        }

        g.setColour (amber.withAlpha (0.62f * glow));
        g.drawEllipse (juce::Rectangle<float> (114.0f, 114.0f).withCentre ({ 137.5f, 62.0f }), 3.0f);
    }

    const juce::Point<float> top (137.5f, 23.0f), right (172.5f, 42.0f), centre (137.5f, 61.0f), left (102.5f, 42.0f),
                             bottom (137.5f, 99.0f), lowerLeft (102.5f, 80.0f), lowerRight (172.5f, 80.0f);
    const auto topFace = closedPath ({ top, right, centre, left });
    const auto leftFace = closedPath ({ left, centre, bottom, lowerLeft });
    const auto rightFace = closedPath ({ right, centre, bottom, lowerRight });

    // The shadow is drawn before the faces so that it sits beneath the die.
    g.setColour (Colour (0x94000000));
    g.fillEllipse (90.5f, 51.0f, 94.0f, 25.0f);

    juce::ColourGradient topShade (Colour (0xffd7dbd6), 125.5f, 23.0f, Colour (0xff3e4445), 155.5f, 61.0f, false);
    topShade.addColour (0.36, Colour (0xff979d9a));
    g.setGradientFill (topShade);
    g.fillPath (topFace);
    g.setGradientFill (juce::ColourGradient (Colour (0xff363d3e), left, Colour (0xff080b0c), bottom, false));
    g.fillPath (leftFace);
    g.setGradientFill (juce::ColourGradient (Colour (0xff262c2d), right, Colour (0xff040708), bottom, false));
    g.fillPath (rightFace);

    const juce::PathStrokeType edge (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (Colour (0x33ffffff));
    g.strokePath (topFace, edge);
    // The amber edges run from alpha 0.72 at rest to 0.96 at full glow.
    g.setColour (amber.withAlpha (0.72f + 0.24f * glow));
    const juce::PathStrokeType amberEdge (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.strokePath (leftFace, amberEdge);
    g.strokePath (rightFace, amberEdge);

    const juce::Point<float> pips[] { { 137.5f, 41.0f }, { 116.5f, 64.0f }, { 124.5f, 82.0f },
                                      { 157.5f, 63.0f }, { 149.5f, 80.0f }, { 162.5f, 83.0f } };
    for (const auto pip : pips)
    {
        g.setColour (amber.withAlpha (0.14f + 0.24f * glow));
        g.fillEllipse (juce::Rectangle<float> (8.1f, 8.1f).withCentre (pip));
        g.setColour (Colour (0xffffb75e));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (pip));
        g.setColour (Colour (0x52ffffff));
        g.fillEllipse (pip.x - 1.26f, pip.y - 1.65f, 1.65f, 1.65f);
    }

    const auto texts = paintedTexts();
    const auto scale = (float) getWidth() / designWidth;
    g.setColour (Palette::cream);
    texts[0].draw (g, scale);
    g.setColour (Colour (0xffb0c2b3));
    texts[1].draw (g, scale);
}

std::array<PanelText, 2> SurpriseDiceButton::paintedTexts()
{
    return { { { "RANDOM", { 16.0f, 122.0f, 243.0f, 24.0f }, 16.0f },
               { "same input. brighter tomorrow.", { 16.0f, 148.0f, 243.0f, 18.0f }, 8.5f } } };
}
