#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // A JUCE application installs X error handlers that log and carry on;
    // a bare test process would otherwise take Xlib's default and exit on the
    // first harmless error (a virtual display without a window manager lacks
    // some window-manager atoms).
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
