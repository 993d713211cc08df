// The four displays the editor repaints on every tick: the EFFECT readout,
// the spectrum analyzer, the oscilloscope and the output meters, drawn in the
// 1448 x 1051 design space from one reading of what they show.
#include "DisplayPainters.h"

namespace
{
    using juce::Colour;
    using Rect = juce::Rectangle<float>;

    using Palette::cream;
    using Palette::amber;

    // Every stroke in these displays uses curved joints and butt ends, which is also the shape
    // ScopePainter's header gives its halos, so the area worked out for them stays true.
    const juce::PathStrokeType buttStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
    }

    // Three layers: a near-black rounded plate 4 units larger all round, the vertical gradient
    // over the rectangle itself (with an extra stop at 45% of the height), then a 1-unit outline.
    void drawDisplayFrame (juce::Graphics& g, Rect r)
    {
        g.setColour (Colour (0xe6000000));
        g.fillRoundedRectangle (r.expanded (4.0f), 8.0f);
        juce::ColourGradient gradient (Colour (0xff083a37), r.getX(), r.getY(), Colour (0xff011417), r.getX(), r.getBottom(), false);
        gradient.addColour (0.45, Colour (0xff042a29));
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (Colour (0x477ed0b6));
        g.drawRoundedRectangle (r, 5.0f, 1.0f);
    }

    // Vertical lines always run from y 525 to 641 whatever display calls this, while horizontal
    // lines span only lineLeft to lineLeft + lineWidth.
    void drawGrid (juce::Graphics& g, Colour colour, std::initializer_list<int> xs, std::initializer_list<int> ys,
                   float lineLeft, float lineWidth)
    {
        g.setColour (colour);
        for (const auto x : xs)
            g.fillRect (Rect ((float) x, 525.0f, 1.0f, 116.0f));
        for (const auto y : ys)
            g.fillRect (Rect (lineLeft, (float) y, lineWidth, 1.0f));
    }

    // The spectrum's bars grow up from y 636 by at most 106 units (to 530); the scope's zero line
    // is y 583 and a full-scale sample moves 48.8 units off it.
    constexpr float spectrumFloor = 636.0f, spectrumHeight = 106.0f;
    constexpr float scopeCentre = 583.0f, scopeScale = 48.8f;
}

juce::String EffectReadoutPainter::readoutText (float effort)
{
    // Effort is clamped to 0..1 and curved before scaling, so 0 gives "100%", 1 gives "340%", and
    // 0.5 gives 0.5^1.35 ≈ 0.392, 100 + 94.2 rounded, "194%".
    return juce::String (juce::roundToInt (100.0f + 240.0f * std::pow (juce::jlimit (0.0f, 1.0f, effort), 1.35f))) + "%";
}

std::array<PanelText, 3> EffectReadoutPainter::texts (const juce::String& value)
{
    // The default value is readoutText (1.0f), so the still layout is built with "340%"; only
    // parts 0 and 2 are drawn from it there.
    return { { { "EFFECT", { 910, 282, 104, 18 }, 13.0f, true },
               { value, { 910, 305, 104, 38 }, 31.0f, true },
               { "MORE\nTHAN\nEXPECTED", { 924, 346, 76, 41 }, 9.0f } } };
}

void EffectReadoutPainter::paintStill (juce::Graphics& g, float panelScale)
{
    const Rect box (910, 278, 104, 112);
    g.setGradientFill (juce::ColourGradient (Colour (0xff07302e), 910, 278, Colour (0xff031f1f), 1014, 390, false));
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (Colour (0x2474bfa6));
    g.drawRoundedRectangle (box, 12.0f, 0.8f);

    // The percentage (parts[1]) is left out here because paint draws it on every repaint with the
    // current effort.
    const auto parts = texts();
    g.setColour (cream);
    parts[0].draw (g, panelScale);
    g.setColour (Colour (0xbdf5ebcd));
    parts[2].draw (g, panelScale);
}

