package pluvenor.jvmtests;

import pluvenor.standin.StandinRegistry;
import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * Run without XublNativeException on the class path: a failure must reach the
 * caller as the VM's NoClassDefFoundError, not as a crash. Exits 0 when it does.
 */
public final class MissingExceptionClassProbe {
    public static void main(String[] args) {
        System.loadLibrary("pluvenor");
        StandinRegistry.reset();
        StandinRegistry.failOpen(StandinRegistry.SERVICES, StandinRegistry.ERROR_ACCESS_DENIED);
        try {
            W32LocateSidNative.w32LocateSidHome();
            System.out.println("FAIL: the call returned normally");
            System.exit(1);
        } catch (NoClassDefFoundError expected) {
            if (!String.valueOf(expected.getMessage()).contains("velmor/drevis/xub/xubl/XublNativeException")) {
                System.out.println("FAIL: wrong class missing: " + expected.getMessage());
                System.exit(1);
            }
            System.out.println("OK: " + expected);
        } catch (Throwable other) {
            System.out.println("FAIL: unexpected " + other);
            System.exit(1);
        }
    }
}
