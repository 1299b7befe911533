package pluvenor.standin;

import java.nio.charset.Charset;

/**
 * Fills the in-memory registry that stands in for Windows' own off Windows,
 * for tests and trials of the Linux build. It starts, like a Windows machine,
 * with an empty Services key. Names and text values are stored as the
 * registry's own UTF-16, code unit for code unit (a lone surrogate too),
 * whatever the ANSI code page; a key name longer than 255 characters is
 * refused, as Windows refuses it. Only the bytes of a
 * value that is not text are decoded with it, Windows-1252 until
 * {@link #setAnsiCodePage} chooses another.
 *
 * <p>On Windows the same API works on the machine's real registry (its JNI
 * part is standin_registry_jni.dll): it touches only the keys it made, and
 * {@link #reset} removes them. The ANSI code page there is the process's own,
 * and only the Services key can be made to fail to open.
 *
 * <p>Its JNI part, libstandin_registry_jni.so or standin_registry_jni.dll, is
 * loaded from the absolute path in the system property
 * {@code pluvenor.standin.library} if that is set, else from
 * {@code java.library.path}.
 */
public final class StandinRegistry {
    public static final String SERVICES = "SYSTEM\\CurrentControlSet\\Services";
    public static final int REG_SZ = 1;
    public static final int REG_EXPAND_SZ = 2;
    public static final int REG_BINARY = 3;
    public static final int ERROR_ACCESS_DENIED = 5;

    public static final boolean ON_WINDOWS = System.getProperty("os.name").startsWith("Windows");

    private static volatile Charset ansi = startingCodePage();

    static {
        String library = System.getProperty("pluvenor.standin.library");
        if (library != null) {
            System.load(library);
        } else {
            System.loadLibrary("standin_registry_jni");
        }
    }

    private StandinRegistry() {}

    /**
     * An empty Services key, no injected failures, and Windows-1252 again; on
     * Windows, the keys this class made are removed and the code page stays.
     */
    public static void reset() {
        resetNative();
        ansi = startingCodePage();
    }

    // The stand-in starts in Windows-1252. On Windows the process's own ANSI
    // code page: native.encoding from Java 18 on, file.encoding before it.
    private static Charset startingCodePage() {
        if (!ON_WINDOWS) {
            return Charset.forName("windows-1252");
        }
        return Charset.forName(System.getProperty("native.encoding", System.getProperty("file.encoding")));
    }

    /**
     * Makes the stand-in decode, as Windows' ANSI code page, with 1252, 932
     * (Japanese), 936 (Simplified Chinese), 949 (Korean) or 950 (Traditional
     * Chinese), for the values that are not text; {@link #ansi} encodes
     * with it. On Windows only the process's own code page is accepted.
     */
    public static void setAnsiCodePage(int codePage) {
        Charset charset = Charset.forName(javaCharsetName(codePage));
        check(setAnsiCodePageNative(codePage));
        ansi = charset;
    }

    private static String javaCharsetName(int codePage) {
        switch (codePage) {
            case 1252: return "windows-1252";
            case 932: return "windows-31j";
            case 936: return "GBK";
            case 949: return "x-windows-949";
            case 950: return "x-windows-950";
            default: throw new IllegalArgumentException("no such ANSI code page in the stand-in: " + codePage);
        }
    }

    private static native void resetNative();

    private static native int setAnsiCodePageNative(int codePage);

    private static native int createKeyNative(String path);

    private static native int setValueNative(String path, String valueName, int type, byte[] data);

    private static native int deleteKeyNative(String path);

    private static native boolean canFailOpenNative(String path);

    private static native int failOpenNative(String path, int errorCode);

    /** Registry handles opened and not yet closed; -1 where the registry cannot tell (Windows). */
    public static native long openHandleCount();

    /**
     * The process's committed private memory, by a VirtualQuery walk, in bytes;
     * -1 off Windows.
     */
    public static native long committedPrivateBytes();

    private static native boolean moduleLoaded(String path);

    /** Whether the process has that library (an absolute path) loaded now. */
    public static boolean isLibraryLoaded(String path) throws java.io.IOException {
        if (ON_WINDOWS) {
            return moduleLoaded(path);
        }
        String canonical = new java.io.File(path).getCanonicalPath();
        for (String line : java.nio.file.Files.readAllLines(java.nio.file.Paths.get("/proc/self/maps"))) {
            if (line.endsWith(" " + canonical)) {
                return true;
            }
        }
        return false;
    }

    /** A service key with a REG_SZ ImagePath, stored as UTF-16 with its terminator. */
    public static void addService(String name, String imagePath) {
        addService(name, REG_SZ, terminated(imagePath));
    }

    /**
     * A service key whose ImagePath holds exactly these bytes, of this registry
     * type: {@link #terminated} for text, {@link #ansi} for code-page bytes.
     */
    public static void addService(String name, int type, byte[] imagePathBytes) {
        String path = SERVICES + "\\" + name;
        check(createKeyNative(path));
        check(setValueNative(path, "ImagePath", type, imagePathBytes));
    }

    /** A service key without an ImagePath value. */
    public static void addKey(String name) {
        check(createKeyNative(SERVICES + "\\" + name));
    }

    /** Deletes a service key that has no subkeys. */
    public static void removeKey(String name) {
        check(deleteKeyNative(SERVICES + "\\" + name));
    }

    /** Whether {@link #failOpen} can make that key fail: any key in the stand-in, only SERVICES on Windows. */
    public static boolean canFailOpen(String path) {
        return canFailOpenNative(path);
    }

    /**
     * Makes opening the key at path (under HKEY_LOCAL_MACHINE) fail with
     * errorCode; 0 undoes it. On Windows the Services key is then not found
     * (error 2), whatever the code.
     */
    public static void failOpen(String path, int errorCode) {
        check(failOpenNative(path, errorCode));
    }

    /** The text as bytes of the ANSI code page, for a value that is not text. */
    public static byte[] ansi(String text) {
        return text.getBytes(ansi);
    }

    /**
     * A text value's bytes as the registry stores them: UTF-16LE with its
     * terminator, each code unit as it is (an encoder would replace a lone
     * surrogate).
     */
    public static byte[] terminated(String text) {
        byte[] bytes = new byte[2 * (text.length() + 1)];
        for (int i = 0; i < text.length(); i++) {
            bytes[2 * i] = (byte) text.charAt(i);
            bytes[2 * i + 1] = (byte) (text.charAt(i) >> 8);
        }
        return bytes;
    }

    private static void check(int status) {
        if (status != 0) {
            throw new IllegalStateException("stand-in registry refused the fixture: error " + status);
        }
    }
}
