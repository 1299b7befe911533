package pluvenor.standin;

import java.nio.charset.Charset;

/**
 * Fills the in-memory registry that stands in for Windows' own off Windows.
 * Texts are stored as Windows-1252 bytes, the stand-in's ANSI code page.
 */
public final class StandinRegistry {
    public static final String SERVICES = "SYSTEM\\CurrentControlSet\\Services";
    public static final int REG_SZ = 1;
    public static final int REG_EXPAND_SZ = 2;
    public static final int ERROR_ACCESS_DENIED = 5;

    private static final Charset ANSI = Charset.forName("windows-1252");

    static {
        System.loadLibrary("standin_registry_jni");
    }

    private StandinRegistry() {}

    public static native void reset();

    private static native int createKeyBytes(byte[] path);

    private static native int setValueBytes(byte[] path, byte[] valueName, int type, byte[] data);

    private static native void failOpenBytes(byte[] path, int errorCode);

    public static native long openHandleCount();

    /** A service key with a REG_SZ ImagePath, stored with its terminator. */
    public static void addService(String name, String imagePath) {
        addService(name, REG_SZ, terminated(imagePath));
    }

    public static void addService(String name, int type, byte[] imagePathBytes) {
        String path = SERVICES + "\\" + name;
        check(createKeyBytes(ansi(path)));
        check(setValueBytes(ansi(path), ansi("ImagePath"), type, imagePathBytes));
    }

    /** A service key without an ImagePath value. */
    public static void addKey(String name) {
        check(createKeyBytes(ansi(SERVICES + "\\" + name)));
    }

    public static void failOpen(String path, int errorCode) {
        failOpenBytes(ansi(path), errorCode);
    }

    public static byte[] ansi(String text) {
        return text.getBytes(ANSI);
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
