package velmor.install.prereqs.util;

import velmor.drevis.xub.xubl.XublNativeException;

// The application's own class, as the README tells a Java developer to write it.
public final class W32LocateSidNative {
    public static native String[] w32LocateSidHome() throws XublNativeException;
}
