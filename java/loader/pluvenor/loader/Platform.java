package pluvenor.loader;

import java.nio.charset.Charset;
import java.nio.file.Path;

/** What the loader asks of the JVM and the machine; tests put in their own answers. */
class Platform {
    String property(String name) {
        return System.getProperty(name);
    }

    String environment(String name) {
        return System.getenv(name);
    }

    boolean isWindows() {
        String os = property("os.name");
        return os != null && os.startsWith("Windows");
    }

    /** The charset through which the JVM hands a path to the platform's library loader. */
    String pathEncoding() {
        String encoding = property("sun.jnu.encoding");
        return encoding != null ? encoding : Charset.defaultCharset().name();
    }

    /**
     * True when the JVM can hand this path to the platform unchanged: its
     * bytes in the path charset come back as the same path. An encoder's
     * canEncode is not enough: MS932 takes U+00A5 as 0x5C, which Windows
     * reads as a backslash. (The round trip also spares a fresh JVM the
     * classes of a CharBuffer.)
     */
    boolean canEncode(String path) {
        Charset charset;
        try {
            charset = Charset.forName(pathEncoding());
        } catch (IllegalArgumentException unknownCharset) {
            return false;
        }
        return new String(path.getBytes(charset), charset).equals(path);
    }

    /** Why another user could change what is in this folder, or null when none can. */
    String whyOthersCanWrite(Path folder) {
        return FolderTrust.whyOthersCanWrite(folder);
    }

    /**
     * Whether this JVM has checked folders before: then the check of a folder
     * found safe is a lookup, which costs less than a thread to make it on.
     */
    boolean foldersCheckedBefore() {
        return FolderCheck.someFoundSafe();
    }

    /** The same of one file, read now: its folder's answer may be kept, a file's is not. */
    String whyOthersCanChange(Path file) {
        return FolderTrust.whyOthersCanChange(file);
    }

    /** How strongly this runtime can hold a file against others while the JVM loads it. */
    HeldFile.Hold hold() {
        return HeldFile.STRONGEST;
    }

    HeldFile open(Path file) throws java.io.IOException {
        return HeldFile.open(file, hold());
    }

    void warning(String message) {
        LoadReport.warning(message);
    }

    void debug(String message) {
        LoadReport.debug(message);
    }

    /** One step of the loader's, on stderr, under -Dpluvenor.loader.debug=true. */
    void step(String message) {
        System.err.println(LoadReport.LOGGER_NAME + ": " + message);
    }

    /** Makes a folder that only this user (and the system's administrators) can write. */
    void createPrivateFolder(Path folder) throws java.io.IOException {
        FolderTrust.createPrivateFolder(folder);
    }

    BundledDll bundled(String arch) {
        return BundledDll.forArch(arch);
    }
}
