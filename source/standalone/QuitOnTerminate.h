#pragma once

// True once SIGTERM, SIGHUP or SIGINT has asked the application to quit:
// nobody is there to answer a dialog then.
bool quitRequestedBySignal() noexcept;
