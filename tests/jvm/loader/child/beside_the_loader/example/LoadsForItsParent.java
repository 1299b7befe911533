package example;

import java.util.function.Consumer;
import pluvenor.loader.PluvenorLoader;
import velmor.install.prereqs.util.W32LocateSidNative;

/** Code beside the loader jar in a child class loader of the application's. */
public final class LoadsForItsParent {
    private LoadsForItsParent() {}

    /** With the System::load the application's class handed down. */
    public static String load(Consumer<String> systemLoadOfTheApplication) {
        return PluvenorLoader.load(W32LocateSidNative.class, systemLoadOfTheApplication).toString();
    }

    /** With this child's own System::load, which would bind the DLL to the child. */
    public static String loadWithItsOwn() {
        return PluvenorLoader.load(W32LocateSidNative.class, System::load).toString();
    }
}
