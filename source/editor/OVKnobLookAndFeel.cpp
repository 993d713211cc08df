/*
 * Paints the plug-in's rotary knobs, horizontal amount sliders and buttons for a JUCE LookAndFeel,
 * building every shape per call from paths, gradients and fixed colours. A knob's look comes from
 * one of two parameter sets, chosen by the slider's name. The same set gives knobOuterMargin the
 * room a face needs for its shadow, glow and ticks. amountSliderShape is the single source of the
 * slider's track, groove and scale for getSliderThumbRadius, getSliderLayout and drawLinearSlider,
 * so the span JUCE maps values over matches the groove drawn. Buttons divide by name between the
 * power face and the pill, and drawButtonText takes its font and area from captionFont and
 * captionArea.
 */
#include "OVKnobLookAndFeel.h"

namespace
{
    using juce::Colour;

    // Every stroke here uses curved joints and rounded ends.
    const juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // Angles run clockwise from straight up with y pointing down, the convention addCentredArc
    // uses, so ticks line up with arcs. Angle 0 gives (cx, cy - distance), and π/2 gives (cx +
    // distance, cy).
    juce::Point<float> pointAt (float cx, float cy, float distance, float angle)
    {
        return { cx + distance * std::sin (angle), cy - distance * std::cos (angle) };
    }

    void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width, Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, roundStroke (width));
    }

    void strokeLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float width, Colour colour)
    {
        juce::Path line;
        line.startNewSubPath (from);
        line.lineTo (to);
        g.setColour (colour);
        g.strokePath (line, roundStroke (width));
    }

    void strokeEllipse (juce::Graphics& g, juce::Rectangle<float> area, float width, Colour colour)
    {
        juce::Path ellipse;
        ellipse.addEllipse (area);
        g.setColour (colour);
        g.strokePath (ellipse, roundStroke (width));
    }

    void strokeRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner, float width, Colour colour)
    {
        juce::Path outline;
        outline.addRoundedRectangle (area, corner);
        g.setColour (colour);
        g.strokePath (outline, roundStroke (width));
    }

    // Middle stop positions are proportions 0..1 along the line from p1 to p2.
    juce::ColourGradient linearGradient (Colour c1, juce::Point<float> p1, Colour c2, juce::Point<float> p2,
                                         std::initializer_list<std::pair<double, Colour>> middleStops = {})
    {
        juce::ColourGradient gradient (c1, p1, c2, p2, false);
        for (const auto& [position, colour] : middleStops)
            gradient.addColour (position, colour);
        return gradient;
    }

    // bodyInset, capInset, arcRadius, pointerOuter and pointerLength are fractions of the face
    // diameter d. The other sizes are in pixels.
    struct KnobVariant
    {
        int shadowLayers;
        float shadowDrop, rimWidth, bodyInset, bodyLightRim, bodyDarkRing, capInset;
        Colour capSpecular;
        float arcRadius, trackWidth;
        Colour trackLine;
        float glowWidth, midWidth, coreWidth, filamentWidth;
        int tickCount;
        float tickGap, tickLength, litTickWidth, pointerOuter, pointerLength, glowReach;

        // Beyond the face of size d: the knob is drawn 1 px inside it.
        float reachBeyondFace (float d) const noexcept
        {
            // The outermost layer n grows by 1.15n and drops by shadowDrop + 0.45n, so its lowest
            // edge lies 1.6n + shadowDrop below the face.
            const auto shadow = 1.6f * (float) shadowLayers + shadowDrop;
            // The outer tick ends lie at r + gap + length from the centre, plus the lit width for
            // their caps, minus the face radius. For example, the standard knob with d = 100 gives
            // ticks 7.8, shadow 21.4 and glow 0, so it needs 22.4.
            const auto ticks = arcRadius * d + tickGap + tickLength + litTickWidth - 0.5f * d;
            return std::max ({ shadow, glowReach, ticks }) + 1.0f;
        }
    };

    // The standard set has a glowReach of 0, so it draws no amber glow.
    const KnobVariant standardKnob { 9, 7.0f, 1.2f, 0.06f, 1.4f, 2.0f, 0.105f, Colour (0x33ffffff), 0.435f, 9.0f,
                                     Colour (0x4c87bdd2), 18.0f, 8.0f, 4.0f, 1.0f, 21, 8.0f, 5.0f, 1.3f, 0.30f, 0.18f, 0.0f };
    const KnobVariant largeKnob { 13, 10.0f, 2.0f, 0.045f, 2.2f, 3.0f, 0.088f, Colour (0x40ffffff), 0.447f, 14.0f,
                                  Colour (0x6b87bdd2), 28.0f, 13.0f, 6.0f, 1.4f, 33, 13.0f, 8.0f, 2.0f, 0.31f, 0.20f, 20.0f };

    using Palette::amber;
    using Palette::cream;
}

void OVKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float start, float end, juce::Slider& slider)
{
    const auto& v = slider.getName() == StyleKeys::macroKnob ? largeKnob : standardKnob;
    // The one-pixel inset on each side matches the faceSize - 2 that knobOuterMargin measures
    // from.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (1.0f);
    const auto d = std::min (bounds.getWidth(), bounds.getHeight());
    const auto k = juce::Rectangle<float> (d, d).withCentre (bounds.getCentre());
    const auto cx = k.getCentreX(), cy = k.getCentreY();
    // Position 0..1 interpolates linearly from the start angle to the end angle.
    const auto theta = start + position * (end - start);

    // The largest, lowest layer is drawn first and the smaller ones pile over it. Alpha runs from
    // 0.128 at n = 9 down to 0.032 at n = 1.
    for (int n = v.shadowLayers; n >= 1; --n)
    {
        g.setColour (juce::Colours::black.withAlpha (0.02f + 0.012f * (float) n));
        g.fillEllipse (k.expanded (1.15f * (float) n).translated (0.0f, v.shadowDrop + 0.45f * (float) n));
    }

    if (v.glowReach > 0.0f)
    {
        g.setColour (Colour (0x0edd8442));
        g.fillEllipse (k.expanded (v.glowReach));
    }

    const auto base = k.reduced (0.018f * d);
    g.setColour (Colour (0xff030506));
    g.fillEllipse (base);
    strokeEllipse (g, base.reduced (1.0f), v.rimWidth, Colour (0x1cffffff));

    // The rings are nested: the base is inset 1.8% of d, the body bodyInset·d inside it, and the
    // cap capInset·d inside the body.
    const auto body = base.reduced (v.bodyInset * d);
    const auto b = body.getWidth();
    g.setGradientFill (linearGradient (Colour (0xfff2eede), { body.getX() + 0.18f * b, body.getY() + 0.06f * b },
                                       Colour (0xff2c3030), body.getBottomRight(),
                                       { { 0.16, Colour (0xffaeab9e) }, { 0.40, Colour (0xff61635e) },
                                         { 0.67, Colour (0xff202323) }, { 0.86, Colour (0xff7b7668) } }));
    g.fillEllipse (body);
    strokeEllipse (g, body.reduced (1.0f), v.bodyLightRim, Colour (0x47ffffff));
    strokeEllipse (g, body.reduced (5.0f), v.bodyDarkRing, Colour (0xcc000000));

    const auto cap = body.reduced (v.capInset * d);
    const auto c = cap.getWidth();
    juce::ColourGradient brass (Colour (0xfff8e7bc), cap.getX() + 0.28f * c, cap.getY() + 0.18f * c,
                                Colour (0xff5d533d), cap.getRight(), cap.getBottom(), true);
    brass.addColour (0.34, Colour (0xffd5c194));
    brass.addColour (0.70, Colour (0xff897754));
    brass.addColour (0.92, Colour (0xff403c30));
    g.setGradientFill (brass);
    g.fillEllipse (cap);

    // Twenty-eight hairlines fan out from the centre, each a little brighter the nearer its angle
    // is to 4.1 rad. Their alpha ranges over 0.01..0.02.
    for (int i = 0; i < 28; ++i)
    {
        const auto a = (float) i / 28.0f * juce::MathConstants<float>::twoPi;
        strokeLine (g, { cx, cy }, pointAt (cx, cy, 0.46f * c, a), 0.65f,
                    juce::Colours::white.withAlpha (0.01f + 0.01f * (0.5f + 0.5f * std::cos (a - 4.1f))));
    }

    g.setGradientFill (juce::ColourGradient (v.capSpecular, cap.getX() + 0.30f * c, cap.getY() + 0.08f * c,
                                             Colour (0x00ffffff), cap.getX() + 0.62f * c, cap.getY() + 0.70f * c, true));
    g.fillEllipse (cap.reduced (2.0f));
    strokeEllipse (g, cap.reduced (1.0f), 1.2f, Colour (0x47000000));

    const auto r = v.arcRadius * d;
    // The dark track and its thin line cover the full range, and the value arc's four layers
    // follow from widest and faintest to the bright filament.
    strokeArc (g, cx, cy, r, start, end, v.trackWidth, Colour (0xff12181a));
    strokeArc (g, cx, cy, r, start, end, v.rimWidth, v.trackLine);

    strokeArc (g, cx, cy, r, start, theta, v.glowWidth, Colour (0x1add8442));
    strokeArc (g, cx, cy, r, start, theta, v.midWidth, Colour (0x6bdd8442));
    strokeArc (g, cx, cy, r, start, theta, v.coreWidth, Colour (0xffff9946));
    strokeArc (g, cx, cy, r, start, theta, v.filamentWidth, Colour (0xffffe2b1));

    for (int i = 0; i < v.tickCount; ++i)
    {
        // Dividing by tickCount - 1 puts the first tick at the start and the last at the end. Both
        // sets have at least 21 ticks, so the divisor is never zero.
        const auto t = (float) i / (float) (v.tickCount - 1);
        const auto angle = start + t * (end - start);
        const bool lit = t <= position;
        // Unlit ticks are brighter on every fourth one, which marks off every fourth tick along
        // the scale.
        const auto colour = lit ? Colour (0xe6dd8442) : (i % 4 == 0 ? Colour (0x61f5ebcd) : Colour (0x2ef5ebcd));
        strokeLine (g, pointAt (cx, cy, r + v.tickGap, angle), pointAt (cx, cy, r + v.tickGap + v.tickLength, angle),
                    lit ? v.litTickWidth : 0.9f, colour);
    }

    juce::Path pointer;
    // The pointer is built upright in knob-local coordinates. For the standard knob with d = 100,
    // it runs from y = -30 to y = -12, then is rotated to theta and moved to the centre.
    pointer.addRoundedRectangle (-2.0f, -v.pointerOuter * d, 4.0f, v.pointerLength * d, 2.0f);
    g.setColour (Colour (0x6b000000));
    // The shadow copy is offset by (1.5, 2) and drawn first, so the bright pointer covers it.
    g.fillPath (pointer, juce::AffineTransform::rotation (theta).translated (cx + 1.5f, cy + 2.0f));
    g.setColour (Colour (0xffffe4b7));
    g.fillPath (pointer, juce::AffineTransform::rotation (theta).translated (cx, cy));
}