void EffectReadoutPainter::paint (juce::Graphics& g, const DisplayValues& values)
{
    g.setColour (amber);
    // Only the percentage is drawn here, so a repaint of the readout over its still layer changes
    // nothing else.
    texts (readoutText (values.effort))[1].draw (g, values.panelScale);
}

float SpectrumPainter::barTop (float level)
{
    // The exponent below 1 lifts quiet bands: a level of 0.25 gives 0.25^0.48 ≈ 0.514, so the top
    // is 636 − 54.5 ≈ 581.5; 0 stays on the floor and 1 reaches 530.
    return spectrumFloor - spectrumHeight * std::pow (juce::jlimit (0.0f, 1.0f, level), 0.48f);
}

bool SpectrumPainter::barHasCap (float level)
{
    // Quiet bars (clamped level at most 0.12) get no bright cap.
    return juce::jlimit (0.0f, 1.0f, level) > 0.12f;
}

float SpectrumPainter::barCentre (int band)
{
    // The 32 bars stand centred in the analyzer's frame.
    return 92.0f + 14.125f * (float) band;
}

void SpectrumPainter::paintStill (juce::Graphics& g, float)
{
    // The frame is 2 units wider than the glass on each side; the spectrum's grid is not drawn
    // here but in paintSound, over the animated tint.
    drawDisplayFrame (g, { 76, 522, 470, 122 });
}

namespace
{
    const juce::Rectangle<float> spectrumGlass (78, 524, 466, 118);
}

juce::Rectangle<float> SpectrumPainter::animatedArea()
{
    // One unit more than the glass on every side, so the tint's antialiased edge is included in a
    // partial redraw.
    return spectrumGlass.expanded (1.0f);
}

juce::Rectangle<float> SpectrumPainter::glass()
{
    return spectrumGlass;
}

juce::ColourGradient SpectrumPainter::tint (float phase)
{
    juce::ColourGradient gradient (Colour (0x3318677e), 76, 522, Colour (0x1fe38539), 546, 644, false);
    // The middle colour stop slides between 0 and 1 along the diagonal as the phase advances,
    // which is what makes the tint breathe.
    gradient.addColour (0.5 + 0.5 * std::sin (0.73 * phase), Colour (0x1a58eecb));
    return gradient;
}

void SpectrumPainter::paintSound (juce::Graphics& g, const DisplayValues& values)
{
    // The grid sits in the sound layer rather than the still layer so that it is drawn over the
    // moving tint.
    drawGrid (g, Colour (0x61417469), { 115, 154, 193, 232, 271, 311, 350, 389, 428, 467, 506 }, { 552, 583, 613 }, 79, 464);

    juce::Path levelCurve, peakCurve;
    // halfBar is half of barWidth; with bars 14.125 apart this leaves about 5.37 units between
    // neighbours.
    constexpr float halfBar = 4.37875f, barWidth = 8.7575f;

    for (int j = 0; j < PublishedAnalysis::numBands; ++j)
    {
        const auto level = values.spectrum[(size_t) j];
        const auto x = barCentre (j);
        const auto y = barTop (level);
        const auto q = barTop (values.spectrumPeaks[(size_t) j]);

        // t runs from 0 at band 0 to 1 at band 31; below 0.55 the colour blends between the first
        // two colours, above it between the last two, so band 17 (t ≈ 0.548) still uses the first
        // pair.
        const auto t = (float) j / 31.0f;
        const auto colour = t < 0.55f ? Colour (0xff49d3dc).interpolatedWith (Colour (0xffefb14b), t / 0.55f)
                                      : Colour (0xffefb14b).interpolatedWith (Colour (0xffff6b48), (t - 0.55f) / 0.45f);

        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0xfa), x, y,
                                                 Colour (0x942a7c81), x, spectrumFloor, false));
        // The bar's height is floor − top, so a silent band (top at 636) has zero height.
        g.fillRoundedRectangle (Rect (x - halfBar, y, barWidth, spectrumFloor - y), 1.4f);

        if (barHasCap (level))
        {
            g.setColour (colour.brighter (0.35f).withAlpha ((juce::uint8) 0x94));
            // The cap is at most 3 units tall, and never taller than the bar itself.
            g.fillRoundedRectangle (Rect (x - halfBar, y, barWidth, std::min (spectrumFloor - y, 3.0f)), 1.2f);
        }

        g.setColour (Colour (0xe6ffefba));
        // The held peak dot is 2.7 units across, centred on the peak's bar top.
        g.fillEllipse (x - 1.35f, q - 1.35f, 2.7f, 2.7f);

        // Both curves start at band 0 and join the bar tops (and peak tops) of every following
        // band in order.
        if (j == 0)
        {
            levelCurve.startNewSubPath (x, y);
            peakCurve.startNewSubPath (x, q);
        }
        else
        {
            levelCurve.lineTo (x, y);
            peakCurve.lineTo (x, q);
        }
    }

    // The widest stroke is drawn first and the thin bright line last, so the line stays on top of
    // its two glows.
    for (const auto& [width, colour] : { std::pair { 13.0f, Colour (0x1449d3dc) }, { 7.0f, Colour (0x1fefb14b) },
                                         { 1.15f, Colour (0xc7ffefba) } })
    {
        g.setColour (colour);
        g.strokePath (levelCurve, buttStroke (width));
    }
    g.setColour (Colour (0x4cff6b48));
    g.strokePath (peakCurve, buttStroke (0.75f));
}

