package example;

import pluvenor.loader.PluvenorLoader;
import velmor.drevis.xub.xubl.XublNativeException;
import velmor.install.prereqs.util.W32LocateSidNative;

/** An application built by Maven against the loader from dist/maven: loads, calls, says what the call did. */
public final class InstallerStep {
    private InstallerStep() {}

    public static void main(String[] args) {
        System.out.println("loaded " + PluvenorLoader.load(W32LocateSidNative.class, System::load));
        try {
            String[] pairs = W32LocateSidNative.w32LocateSidHome();
            System.out.println("the call answered: " + pairs.length / 2 + " services");
        } catch (XublNativeException raised) {
            System.out.println("the call raised: " + raised.getMessage());
        }
    }
}
