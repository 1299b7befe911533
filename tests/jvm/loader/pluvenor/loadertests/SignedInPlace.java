package pluvenor.loadertests;

import java.io.ByteArrayOutputStream;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import pluvenor.loader.PluvenorLoader;
import pluvenor.standin.StandinRegistry;
import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * Loads through the loader from FILE (or, for "-", from the jar alone) and
 * requires the JVM's loaded module to be the file the loader names: FILE
 * itself for "in-place", else a file holding the jar's own DLL; then the
 * call to answer from it.
 *
 *   SignedInPlace FILE|- in-place|copy
 */
public final class SignedInPlace {
    private SignedInPlace() {}

    public static void main(String[] args) throws Exception {
        Path given = args[0].equals("-") ? null : Paths.get(args[0]).toAbsolutePath();
        boolean inPlace = args[1].equals("in-place");
        PluvenorLoader loader = new PluvenorLoader();
        if (given != null) {
            loader.fromFile(given);
        }
        Path loaded = loader.loadFor(W32LocateSidNative.class, System::load);
        if (inPlace != loaded.equals(given)) {
            fail("loaded " + loaded + ", " + (inPlace ? "not the given " + given : "the given file itself"));
        }
        if (!inPlace && !Arrays.equals(Files.readAllBytes(loaded), jarsDll())) {
            fail(loaded + " does not hold the jar's DLL");
        }
        if (!StandinRegistry.isLibraryLoaded(loaded.toString())) {
            fail("the JVM has no module loaded from " + loaded);
        }
        String answer;
        try {
            answer = W32LocateSidNative.w32LocateSidHome().length / 2 + " services";
        } catch (velmor.drevis.xub.xubl.XublNativeException raised) {
            // An answer too: other tests share the registry.
            answer = raised.getMessage();
        }
        System.out.println("OK: loaded " + loaded + (inPlace ? " in place" : "") + "; the call answered " + answer);
    }

    private static byte[] jarsDll() throws Exception {
        String arch = "amd64".equals(System.getProperty("os.arch")) ? "x64" : "x86";
        try (InputStream in = PluvenorLoader.class.getResourceAsStream(arch + "/pluvenor.dll")) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            byte[] buffer = new byte[8192];
            for (int n; (n = in.read(buffer)) > 0; ) {
                out.write(buffer, 0, n);
            }
            return out.toByteArray();
        }
    }

    private static void fail(String why) {
        System.out.println("FAIL: " + why);
        System.exit(1);
    }
}