namespace
{
    float scanPosition (float phase)
    {
        // The scan sweeps between x 80 and 542, its speed set by the 0.44 factor on the phase.
        return 80.0f + 462.0f * (0.5f + 0.5f * std::sin (0.44f * phase));
    }
}

juce::ColourGradient SpectrumPainter::scanLight (float phase)
{
    const auto scan = scanPosition (phase);
    // The gradient stays transparent up to 0.72 of the way from scan − 12 to scan (about scan −
    // 3.36), then ramps to its colour at scan; past scan JUCE carries the end colour on across the
    // rest of the area.
    juce::ColourGradient light (juce::Colours::transparentBlack, scan - 12.0f, 525.0f, Colour (0x57ffefba), scan, 525.0f, false);
    light.addColour (0.72, juce::Colours::transparentBlack);
    return light;
}

juce::Rectangle<float> SpectrumPainter::scanLightArea (float phase)
{
    // Inside the display even where the scan turns at its right end.
    const auto scan = scanPosition (phase);
    // For example at scan 542 the 24-wide strip would run 530..554 and is cut to 530..544, the
    // glass's right edge; at scan 80 it becomes 78..92.
    return Rect (scan - 12.0f, 525.0f, 24.0f, 116.0f).getIntersection (spectrumGlass);
}

void SpectrumPainter::paintScanLight (juce::Graphics& g, float phase)
{
    g.setGradientFill (scanLight (phase));
    g.fillRect (scanLightArea (phase));
}

float ScopePainter::traceY (float sample)
{
    // Samples are clamped to ±1, so traces stay between y 534.2 (sample 1) and 631.8 (sample −1).
    return scopeCentre - scopeScale * juce::jlimit (-1.0f, 1.0f, sample);
}

namespace
{
    float scopePointX (int point)
    {
        // Point 0 sits at x 1015 and point 95 at 1372, about 3.76 units apart.
        return 1015.0f + (float) point * 357.0f / 95.0f;
    }

    // How far the halos stand off their traces (below the left, above the right).
    float haloOffset (float phase, int point)
    {
        // The offset swings between 1.0 and 3.4 units, and the 0.08 per point makes it travel
        // along the trace as a wave.
        return 2.2f + 1.2f * std::sin (phase + 0.08f * (float) point);
    }
}

std::array<juce::Point<float>, PublishedAnalysis::numScopePoints> ScopePainter::haloPoints (const DisplayValues& values, int halo)
{
    // Below the left trace, above the right.
    std::array<juce::Point<float>, PublishedAnalysis::numScopePoints> points;
    for (int k = 0; k < PublishedAnalysis::numScopePoints; ++k)
    {
        const auto offset = haloOffset (values.animationPhase, k);
        // Screen y grows downwards, so adding the offset puts the left halo below its trace and
        // subtracting puts the right one above.
        points[(size_t) k] = { scopePointX (k), halo == 0 ? traceY (values.scopeLeft[(size_t) k]) + offset
                                                        : traceY (values.scopeRight[(size_t) k]) - offset };
    }
    return points;
}

