package velmor.install.prereqs.util;

import velmor.drevis.xub.xubl.XublNativeException;

/**
 * The Java face of pluvenor: finds the SID and home of every Velmor service.
 *
 * <p>This class loads nothing itself: whoever uses it loads the library first, by
 * absolute path with {@code System.load(...)} or from {@code java.library.path}
 * with {@code System.loadLibrary("pluvenor")}, from a class of the same class
 * loader.
 */
public final class W32LocateSidNative {
    private W32LocateSidNative() {}

    /**
     * Returns SID and home pairs, flat: element 2i is the SID of the i-th
     * service and 2i+1 its home. Never null; empty when no service matches.
     */
    public static native String[] w32LocateSidHome() throws XublNativeException;
}
