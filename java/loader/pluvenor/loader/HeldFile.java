package pluvenor.loader;

import java.io.Closeable;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

/**
 * A file opened so that, as far as the runtime allows, nobody can write,
 * rename or delete it while it is open: what its comparison with our bytes
 * found then stays true of the file until close, across the JVM's load of it.
 */
final class HeldFile implements Closeable {
    /** How a runtime can hold a file against others, strongest first. */
    enum Hold {
        /** Opened without write or delete sharing: nobody can write, rename or delete it. */
        SHARE_MODES(true, "opened without write or delete sharing (com.sun.nio.file.ExtendedOpenOption)"),
        /**
         * java.io's open shares no delete right, so nobody can rename or delete
         * it; a shared lock keeps out writes through other handles, but not
         * through a mapped view (and Wine does not enforce the lock at all).
         */
        NO_DELETE_SHARING_AND_LOCK(false, "opened without delete sharing and locked for reading"
                + " (no jdk.unsupported in this runtime, so others may still write to it)"),
        /** No share modes on this system: a plain open. */
        PLAIN(false, "opened plainly (this system has no share modes)");

        /** Whether nobody else can change the file's bytes while it is held. */
        final boolean keepsOutWriters;
        final String description;

        Hold(boolean keepsOutWriters, String description) {
            this.keepsOutWriters = keepsOutWriters;
            this.description = description;
        }
    }

    private static final OpenOption[] SHARE_MODE_OPTIONS = shareModeOptions();

    /** The strongest this runtime offers. */
    static final Hold STRONGEST = !System.getProperty("os.name", "").startsWith("Windows") ? Hold.PLAIN
            : SHARE_MODE_OPTIONS != null ? Hold.SHARE_MODES : Hold.NO_DELETE_SHARING_AND_LOCK;

    private final FileChannel channel;

    private HeldFile(FileChannel channel) {
        this.channel = channel;
    }

    // No switch: one over an enum costs a fresh JVM a class of its own.
    static HeldFile open(Path file, Hold hold) throws IOException {
        if (hold == Hold.SHARE_MODES) {
            return new HeldFile(FileChannel.open(file, SHARE_MODE_OPTIONS));
        }
        if (hold == Hold.NO_DELETE_SHARING_AND_LOCK) {
            return new HeldFile(lockedForReading(file));
        }
        return new HeldFile(FileChannel.open(file, StandardOpenOption.READ));
    }

    private static FileChannel lockedForReading(Path file) throws IOException {
        RandomAccessFile opened;
        try {
            opened = new RandomAccessFile(file.toFile(), "r");
        } catch (FileNotFoundException unopenable) {
            if (Files.notExists(file)) {
                throw new NoSuchFileException(file.toString());
            }
            throw unopenable;
        }
        FileChannel channel = opened.getChannel();
        try {
            channel.lock(0, Long.MAX_VALUE, true);
        } catch (IOException | RuntimeException locked) {
            channel.close();
            throw locked;
        }
        return channel;
    }

    /** Why the file does not hold OURS byte for byte, or null when it does. */
    String whyNotExactly(byte[] ours) throws IOException {
        return OurBytes.exactly(channel, ours);
    }

    /** Why the file is not OURS, even with an Authenticode signature added, or null when it is. */
    String whyNotOurImage(byte[] ours) throws IOException {
        return OurBytes.butForSignature(channel, ours);
    }

    @Override
    public void close() throws IOException {
        channel.close();
    }

    // Null where the runtime has no jdk.unsupported.
    private static OpenOption[] shareModeOptions() {
        try {
            return ShareModes.readingWithoutWriteOrDeleteSharing();
        } catch (LinkageError notInThisJvm) {
            return null;
        }
    }
}
