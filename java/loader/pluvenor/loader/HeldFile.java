package pluvenor.loader;

import java.io.Closeable;
import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.List;

/**
 * A file opened so that nobody can write, rename or delete it while it is
 * open (on Windows; elsewhere a plain open): what its comparison with our
 * bytes found then stays true of the file until close, across the JVM's load
 * of it.
 */
final class HeldFile implements Closeable {
    private static final OpenOption[] OPTIONS = openOptions();

    private final FileChannel channel;

    private HeldFile(FileChannel channel) {
        this.channel = channel;
    }

    static HeldFile open(Path file) throws IOException {
        return new HeldFile(FileChannel.open(file, OPTIONS));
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

    static String sha256(byte[] bytes) {
        return hex(Sha256.of(bytes));
    }

    private static String hex(byte[] bytes) {
        StringBuilder text = new StringBuilder(bytes.length * 2);
        for (byte b : bytes) {
            text.append(Character.forDigit((b >> 4) & 0xf, 16)).append(Character.forDigit(b & 0xf, 16));
        }
        return text.toString();
    }

    // The share modes live in jdk.unsupported, which --release 8 does not
    // show; JVMs without them (not Windows) get a plain read.
    private static OpenOption[] openOptions() {
        List<OpenOption> options = new ArrayList<>();
        options.add(StandardOpenOption.READ);
        String os = System.getProperty("os.name", "");
        if (!os.startsWith("Windows")) {
            return options.toArray(new OpenOption[0]);
        }
        try {
            Class<?> extended = Class.forName("com.sun.nio.file.ExtendedOpenOption");
            for (Object option : extended.getEnumConstants()) {
                String name = ((Enum<?>) option).name();
                if (name.equals("NOSHARE_WRITE") || name.equals("NOSHARE_DELETE")) {
                    options.add((OpenOption) option);
                }
            }
        } catch (ClassNotFoundException | LinkageError notInThisJvm) {
            // A plain read.
        }
        return options.toArray(new OpenOption[0]);
    }
}
