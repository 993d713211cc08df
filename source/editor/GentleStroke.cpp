/*
 * Computes how much of each pixel a stroked polyline covers, for paths whose segments all slope
 * and bend gently, without building JUCE's stroke outline. setPath checks every segment, keeps its
 * start, slope and vertical half-thickness, and records the two square end cuts plus a pixel's
 * size and origin in design units. coverArea reads that shared state and fills a byte buffer eight
 * columns at a time. It expects a path that setPath accepted, because a refusal leaves the segment
 * list empty. Each pixel's level is its vertical overlap with the band between the edges, times
 * its horizontal share inside the end cuts.
 */
#include "GentleStroke.h"
#include "BuiltPerProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // Eight columns side by side.
    using Floats = float __attribute__ ((vector_size (32)));
    using LaneInts = std::int32_t __attribute__ ((vector_size (32)));
    using LaneBytes = std::uint8_t __attribute__ ((vector_size (8)));
    constexpr int lanes = 8;

    // Adding a scalar to a zero vector broadcasts it to all eight lanes.
    forcedinline Floats splat (float value) noexcept { return Floats {} + value; }
    // The comparison yields a mask per lane, so each lane picks its own value.
    forcedinline Floats smaller (Floats a, Floats b) noexcept { return a < b ? a : b; }
    forcedinline Floats larger (Floats a, Floats b) noexcept { return a > b ? a : b; }
    forcedinline Floats clamped01 (Floats a) noexcept { return smaller (larger (a, splat (0.0f)), splat (1.0f)); }
}

bool GentleStroke::setPath (const juce::Point<float>* points, int numPoints, float width, const juce::AffineTransform& designToPixels)
{
    jassert (numPoints >= 2);
    jassert (juce::exactlyEqual (designToPixels.mat01, 0.0f) && juce::exactlyEqual (designToPixels.mat10, 0.0f));

    segments.clear();
    const auto radius = 0.5f * width;
    for (int k = 0; k + 1 < numPoints; ++k)
    {
        // Written so that a point that is not a number makes the path rough.
        const auto a = points[k], b = points[k + 1];
        const auto slope = (b.y - a.y) / (b.x - a.x);
        // The bend is the difference of the two segments' angles. For example, slopes 0.05 and 0.1
        // give atan 0.04996 and 0.09967, a bend of 0.0497, just under sharpestBend.
        const auto gentle = b.x > a.x && std::abs (slope) <= steepestSlope
                            && (segments.empty() || std::abs (std::atan (slope) - std::atan (segments.back().slope)) <= sharpestBend);
        if (! gentle)
        {
            // A refused path keeps no segments, so nothing stale can be covered afterwards.
            segments.clear();
            return false;
        }
        // A band of perpendicular half-width r spans r·sqrt(1 + slope²) vertically. For example,
        // width 4 at slope 0.1 gives a halfHeight of 2.00998.
        segments.push_back ({ a.x, a.y, b.x, slope, radius * std::sqrt (1.0f + slope * slope) });
    }

    // The start is inside to its right (+1) and the end to its left (-1). Each cut uses the slope
    // of the segment it closes.
    start = { points[0], segments.front().slope, 1.0f };
    end = { points[numPoints - 1], segments.back().slope, -1.0f };
    // With no rotation or shear, mat00 and mat11 are pixels per design unit, so their inverses
    // give a pixel's size in design units. Pixel 0 then sits at design x = -mat02 / mat00.
    pixelWidth = 1.0f / designToPixels.mat00;
    pixelHeight = 1.0f / designToPixels.mat11;
    offsetX = -designToPixels.mat02 * pixelWidth;
    offsetY = -designToPixels.mat12 * pixelHeight;
    return true;
}

