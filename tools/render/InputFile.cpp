#include "InputFile.h"
#include "files/SafeFile.h"

#include <FLAC/stream_decoder.h>


namespace
{
    // Chunks are walked, never trusted: each step moves forward by at least a
    // chunk header, and the walk gives up after more chunks than any real file has.
    constexpr int mostChunks = 100000;

    juce::uint32 readUint32 (juce::InputStream& in, bool bigEndian)
    {
        return bigEndian ? (juce::uint32) in.readIntBigEndian() : (juce::uint32) in.readInt();
    }

    // Where the sample data starts: after a WAV's "data" chunk header, or after
    // an AIFF's "SSND" chunk header and the offset it gives. Nothing when there is none.
    std::optional<juce::int64> audioDataStart (const juce::File& file, bool aiff)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return std::nullopt;

        const auto size = in.getTotalLength();
        const juce::String audioChunk = aiff ? "SSND" : "data";
        juce::int64 position = 12;   // past RIFF/RF64/FORM, its size and WAVE/AIFF/AIFC

        for (int chunk = 0; chunk < mostChunks && position + 8 <= size; ++chunk)
        {
            char id[4] {};
            in.setPosition (position);
            if (in.read (id, 4) != 4)
                return std::nullopt;
            const auto length = (juce::int64) readUint32 (in, aiff);

            if (juce::String (id, 4) == audioChunk)
                return aiff ? position + 16 + (juce::int64) readUint32 (in, true) : position + 8;

            position += 8 + length + (length & 1);
        }
        return std::nullopt;
    }

    // FLAC: every frame decoded and counted; a cut or damaged frame ends the count.
    juce::int64 decodedFlacFrames (const juce::File& file)
    {
        struct Count { juce::int64 frames = 0; };

        const auto onWrite = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
        {
            static_cast<Count*> (data)->frames += frame->header.blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };
        const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

        Count count;
        auto* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return 0;

        if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), onWrite, nullptr, onError, &count)
            == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            FLAC__stream_decoder_process_until_end_of_stream (decoder);

        FLAC__stream_decoder_finish (decoder);
        FLAC__stream_decoder_delete (decoder);
        return count.frames;
    }
}

juce::Result openInputFile (const juce::File& file, juce::AudioFormatManager& formats, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    const auto path = file.getFullPathName();
    if (const auto regular = checkRegularFile (file); regular.failed())
        return juce::Result::fail ("the input: " + regular.getErrorMessage());

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return juce::Result::fail ("cannot open " + path + ": " + stream->getStatus().getErrorMessage());

    reader.reset (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return juce::Result::fail ("cannot read " + path + " as WAV, AIFF, FLAC or Ogg Vorbis: its content is none of them");

    return juce::Result::ok();
}

std::optional<juce::int64> framesTheInputHolds (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto format = reader.getFormatName();

    if (format.containsIgnoreCase ("flac"))
        return decodedFlacFrames (file);

    const auto aiff = format.containsIgnoreCase ("aiff");
    if (! aiff && ! format.containsIgnoreCase ("wav"))
        return std::nullopt;

    const auto start = audioDataStart (file, aiff);
    if (! start)
        return 0;

    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) std::max (1u, reader.bitsPerSample / 8);
    return std::max ((juce::int64) 0, file.getSize() - *start) / bytesPerFrame;
}
