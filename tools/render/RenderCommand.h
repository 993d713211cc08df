#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <string>

// orlavent-render IN OUT [options]: runs a whole audio file through the same
// processor the application uses. Returns the process exit code; messages go
// to `out` and `err`. The progress bar is drawn only when `errIsTerminal`.
int runRenderCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal);

// Makes SIGINT, SIGTERM and SIGHUP, and a crash, remove a render's temporary
// output before the process ends (with a non-zero status).
void installRenderSignalHandlers();

// The progress line for a terminal `columns` wide: never longer than columns - 1.
std::string progressLine (double fraction, double elapsedSeconds, double speed, int columns);