ORLAVENT_BUILT_PER_PROCESSOR
void GentleStroke::coverArea (juce::Rectangle<int> area, std::uint8_t* levels, int stride) const
{
    jassert (! segments.empty());
    // Each lane samples the centre of its own column.
    const Floats laneOffsets { 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f };
    // Groups move rightward, so this index only advances, and the segment search over the whole
    // area stays linear.
    size_t first = 0;   // the segment over the group's first column

    // Eight columns at a time: the edges over them are the same down all rows.
    for (int x = 0; x < area.getWidth(); x += lanes)
    {
        // The last group may be narrower than eight columns. Its extra lanes are computed but
        // never read or written.
        const auto columns = (size_t) std::min (lanes, area.getWidth() - x);
        const auto groupLeft = offsetX + (float) (area.getX() + x) * pixelWidth;
        const auto groupRight = groupLeft + (float) columns * pixelWidth;
        const auto centreX = groupLeft + laneOffsets * pixelWidth;

        // The path's height over each column, from the segment over it (the
        // first and the last go on past the ends, where the cuts take over).
        while (first + 1 < segments.size() && segments[first].endX < groupLeft + 0.5f * pixelWidth)
            ++first;
        const auto& firstOver = segments[first];
        auto middleY = firstOver.startY + (centreX - firstOver.startX) * firstOver.slope;
        auto halfHeight = splat (firstOver.halfHeight);
        // Segments lie in rising x order, so the last one that starts left of a lane's centre
        // decides that lane's height.
        for (auto k = first + 1; k < segments.size() && segments[k].startX < groupRight; ++k)
        {
            const auto& s = segments[k];
            const auto over = centreX >= s.startX;
            middleY = over ? s.startY + (centreX - s.startX) * s.slope : middleY;
            halfHeight = over ? splat (s.halfHeight) : halfHeight;
        }
        const auto topEdge = middleY - halfHeight, bottomEdge = middleY + halfHeight;

        // A cut leans by its slope over the stroke's height: it reaches no
        // further from its point along x than that, and a pixel.
        const auto cutReach = [&] (const Cut& cut, const Segment& cutSegment)
        {
            // The pixel term widens the reach so that a cut's half-pixel ramp is never skipped.
            return pixelWidth + std::abs (cut.slope) * (cutSegment.halfHeight + pixelHeight);
        };
        // A group outside both reaches skips the cuts entirely, leaving its share as the vertical
        // overlap alone.
        const auto nearStart = groupLeft <= start.point.x + cutReach (start, segments.front());
        const auto nearEnd = groupRight >= end.point.x - cutReach (end, segments.back());
        const auto cutShare = [&] (const Cut& cut, float centreY)
        {
            // This is where the cut line crosses the row's centre height, moving along x by -slope
            // per unit of y.
            const auto cutX = cut.point.x - cut.slope * (centreY - cut.point.y);
            // The share ramps over one pixel width. A centre exactly on the cut gives 0.5, and a
            // centre half a pixel inside gives 1.
            return clamped01 ((cut.inward * (centreX - cutX) + 0.5f * pixelWidth) / pixelWidth);
        };

        // Rows wholly above or below the edges, or between them away from the cuts, are filled alike.
        auto highestTop = topEdge[0], lowestTop = topEdge[0], highestBottom = bottomEdge[0], lowestBottom = bottomEdge[0];
        for (size_t i = 1; i < columns; ++i)
        {
            highestTop = std::min (highestTop, topEdge[i]);
            lowestTop = std::max (lowestTop, topEdge[i]);
            highestBottom = std::min (highestBottom, bottomEdge[i]);
            lowestBottom = std::max (lowestBottom, bottomEdge[i]);
        }

        for (int y = 0; y < area.getHeight(); ++y)
        {
            auto* target = levels + (size_t) y * (size_t) stride + (size_t) x;
            const auto rowTop = offsetY + (float) (area.getY() + y) * pixelHeight;
            // The row lies wholly above every top edge or wholly below every bottom edge.
            if (rowTop + pixelHeight <= highestTop || rowTop >= lowestBottom)
            {
                std::memset (target, 0, columns);
                continue;
            }
            // The row lies wholly inside the band for all columns, and no cut is near.
            if (! nearStart && ! nearEnd && lowestTop <= rowTop && rowTop + pixelHeight <= highestBottom)
            {
                std::memset (target, 255, columns);
                continue;
            }

            // This is the vertical overlap of the row with the band, divided by the pixel height.
            // For example, a row from 10 to 11 with edges at 10.25 and 12 gives 0.75, which
            // becomes 191.
            auto share = larger (smaller (bottomEdge, splat (rowTop + pixelHeight)) - larger (topEdge, splat (rowTop)), splat (0.0f))
                         / pixelHeight;
            if (nearStart)
                share *= cutShare (start, rowTop + 0.5f * pixelHeight);
            if (nearEnd)
                share *= cutShare (end, rowTop + 0.5f * pixelHeight);

            // The share is always within 0..1, so adding 0.5 before the truncating conversion
            // rounds to the nearest byte.
            const auto bytes = __builtin_convertvector (__builtin_convertvector (share * 255.0f + 0.5f, LaneInts), LaneBytes);
            std::memcpy (target, &bytes, columns);
        }
    }
}