int OVKnobLookAndFeel::knobOuterMargin (bool macro, int faceSize) noexcept
{
    const auto& v = macro ? largeKnob : standardKnob;
    // The ceiling rounds the margin up to whole pixels. For example, a standard knob with faceSize
    // 102 gives d = 100, a reach of 22.4, and a margin of 23.
    return (int) std::ceil (v.reachBeyondFace ((float) faceSize - 2.0f));
}

OVKnobLookAndFeel::AmountSliderShape OVKnobLookAndFeel::amountSliderShape (juce::Rectangle<int> bounds) noexcept
{
    AmountSliderShape shape;
    const auto height = (float) bounds.getHeight();
    // A 28-pixel-high slider gives a pad of 1.96 and a scale of 1. Heights outside about
    // 14.6..32.2 stop changing the scale.
    const auto pad = std::max (0.07f * height, 1.0f);
    shape.area = bounds.toFloat().reduced (pad);
    shape.scale = juce::jlimit (0.52f, 1.15f, height / 28.0f);
    const auto k = shape.scale;
    shape.track = { shape.area.getX() + 2.0f * k, shape.area.getCentreY() - 7.0f * k, shape.area.getWidth() - 4.0f * k, 14.0f * k };
    // The groove is inset 9k from the track's ends and is 5.6k tall, at 14k - 2·4.2k.
    shape.groove = shape.track.reduced (9.0f * k, 4.2f * k);
    return shape;
}

int OVKnobLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (slider.getSliderStyle() != juce::Slider::LinearHorizontal)
        return LookAndFeel_V4::getSliderThumbRadius (slider);

    // A radius of 9k matches the 18k thumb that drawLinearSlider draws.
    return juce::roundToInt (9.0f * amountSliderShape (slider.getLocalBounds()).scale);
}

juce::Slider::SliderLayout OVKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = LookAndFeel_V4::getSliderLayout (slider);

    // A knob's face lies inside the margin its shadow, ticks and glow are drawn in.
    if (slider.isRotary())
        layout.sliderBounds = slider.getLocalBounds().reduced (PanelGeometry::of (slider).outerMargin);

    // The value runs along the drawn groove, end to end, so that the thumb
    // sits under its value everywhere and a click on it changes nothing.
    if (slider.getSliderStyle() == juce::Slider::LinearHorizontal)
    {
        const auto groove = amountSliderShape (slider.getLocalBounds()).groove;
        // JUCE spreads the value range across sliderBounds, so the groove's x span makes the
        // minimum and maximum fall on its ends. The height covers the whole component.
        layout.sliderBounds = juce::Rectangle<float> (groove.getX(), 0.0f, groove.getWidth(), (float) slider.getHeight()).toNearestInt();
    }

    return layout;
}

void OVKnobLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                          float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal)
        return;

    // Drawn from the whole component: the bounds JUCE passes are the groove's span.
    const auto shape = amountSliderShape (slider.getLocalBounds());
    const auto& r = shape.area;
    const auto k = shape.scale;
    const auto cy = r.getCentreY();

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (r.getSmallestIntegerContainer());

    const auto track = shape.track;
    g.setColour (Colour (0xb2000000));
    g.fillRoundedRectangle (track.translated (0.0f, 3.0f * k), 7.0f * k);
    g.setGradientFill (linearGradient (Colour (0xff485253), { track.getX(), track.getY() },
                                       Colour (0xff070b0c), { track.getX(), track.getBottom() }));
    g.fillRoundedRectangle (track, 7.0f * k);
    strokeRoundedRectangle (g, track.reduced (0.8f * k), std::max (7.0f * k - 0.8f * k, 1.0f), std::max (k, 0.7f),
                            Colour (0x29ffffff));

    const auto groove = shape.groove;
    g.setColour (Colour (0xff1a2427));
    g.fillRoundedRectangle (groove, 2.2f * k);

    // The clamp keeps the fill and the thumb inside the groove even if JUCE passes a position
    // outside it.
    const auto tx = juce::jlimit (groove.getX(), groove.getRight(), sliderPos);
    const auto fillWidth = tx - groove.getX();

    g.setColour (Colour (0x1cdd8442));
    g.fillRoundedRectangle ({ groove.getX(), groove.getY() - 3.0f * k, fillWidth, groove.getHeight() + 6.0f * k }, 4.0f * k);
    g.setGradientFill (linearGradient (Colour (0xffffe1b7), { groove.getX(), groove.getY() },
                                       amber, { tx, groove.getBottom() }));
    g.fillRoundedRectangle ({ groove.getX(), groove.getY(), fillWidth, groove.getHeight() }, 2.0f * k);

    // The top highlight is drawn only when some fill exists. Its y is truncated to a whole pixel
    // so the one-pixel line stays crisp.
    if (tx > groove.getX())
    {
        g.setColour (Colour (0x47ffffff));
        g.fillRect (juce::Rectangle<float> (groove.getX(), (float) (int) groove.getY(), fillWidth, 1.0f));
    }

    const auto thumb = juce::Rectangle<float> (18.0f * k, 18.0f * k).withCentre ({ tx, cy });
    g.setColour (Colour (0xad000000));
    g.fillEllipse (thumb.expanded (2.0f * k).translated (0.0f, 2.4f * k));
    g.setGradientFill (linearGradient (Colour (0xfffcf4dc), { thumb.getX() + 3.0f * k, thumb.getY() + 2.0f * k },
                                       Colour (0xff434948), thumb.getBottomRight()));
    g.fillEllipse (thumb);
    const auto w = std::max (k, 0.7f);
    strokeEllipse (g, thumb.reduced (w), w, Colour (0x61ffffff));
    g.setColour (amber);
    g.fillEllipse (thumb.reduced (6.2f * k));
}

void OVKnobLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    if (button.getName() == StyleKeys::powerToggle)
        drawPowerFace (g, button);
    else
        drawPill (g, button, highlighted, down);
}

void OVKnobLookAndFeel::drawPowerFace (juce::Graphics& g, juce::Button& button)
{
    // Every size and stroke follows the face, so that the symbol still reads on a small window.
    const auto b = button.getLocalBounds().toFloat().reduced (1.0f);
    // Everything scales from a 32-pixel face. For example, a 32-pixel face gives k = 1 and a
    // symbol disc 22 pixels across.
    const auto k = std::min (b.getWidth(), b.getHeight()) / 32.0f;
    const auto d = 22.0f * k;
    const auto p = juce::Rectangle<float> (d, d).withCentre (b.getCentre());
    const auto px = p.getCentreX(), py = p.getCentreY();
    const bool on = button.getToggleState();

    if (on)
    {
        g.setColour (Colour (0x33ffd448));
        g.fillEllipse (p.expanded (4.0f * k));
        strokeEllipse (g, p.expanded (2.4f * k), 1.5f * k, Colour (0x1fffd448));
    }

    g.setColour (Colour (0xb8000000));
    g.fillEllipse (p.translated (0.0f, 1.5f * k));
    g.setGradientFill (linearGradient (Colour (0xff495650), { p.getX() + 4.0f * k, p.getY() + 3.0f * k },
                                       Colour (0xff081212), p.getBottomRight()));
    g.fillEllipse (p);
    strokeEllipse (g, p.reduced (0.8f * k), (on ? 1.8f : 1.1f) * k, on ? Colour (0xffffd448) : Colour (0xffab8b54));

    const auto symbol = on ? Colour (0xffffef92) : Colour (0xc7f5ebcd);
    const auto stroke = std::max (2.0f * k, 1.0f);
    // The ring runs round the bottom, open at the top where the stroke stands.
    strokeArc (g, px, py + k, 0.22f * d, juce::MathConstants<float>::pi - 2.35f, juce::MathConstants<float>::pi + 2.35f, stroke, symbol);
    // The stroke runs from 0.27d down to 0.02d above the centre, crossing into the gap of the
    // ring, whose centre lies k lower with radius 0.22d.
    strokeLine (g, { px, py - 0.27f * d }, { px, py - 0.02f * d }, stroke, symbol);
}