juce::Colour ScopePainter::haloColour (int halo)
{
    return halo == 0 ? Colour (0x1253f3d7) : Colour (0x0fff8b4d);
}

juce::Rectangle<float> ScopePainter::haloArea (const DisplayValues& values)
{
    // Starting both ends at the zero line means the box always includes it, even if every point
    // lies on one side.
    auto top = scopeCentre, bottom = scopeCentre;
    for (const int halo : { 0, 1 })
        for (const auto point : haloPoints (values, halo))
        {
            top = std::min (top, point.y);
            bottom = std::max (bottom, point.y);
        }

    // A stroke with round joints reaches half its width off its path, its antialiased edge a unit more.
    const auto first = scopePointX (0), last = scopePointX (PublishedAnalysis::numScopePoints - 1);
    // With haloWidth 16 the box grows by 9 units on every side.
    return Rect (first, top, last - first, bottom - top).expanded (ScopePainter::haloWidth / 2.0f + 1.0f);
}

void ScopePainter::paintStill (juce::Graphics& g, float)
{
    drawDisplayFrame (g, { 1011, 522, 365, 122 });

    juce::ColourGradient tint (Colour (0x2e1a5c76), 1011, 583, Colour (0x24cd5c3b), 1376, 583, false);
    tint.addColour (0.52, Colour (0x1f23a185));
    g.setGradientFill (tint);
    // The scope's tint is fixed and so belongs to the still layer, with the grid over it, unlike
    // the spectrum's moving tint.
    g.fillRoundedRectangle (Rect (1013, 524, 361, 118), 4.0f);

    drawGrid (g, Colour (0x59417469), { 1047, 1084, 1120, 1157, 1193, 1230, 1266, 1303, 1339 }, { 552, 583, 613 }, 1014, 359);
}

namespace
{
    // A path through the scope's 96 points at the heights `y` gives.
    template <typename Height>
    juce::Path scopePath (Height&& y)
    {
        juce::Path path;
        // Space is reserved before the 96 points are added one by one.
        path.preallocateSpace (3 * PublishedAnalysis::numScopePoints);
        for (int k = 0; k < PublishedAnalysis::numScopePoints; ++k)
        {
            if (k == 0)
                path.startNewSubPath (scopePointX (k), y (k));
            else
                path.lineTo (scopePointX (k), y (k));
        }
        return path;
    }

    float leftY (const DisplayValues& values, int k)  { return ScopePainter::traceY (values.scopeLeft[(size_t) k]); }
    float rightY (const DisplayValues& values, int k) { return ScopePainter::traceY (values.scopeRight[(size_t) k]); }
}

void ScopePainter::paintHalos (juce::Graphics& g, const DisplayValues& values)
{
    for (const int halo : { 0, 1 })
    {
        const auto points = haloPoints (values, halo);
        g.setColour (haloColour (halo));
        // Each halo is a wide, faint stroke through its offset points, drawn before paintSound so
        // the traces cover it.
        g.strokePath (scopePath ([&] (int k) { return points[(size_t) k].y; }), buttStroke (haloWidth));
    }
}

