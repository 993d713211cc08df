/*
 * Reads and writes files through POSIX calls. replaceFileAtomically follows links to the final
 * file, writes the bytes to a new, uniquely named sibling, syncs and closes it, and renames it
 * over the target, so a reader sees either the old file or the new one. The temporary file is
 * removed on every failure. The read functions open without blocking, refuse anything that is not
 * a regular file, and read at most a given number of bytes; a larger file is either an error or
 * cut to its start. Descriptor closes whatever descriptor it still holds when it goes out of
 * scope.
 */
#include "SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Callers pass the error number in because they save errno before close or unlink calls that
    // may overwrite it.
    juce::Result failure (const juce::String& what, const juce::File& file, int error)
    {
        return juce::Result::fail (what + " " + file.getFullPathName() + ": " + juce::String (std::strerror (error)));
    }

    // Closes a descriptor on every way out.
    struct Descriptor
    {
        int fd;
        ~Descriptor() { if (fd >= 0) ::close (fd); }
        // release hands the descriptor out and sets fd to −1, so the destructor does not close it
        // a second time where close's own result is checked.
        int release() { const auto kept = fd; fd = -1; return kept; }
    };

    bool writeAll (int fd, const char* bytes, size_t numBytes)
    {
        while (numBytes > 0)
        {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped.
            const auto written = ::write (fd, bytes, numBytes);
            if (written < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes with bytes still left counts as failure, so the loop cannot spin
            // forever.
            if (written <= 0)
                return false;
            bytes += written;
            numBytes -= (size_t) written;
        }
        return true;
    }
}

namespace
{
    // A link is written through to the file it names (a chain of links, as
    // far as the system itself would follow one), so that the link stays a link.
    juce::File finalTarget (juce::File file)
    {
        // A cycle of links stops after 40 hops, and the last file reached is written.
        for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
            file = file.getLinkedTarget();
        return file;
    }
}

juce::Result replaceFileAtomically (const juce::File& requested, const void* data, size_t numBytes)
{
    const auto target = finalTarget (requested);
    if (target.isDirectory())
        return juce::Result::fail (target.getFullPathName() + " is a folder");

    // Short whatever the target's name, so that a name that fits also fits its temporary.
    const auto temporary = target.getSiblingFile (".orlavent-saving-" + juce::Uuid().toString() + ".tmp");
    const auto path = temporary.getFullPathName().toRawUTF8();

    // O_EXCL fails if the name already exists rather than opening another file. O_CLOEXEC keeps
    // the descriptor from child processes, and the process umask still applies to 0644.
    Descriptor out { ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) };
    if (out.fd < 0)
        return failure ("cannot create a file beside", target, errno);

    // A file replaced keeps its permissions (a private preset stays private).
    struct stat existing {};
    // When the target does not exist yet, stat fails and the new file keeps its 0644 mode. The
    // 07777 mask keeps the permission, set-id and sticky bits.
    if (::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 && ::fchmod (out.fd, existing.st_mode & 07777) != 0)
    {
        const auto error = errno;
        ::close (out.release());
        ::unlink (path);
        return failure ("cannot keep the permissions of", target, error);
    }

    const auto fail = [&] (const char* what)
    {
        const auto error = errno;
        ::close (out.release());
        ::unlink (path);
        return failure (what, target, error);
    };

    if (! writeAll (out.fd, static_cast<const char*> (data), numBytes))
        return fail ("cannot write");
    // The data must reach the disk before the rename makes this file the target.
    if (::fsync (out.fd) != 0)
        return fail ("cannot write");
    // close can still report a write error. Releasing first keeps the destructor from closing the
    // descriptor again.
    if (::close (out.release()) != 0)
    {
        const auto error = errno;
        ::unlink (path);
        return failure ("cannot write", target, error);
    }

    // The temporary file is a sibling on the same file system, so rename replaces the target in
    // one step.
    if (::rename (path, target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = errno;
        ::unlink (path);
        return failure ("cannot replace", target, error);
    }

    return juce::Result::ok();
}

namespace
{
    juce::String whatItIs (mode_t mode)
    {
        if (S_ISDIR (mode))  return "a folder";
        if (S_ISFIFO (mode)) return "a FIFO";
        if (S_ISSOCK (mode)) return "a socket";
        // This function is reached only for what is not a regular file; anything other than a
        // folder, a FIFO or a socket is called a device.
        return "a device";
    }

    // Opens for reading without blocking, so that a FIFO cannot wait for a
    // writer, and refuses whatever was opened that is not a regular file.
    juce::Result openRegularFile (const juce::File& file, Descriptor& in, struct stat& info)
    {
        // O_NONBLOCK has no effect on reads from a regular file, which is all this descriptor is
        // ever used for.
        in.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (in.fd < 0)
            return errno == ENOENT ? juce::Result::fail ("no such file: " + file.getFullPathName()) : failure ("cannot open", file, errno);
        if (::fstat (in.fd, &info) != 0)
            return failure ("cannot read", file, errno);
        if (! S_ISREG (info.st_mode))
            return juce::Result::fail (file.getFullPathName() + " is " + whatItIs (info.st_mode) + ", not a regular file");
        return juce::Result::ok();
    }

    juce::Result readRegularFile (const juce::File& file, juce::MemoryBlock& destination, size_t maxBytes, bool largerIsAnError)
    {
        Descriptor in { -1 };
        struct stat info {};
        // On failure, `in` still closes whatever was opened, such as a folder.
        if (const auto opened = openRegularFile (file, in, info); opened.failed())
            return opened;

        const auto tooLarge = [&] { return juce::Result::fail (file.getFullPathName() + " is larger than " + juce::String ((juce::int64) maxBytes) + " bytes"); };

        if (largerIsAnError && (size_t) info.st_size > maxBytes)
            return tooLarge();

        // The size may change while reading: never read more than the bound.
        const auto wanted = largerIsAnError ? maxBytes + 1 : maxBytes;
        // The buffer is not zeroed; it is cut to the bytes actually read at the end.
        destination.setSize (wanted, false);
        size_t total = 0;
        while (total < wanted)
        {
            const auto got = ::read (in.fd, static_cast<char*> (destination.getData()) + total, wanted - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return failure ("cannot read", file, errno);
            // A read of 0 bytes is the end of the file.
            if (got == 0)
                break;
            total += (size_t) got;
        }

        if (total > maxBytes)
            return tooLarge();

        destination.setSize (total, false);
        return juce::Result::ok();
    }
}

juce::Result readSmallRegularFile (const juce::File& file, juce::MemoryBlock& destination, size_t maxBytes)
{
    return readRegularFile (file, destination, maxBytes, true);
}

juce::Result readRegularFileStart (const juce::File& file, juce::MemoryBlock& destination, size_t maxBytes)
{
    return readRegularFile (file, destination, maxBytes, false);
}

juce::Result checkRegularFile (const juce::File& file)
{
    Descriptor in { -1 };
    struct stat info {};
    // The file is opened and closed again; only the check's result is kept.
    return openRegularFile (file, in, info);
}
