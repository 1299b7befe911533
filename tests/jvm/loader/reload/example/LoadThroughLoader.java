package example;

import pluvenor.loader.PluvenorLoader;
import velmor.install.prereqs.util.W32LocateSidNative;

/** The application's side when the loader jar sits in a parent class loader. */
public final class LoadThroughLoader {
    private LoadThroughLoader() {}

    public static String loadAndCall() throws Exception {
        String loaded = PluvenorLoader.load(W32LocateSidNative.class, System::load).toString();
        try {
            W32LocateSidNative.w32LocateSidHome();
        } catch (velmor.drevis.xub.xubl.XublNativeException raisedByTheDll) {
            // An answer too: other tests share the registry.
        }
        return loaded;
    }

    /** The load alone, timed: nanoseconds and the file. */
    public static Object[] timedLoad() {
        long start = System.nanoTime();
        String loaded = PluvenorLoader.load(W32LocateSidNative.class, System::load).toString();
        return new Object[] {System.nanoTime() - start, loaded};
    }

    /** The callback alone, as the loader is handed it: its first use links it. */
    public static Object[] timedCallbackLoad(String file) {
        long start = System.nanoTime();
        java.util.function.Consumer<String> systemLoad = System::load;
        systemLoad.accept(file);
        return new Object[] {System.nanoTime() - start, file};
    }

    public static Object[] timedBareLoad(String file) {
        long start = System.nanoTime();
        System.load(file);
        return new Object[] {System.nanoTime() - start, file};
    }
}
