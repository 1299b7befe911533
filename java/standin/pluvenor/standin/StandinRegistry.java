package pluvenor.standin;

import java.nio.charset.Charset;

/**
 * Fills the in-memory registry that stands in for Windows' own off Windows,
 * for tests and trials of the Linux build. It starts, like a Windows machine,
 * with an empty Services key. Texts are stored as bytes of the stand-in's ANSI
 * code page: Windows-1252 until {@link #setAnsiCodePage} chooses another.
 *
 * <p>Its JNI part, libstandin_registry_jni.so, is loaded from the absolute path
 * in the system property {@code pluvenor.standin.library} if that is set, else
 * from {@code java.library.path}.
 */
public final class StandinRegistry {
    public static final String SERVICES = "SYSTEM\\CurrentControlSet\\Services";
    public static final int REG_SZ = 1;
    public static final int REG_EXPAND_SZ = 2;
    public static final int ERROR_ACCESS_DENIED = 5;

    private static volatile Charset ansi = Charset.forName("windows-1252");

    static {
        String library = System.getProperty("pluvenor.standin.library");
        if (library != null) {
            System.load(library);
        } else {
            System.loadLibrary("standin_registry_jni");
        }
    }

    private StandinRegistry() {}

    /** An empty Services key, no injected failures, and Windows-1252 again. */
    public static void reset() {
        resetNative();
        ansi = Charset.forName("windows-1252");
    }

    /**
     * Makes the stand-in decode, as Windows' ANSI code page, with 1252, 932
     * (Japanese), 936 (Simplified Chinese), 949 (Korean) or 950 (Traditional
     * Chinese). Texts added afterwards are stored in that code page.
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

    private static native int createKeyBytes(byte[] path);

    private static native int setValueBytes(byte[] path, byte[] valueName, int type, byte[] data);

    private static native void failOpenBytes(byte[] path, int errorCode);

    /** Registry handles opened and not yet closed. */
    public static native long openHandleCount();

    /** A service key with a REG_SZ ImagePath, stored with its terminator. */
    public static void addService(String name, String imagePath) {
        addService(name, REG_SZ, terminated(imagePath));
    }

    /** A service key whose ImagePath holds exactly these bytes, of this registry type. */
    public static void addService(String name, int type, byte[] imagePathBytes) {
        String path = SERVICES + "\\" + name;
        check(createKeyBytes(ansi(path)));
        check(setValueBytes(ansi(path), ansi("ImagePath"), type, imagePathBytes));
    }

    /** A service key without an ImagePath value. */
    public static void addKey(String name) {
        check(createKeyBytes(ansi(SERVICES + "\\" + name)));
    }

    /** Makes opening the key at path (under HKEY_LOCAL_MACHINE) fail with errorCode; 0 undoes it. */
    public static void failOpen(String path, int errorCode) {
        failOpenBytes(ansi(path), errorCode);
    }

    public static byte[] ansi(String text) {
        return text.getBytes(ansi);
    }

    public static byte[] terminated(String text) {
        byte[] bytes = ansi(text);
        byte[] withTerminator = new byte[bytes.length + 1];
        System.arraycopy(bytes, 0, withTerminator, 0, bytes.length);
        return withTerminator;
    }

    private static void check(int status) {
        if (status != 0) {
            throw new IllegalStateException("stand-in registry refused the fixture: error " + status);
        }
    }
}
