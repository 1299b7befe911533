package pluvenor.jvmtests;

import java.io.File;
import java.lang.ref.WeakReference;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.Arrays;
import pluvenor.standin.StandinRegistry;

/**
 * Loads the application's classes in a fresh URLClassLoader, System.loads the
 * library there and calls it, then drops the loader and waits until the JVM
 * has collected it and let the library go; CYCLES times, after as many
 * reloads without the library. Every load in a new loader must succeed, and a
 * load while an earlier loader still holds the library must fail. Prints the
 * committed private memory before and after (Windows only) and fails when it
 * grew by more than LIMIT_KIB.
 *
 *   ClassLoaderReloads APP_JAR LIBRARY CYCLES LIMIT_KIB
 */
public final class ClassLoaderReloads {
    private static final String[] EXPECTED = {"PROD1", "C:\\APPS\\HOME1"};

    public static void main(String[] args) throws Exception {
        URL appJar = new File(args[0]).toURI().toURL();
        String library = new File(args[1]).getAbsolutePath();
        int cycles = Integer.parseInt(args[2]);
        long limitKib = Long.parseLong(args[3]);

        StandinRegistry.reset();
        StandinRegistry.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1");
        try {
            // The JVM's own class-loader bookkeeping grows in steps over the
            // first few hundred loaders, with or without a native library:
            // those settle in a first round that never loads it.
            long start = StandinRegistry.committedPrivateBytes();
            reloads(appJar, library, WARM_UP, false);
            long before = StandinRegistry.committedPrivateBytes();
            ReloadFigures figures = reloads(appJar, library, cycles, true);
            long after = StandinRegistry.committedPrivateBytes();
            System.out.printf("%d class-loader reloads, each loader collected and the library unloaded before the next"
                            + " (%d GC rounds in all); %d loads while an earlier loader held the library were refused%n",
                    cycles, figures.gcRounds, figures.refusedWhileHeld);
            if (before < 0) {
                System.out.println("committed private memory: not measurable here");
            } else {
                long grownKib = (after - before) / 1024;
                System.out.printf("committed private memory: %d KiB at start, %d KiB after %d reloads without the"
                                + " library, %d KiB after %d with it: %+d KiB (limit %d KiB)%n",
                        start / 1024, before / 1024, WARM_UP, after / 1024, cycles, grownKib, limitKib);
                if (grownKib > limitKib) {
                    fail("committed private memory grew by " + grownKib + " KiB");
                }
            }
            System.out.println("OK");
        } finally {
            StandinRegistry.reset();
        }
    }

    private static final int WARM_UP = 500;

    private static final class ReloadFigures {
        int gcRounds;
        int refusedWhileHeld;
    }

    private static ReloadFigures reloads(URL appJar, String library, int count, boolean withLibrary)
            throws Exception {
        ReloadFigures figures = new ReloadFigures();
        for (int cycle = 0; cycle < count; cycle++) {
            URLClassLoader loader = new URLClassLoader(new URL[] {appJar}, null);
            String[] answer = loadAndCall(loader, library, withLibrary);
            if (!Arrays.equals(EXPECTED, answer)) {
                fail("cycle " + cycle + " got " + Arrays.toString(answer));
            }
            // A second loader cannot load what the first still holds.
            if (withLibrary && cycle % 50 == 0) {
                try (URLClassLoader other = new URLClassLoader(new URL[] {appJar}, null)) {
                    loadAndCall(other, library, true);
                    fail("cycle " + cycle + ": a second class loader loaded the library the first still held");
                } catch (UnsatisfiedLinkError expected) {
                    ++figures.refusedWhileHeld;
                }
            }
            loader.close();
            WeakReference<ClassLoader> collected = new WeakReference<>(loader);
            loader = null;
            figures.gcRounds += waitUntilCollected(collected, library, cycle);
        }
        settle();
        return figures;
    }

    private static String[] loadAndCall(ClassLoader loader, String library, boolean withLibrary) throws Exception {
        String name = withLibrary ? "loadAndCall" : "withoutLibrary";
        Method method = Class.forName("example.LoadAndCall", true, loader).getMethod(name, String.class);
        try {
            return (String[]) method.invoke(null, library);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof UnsatisfiedLinkError) {
                throw (UnsatisfiedLinkError) cause;
            }
            throw e;
        }
    }

    // The JVM unloads a library once its class loader is collected (a
    // cleaner thread does it soon after); the next loader can load it only
    // then. Returns the GC rounds it took for the library to leave the process.
    private static int waitUntilCollected(WeakReference<ClassLoader> loader, String library, int cycle)
            throws Exception {
        for (int round = 1; round <= 400; round++) {
            System.gc();
            if (loader.get() == null && !StandinRegistry.isLibraryLoaded(library)) {
                return round;
            }
            Thread.sleep(5);
        }
        fail("cycle " + cycle + ": " + (loader.get() == null ? "the library stayed loaded after its class loader"
                : "the class loader was never collected"));
        return 0;
    }

    private static void settle() throws Exception {
        for (int i = 0; i < 3; i++) {
            System.gc();
            Thread.sleep(50);
        }
    }

    private static void fail(String why) {
        System.out.println("FAIL: " + why);
        StandinRegistry.reset();
        System.exit(1);
    }
}
