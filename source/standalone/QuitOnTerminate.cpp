// The standalone application treats SIGTERM (a logout, a service manager,
// `kill`), SIGHUP (the terminal that started it closed) and SIGINT (Ctrl-C)
// like closing its window: the wrapper stores the sound and the device setup,
// then quits. A signal handler may do almost nothing, so it only wakes a
// watcher thread, which asks the message thread to quit.
#include "QuitOnTerminate.h"

#include <juce_events/juce_events.h>

#include <atomic>

#include <csignal>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace
{
    int wakePipe[2] { -1, -1 };
    std::atomic<bool> signalled { false };

    void onTerminate (int)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
    }

    void installHandler (int signal)
    {
        struct sigaction action {};
        action.sa_handler = onTerminate;
        sigemptyset (&action.sa_mask);
        sigaction (signal, &action, nullptr);
    }

    void watchForTerminate()
    {
        // JUCE answers SIGINT with a bare quit that skips saving; take it over
        // once the message thread has finished setting itself up.
        while (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        juce::MessageManager::callAsync ([] { installHandler (SIGINT); });

        char byte = 0;
        while (::read (wakePipe[0], &byte, 1) < 0 && errno == EINTR) {}
        signalled = true;

        juce::MessageManager::callAsync ([]
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }

    const bool terminateWatcherInstalled = []
    {
        if (::pipe (wakePipe) != 0)
            return false;

        std::thread (watchForTerminate).detach();
        installHandler (SIGTERM);
        installHandler (SIGHUP);
        return true;
    }();
}

bool quitRequestedBySignal() noexcept
{
    return signalled;
}
