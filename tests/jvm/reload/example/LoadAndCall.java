package example;

import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * The application's side of a class-loader reload: loaded with its
 * W32LocateSidNative by a class loader of its own, it loads the library into
 * that loader and calls it.
 */
public final class LoadAndCall {
    private LoadAndCall() {}

    /** The same class-loader work without the library, to tell the JVM's own costs apart. */
    public static String[] withoutLibrary(String libraryPath) {
        return new String[] {"PROD1", "C:\\APPS\\HOME1"};
    }

    public static String[] loadAndCall(String libraryPath) throws Exception {
        System.load(libraryPath);
        return W32LocateSidNative.w32LocateSidHome();
    }
}
