#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// How much of each pixel the stroke of a gently sloped, gently bent polyline
// covers, as JUCE fills the path stroked with curved joints and butt ends.
// Where every segment slopes little and bends little against the next, the
// stroke's edges cross each pixel as straight lines, half the stroke's width
// times sqrt (1 + slope^2) above and below the path, and its ends are cut
// square across the first and the last segment: a pixel's share is the part
// of its height between the edges at its centre, times the part of its width
// inside the cuts. The joints' arcs leave the edges by r (1 - cos (bend / 2)),
// a few thousandths of a unit at the bends allowed.
//
// The scope's halos in silence or quiet sound are such strokes, drawn on
// every tick: JUCE would build, sort and fill an outline of some thousand
// edges for each.
class GentleStroke
{
public:
    // Whether the path, its x rising, is gentle enough to be covered here; if
    // not, there is nothing to cover. `designToPixels` scales and offsets only.
    bool setPath (const juce::Point<float>* points, int numPoints, float width, const juce::AffineTransform& designToPixels);

    // The pixels of `area`, row by row, `stride` apart: 0 for none of the pixel, 255 for all of it.
    void coverArea (juce::Rectangle<int> area, std::uint8_t* levels, int stride) const;

    static constexpr float steepestSlope = 0.1f, sharpestBend = 0.05f;

private:
    struct Segment
    {
        float startX, startY, endX;
        float slope;        // dy / dx
        float halfHeight;   // how far above and below the path its edges lie
    };

    // A square end: the line through `point` across the segment it ends,
    // the side `inward` of it inside.
    struct Cut
    {
        juce::Point<float> point;
        float slope;
        float inward;   // +1: the stroke lies to the right of the line, -1: to its left
    };

    std::vector<Segment> segments;
    Cut start {}, end {};
    float pixelWidth = 1.0f, pixelHeight = 1.0f;   // a pixel's size in design units
    float offsetX = 0.0f, offsetY = 0.0f;          // the design point at pixel (0, 0)'s corner
};
