package example;

import java.util.Arrays;
import pluvenor.standin.StandinRegistry;
import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * A Java developer's first program against the Linux build, written from the
 * README alone with classes of its own. With an absolute path as argument it
 * loads the library by System.load, without one from java.library.path.
 * Exits 0 when a bare call gives String[0] and a filled stand-in gives the pairs.
 */
public final class QuickStart {
    public static void main(String[] args) throws Exception
    {
        if (args.length > 0) {
            System.load(args[0]);
        } else {
            System.loadLibrary("pluvenor");
        }

        String[] bare = W32LocateSidNative.w32LocateSidHome();
        if (bare.length != 0) {
            fail("a bare call gave " + Arrays.toString(bare));
        }

        StandinRegistry.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1");
        StandinRegistry.addService("VelmorQMXServiceINST2", "e:\\qmx\\inst2\\bin\\qmxsvc.exe");
        String[] pairs = W32LocateSidNative.w32LocateSidHome();
        String[] expected = {"PROD1", "C:\\APPS\\HOME1", "INST2", "E:\\QMX\\INST2"};
        if (!Arrays.equals(expected, pairs)) {
            fail("the filled stand-in gave " + Arrays.toString(pairs));
        }
        System.out.println("OK: " + Arrays.toString(pairs));
        // On Windows the services are real keys: take them away again.
        StandinRegistry.reset();
    }

    private static void fail(String why)
    {
        System.out.println("FAIL: " + why);
        StandinRegistry.reset();
        System.exit(1);
    }
}
