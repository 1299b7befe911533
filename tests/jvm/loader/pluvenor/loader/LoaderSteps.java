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

    /** The jar's DLL read, and FILE held and compared with it. */
    public static String compare(Path file) throws IOException {
        byte[] ours = BundledDll.forArch(System.getProperty("os.arch")).bytes();
        try (HeldFile held = HeldFile.open(file)) {
            return held.whyNotOurImage(ours);
        }
    }

    public static byte[] jarsBytes() throws IOException {
        return BundledDll.forArch(System.getProperty("os.arch")).bytes();
    }

    /** The hash that checks the jar's DLL before a copy is written. */
    public static String sha256(byte[] bytes) {
        return HeldFile.sha256(bytes);
    }
}
