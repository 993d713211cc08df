// The desktop application: JUCE's standalone wrapper with four changes. A
// settings file that cannot be read is kept and its sound recovered before
// JUCE would overwrite it; the settings file and a sound saved from the
// options menu are written through a checked temporary file, and a failure is
// told; loading a sound reads only a small regular file; --help and --version
// answer on the command line.
#include "QuitOnTerminate.h"
#include "SettingsRescue.h"
#include "editor/PluginEditor.h"
#include "files/SafeFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
// Needs the modules above; it is JUCE's own window and plugin holder.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <iostream>

namespace
{
    const char* const stateFileSuffix = ".orlavent";

    // Across the top of the window while no audio device is open (no sound
    // card, the JACK server gone): says so, and offers the device dialog and
    // a reconnect to the saved device, each one click away.
    class NoDeviceBanner final : public juce::Component, private juce::Timer
    {
    public:
        explicit NoDeviceBanner (juce::StandalonePluginHolder& holderToWatch) : holder (holderToWatch)
        {
            message.setText ("No audio device is open: Orlavent hears nothing and plays nothing.", juce::dontSendNotification);
            message.setColour (juce::Label::textColourId, juce::Colours::white);
            settingsButton.onClick = [this] { holder.showAudioSettingsDialog(); };
            reconnectButton.onClick = [this] { holder.reloadAudioDeviceState (true, {}, nullptr); check(); };
            for (auto* child : std::initializer_list<juce::Component*> { &message, &settingsButton, &reconnectButton })
                addAndMakeVisible (child);
            setVisible (false);
            startTimer (1000);
        }

        // Also tells the terminal, once per change, for whoever started it there.
        void check()
        {
            const bool noDevice = holder.deviceManager.getCurrentAudioDevice() == nullptr;
            if (noDevice == isVisible())
                return;

            setVisible (noDevice);
            if (noDevice)
                toFront (false);
            std::cerr << JucePlugin_Name << (noDevice ? ": no audio device is open\n" : ": audio device open\n");
        }