void ScopePainter::paintSound (juce::Graphics& g, const DisplayValues& values)
{
    const auto leftPath = scopePath ([&] (int k) { return leftY (values, k); });
    const auto rightPath = scopePath ([&] (int k) { return rightY (values, k); });
    const auto middle = scopePath ([&] (int k) { return 0.5f * (leftY (values, k) + rightY (values, k)); });

    // Both wide glows come first, then both thin traces, then the thin line midway between the
    // channels, so the sharp lines sit over every glow.
    const std::tuple<const juce::Path*, float, Colour> strokes[] {
        { &leftPath, 8.0f, Colour (0x2e53f3d7) }, { &rightPath, 8.0f, Colour (0x29ff8b4d) },
        { &leftPath, 1.85f, Colour (0xf553f3d7) }, { &rightPath, 1.65f, Colour (0xe6ff8b4d) },
        { &middle, 0.8f, Colour (0x7affe09e) },
    };
    for (const auto& [path, width, colour] : strokes)
    {
        g.setColour (colour);
        g.strokePath (*path, buttStroke (width));
    }

    // Dots go on six points, 17 apart; the even ones (8, 42, 76) take the first colour, the odd
    // ones the second.
    for (const int i : { 8, 25, 42, 59, 76, 93 })
    {
        const auto l = leftY (values, i), r = rightY (values, i);
        // m is the larger of the two channels' distances from the zero line in units of
        // scopeScale, so it lies in 0..1 since traceY clamps; points with m up to 0.34 get no dot.
        const auto m = std::max (std::abs (scopeCentre - l), std::abs (scopeCentre - r)) / scopeScale;
        if (m <= 0.34f)
            continue;

        const auto radius = 1.0f + 2.3f * m;
        // The dot is centred on the left trace even when the right channel is the one that sets
        // its size.
        const juce::Point<float> centre (scopePointX (i), l);
        g.setColour ((i % 2 == 0 ? Colour (0xff53f3d7) : Colour (0xffff8b4d)).withAlpha (0.2f + 0.45f * m));
        g.fillEllipse (Rect (2.0f * radius, 2.0f * radius).withCentre (centre));
        g.setColour (Colour (0xbfffe09e));
        g.fillEllipse (Rect (1.5f, 1.5f).withCentre (centre));
    }
}

int MeterPainter::litSegments (float levelDb)
{
    // Written as a negated comparison so that NaN, like anything below −60 dB, lights nothing.
    if (! (levelDb >= -60.0f))
        return 0;

    // The range −60..+3 dB maps onto 0..18 segments: 0 dB gives round (17.14) = 17 and −30 dB
    // gives round (8.57) = 9; levels above +3 dB are capped before scaling.
    return juce::jlimit (0, 18, juce::roundToInt (18.0f * (std::min (levelDb, 3.0f) + 60.0f) / 63.0f));
}

std::array<juce::Rectangle<float>, 2> MeterPainter::columns()
{
    return { { { 928, 529, 11, 91 }, { 962, 529, 11, 91 } } };
}

std::array<PanelText, 2> MeterPainter::letters()
{
    return { { { "L", { 922, 626, 23, 14 }, 10.5f, true },
               { "R", { 956, 626, 23, 14 }, 10.5f, true } } };
}

void MeterPainter::paintStill (juce::Graphics& g, float panelScale)
{
    g.setColour (Colour (0xff031e1e));
    g.fillRoundedRectangle (Rect (915, 520, 71, 126), 6.0f);
    for (const auto& r : columns())
    {
        const Rect caseArea (r.getX() - 3.0f, r.getY() - 4.0f, r.getWidth() + 6.0f, r.getHeight() + 8.0f);
        g.setColour (Colour (0x9e000000));
        g.fillRoundedRectangle (caseArea, 5.0f);
        g.setColour (Colour (0x14ffffff));
        g.drawRoundedRectangle (caseArea, 5.0f, 0.8f);
    }

    // Each channel's letter sits under its meter, clear of the clip segments.
    g.setColour (cream);
    for (const auto& letter : letters())
        letter.draw (g, panelScale);
}

void MeterPainter::paint (juce::Graphics& g, const DisplayValues& values)
{
    for (size_t channel = 0; channel < 2; ++channel)
        drawMeter (g, columns()[channel], values.levelsDb[channel]);
}

