package example;

import java.io.File;
import java.lang.ref.WeakReference;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.function.Consumer;
import velmor.drevis.xub.xubl.XublNativeException;
import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * The application, with W32LocateSidNative in its class loader and the loader
 * jar only in a child: each of CYCLES children in turn is refused the child's
 * own System::load, then loads with the application's, after which the
 * application's call answers. Then the child is dropped and collected.
 *
 *   LoaderInAChild LOADER_JAR BESIDE_THE_LOADER_JAR CYCLES
 */
public final class LoaderInAChild {
    private LoaderInAChild() {}

    public static void main(String[] args) throws Exception {
        URL[] childPath = {new File(args[0]).toURI().toURL(), new File(args[1]).toURI().toURL()};
        int cycles = Integer.parseInt(args[2]);
        Consumer<String> systemLoad = System::load;
        String loaded = null;
        for (int cycle = 0; cycle < cycles; cycle++) {
            URLClassLoader child = new URLClassLoader(childPath, LoaderInAChild.class.getClassLoader());
            Class<?> besideTheLoader = Class.forName("example.LoadsForItsParent", true, child);
            try {
                besideTheLoader.getMethod("loadWithItsOwn").invoke(null);
                fail("cycle " + cycle + ": the child's own System::load was taken");
            } catch (InvocationTargetException refused) {
                String message = String.valueOf(refused.getCause().getMessage());
                if (!(refused.getCause() instanceof UnsatisfiedLinkError)
                        || !message.contains(W32LocateSidNative.class.getName())) {
                    refused.getCause().printStackTrace(System.out);
                    fail("cycle " + cycle + ": the child's own System::load refused with " + refused.getCause());
                }
                if (cycle == 0) {
                    System.out.println("refused as it should be: " + message);
                }
            }
            try {
                loaded = (String) besideTheLoader.getMethod("load", Consumer.class).invoke(null, systemLoad);
            } catch (InvocationTargetException failed) {
                failed.getCause().printStackTrace(System.out);
                fail("cycle " + cycle + ": " + failed.getCause());
            }
            try {
                W32LocateSidNative.w32LocateSidHome();
            } catch (XublNativeException raisedByTheDll) {
                // An answer too: other tests share the registry.
            } catch (UnsatisfiedLinkError unbound) {
                unbound.printStackTrace(System.out);
                fail("cycle " + cycle + ": the DLL is not bound to the application's class loader: " + unbound);
            }
            child.close();
            WeakReference<ClassLoader> collected = new WeakReference<>(child);
            child = null;
            besideTheLoader = null;
            for (int round = 0; collected.get() != null && round < 200; round++) {
                System.gc();
                Thread.sleep(5);
            }
            if (collected.get() != null) {
                fail("cycle " + cycle + ": the child class loader was never collected");
            }
        }
        System.out.println("OK: " + cycles + " child class loaders each loaded " + loaded
                + " for the application, whose call answered");
    }

    private static void fail(String why) {
        System.out.println("FAIL: " + why);
        System.exit(1);
    }
}
