package pluvenor.loader;

import java.io.IOException;
import java.nio.file.Path;

/** Steps of a load, for the benchmark to time one at a time in a fresh JVM. */
public final class LoaderSteps {
    private LoaderSteps() {}

    /** The check of the copy's folder: who else could write into it. */
    public static String folderTrust(Path folder) {
        return new Platform().whyOthersCanWrite(folder);
    }

    /** FILE opened as the loader holds it, and closed. */
    public static void hold(Path file) throws IOException {
        new Platform().open(file).close();
    }

    /** The jar's DLL, with its recorded SHA-256, as the loader reads them. */
    public static byte[] jarsBytes() throws IOException {
        return BundledDll.forArch(System.getProperty("os.arch")).bytes();
    }

    /** FILE held and compared with OURS. */
    public static String compare(Path file, byte[] ours) throws IOException {
        try (HeldFile held = new Platform().open(file)) {
            return held.whyNotOurImage(ours);
        }
    }

    /** The hash that checks the jar's DLL before a copy is written. */
    public static byte[] sha256(byte[] bytes) {
        return Sha256.of(bytes);
    }
}
