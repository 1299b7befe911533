package velmor.install.prereqs.util;

import velmor.drevis.xub.xubl.XublNativeException;

/** The Java face of pluvenor: finds the SID and home of every Velmor service. */
public final class W32LocateSidNative {
    static {
        System.loadLibrary("pluvenor");
    }

    private W32LocateSidNative() {}

    /**
     * Returns SID and home pairs, flat: element 2i is the SID of the i-th
     * service and 2i+1 its home. Never null; empty when no service matches.
     */
    public static native String[] w32LocateSidHome() throws XublNativeException;
}
