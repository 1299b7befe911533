package example;

import java.util.Arrays;
import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * An application that loads the library by System.load and calls it once:
 * run from the class path, as an executable jar and as a named module, to see
 * what JDK 24 and later print about native access.
 */
public final class LoadAndAnswer {
    private LoadAndAnswer() {}

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        System.out.println("answered: " + Arrays.toString(W32LocateSidNative.w32LocateSidHome()));
    }
}