    private:
        void timerCallback() override { check(); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xe0802020)); }

        void resized() override
        {
            auto area = getLocalBounds().reduced (6, 3);
            reconnectButton.setBounds (area.removeFromRight (100));
            area.removeFromRight (6);
            settingsButton.setBounds (area.removeFromRight (160));
            message.setBounds (area);
        }

        juce::StandalonePluginHolder& holder;
        juce::Label message;
        juce::TextButton settingsButton { "Audio Settings..." }, reconnectButton { "Reconnect" };
    };

    class OrlaventStandaloneWindow final : public juce::StandaloneFilterWindow
    {
    public:
        OrlaventStandaloneWindow (const juce::String& title, juce::Colour background, std::unique_ptr<juce::StandalonePluginHolder> holder)
            : StandaloneFilterWindow (title, background, std::move (holder)), banner (*getPluginHolder())
        {
            Component::addChildComponent (banner);
            resized();
            banner.check();
        }

    private:
        // Closing the window quits the way every other request does, so that a
        // settings file that cannot be written is told before the window goes.
        void closeButtonPressed() override
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        }

        void resized() override
        {
            StandaloneFilterWindow::resized();
            if (auto* content = getContentComponent())
                banner.setBounds (content->getBounds().withHeight (32));
        }

        enum MenuItem { audioSettings = 1, saveState, loadState, resetState, undoStep, redoStep, highQuality };

        OrlaventAudioProcessor& processor() { return *static_cast<OrlaventAudioProcessor*> (getAudioProcessor()); }
        EditHistory& history() { return processor().editHistory; }

        void buttonClicked (juce::Button*) override
        {
            juce::PopupMenu menu;
            menu.addItem (undoStep, history().canUndo() ? "Undo " + history().nameToUndo() : juce::String ("Undo"), history().canUndo());
            menu.addItem (redoStep, history().canRedo() ? "Redo " + history().nameToRedo() : juce::String ("Redo"), history().canRedo());
            menu.addSeparator();
            menu.addItem (audioSettings, "Audio/MIDI Settings...");
            menu.addItem (highQuality, "High quality (oversampled shaper)", true,
                          processor().getQuality() == OrlaventAudioProcessor::Quality::high);
            menu.addSeparator();
            menu.addItem (saveState, "Save current state...");
            menu.addItem (loadState, "Load a saved state...");
            menu.addSeparator();
            menu.addItem (resetState, "Reset to default state");

            menu.showMenuAsync ({}, [safeThis = juce::Component::SafePointer<OrlaventStandaloneWindow> (this)] (int result)
            {
                if (safeThis != nullptr)
                    safeThis->handleMenuItem (result);
            });
        }

        void handleMenuItem (int item)
        {
            switch (item)
            {
                case audioSettings: getPluginHolder()->showAudioSettingsDialog(); break;
                case saveState:     askWhereToSave(); break;
                case loadState:     askWhatToLoad(); break;
                case resetState:    { const UndoableStep step (history(), "Reset State"); resetToDefaultState(); } break;
                case highQuality:   processor().setQuality (processor().getQuality() == OrlaventAudioProcessor::Quality::high
                                                                ? OrlaventAudioProcessor::Quality::standard
                                                                : OrlaventAudioProcessor::Quality::high); break;
                case undoStep:      undoOrRedo (true); break;
                case redoStep:      undoOrRedo (false); break;
                default:            break;
            }
        }

        // Through the editor, which also refreshes what it shows.
        void undoOrRedo (bool undo)
        {
            if (auto* editor = dynamic_cast<OrlaventAudioProcessorEditor*> (processor().getActiveEditor()))
                undo ? editor->undoLastStep() : editor->redoStep();
            else
                undo ? history().undo() : history().redo();
        }

        juce::PropertySet* settings() { return getPluginHolder()->settings.get(); }

        // The last state file, else a named file in the home folder.
        juce::File proposedStateFile()
        {
            if (auto* props = settings())
                if (const juce::File last (props->getValue ("lastStateFile")); last.getParentDirectory().isDirectory())
                    return last;

            return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                       .getChildFile (juce::String ("Orlavent sound") + stateFileSuffix);
        }

        void rememberStateFile (const juce::File& file)
        {
            if (auto* props = settings())
                props->setValue ("lastStateFile", file.getFullPathName());
        }

        void tellProblem (const juce::String& title, const juce::String& message)
        {
            messageBox = juce::AlertWindow::showScopedAsync (
                juce::MessageBoxOptions::makeOptionsOk (juce::AlertWindow::WarningIcon, title, message), nullptr);
        }

        void askWhereToSave()
        {
            chooser = std::make_unique<juce::FileChooser> ("Save current state", proposedStateFile(), juce::String ("*") + stateFileSuffix);
            const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::warnAboutOverwriting;

            chooser->launchAsync (flags, [this] (const juce::FileChooser& fc)
            {
                auto file = fc.getResult();
                if (file == juce::File())
                    return;

                if (! file.hasFileExtension (stateFileSuffix))
                    file = file.withFileExtension (stateFileSuffix);

                juce::MemoryBlock data;
                getAudioProcessor()->getStateInformation (data);

                if (const auto saved = replaceFileAtomically (file, data.getData(), data.getSize()); saved.failed())
                    tellProblem ("Sound not saved", saved.getErrorMessage() + "\nAny earlier file of that name is unchanged.");
                else
                    rememberStateFile (file);
            });
        }

        void askWhatToLoad()
        {
            chooser = std::make_unique<juce::FileChooser> ("Load a saved state", proposedStateFile(), juce::String ("*") + stateFileSuffix + ";*");

            chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [this] (const juce::FileChooser& fc)
            {
                const auto file = fc.getResult();
                if (file == juce::File())
                    return;

                juce::MemoryBlock data;
                if (const auto read = readSmallRegularFile (file, data, maxSoundFileBytes); read.failed())
                {
                    tellProblem ("Sound not loaded", read.getErrorMessage());
                    return;
                }

                rememberStateFile (file);
                const UndoableStep step (history(), "Load State");
                getAudioProcessor()->setStateInformation (data.getData(), (int) data.getSize());
            });
        }

        std::unique_ptr<juce::FileChooser> chooser;
        juce::ScopedMessageBox messageBox;
        NoDeviceBanner banner;
    };

    class OrlaventStandaloneApp final : public juce::JUCEApplication, private juce::Timer
    {
    public:
        const juce::String getApplicationName() override    { return JucePlugin_Name; }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override           { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String& commandLine) override
        {
            if (answerCommandLine (commandLine))
                return;

            // A file-size limit makes a write fail (and be told) instead of ending the process.
            std::signal (SIGXFSZ, SIG_IGN);

            juce::PropertiesFile::Options options;
            options.applicationName = JucePlugin_Name;
            options.filenameSuffix = ".settings";
            options.folderName = "~/.config";
            options.osxLibrarySubFolder = "Application Support";
            // JUCE's own timed save does not check its writes: this application saves the file itself.
            options.millisecondsBeforeSaving = -1;

            // Before JUCE reads the file, and so before anything can overwrite it.
            if (const auto rescue = SettingsRescue::rescueIfUnreadable (options.getDefaultFile()); rescue.outcome == SettingsRescue::Outcome::rescued)
                std::cerr << JucePlugin_Name << ": the settings file could not be read; it is kept as "
                          << rescue.keptAs.getFullPathName() << " and what could be recovered from it is used\n";

            appProperties.setStorageParameters (options);
            startTimer (3000);

            // The settings belong to appProperties, not to the holder.
            auto holder = std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false);

            // Without a display the sound still plays, as in JUCE's own wrapper.
            if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            {
                headlessHolder = std::move (holder);
                return;
            }

            const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
            mainWindow = std::make_unique<OrlaventStandaloneWindow> (getApplicationName(), background, std::move (holder));
            mainWindow->setVisible (true);
        }

        void shutdown() override
        {
            stopTimer();
            // The holder stores the device setup as it goes; then the file is written once more.
            headlessHolder = nullptr;
            mainWindow = nullptr;
            if (auto* settings = appProperties.getUserSettings(); settings != nullptr && settings->needsToBeSaved())
                if (const auto saved = saveSettingsAtomically (*settings); saved.failed())
                    printNotSaved (saved);
        }

        void systemRequestedQuit() override
        {
            auto* holder = headlessHolder != nullptr ? headlessHolder.get() : mainWindow != nullptr ? mainWindow->pluginHolder.get() : nullptr;
            if (holder != nullptr)
            {
                holder->savePluginState();
                holder->saveAudioDeviceState();
            }

            if (auto* settings = appProperties.getUserSettings(); settings != nullptr && ! warnedNotSaved)
            {
                if (const auto saved = saveSettingsAtomically (*settings); saved.failed())
                {
                    printNotSaved (saved);
                    // Someone at the window hears of it before it closes; a signal quits at once.
                    if (mainWindow != nullptr && ! quitRequestedBySignal())
                    {
                        warnedNotSaved = true;
                        juce::AlertWindow::showAsync (juce::MessageBoxOptions::makeOptionsOk (juce::AlertWindow::WarningIcon,
                                                                                              "Sound not saved", notSavedMessage (saved), "Quit"),
                                                      [] (int) { if (auto* app = getInstance()) app->systemRequestedQuit(); });
                        return;
                    }
                }
            }

            // Open dialogs close first; then ask again.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
                juce::Timer::callAfterDelay (100, [] { if (auto* app = getInstance()) app->systemRequestedQuit(); });
            else
                quit();
        }

    private:
        static juce::String notSavedMessage (const juce::Result& failure)
        {
            return "the sound and the device setup could not be saved (" + failure.getErrorMessage()
                 + "); the settings file keeps what was saved before";
        }

        static void printNotSaved (const juce::Result& failure)
        {
            std::cerr << JucePlugin_Name << ": " << notSavedMessage (failure).toStdString() << "\n";
        }

        // Saves what changed while the application runs, as JUCE's timer would
        // have. A failure is said at once; quitting tries again and says it again.
        void timerCallback() override
        {
            if (auto* settings = appProperties.getUserSettings(); settings != nullptr && settings->needsToBeSaved())
                if (const auto saved = saveSettingsAtomically (*settings); saved.failed())
                    printNotSaved (saved);
        }

        // True when the command line asked for something other than the window.
        bool answerCommandLine (const juce::String& commandLine)
        {
            const auto arguments = juce::StringArray::fromTokens (commandLine, true);

            if (arguments.contains ("--version"))
            {
                std::cout << JucePlugin_Name << " " << JucePlugin_VersionString << "\n";
            }
            else if (arguments.contains ("--help") || arguments.contains ("-h"))
            {
                std::cout << "usage: " << JucePlugin_Name << " [--help] [--version]\n"
                          << "  Opens the Orlavent window on the audio device chosen in Options > Audio/MIDI Settings.\n"
                          << "  The sound and the device setup are kept in ~/.config/" << JucePlugin_Name << ".settings;\n"
                          << "  user presets in ~/.config/Pellmoor Audio/Orlavent/Presets.\n";
            }
            else
            {
                return false;
            }

            quit();
            return true;
        }

        juce::ApplicationProperties appProperties;
        bool warnedNotSaved = false;
        std::unique_ptr<OrlaventStandaloneWindow> mainWindow;
        std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    };
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new OrlaventStandaloneApp(); }