void MeterPainter::drawMeter (juce::Graphics& g, juce::Rectangle<float> r, float levelDb)
{
    const auto lit = litSegments (levelDb);
    // 17 gaps of 2.2 take 37.4 units, so 18 segments of h fill the 91-unit column exactly, each
    // about 2.98 units tall.
    const auto h = (r.getHeight() - 37.4f) / 18.0f;

    for (int i = 0; i < 18; ++i)
    {
        // Segment 0 is at the bottom and each next one is one segment plus one gap higher.
        const auto top = r.getBottom() - (float) (i + 1) * h - 2.2f * (float) i;
        const Rect segment (r.getX(), top, r.getWidth(), h);
        // The top three segments (15 to 17) are red.
        const bool red = i >= 15;
        const auto colour = red ? Colour (0xfff43a34) : Colour (0xff42e26c);

        if (i < lit)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x33));
            // A lit segment gets a faint glow 2 units larger on every side, then its solid body,
            // then a thin highlight along its top.
            g.fillRoundedRectangle (Rect (r.getX() - 2.0f, top - 2.0f, r.getWidth() + 4.0f, h + 4.0f), 2.0f);
            g.setColour (colour);
            g.fillRoundedRectangle (segment, 1.3f);
            g.setColour (Colour (0x47ffffff));
            g.fillRect (Rect (r.getX() + 1.2f, top + 1.1f, r.getWidth() - 2.4f, std::max (0.18f * h, 1.0f)));
        }
        else
        {
            g.setColour (red ? Colour (0xb8481917) : Colour (0xb8123b1f));
            g.fillRoundedRectangle (segment, 1.3f);
        }
    }
}

void Displays::paintStill (juce::Graphics& g, float panelScale)
{
    EffectReadoutPainter::paintStill (g, panelScale);
    SpectrumPainter::paintStill (g, panelScale);
    ScopePainter::paintStill (g, panelScale);
    MeterPainter::paintStill (g, panelScale);
}

void Displays::paint (juce::Graphics& g, const DisplayValues& values, int index)
{
    // The spectrum and the scope are painted through a ComposedDisplay, so this handles only index
    // 0 and, for any other index, the meters.
    jassert (index != spectrum && index != scope);
    if (index == 0)
        EffectReadoutPainter::paint (g, values);
    else
        MeterPainter::paint (g, values);
}

Displays::Change Displays::changeBetween (int index, const DisplayValues& now, const DisplayValues& drawn)
{
    using Kind = Change::Kind;
    // A new scale changes where every pixel lands, so any display must be redrawn whole.
    if (! juce::exactlyEqual (now.panelScale, drawn.panelScale))
        return { Kind::whole, {} };

    const auto animated = ! juce::exactlyEqual (now.animationPhase, drawn.animationPhase);

    // The meters' lit segments and the readout's text are what they draw, not the levels behind them.
    switch (index)
    {
        case 0:
            // Percentages are compared as text, so an effort change that rounds to the same number
            // redraws nothing.
            return { EffectReadoutPainter::readoutText (now.effort) != EffectReadoutPainter::readoutText (drawn.effort) ? Kind::whole : Kind::none, {} };
        case spectrum:
            if (! showSameSound (index, now, drawn))
                return { Kind::whole, {} };
            return animated ? Change { Kind::part, SpectrumPainter::animatedArea() } : Change {};
        case scope:
            if (! showSameSound (index, now, drawn))
                return { Kind::whole, {} };
            // Both the old and the new halo areas are included, so the old halos are covered and
            // the new ones drawn.
            return animated ? Change { Kind::part, ScopePainter::haloArea (now).getUnion (ScopePainter::haloArea (drawn)) } : Change {};
        default:
            // Either channel lighting a different number of segments redraws both meters.
            return { MeterPainter::litSegments (now.levelsDb[0]) != MeterPainter::litSegments (drawn.levelsDb[0])
                         || MeterPainter::litSegments (now.levelsDb[1]) != MeterPainter::litSegments (drawn.levelsDb[1])
                         ? Kind::whole : Kind::none, {} };
    }
}

bool Displays::showSameSound (int index, const DisplayValues& a, const DisplayValues& b)
{
    jassert (index == spectrum || index == scope);
    if (index == spectrum)
        return a.spectrum == b.spectrum && a.spectrumPeaks == b.spectrumPeaks;
    return a.scopeLeft == b.scopeLeft && a.scopeRight == b.scopeRight;
}