void OVKnobLookAndFeel::drawPill (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    // The pill fills the face; its shadow, halo and glow fill the margin round it.
    const auto face = button.getLocalBounds().reduced (PanelGeometry::of (button).outerMargin).toFloat();
    const auto b = face.reduced (1.0f);
    // Pressing a button looks the same as toggling it on. Only a mode button that is on counts as
    // selected, and selection takes precedence over the active halo.
    const bool active = button.getToggleState() || down;
    const bool selected = button.getName() == StyleKeys::modeButton && button.getToggleState();

    g.setColour (Colour (0x80000000));
    g.fillRoundedRectangle (face.translated (0.0f, 3.0f), 7.0f);

    if (selected)
    {
        g.setColour (Colour (0x38ffd448));
        g.fillRoundedRectangle (b.expanded (6.0f), 10.0f);
        strokeRoundedRectangle (g, b.expanded (3.5f), 8.5f, 2.0f, Colour (0x1affd448));
    }
    else if (active)
    {
        g.setColour (Colour (0x21dd8442));
        g.fillRoundedRectangle (b.expanded (5.0f), 9.0f);
    }

    const auto lightFrom = face.getTopLeft() + juce::Point<float> (4.0f, 3.0f);
    g.setGradientFill (active ? linearGradient (Colour (0xff58331e), lightFrom, Colour (0xff2b1c15), b.getBottomRight(),
                                                { { 0.42, Colour (0xff42271a) } })
                              : linearGradient (Colour (0xff2a3031), lightFrom, Colour (0xff0d1112), b.getBottomRight(),
                                                { { 0.42, Colour (0xff1c2223) } }));
    g.fillRoundedRectangle (b, 7.0f);

    strokeRoundedRectangle (g, b.reduced (1.0f), 6.0f, 1.0f, highlighted ? Colour (0x24ffffff) : Colour (0x12ffffff));
    strokeRoundedRectangle (g, b, 7.0f, active ? 1.8f : 1.1f,
                            selected ? Colour (0xffffd448) : (active ? amber : Colour (0xffab8b54)));

    // The highlight line is skipped on faces too narrow for both 9- and 8-pixel insets.
    const auto lineLeft = face.getX() + 9.0f, lineRight = b.getRight() - 8.0f;
    if (active && lineRight > lineLeft)
    {
        g.setColour (selected ? Colour (0x8ffff4b1) : Colour (0x85ffd09a));
        g.fillRect (juce::Rectangle<float> (lineLeft, face.getY() + 3.0f, lineRight - lineLeft, 1.0f));
    }
}

void OVKnobLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The power toggle shows no caption, since its drawn symbol stands in its place.
    if (button.getName() == StyleKeys::powerToggle)
        return;

    g.setColour (button.getToggleState() ? Colour (0xffffe6c7) : cream);
    g.setFont (captionFont (button));
    g.drawFittedText (button.getButtonText(), captionArea (button), juce::Justification::centred, 1, 0.0f);
}

juce::Font OVKnobLookAndFeel::captionFont (const juce::Button& button)
{
    const bool flip = button.getName() == StyleKeys::flipButton;
    // Flip buttons get smaller, bold text. Both sizes follow the panel scale of the button.
    return juce::FontOptions (PanelGeometry::textHeightInPixels (flip ? 10.5f : 14.0f, PanelGeometry::of (button).scale),
                              flip ? juce::Font::bold : juce::Font::plain);
}

juce::Rectangle<int> OVKnobLookAndFeel::captionArea (const juce::Button& button)
{
    const auto inset = button.getName() == StyleKeys::flipButton ? 3 : 6;
    return button.getLocalBounds().reduced (PanelGeometry::of (button).outerMargin).reduced (inset);
}

juce::Font OVKnobLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // In proportion with the window, within the box.
    const auto scale = (float) box.getHeight() / 36.0f;
    // The scale follows a 36-pixel box height, and the cap keeps the text within 85% of any box
    // height, such as 17 pixels for a 20-pixel box.
    return withDefaultMetrics (juce::FontOptions (std::min (PanelGeometry::textHeightInPixels (15.0f, scale), 0.85f * (float) box.getHeight())));
}
